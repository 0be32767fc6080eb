// merivault-console: sends each line typed at the prompt to the Merivault server and prints the
// answer that comes back within 100 ms. An empty line, or the end of input, ends the program.

#include <cstdio>

#include "console/ends.h"
#include "console/failure.h"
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

// Sends one piece and shows its answer. False only when the answer could not be written, with
// `failure` saying why.
bool Exchange(char* msg, int length, char* discard, Failure& failure) {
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
  return OutputAnswer(msg, failure);
}

// Reads, sends and shows until the input or the program ends, or one of its ends fails.
Failure Run(const Ends& ends, char* msg, char* discard) {
  Failure failure;
  Reading reading;
  while (!reading.ended) {
    const int numRead = ConsoleReadLine(ends, prompt, msg, msgSize, failure);
    if (numRead == consoleOutputFailed || numRead == consoleInputFailed) {
      break;
    }
    int length = 0;
    const Step step = MakePiece(msg, msgSize, numRead, reading, length);
    if (step == Step::End) {
      break;
    }
    if (step == Step::Send && !Exchange(msg, length, discard, failure)) {
      break;
    }
  }
  // What comes after the program begins on a line of its own, unless the way the input ended
  // was echoed with a line end already; a line end that cannot be written after a failed read
  // is the failure told.
  if (failure.side != FailureSide::Output &&
      !ConsoleEndEchoed(ends, reading.ended || failure.side == FailureSide::Input)) {
    OutputEndLine(failure);
  }
  return failure;
}

// Standard output carries only prompts and answers; why they stopped is told elsewhere. A
// failed read is no end of the input, which a script could not tell from a finished one.
int Report(const Failure& failure) {
  if (failure.side != FailureSide::None) {
    char reason[256];
    std::fprintf(stderr, "merivault-console: cannot %s: %s\n", FailureDeed(failure),
                 FailureReason(failure, reason, sizeof reason));
  }
  return FailureStatus(failure);
}

}  // namespace

// Arguments and the environment are ignored.
int main() {
  char msg[msgSize];
  char discard[msgSize];
  const FineTimer fineTimer;
  const Ends ends = EndsFind();
  OutputBegin(ends);
  const Failure failure = Run(ends, msg, discard);
  PipeClose();
  OutputEnd();
  return Report(failure);
}
