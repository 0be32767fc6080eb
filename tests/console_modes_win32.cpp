// A second program on the console of another: attaches to the console of the running process
// named NAME and prints that console's input and output modes, as GetConsoleMode reads them from
// here, in hex; with `watch`, stays on the console until that process has ended and prints them
// again.
//   console_modes NAME [watch]
// Exit status: 0 once printed; 2 for no such process, 3 when its console cannot be attached to,
// 4 when a mode cannot be read, 5 when the process watched does not end within a minute.

#include <windows.h>

#include <tlhelp32.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

DWORD FindProcess(const char* name) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) {
    return 0;
  }
  wchar_t wide[MAX_PATH] = {};
  MultiByteToWideChar(CP_ACP, 0, name, -1, wide, MAX_PATH);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  DWORD found = 0;
  for (BOOL more = Process32FirstW(snapshot, &entry); more && found == 0;
       more = Process32NextW(snapshot, &entry)) {
    if (_wcsicmp(entry.szExeFile, wide) == 0) {
      found = entry.th32ProcessID;
    }
  }
  CloseHandle(snapshot);
  return found;
}

// The mode of the console's input or output buffer, opened by name, so that this program's own
// standard handles (a file, the caller's) play no part.
bool BufferMode(const wchar_t* buffer, DWORD& mode) {
  HANDLE handle =
      CreateFileW(buffer, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return false;
  }
  const bool read = GetConsoleMode(handle, &mode) != FALSE;
  CloseHandle(handle);
  return read;
}

bool PrintModes() {
  DWORD input = 0;
  DWORD output = 0;
  if (!BufferMode(L"CONIN$", input) || !BufferMode(L"CONOUT$", output)) {
    std::fprintf(stderr, "GetConsoleMode failed: %lu\n", GetLastError());
    return false;
  }
  std::printf("input %lx output %lx\n", input, output);
  return std::fflush(stdout) == 0;
}

// Ctrl+C and Ctrl+Break come to every process on the console, this one too, which must outlive
// them.
BOOL WINAPI Ignore(DWORD) { return TRUE; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    return 2;
  }
  const DWORD process = FindProcess(argv[1]);
  if (process == 0) {
    std::fprintf(stderr, "no process %s\n", argv[1]);
    return 2;
  }
  HANDLE watched = nullptr;
  if (argc > 2 && std::strcmp(argv[2], "watch") == 0) {
    watched = OpenProcess(SYNCHRONIZE, FALSE, process);
    if (watched == nullptr) {
      return 2;
    }
  }
  FreeConsole();
  if (!AttachConsole(process)) {
    std::fprintf(stderr, "AttachConsole(%lu) failed: %lu\n", process, GetLastError());
    return 3;
  }
  if (!PrintModes()) {
    return 4;
  }
  if (watched == nullptr) {
    return 0;
  }
  // Held on the console through the way out, Ctrl+C and Ctrl+Break included, to read it the
  // moment the program has gone, before anything else can change it.
  SetConsoleCtrlHandler(Ignore, TRUE);
  const bool ended = WaitForSingleObject(watched, 60000) == WAIT_OBJECT_0;
  CloseHandle(watched);
  if (!ended) {
    std::fprintf(stderr, "%s did not end\n", argv[1]);
    return 5;
  }
  return PrintModes() ? 0 : 4;
}
