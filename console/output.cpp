#include "console/output.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

// Room for the longest line a line editor draws with its prompt.
constexpr int outputSize = 4096;

// Static, as the stream outlives main's frame.
char output[outputSize];

OutputKind kind = OutputKind::AsSent;
// Whether the last thing written left the cursor in the middle of a line.
bool lineOpen = false;

}  // namespace

// Below the stream: a prompt and an answer are written as they are, each in one write, without
// the stream's formatting and copying, which cost more than the rest of a command.
bool OutputAll(const char* bytes, std::size_t size) {
  if (size > 0) {
    lineOpen = bytes[size - 1] != '\n';
  }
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

void OutputBegin() {
  std::setvbuf(stdout, output, _IOFBF, sizeof output);
  OutputAnswersBegin();
}

void OutputAnswersBegin() { kind = OutputOpen(); }

bool OutputText(const char* text) { return OutputAll(text, std::strlen(text)); }

// The pipe path is the one that commands go through fastest: it costs a length and a write.
bool OutputAnswer(char* answer) {
  const std::size_t length = std::strlen(answer);
  if (kind == OutputKind::AsSent) {
    answer[length] = '\n';
    return OutputAll(answer, length + 1);
  }
  lineOpen = false;
  return OutputAnswerLine(answer, static_cast<int>(length));
}

bool OutputEndLine() { return kind != OutputKind::Shown || !lineOpen || OutputText("\n"); }
