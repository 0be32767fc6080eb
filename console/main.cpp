// merivault-console: sends each line typed at the prompt to the Merivault server and prints the
// answer that comes back within 100 ms. An empty line, or the end of input, ends the program.

#include <cstdio>
#include <cstring>

#include "console/fine_timer.h"
#include "console/line_reader.h"
#include "pipe/pipe.h"

namespace {

constexpr char prompt[] = "Merivault: ";
constexpr int msgSize = 1024;
constexpr int drainLimitMs = 1;
constexpr int commandLimitMs = 100;
constexpr int answerLimitMs = 100;
// Room for the longest answer with its line end, which then leaves in one write.
constexpr int outputSize = 4096;

}  // namespace

// Arguments and the environment are ignored.
int main() {
  char msg[msgSize];
  char discard[msgSize];
  const FineTimer fineTimer;
  // Fully buffered, whatever standard output is, so that each prompt and each answer reaches it
  // in one write at the flush that follows it: one round trip to a console for each, and no
  // multibyte character split between writes. Static, as the stream outlives main's frame.
  static char output[outputSize];
  std::setvbuf(stdout, output, _IOFBF, sizeof output);

  for (;;) {
    // Flushed, so that a person, or a program driving the console through a pipe, sees the prompt
    // before having to answer it. A fixed text needs no formatting.
    std::fputs(prompt, stdout);
    std::fflush(stdout);

    // At the end of input msg would still hold the last line, which must not be sent again.
    if (!ConsoleReadLine(msg, msgSize)) {
      break;
    }
    const int lineLength = static_cast<int>(strnlen(msg, msgSize));
    if (lineLength <= 1) {
      break;
    }
    // From the line read to the next prompt: a console left waiting at its prompt holds nothing.
    const FineTimer::Hold fine;

    // Whatever is waiting now answered an earlier command too late, or is the unread rest of a
    // long answer; it must not pass for the answer to this one.
    PipeRead(discard, msgSize, drainLimitMs);

    if (PipeWrite(msg, lineLength, commandLimitMs) <= 0) {
      continue;
    }
    // One byte short of msg, to leave room for the terminating NUL.
    const int n = PipeRead(msg, msgSize - 1, answerLimitMs);
    if (n > 0) {
      msg[n] = '\0';
      std::printf("%s\n", msg);
      std::fflush(stdout);
    }
  }

  PipeClose();
  return 0;
}
