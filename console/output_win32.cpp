#include <windows.h>

#include <io.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "console/output.h"
#include "console/visible_text.h"

namespace {

HANDLE ConsoleOutput() {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  return output != INVALID_HANDLE_VALUE && output != nullptr && GetConsoleMode(output, &mode)
             ? output
             : INVALID_HANDLE_VALUE;
}

// NOLINTNEXTLINE(misc-misplaced-const): the handle itself is what does not change
const HANDLE consoleOutput = ConsoleOutput();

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
    _doserrno = static_cast<unsigned long>(GetLastError());
    errno = EILSEQ;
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
  DWORD written = 0;
  if (!WriteConsoleW(consoleOutput, lines, length, &written, nullptr) || written != length) {
    _doserrno = static_cast<unsigned long>(GetLastError());
    errno = EIO;
    return -1;
  }
  return static_cast<long>(size);
}

}  // namespace

// Code page 65001 writes the C1 controls in UTF-8 and the ISO 8859 ones as single bytes; the
// others Windows consoles use give those bytes to letters or lead bytes.
bool OutputIsShown(C1Form& c1) {
  const UINT codePage = GetConsoleOutputCP();
  const bool iso8859 = codePage >= 28591 && codePage <= 28605;
  c1 = codePage == CP_UTF8 ? C1Form::Utf8 : iso8859 ? C1Form::Single : C1Form::None;
  return consoleOutput != INVALID_HANDLE_VALUE;
}

// Elsewhere the C runtime's own write, in the text mode that standard output has: each line feed
// goes out as CR LF, as the stream would write it.
long OutputWrite(const char* bytes, unsigned size) {
  return consoleOutput != INVALID_HANDLE_VALUE ? ConsoleWrite(bytes, size) : _write(1, bytes, size);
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
