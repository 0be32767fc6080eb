#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "console/output.h"
#include "console/visible_text.h"

namespace {

// Standard output when it is a console; the mode that the console had, and whether it is to be
// put back.
HANDLE console = INVALID_HANDLE_VALUE;
DWORD consoleMode = 0;
bool consoleModeSet = false;
Colours colours = Colours::LeftOut;
// Whether the C runtime writes standard output in text mode still, turning each line feed into
// CR LF itself.
bool textMode = true;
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
// from its own locale's instead. Each line feed goes out as CR LF, as text mode writes it.
long ConsoleWrite(const char* bytes, unsigned size) {
  if (size > static_cast<unsigned>(outputWriteMost)) {
    errno = EINVAL;
    return -1;
  }
  wchar_t units[outputWriteMost];
  const int count = MultiByteToWideChar(GetConsoleOutputCP(), 0, bytes, static_cast<int>(size),
                                        units, outputWriteMost);
  if (count <= 0) {
    RecordFailure(EILSEQ);
    return -1;
  }
  wchar_t lines[2 * outputWriteMost];
  DWORD length = 0;
  for (int i = 0; i < count; ++i) {
    if (units[i] == L'\n') {
      lines[length++] = L'\r';
    }
    lines[length++] = units[i];
  }
  return WriteUnits(lines, length) ? static_cast<long>(size) : -1;
}

// An answer at a console is converted alone, and shown after the conversion: the same byte is a
// letter in one code page and a control in another (0x9D is OSC in 1252). Its CR LF comes after,
// so that a lead byte at the end, cut from its character, cannot take the line end with it. Each
// line feed goes out as CR LF, as text mode writes it, and one that has its CR keeps that alone.
bool ConsoleAnswer(const char* answer, int length) {
  wchar_t units[outputAnswerMost];
  int count = 0;
  if (length > 0) {
    count = MultiByteToWideChar(GetConsoleOutputCP(), 0, answer, length, units, outputAnswerMost);
    if (count <= 0) {
      RecordFailure(EILSEQ);
      return false;
    }
  }
  wchar_t shown[VisibleSize(outputAnswerMost)];
  const int size = VisibleText(units, count, colours, shown);
  // The line feeds shown are the answer's own, so at most one for each of its bytes.
  wchar_t lines[VisibleSize(outputAnswerMost) + outputAnswerMost + 2];
  DWORD end = 0;
  for (int i = 0; i < size; ++i) {
    if (shown[i] == L'\n' && (i == 0 || shown[i - 1] != L'\r')) {
      lines[end++] = L'\r';
    }
    lines[end++] = shown[i];
  }
  lines[end++] = L'\r';
  lines[end++] = L'\n';
  return WriteUnits(lines, end);
}

// A pipe or a file gets the answer's bytes, with each line feed as CR LF as text mode writes it,
// but one that has its CR already keeps it alone: the server's CR LF is not made CR CR LF.
bool FileAnswer(char* answer, int length) {
  if (textMode) {
    answer[length] = '\n';
    return OutputAll(answer, static_cast<std::size_t>(length) + 1);
  }
  char lines[2 * outputAnswerMost + 2];
  std::size_t size = 0;
  for (int i = 0; i < length; ++i) {
    if (answer[i] == '\n' && (i == 0 || answer[i - 1] != '\r')) {
      lines[size++] = '\r';
    }
    lines[size++] = answer[i];
  }
  lines[size++] = '\r';
  lines[size++] = '\n';
  return OutputAll(lines, size);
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
OutputKind OutputOpen() {
  console = INVALID_HANDLE_VALUE;
  consoleModeSet = false;
  consoleGivenBack = false;
  colours = Colours::LeftOut;
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (output == INVALID_HANDLE_VALUE || output == nullptr || !GetConsoleMode(output, &mode)) {
    textMode = _setmode(1, _O_BINARY) == -1;
    return OutputKind::Made;
  }
  console = output;
  consoleMode = mode;
  // Put back from the handler's first moment, before the mode is asked for: a Ctrl+C between
  // the two then puts back what the console already has.
  consoleModeSet = SetConsoleCtrlHandler(PutConsoleBack, TRUE) != FALSE;
  if (consoleModeSet && SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
    colours = Colours::Kept;
  }
  return OutputKind::Shown;
}

bool OutputAnswerLine(char* answer, int length) {
  return console != INVALID_HANDLE_VALUE ? ConsoleAnswer(answer, length)
                                         : FileAnswer(answer, length);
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
long OutputWrite(const char* bytes, unsigned size) {
  return console != INVALID_HANDLE_VALUE ? ConsoleWrite(bytes, size) : _write(1, bytes, size);
}

// The C runtime keeps the system's error beside errno, whose codes are too coarse to tell: it
// calls a broken pipe an invalid argument.
const char* OutputFailureReason(int error, char* text, int size) {
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     static_cast<DWORD>(_doserrno), 0, text, static_cast<DWORD>(size), nullptr);
  if (length == 0) {
    return std::strerror(error);  // NOLINT(concurrency-mt-unsafe): one thread
  }
  // The system's text ends in a line end of its own, and often a full stop before it.
  DWORD end = length;
  while (end > 0 && (text[end - 1] == '\r' || text[end - 1] == '\n' || text[end - 1] == '.')) {
    --end;
  }
  text[end] = '\0';
  return text;
}
