// What the Win32 form of the pipe client promises about its own handles.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "pipe/pipe.h"
#include "server/stand_in_server.h"
#include "tests/handle_count_win32.h"

// The slot of this program's import table that its calls of CancelIo go through.
extern "C" BOOL(WINAPI* __imp_CancelIo)(HANDLE);

namespace {

using standin::Reply;
using standin::StandInServer;

// The control block is the OVERLAPPED record that the system completes: it starts unsignalled,
// so that a transfer's wait does not return before the transfer ends; the system signals its
// event and writes the count into it; and it takes its event with it when it goes.
TEST(PipeOverlappedTest, IsTheRecordTheSystemCompletes) {
  const wchar_t name[] = L"\\\\.\\pipe\\merivault-overlapped-test";
  HANDLE server = CreateNamedPipeW(name, PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096,
                                   4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  HANDLE client = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr);
  ASSERT_NE(client, INVALID_HANDLE_VALUE);
  HANDLE event = nullptr;
  {
    PipeOverlapped over;
    event = over.hEvent;
    ASSERT_NE(event, nullptr);
    char buffer[16] = {};
    DWORD numRead = 0;
    ASSERT_FALSE(ReadFile(client, buffer, sizeof buffer, &numRead, &over));
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    DWORD numWritten = 0;
    ASSERT_TRUE(WriteFile(server, "hello", 5, &numWritten, nullptr));
    EXPECT_EQ(WaitForSingleObject(event, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(over.InternalHigh, 5u);
    EXPECT_TRUE(GetOverlappedResult(client, &over, &numRead, FALSE));
    EXPECT_EQ(numRead, 5u);
    EXPECT_EQ(std::string(buffer, numRead), "hello");
  }
  DWORD flags = 0;
  EXPECT_FALSE(GetHandleInformation(event, &flags));
  CloseHandle(client);
  CloseHandle(server);
}

// CancelIo in this program's import table, put back as it was when the test ends.
class CancelIoReplaced {
 public:
  explicit CancelIoReplaced(BOOL(WINAPI* replacement)(HANDLE)) : original_(__imp_CancelIo) {
    Set(replacement);
  }
  ~CancelIoReplaced() { Set(original_); }
  CancelIoReplaced(const CancelIoReplaced&) = delete;
  CancelIoReplaced& operator=(const CancelIoReplaced&) = delete;

 private:
  static void Set(BOOL(WINAPI* function)(HANDLE)) {
    DWORD protection = 0;
    VirtualProtect(&__imp_CancelIo, sizeof __imp_CancelIo, PAGE_READWRITE, &protection);
    __imp_CancelIo = function;
    VirtualProtect(&__imp_CancelIo, sizeof __imp_CancelIo, protection, &protection);
  }
  BOOL(WINAPI* original_)(HANDLE);
};

BOOL WINAPI CancelNothing(HANDLE) { return TRUE; }

// Windows may finish a cancelled transfer after CancelIo has returned; Wine never does, so a
// cancel that does nothing stands in for a late one here. The read must then be waited for
// until the system is done with its buffer, and the bytes that came are the read's.
TEST(PipeClientWin32Test, ACancelledReadIsWaitedForAndKeepsItsBytes) {
  StandInServer server([](const std::string&, int) { return Reply{{300, "late", false}}; });
  ASSERT_TRUE(server.Start());
  ASSERT_EQ(PipeWrite("one\n", 4, 1000), 4);
  char buffer[16] = {};
  int numRead = 0;
  const ULONGLONG start = GetTickCount64();
  {
    const CancelIoReplaced late(CancelNothing);
    numRead = PipeRead(buffer, sizeof buffer, 50);
  }
  const ULONGLONG elapsedMs = GetTickCount64() - start;
  EXPECT_EQ(numRead, 4);
  EXPECT_EQ(std::string(buffer, 4), "late");
  EXPECT_GE(elapsedMs, 250u);
  EXPECT_LT(elapsedMs, 5000u);
  PipeClose();
  server.Stop();
}

TEST(PipeClientWin32Test, TransfersLeaveNoHandleBehind) {
  StandInServer server([](const std::string& piece, int) { return Reply{{0, piece, false}}; });
  ASSERT_TRUE(server.Start());
  char buffer[64];
  // The first transfer opens the connection, which is the one handle meant to stay.
  ASSERT_EQ(PipeWrite("warm\n", 5, 1000), 5);
  ASSERT_EQ(PipeRead(buffer, sizeof buffer, 1000), 5);

  // The count must see a handle come and go, or the comparison below would prove nothing.
  const int before = HandleCount(GetCurrentProcess());
  HANDLE probe = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_EQ(HandleCount(GetCurrentProcess()), before + 1);
  CloseHandle(probe);

  for (int i = 0; i < 300; ++i) {
    // A drain that times out, a write, and a read that completes: every way a transfer ends.
    PipeRead(buffer, sizeof buffer, 0);
    ASSERT_EQ(PipeWrite("ping\n", 5, 1000), 5);
    ASSERT_EQ(PipeRead(buffer, sizeof buffer, 1000), 5);
  }
  EXPECT_LE(HandleCount(GetCurrentProcess()), before + 5);
  PipeClose();
  server.Stop();
}

}  // namespace
