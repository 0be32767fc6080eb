// What the Win32 form of the pipe client promises about its own handles.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "pipe/pipe.h"
#include "server/stand_in_server.h"
#include "tests/handle_count_win32.h"

namespace {

using standin::Reply;
using standin::StandInServer;

TEST(PipeOverlappedTest, OwnsAManualResetEventThatStartsUnsignalled) {
  HANDLE event = nullptr;
  {
    PipeOverlapped over;
    event = over.hEvent;
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(over.Internal, 0u);
    EXPECT_EQ(over.InternalHigh, 0u);
    EXPECT_EQ(over.Offset, 0u);
    EXPECT_EQ(over.OffsetHigh, 0u);
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    ASSERT_TRUE(SetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    DWORD flags = 0;
    EXPECT_TRUE(GetHandleInformation(event, &flags));
  }
  DWORD flags = 0;
  EXPECT_FALSE(GetHandleInformation(event, &flags));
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
