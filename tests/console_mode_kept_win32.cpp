// Linked into a copy of the console program: its standard output, a pipe, is taken for a console,
// whose writes and changes of mode reach the pipe in turn, the writes as UTF-8 and each mode as
// "<mode N>", so that a test sees the mode the console is left with on each way out.

#include <windows.h>

#include <string>

#include "tests/import_replaced_win32.h"

extern "C" BOOL(WINAPI* __imp_GetConsoleMode)(HANDLE, LPDWORD);
extern "C" BOOL(WINAPI* __imp_SetConsoleMode)(HANDLE, DWORD);
extern "C" BOOL(WINAPI* __imp_SetConsoleCtrlHandler)(PHANDLER_ROUTINE, BOOL);
extern "C" BOOL(WINAPI* __imp_WriteConsoleW)(HANDLE, const void*, DWORD, LPDWORD, LPVOID);
extern "C" UINT(WINAPI* __imp_GetConsoleOutputCP)();

namespace {

// The mode of the console as the program finds it.
constexpr DWORD found = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;

decltype(__imp_GetConsoleMode) systemGetMode = nullptr;

void Record(const std::string& text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written,
            nullptr);
}

BOOL WINAPI FakeGetMode(HANDLE handle, LPDWORD mode) {
  if (handle != GetStdHandle(STD_OUTPUT_HANDLE)) {
    return systemGetMode(handle, mode);
  }
  *mode = found;
  return TRUE;
}

BOOL WINAPI FakeSetMode(HANDLE, DWORD mode) {
  Record("<mode " + std::to_string(mode) + ">");
  return TRUE;
}

BOOL WINAPI FakeSetHandler(PHANDLER_ROUTINE, BOOL) { return TRUE; }

BOOL WINAPI FakeWrite(HANDLE, const void* units, DWORD length, LPDWORD written, LPVOID) {
  std::string bytes(length * 4, '\0');
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, static_cast<const wchar_t*>(units), static_cast<int>(length),
                          &bytes[0], static_cast<int>(bytes.size()), nullptr, nullptr);
  bytes.resize(static_cast<std::size_t>(size));
  Record(bytes);
  *written = length;
  return TRUE;
}

UINT WINAPI FakeCodePage() { return 65001; }

// Before the program's own statics.
struct Faked {
  Faked()
      : getMode(__imp_GetConsoleMode, FakeGetMode),
        setMode(__imp_SetConsoleMode, FakeSetMode),
        handler(__imp_SetConsoleCtrlHandler, FakeSetHandler),
        write(__imp_WriteConsoleW, FakeWrite),
        codePage(__imp_GetConsoleOutputCP, FakeCodePage) {}
  ImportReplaced<decltype(__imp_GetConsoleMode)> getMode;
  ImportReplaced<decltype(__imp_SetConsoleMode)> setMode;
  ImportReplaced<decltype(__imp_SetConsoleCtrlHandler)> handler;
  ImportReplaced<decltype(__imp_WriteConsoleW)> write;
  ImportReplaced<decltype(__imp_GetConsoleOutputCP)> codePage;
};

struct SystemGetMode {
  SystemGetMode() { systemGetMode = __imp_GetConsoleMode; }
};

__attribute__((init_priority(101))) const SystemGetMode systemGetModeTaken;
__attribute__((init_priority(102))) const Faked faked;

}  // namespace
