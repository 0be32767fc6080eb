// merivault-console: sends each line typed at the prompt to the Merivault server and prints the
// answer that comes back within 100 ms. An empty line, or the end of input, ends the program.

#include <cerrno>
#include <cstdio>

#include "console/fine_timer.h"
#include "console/line_reader.h"
#include "console/output.h"
#include "console/piece.h"
#include "pipe/pipe.h"

namespace {

constexpr char prompt[] = "Merivault: ";
constexpr int msgSize = 1024;
constexpr int drainLimitMs = 1;
constexpr int commandLimitMs = 100;
constexpr int answerLimitMs = 100;
static_assert(msgSize - 1 <= outputAnswerMost, "every answer read can be written");

// Sends one piece and shows its answer. False only when the answer could not be written.
bool Exchange(char* msg, int length, char* discard) {
  // From the line read to the next prompt: a console left waiting at its prompt holds nothing.
  const FineTimer::Hold fine;

  // Whatever is waiting now answered an earlier command too late, or is the unread rest of a
  // long answer; it must not pass for the answer to this one.
  PipeRead(discard, msgSize, drainLimitMs);

  if (PipeWrite(msg, length, commandLimitMs) <= 0) {
    return true;
  }
  // One byte short of msg, to leave room for the terminating NUL.
  const int n = PipeRead(msg, msgSize - 1, answerLimitMs);
  if (n <= 0) {
    return true;
  }
  msg[n] = '\0';
  return OutputAnswer(msg);
}

}  // namespace

// Arguments and the environment are ignored.
int main() {
  char msg[msgSize];
  char discard[msgSize];
  const FineTimer fineTimer;
  OutputBegin();

  bool outputFailed = false;
  bool inputFailed = false;
  int readError = 0;
  Reading reading;
  while (!reading.ended) {
    const int numRead = ConsoleReadLine(prompt, msg, msgSize);
    if (numRead == consoleOutputFailed) {
      outputFailed = true;
      break;
    }
    if (numRead == consoleInputFailed) {
      inputFailed = true;
      readError = errno;
      break;
    }
    int length = 0;
    const Step step = MakePiece(msg, msgSize, numRead, reading, length);
    if (step == Step::End) {
      break;
    }
    if (step == Step::Send && !Exchange(msg, length, discard)) {
      outputFailed = true;
      break;
    }
  }
  // What comes after the program begins on a line of its own, unless the way the input ended
  // was echoed with a line end already.
  if (!outputFailed && !ConsoleEndEchoed(reading.ended || inputFailed) && !OutputEndLine()) {
    outputFailed = true;
  }
  // Taken before closing the connection, which may set errno again.
  const int error = outputFailed || !inputFailed ? errno : readError;
  PipeClose();
  OutputEnd();
  if (outputFailed || inputFailed) {
    // Standard output carries only prompts and answers; why they stopped is told elsewhere. A
    // failed read is no end of the input, which a script could not tell from a finished one.
    char reason[256];
    std::fprintf(stderr, "merivault-console: cannot %s: %s\n",
                 outputFailed ? "write the output" : "read the input",
                 OutputFailureReason(error, reason, sizeof reason));
    return 1;
  }
  return 0;
}
