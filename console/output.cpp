#include "console/output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Room for the longest line a line editor draws with its prompt.
constexpr int outputSize = 4096;

// Static, as the stream outlives main's frame.
char output[outputSize];

// Below the stream: a prompt and an answer are written as they are, each in one write, without
// the stream's formatting and copying, which cost more than the rest of a command.
bool OutputAll(const char* bytes, std::size_t size) {
  while (size > 0) {
    const long written = OutputWrite(bytes, static_cast<unsigned>(size));
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return false;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

void OutputBegin() { std::setvbuf(stdout, output, _IOFBF, sizeof output); }

bool OutputText(const char* text) { return OutputAll(text, std::strlen(text)); }

bool OutputAnswer(char* answer) {
  const std::size_t length = std::strlen(answer);
  answer[length] = '\n';
  return OutputAll(answer, length + 1);
}
