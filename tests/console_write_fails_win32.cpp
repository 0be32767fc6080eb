// Linked into a copy of the console program, run at a real console: its console writes go
// through until the first prompt is shown, and every one after it fails, so that the program
// leaves by its failed write with the console's mode changed.

#include <windows.h>

#include "tests/import_replaced_win32.h"

extern "C" BOOL(WINAPI* __imp_WriteConsoleW)(HANDLE, const void*, DWORD, LPDWORD, LPVOID);

namespace {

decltype(__imp_WriteConsoleW) systemWrite = nullptr;
int writes = 0;

BOOL WINAPI FailAfterThePrompt(HANDLE console, const void* units, DWORD length, LPDWORD written,
                               LPVOID reserved) {
  if (writes++ > 0) {
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  return systemWrite(console, units, length, written, reserved);
}

// In the order they are made: the system's write taken before it is replaced.
struct SystemWrite {
  SystemWrite() { systemWrite = __imp_WriteConsoleW; }
};
const SystemWrite systemWriteTaken;
const ImportReplaced<decltype(__imp_WriteConsoleW)> failing(__imp_WriteConsoleW,
                                                            FailAfterThePrompt);

}  // namespace
