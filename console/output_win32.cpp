#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "console/answer_form.h"
#include "console/ends.h"
#include "console/output.h"
#include "console/visible_text.h"

namespace {

// Standard output when it is a console; the mode that the console had, and whether it is to be
// put back.
HANDLE console = INVALID_HANDLE_VALUE;
DWORD consoleMode = 0;
bool consoleModeSet = false;
AnswerForm form;
// The console's handler runs on a thread of its own: held around each write to the console and
// around putting its mode back, so that no write is cut into by the mode's change, and none
// comes after it, when colours would show as text.
SRWLOCK consoleLock = SRWLOCK_INIT;
bool consoleGivenBack = false;

void RecordFailure(int error) {
  _doserrno = static_cast<unsigned long>(GetLastError());
  errno = error;
}

// One call to the console for the whole of `units`. Once the console has its mode back the
// program is being ended, and what it writes then goes nowhere.
bool WriteUnits(const wchar_t* units, DWORD length) {
  AcquireSRWLockExclusive(&consoleLock);
  DWORD written = 0;
  const bool done =
      consoleGivenBack ||
      (WriteConsoleW(console, units, length, &written, nullptr) != FALSE && written == length);
  if (!done) {
    RecordFailure(EIO);
  }
  ReleaseSRWLockExclusive(&consoleLock);
  return done;
}

// A console is written in UTF-16, the mirror of how typed lines are read from it: the bytes are
// the console's narrow characters, in its output code page, and the C runtime would convert them
// from its own locale's instead. An answer is converted alone, and shown after the conversion:
// the same byte is a letter in one code page and a control in another (0x9D is OSC in 1252). Its
// line end comes after, so that a lead byte at the end, cut from its character, cannot take the
// line end with it.
long ConsoleWrite(const char* bytes, unsigned size, bool answer) {
  if (size > static_cast<unsigned>(answer ? outputAnswerMost : outputWriteMost)) {
    errno = EINVAL;
    return -1;
  }
  wchar_t units[outputWriteMost];
  int count = 0;
  if (size > 0) {
    count = MultiByteToWideChar(GetConsoleOutputCP(), 0, bytes, static_cast<int>(size), units,
                                outputWriteMost);
    if (count <= 0) {
      RecordFailure(EILSEQ);
      return -1;
    }
  }
  static_assert(AnswerMadeSize(outputAnswerMost) <= 2 * outputWriteMost, "room for an answer");
  wchar_t made[2 * outputWriteMost];
  const int length =
      answer ? MakeAnswer(units, count, form, made) : MakeText(units, count, form, made);
  return WriteUnits(made, static_cast<DWORD>(length)) ? static_cast<long>(size) : -1;
}

// Ctrl+C and Ctrl+Break, and the console's closing, end the program through the handler that
// comes next, the system's own: the console is the shell's again before then.
BOOL WINAPI PutConsoleBack(DWORD /*event*/) {
  OutputEnd();
  return FALSE;
}

}  // namespace

// A console interprets colours only with ENABLE_VIRTUAL_TERMINAL_PROCESSING, which belongs to the
// console, shared with the shell that started the program: so the mode it had is put back on
// every way out, and where it cannot be set (older consoles) colours are left out, as they would
// show as text. A pipe or a file is written in binary mode, the line ends made here.
AnswerForm OutputOpen(const Ends& ends) {
  console = INVALID_HANDLE_VALUE;
  consoleModeSet = false;
  consoleGivenBack = false;
  form = AnswerForm{};
  if (!ends.outputTyped) {
    // Where the C runtime keeps text mode, it makes each line feed CR LF itself.
    form.crLf = _setmode(1, _O_BINARY) != -1;
    return form;
  }
  console = GetStdHandle(STD_OUTPUT_HANDLE);
  consoleMode = static_cast<DWORD>(ends.consoleMode);
  form.shown = true;
  form.crLf = true;
  form.converted = true;
  form.colours = Colours::LeftOut;
  // Put back from the handler's first moment, before the mode is asked for: a Ctrl+C between
  // the two then puts back what the console already has.
  consoleModeSet = SetConsoleCtrlHandler(PutConsoleBack, TRUE) != FALSE;
  if (consoleModeSet &&
      SetConsoleMode(console, consoleMode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != FALSE) {
    form.colours = Colours::Kept;
  }
  return form;
}

// On the way out nothing is left to do when the console refuses its own mode back. Once only,
// from the handler or the end, whichever comes first.
void OutputEnd() {
  AcquireSRWLockExclusive(&consoleLock);
  if (consoleModeSet && !consoleGivenBack) {
    SetConsoleMode(console, consoleMode);
  }
  consoleGivenBack = true;
  ReleaseSRWLockExclusive(&consoleLock);
}

// Elsewhere the C runtime's own write, which writes prompts as they are.
long OutputWrite(const char* bytes, unsigned size, bool answer) {
  return console != INVALID_HANDLE_VALUE ? ConsoleWrite(bytes, size, answer)
                                         : _write(1, bytes, size);
}
