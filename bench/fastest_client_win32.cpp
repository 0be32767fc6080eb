// For the benchmark only: the same exchange as the console's, as tight as it goes on Windows, to
// measure the console against. A synchronous pipe handle and no events; per line: Sleep(1) and
// PeekNamedPipe for stale data (read off if any), the write, the answer read as it comes, and the
// answer, its line end and the next prompt in one write.

#include <windows.h>
// After windows.h, whose types it needs.
#include <timeapi.h>

#include <cstdio>
#include <cstring>

int main() {
  static const char prompt[] = "Merivault: ";
  char line[1024];
  char out[1024 + sizeof prompt];
  char discard[1024];
  HANDLE pipe = INVALID_HANDLE_VALUE;
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD moved = 0;
  // Sleep(1) as short as the console's 1 ms wait, which asks the same.
  timeBeginPeriod(1);
  WriteFile(output, prompt, sizeof prompt - 1, &moved, nullptr);
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    const DWORD length = static_cast<DWORD>(std::strlen(line));
    if (length <= 1) {
      break;
    }
    if (pipe == INVALID_HANDLE_VALUE) {
      pipe = CreateFileW(L"\\\\.\\pipe\\Merivault", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                         OPEN_EXISTING, 0, nullptr);
    }
    Sleep(1);
    DWORD waiting = 0;
    if (PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0) {
      ReadFile(pipe, discard, waiting < sizeof discard ? waiting : sizeof discard, &moved, nullptr);
    }
    DWORD size = 0;
    if (WriteFile(pipe, line, length, &moved, nullptr) && moved == length &&
        ReadFile(pipe, out, 1023, &moved, nullptr) && moved > 0) {
      size = static_cast<DWORD>(strnlen(out, moved));
      out[size++] = '\r';
      out[size++] = '\n';
    }
    std::memcpy(out + size, prompt, sizeof prompt - 1);
    WriteFile(output, out, size + sizeof prompt - 1, &moved, nullptr);
  }
  if (pipe != INVALID_HANDLE_VALUE) {
    CloseHandle(pipe);
  }
  timeEndPeriod(1);
  return 0;
}
