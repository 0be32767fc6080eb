#include <cstdio>

#include "console/ends.h"
#include "console/failure.h"
#include "console/line_editor_posix.h"
#include "console/line_reader.h"
#include "console/output.h"
#include "console/plain_line.h"

namespace {

// Static, so that it lives, and keeps its history, from one line to the next without the heap,
// and gives the terminal back as the program ends.
LineEditor editor;
enum class Reading { Undecided, Plain, Edited } reading = Reading::Undecided;

}  // namespace

// Lines are edited only when a person sits at a terminal on both sides, in a UTF-8 locale;
// pipes, files and a terminal on one side only are read as they always were.
int ConsoleReadLine(const Ends& ends, const char* prompt, char* line, int size, Failure& failure) {
  if (reading == Reading::Undecided) {
    reading = ends.edited && editor.Open(ends.reflow) ? Reading::Edited : Reading::Plain;
  }
  int numRead = 0;
  if (reading == Reading::Edited) {
    numRead = editor.Read(prompt, line, size);
  } else if (!OutputText(prompt)) {
    numRead = consoleOutputFailed;
  } else {
    numRead = PlainReadLine(stdin, line, size);
  }
  if (numRead == consoleOutputFailed || numRead == consoleInputFailed) {
    failure = FailureNow(numRead == consoleOutputFailed ? FailureSide::Output : FailureSide::Input);
  }
  return numRead;
}

// A terminal echoes Enter, but not the Ctrl+D that ends the input; the editor writes its own line
// end then.
bool ConsoleEndEchoed(const Ends& ends, bool inputEnded) { return ends.inputTyped && !inputEnded; }
