// Linked into a copy of the console program: its standard input, a pipe, is taken for a console
// whose ReadConsoleW hands out one line and then fails; its standard error goes where its
// standard output goes, so that a test collects both in order.

#include <windows.h>

#include <io.h>

#include <cwchar>

#include "tests/import_replaced_win32.h"

extern "C" BOOL(WINAPI* __imp_GetConsoleMode)(HANDLE, LPDWORD);
extern "C" BOOL(WINAPI* __imp_ReadConsoleW)(HANDLE, LPVOID, DWORD, LPDWORD, LPVOID);
extern "C" UINT(WINAPI* __imp_GetConsoleCP)();

namespace {

// What the console reports when it cannot be read; the test expects the system's words for it.
constexpr DWORD readFault = ERROR_READ_FAULT;

decltype(__imp_GetConsoleMode) systemGetMode = nullptr;
int reads = 0;

BOOL WINAPI FakeGetMode(HANDLE handle, LPDWORD mode) {
  if (handle != GetStdHandle(STD_INPUT_HANDLE)) {
    return systemGetMode(handle, mode);
  }
  *mode = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT;
  return TRUE;
}

BOOL WINAPI FakeRead(HANDLE, LPVOID units, DWORD capacity, LPDWORD numRead, LPVOID) {
  static const wchar_t line[] = L"one\r\n";
  const DWORD length = static_cast<DWORD>(std::wcslen(line));
  if (reads++ > 0 || capacity < length) {
    SetLastError(readFault);
    return FALSE;
  }
  std::wmemcpy(static_cast<wchar_t*>(units), line, length);
  *numRead = length;
  return TRUE;
}

UINT WINAPI FakeCodePage() { return 65001; }

// Before the program's own statics, which ask whether the input is a console.
struct Faked {
  Faked()
      : getMode(__imp_GetConsoleMode, FakeGetMode),
        read(__imp_ReadConsoleW, FakeRead),
        codePage(__imp_GetConsoleCP, FakeCodePage) {
    _dup2(1, 2);
  }
  ImportReplaced<decltype(__imp_GetConsoleMode)> getMode;
  ImportReplaced<decltype(__imp_ReadConsoleW)> read;
  ImportReplaced<decltype(__imp_GetConsoleCP)> codePage;
};

struct SystemGetMode {
  SystemGetMode() { systemGetMode = __imp_GetConsoleMode; }
};

__attribute__((init_priority(101))) const SystemGetMode systemGetModeTaken;
__attribute__((init_priority(102))) const Faked faked;

}  // namespace
