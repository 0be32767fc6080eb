// merivault-console: sends each line typed at the prompt to the Merivault server and prints the
// answer that comes back within 100 ms. An empty line, or the end of input, ends the program.

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console/fine_timer.h"
#include "console/line_reader.h"
#include "console/output.h"
#include "pipe/pipe.h"

namespace {

constexpr char prompt[] = "Merivault: ";
constexpr int msgSize = 1024;
constexpr int drainLimitMs = 1;
constexpr int commandLimitMs = 100;
constexpr int answerLimitMs = 100;

// One piece of input, as the loop sends it.
struct Piece {
  int length = 0;
  // Whether it ends its line, so that what comes next begins a new one.
  bool endsLine = false;
  // Whether the input ended with it.
  bool last = false;
};

// Makes a command of what ConsoleReadLine left in msg (`numRead`, or the end of the input) after
// a piece that did or did not end its line. A line cut short by the end of the input is given the
// line feed that the server waits for, or, when all of its bytes went out already, is ended by a
// line feed alone. False when nothing is left to send.
bool MakePiece(char* msg, int numRead, bool atLineStart, Piece& piece) {
  if (numRead == consoleInputEnded) {
    if (atLineStart) {
      return false;
    }
    numRead = 0;
    piece.last = true;
  } else {
    piece.last = numRead < msgSize - 1 && (numRead == 0 || msg[numRead - 1] != '\n');
  }
  if (piece.last) {
    msg[numRead++] = '\n';
    msg[numRead] = '\0';
  }
  piece.endsLine = msg[numRead - 1] == '\n';
  // A NUL ends what is sent, as it ends a string.
  piece.length = static_cast<int>(strnlen(msg, msgSize));
  // Only a line feed that begins a line is an empty line, which ends the program; one that ends a
  // line sent in pieces is that line's last piece.
  return piece.length > 0 && !(atLineStart && msg[0] == '\n');
}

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
  bool atLineStart = true;
  Piece piece;
  while (!piece.last) {
    const int numRead = ConsoleReadLine(prompt, msg, msgSize);
    if (numRead == consoleOutputFailed) {
      outputFailed = true;
      break;
    }
    if (!MakePiece(msg, numRead, atLineStart, piece)) {
      break;
    }
    atLineStart = piece.endsLine;
    if (!Exchange(msg, piece.length, discard)) {
      outputFailed = true;
      break;
    }
  }
  // Taken before closing the connection, which may set errno again.
  const int error = errno;
  PipeClose();
  if (outputFailed) {
    // Standard output carries only prompts and answers; why they stopped is told elsewhere.
    char reason[256];
    std::fprintf(stderr, "merivault-console: cannot write the output: %s\n",
                 OutputFailureReason(error, reason, sizeof reason));
    return 1;
  }
  return 0;
}
