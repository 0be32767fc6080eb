#include <windows.h>

#include <io.h>

#include <cstdlib>
#include <cstring>

#include "console/output.h"

// The C runtime's own write, in the text mode that standard output has: each line feed goes out
// as CR LF, to a console in its output code page, as the stream would write it.
long OutputWrite(const char* bytes, unsigned size) { return _write(1, bytes, size); }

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
