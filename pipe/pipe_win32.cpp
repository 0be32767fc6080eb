// The pipe client on the Win32 named pipe, with every transfer overlapped and bounded.

#include <type_traits>

#include "pipe/pipe.h"
#include "pipe/pipe_overlapped_win32.h"

namespace {

constexpr wchar_t pipePath[] = L"\\\\.\\pipe\\Merivault";

// The open connection, or INVALID_HANDLE_VALUE while there is none.
HANDLE pipeHandle = INVALID_HANDLE_VALUE;

static_assert(sizeof(PipeOverlapped) == sizeof(OVERLAPPED) &&
                  std::is_standard_layout_v<PipeOverlapped>,
              "the transfer calls take a PipeOverlapped as their OVERLAPPED");

// Returns true when a connection is open, opening one if there is none. A busy pipe is not
// waited for: the next transfer tries again. Whether an open connection is still alive is left
// to the transfers to find out.
bool PipeConnect() {
  if (pipeHandle != INVALID_HANDLE_VALUE) {
    return true;
  }
  // Anyone may create the pipe before the server does; at identification level such an
  // impostor can learn who the user is but cannot act as the user.
  pipeHandle =
      CreateFileW(pipePath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                  FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
  return pipeHandle != INVALID_HANDLE_VALUE;
}

// Waits for the transfer's event up to the limit, without end when it is negative. Anything but
// the event firing cancels the thread's transfers on the pipe and gives false.
bool PipeWait(PipeOverlapped& over, int timeoutMs) {
  HANDLE handles[1] = {over.hEvent};
  const DWORD waitMs = timeoutMs >= 0 ? static_cast<DWORD>(timeoutMs) : INFINITE;
  if (WaitForMultipleObjects(1, handles, FALSE, waitMs) == WAIT_OBJECT_0) {
    return true;
  }
  CancelIo(pipeHandle);
  return false;
}

// Finishes a pending transfer: the count it moved, in `numMoved`, once it completes within the
// limit, else -1 with `timedOut` set. A cancelled transfer is waited for until the system is done
// with `over` and the caller's bytes, even if the cancel itself failed: returning sooner would let
// the system write into a frame that is gone. If it completed before the cancel took hold, the
// bytes it moved are counted, not lost.
int PipeFinish(PipeOverlapped& over, DWORD& numMoved, int timeoutMs, bool& timedOut) {
  if (PipeWait(over, timeoutMs)) {
    return GetOverlappedResult(pipeHandle, &over, &numMoved, FALSE) ? static_cast<int>(numMoved)
                                                                    : -1;
  }
  timedOut = true;
  if (GetOverlappedResult(pipeHandle, &over, &numMoved, TRUE) && numMoved > 0) {
    return static_cast<int>(numMoved);
  }
  return -1;
}

// Opens the connection if need be, issues one transfer with `issue` (ReadFile or WriteFile on
// the caller's bytes, into `over` and the count it is given) and sees it to its end; `timedOut`
// tells whether it reached its limit.
template <typename Issue>
int PipeTransfer(int size, int timeoutMs, bool& timedOut, Issue issue) {
  if (!PipeConnect()) {
    return -1;
  }
  if (size <= 0) {
    return 0;
  }
  PipeOverlapped over;
  DWORD numMoved = 0;
  if (issue(over, numMoved)) {
    return static_cast<int>(numMoved);
  }
  if (GetLastError() != ERROR_IO_PENDING) {
    return -1;
  }
  return PipeFinish(over, numMoved, timeoutMs, timedOut);
}

}  // namespace

int PipeRead(void* buffer, int size, int timeoutMs) {
  bool timedOut = false;
  return PipeTransfer(size, timeoutMs, timedOut, [&](PipeOverlapped& over, DWORD& numRead) {
    return ReadFile(pipeHandle, buffer, static_cast<DWORD>(size), &numRead, &over) != FALSE;
  });
}

int PipeWrite(const void* buffer, int size, int timeoutMs) {
  // A write may complete with part of its bytes, as a socket's send may; the rest goes out in
  // further writes within what is left of the one limit, so that the command arrives whole.
  const char* bytes = static_cast<const char*>(buffer);
  const ULONGLONG startMs = GetTickCount64();
  int numWritten = 0;
  do {
    int leftMs = timeoutMs;
    if (timeoutMs >= 0) {
      const ULONGLONG elapsedMs = GetTickCount64() - startMs;
      leftMs = elapsedMs < static_cast<ULONGLONG>(timeoutMs)
                   ? timeoutMs - static_cast<int>(elapsedMs)
                   : 0;
    }
    const int rest = size - numWritten;
    bool timedOut = false;
    const int result =
        PipeTransfer(rest, leftMs, timedOut, [&](PipeOverlapped& over, DWORD& numMoved) {
          return WriteFile(pipeHandle, bytes + numWritten, static_cast<DWORD>(rest), &numMoved,
                           &over) != FALSE;
        });
    if (result <= 0 && !timedOut && numWritten == 0) {
      return result;
    }
    if (result <= 0 || (timedOut && result != rest)) {
      // Cut short, by its limit or a failure, the write may have left the server the start of a
      // line, to which it would join the next command. That fragment must end with its
      // connection; the next transfer opens a new one. The count of a cancelled write is no proof
      // that nothing went out: a write that the server had partly read has been seen to report
      // none.
      PipeClose();
      return -1;
    }
    numWritten += result;
  } while (numWritten < size);
  return numWritten;
}

void PipeClose() {
  if (pipeHandle != INVALID_HANDLE_VALUE) {
    CloseHandle(pipeHandle);
    pipeHandle = INVALID_HANDLE_VALUE;
  }
}
