/*
 * Counts the handles a process holds by asking for its own count first. If that call fails or
 * gives 0, it walks the system-wide handle table and counts the entries bearing the process's id,
 * or returns -1 when the table cannot be had.
 */
#include "tests/handle_count_win32.h"

#include <windows.h>
#include <winternl.h>

#include <vector>

namespace {

// SystemExtendedHandleInformation, as the system lays it out.
constexpr auto extendedHandleInformation = static_cast<SYSTEM_INFORMATION_CLASS>(64);
constexpr NTSTATUS infoLengthMismatch = static_cast<NTSTATUS>(0xC0000004L);

struct HandleEntry {
  PVOID object;
  ULONG_PTR processId;
  ULONG_PTR handleValue;
  ULONG grantedAccess;
  USHORT creatorBackTraceIndex;
  USHORT objectTypeIndex;
  ULONG handleAttributes;
  ULONG reserved;
};

// Declared with one entry, but count of them follow in the buffer.
struct HandleTable {
  ULONG_PTR count;
  ULONG_PTR reserved;
  HandleEntry entries[1];
};

int TableCount(DWORD processId) {
  std::vector<char> buffer(1 << 16);
  NTSTATUS status = 0;
  ULONG length = 0;
  // The buffer doubles until the table fits: one of 200,000 bytes is read on the third call, after
  // 65,536 and 131,072 proved too small.
  while ((status = NtQuerySystemInformation(extendedHandleInformation, buffer.data(),
                                            static_cast<ULONG>(buffer.size()), &length)) ==
         infoLengthMismatch) {
    buffer.resize(buffer.size() * 2);
  }
  if (status != 0) {
    return -1;
  }
  const auto* table = reinterpret_cast<const HandleTable*>(buffer.data());
  int count = 0;
  for (ULONG_PTR i = 0; i < table->count; ++i) {
    count += table->entries[i].processId == processId ? 1 : 0;
  }
  return count;
}

}  // namespace

int HandleCount(HANDLE process) {
  DWORD count = 0;
  if (GetProcessHandleCount(process, &count) && count > 0) {
    return static_cast<int>(count);
  }
  return TableCount(GetProcessId(process));
}
