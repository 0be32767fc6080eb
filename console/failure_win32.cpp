#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "console/failure.h"

// The C runtime keeps the system's error beside errno; so do the program's own console calls.
Failure FailureNow(FailureSide side) { return {side, errno, _doserrno}; }

const char* FailureReason(const Failure& failure, char* text, int size) {
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, static_cast<DWORD>(failure.systemCode), 0, text,
                                      static_cast<DWORD>(size), nullptr);
  if (length == 0) {
    return std::strerror(failure.error);  // NOLINT(concurrency-mt-unsafe): one thread
  }
  // The system's text ends in a line end of its own, and often a full stop before it.
  DWORD end = length;
  while (end > 0 && (text[end - 1] == '\r' || text[end - 1] == '\n' || text[end - 1] == '.')) {
    --end;
  }
  text[end] = '\0';
  return text;
}
