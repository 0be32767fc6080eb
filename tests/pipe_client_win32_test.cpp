// What the Win32 form of the pipe client promises about its own handles.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "pipe/pipe.h"
#include "pipe/pipe_overlapped_win32.h"
#include "server/stand_in_server.h"
#include "tests/handle_count_win32.h"
#include "tests/import_replaced_win32.h"

// The slots of this program's import table that its calls of these functions go through.
extern "C" BOOL(WINAPI* __imp_CancelIo)(HANDLE);
extern "C" HANDLE(WINAPI* __imp_CreateFileW)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD,
                                             DWORD, HANDLE);
extern "C" BOOL(WINAPI* __imp_GetOverlappedResult)(HANDLE, LPOVERLAPPED, LPDWORD, BOOL);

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

using CancelIoReplaced = ImportReplaced<decltype(__imp_CancelIo)>;

BOOL WINAPI CancelNothing(HANDLE) { return TRUE; }

// Windows may finish a cancelled transfer after CancelIo has returned; Wine never does, so a
// cancel that does nothing stands in for a late one here. The read must then be waited for
// until the system is done with its buffer, and the bytes that came are the read's, however few.
TEST(PipeClientWin32Test, ACancelledReadIsWaitedForAndKeepsItsBytes) {
  for (const std::string late : {"late", "x"}) {
    SCOPED_TRACE(late);
    StandInServer server([&](const std::string&, int) { return Reply{{300, late, false}}; });
    ASSERT_TRUE(server.Start());
    ASSERT_EQ(PipeWrite("one\n", 4, 1000), 4);
    char buffer[16] = {};
    int numRead = 0;
    const ULONGLONG start = GetTickCount64();
    {
      const CancelIoReplaced cancelled(__imp_CancelIo, CancelNothing);
      numRead = PipeRead(buffer, sizeof buffer, 50);
    }
    const ULONGLONG elapsedMs = GetTickCount64() - start;
    EXPECT_EQ(numRead, static_cast<int>(late.size()));
    EXPECT_EQ(std::string(buffer, late.size()), late);
    EXPECT_GE(elapsedMs, 250u);
    EXPECT_LT(elapsedMs, 5000u);
    PipeClose();
    server.Stop();
  }
}

TEST(PipeClientWin32Test, TransfersLeaveNoHandleBehind) {
  StandInServer server([](const std::string& piece, int) { return Reply{{0, piece, false}}; });
  ASSERT_TRUE(server.Start());
  char buffer[64];
  // The first transfer opens the connection, which is the one handle meant to stay.
  ASSERT_EQ(PipeWrite("warm\n", 5, 1000), 5);
  ASSERT_EQ(PipeRead(buffer, sizeof buffer, 1000), 5);

  // The count must see a handle come and go, or the comparison below would prove nothing. The
  // server's thread opens and closes handles of its own meanwhile, so it is given a few tries.
  int before = -1;
  bool seen = false;
  for (int attempt = 0; attempt < 20 && !seen; ++attempt) {
    before = HandleCount(GetCurrentProcess());
    HANDLE probe = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    seen = HandleCount(GetCurrentProcess()) == before + 1;
    CloseHandle(probe);
  }
  ASSERT_TRUE(seen) << "a handle opened and closed is not seen in the count";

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

// What the pipe client asked of CreateFileW, as recorded by RecordOpen.
struct Open {
  DWORD access = 0;
  DWORD share = 0;
  DWORD disposition = 0;
  DWORD flags = 0;
};
Open opened;
decltype(__imp_CreateFileW) realCreateFileW = nullptr;

HANDLE WINAPI RecordOpen(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                         DWORD disposition, DWORD flags, HANDLE model) {
  opened = {access, share, disposition, flags};
  return realCreateFileW(name, access, share, security, disposition, flags, model);
}

// Anyone may create the pipe before the server does: the client lets such a server learn who
// the user is, and no more (Wine ignores the level, so only what is asked can be seen here).
TEST(PipeClientWin32Test, TheOpenLetsTheServerIdentifyTheUserAndNoMore) {
  StandInServer server;
  ASSERT_TRUE(server.Start());
  realCreateFileW = __imp_CreateFileW;
  {
    const ImportReplaced<decltype(__imp_CreateFileW)> recorded(__imp_CreateFileW, RecordOpen);
    ASSERT_EQ(PipeRead(nullptr, 0, 0), 0);
  }
  EXPECT_EQ(opened.access, static_cast<DWORD>(GENERIC_READ | GENERIC_WRITE));
  EXPECT_EQ(opened.share, 0u);
  EXPECT_EQ(opened.disposition, static_cast<DWORD>(OPEN_EXISTING));
  EXPECT_EQ(opened.flags, static_cast<DWORD>(FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT |
                                             SECURITY_IDENTIFICATION));
  PipeClose();
  server.Stop();
}

// The server's end of the pipe sees the connection end as soon as PipeClose returns.
TEST(PipeClientWin32Test, PipeCloseEndsTheConnection) {
  HANDLE server = CreateNamedPipeW(L"\\\\.\\pipe\\Merivault", PIPE_ACCESS_DUPLEX,
                                   PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  ASSERT_EQ(PipeRead(nullptr, 0, 0), 0);
  DWORD available = 0;
  EXPECT_TRUE(PeekNamedPipe(server, nullptr, 0, nullptr, &available, nullptr));
  PipeClose();
  EXPECT_FALSE(PeekNamedPipe(server, nullptr, 0, nullptr, &available, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
  CloseHandle(server);
}

decltype(__imp_GetOverlappedResult) realGetOverlappedResult = nullptr;

// Windows may report a cancelled write as having moved part of its bytes; Wine reports none.
BOOL WINAPI CancelledAfterTwoBytes(HANDLE file, LPOVERLAPPED over, LPDWORD numMoved, BOOL wait) {
  const BOOL done = realGetOverlappedResult(file, over, numMoved, wait);
  if (!done && GetLastError() == ERROR_OPERATION_ABORTED) {
    *numMoved = 2;
    return TRUE;
  }
  return done;
}

// A write that reaches its limit with part of its bytes gone out fails, and ends its connection,
// so that the part sent is never joined to the next command.
TEST(PipeClientWin32Test, ATimedOutWriteThatWentOutInPartEndsItsConnection) {
  StandInServer server([](const std::string& piece, int index) {
    return index == 0 ? Reply{{300, "", false}} : standin::Echo(piece, index);
  });
  server.LimitFirstRead(2);
  ASSERT_TRUE(server.Start());
  realGetOverlappedResult = __imp_GetOverlappedResult;
  int written = 0;
  {
    const ImportReplaced<decltype(__imp_GetOverlappedResult)> partly(__imp_GetOverlappedResult,
                                                                     CancelledAfterTwoBytes);
    written = PipeWrite("twelve\n", 7, 100);
  }
  EXPECT_EQ(written, -1);
  EXPECT_EQ(PipeWrite("three\n", 6, 1000), 6);
  EXPECT_TRUE(server.WaitForConnections(2, 2000));
  PipeClose();
  server.Stop();
}

// The connection a failed write kept was the only one the server saw; after PipeClose the next
// write reaches the server on a new one.
void ExpectNewConnectionOnlyAfterClose(StandInServer& server) {
  EXPECT_EQ(server.Connections(), 1);
  PipeClose();
  EXPECT_EQ(PipeWrite("after\n", 6, 100), 6);
  EXPECT_TRUE(server.WaitForConnections(2, 2000));
  PipeClose();
  server.Stop();
}

// A write that fails at once, on a connection the server has left, keeps that connection
// whatever transfer came before it, one that timed out among them: the server, back again, is
// not reached through it until PipeClose. Only a write that its limit cut short ends its own.
// Leaves the stack below the caller's frame full of ones, as a transfer that set its flags left it,
// so that a flag read before it is set is read as set.
__attribute__((noinline)) void DirtyStack() {
  volatile unsigned char junk[8192];
  for (volatile unsigned char& byte : junk) {
    byte = 1;
  }
}

TEST(PipeClientWin32Test, AWriteFailingAtOnceKeepsItsConnectionWhateverCameBefore) {
  struct Before {
    const char* name;
    int (*transfer)();
  };
  const Before befores[] = {
      {"a read that timed out",
       [] {
         char buffer[16];
         return PipeRead(buffer, sizeof buffer, 20);
       }},
      {"a read of an answer",
       [] {
         char buffer[16];
         return PipeRead(buffer, sizeof buffer, 2000);
       }},
      {"a write", [] { return PipeWrite("y\n", 2, 100); }},
      {"a read of no bytes", [] { return PipeRead(nullptr, 0, 100); }},
  };
  for (const Before& before : befores) {
    SCOPED_TRACE(before.name);
    const bool answering = std::string(before.name) == "a read of an answer";
    StandInServer server(answering ? standin::Echo
                                   : [](const std::string&, int) { return Reply{}; });
    ASSERT_TRUE(server.Start());
    ASSERT_EQ(PipeWrite("x\n", 2, 100), 2);
    ASSERT_TRUE(server.WaitForReceived(2, 2000));
    EXPECT_EQ(before.transfer() >= 0, std::string(before.name) != "a read that timed out");
    server.Stop();
    ASSERT_TRUE(server.Start());
    DirtyStack();
    EXPECT_EQ(PipeWrite("lost\n", 5, 100), -1);
    DirtyStack();
    EXPECT_EQ(PipeWrite("lost\n", 5, 100), -1);
    ExpectNewConnectionOnlyAfterClose(server);
  }
}

// Windows ends a write waited for as failed when the server goes (ERROR_NO_DATA); Wine reports it
// done.
BOOL WINAPI CompletedAsFailed(HANDLE file, LPOVERLAPPED over, LPDWORD numMoved, BOOL wait) {
  realGetOverlappedResult(file, over, numMoved, wait);
  SetLastError(ERROR_NO_DATA);
  return FALSE;
}

// A write that fails while it is waited for, as the server goes, keeps its connection as one that
// fails at once does: it was not cut short by its limit, and the server, back again, is not
// reached through it until PipeClose.
TEST(PipeClientWin32Test, AWriteFailingWhileWaitedForKeepsItsConnection) {
  // Answering the first byte takes the server a minute, in which it reads nothing more.
  StandInServer stalled([](const std::string&, int) { return Reply{{60000, "", false}}; });
  ASSERT_TRUE(stalled.Start());
  ASSERT_EQ(PipeWrite("x", 1, 100), 1);
  ASSERT_TRUE(stalled.WaitForReceived(1, 2000));
  std::thread leaving([&stalled] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    stalled.Stop();
  });
  const std::string block(64 * 1024, 'w');
  const auto start = std::chrono::steady_clock::now();
  realGetOverlappedResult = __imp_GetOverlappedResult;
  int result = 0;
  {
    const ImportReplaced<decltype(__imp_GetOverlappedResult)> failed(__imp_GetOverlappedResult,
                                                                     CompletedAsFailed);
    while ((result = PipeWrite(block.data(), static_cast<int>(block.size()), 20000)) > 0) {
    }
  }
  const auto waitedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
  leaving.join();
  EXPECT_EQ(result, -1);
  EXPECT_GE(waitedMs, 400) << "the write did not wait for the server's going";
  EXPECT_LT(waitedMs, 10000) << "the write was not ended by the server's going";
  ASSERT_TRUE(stalled.Start());
  EXPECT_EQ(PipeWrite("lost\n", 5, 100), -1);
  ExpectNewConnectionOnlyAfterClose(stalled);
}

}  // namespace
