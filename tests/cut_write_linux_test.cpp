// A command whose write is cut short at its limit, made so by a send and poll preloaded into the
// console: the part sent ends with its connection instead of joining the next command; and one
// of which nothing went out is given no answer.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "server/stand_in_server.h"
#include "tests/child.h"

namespace {

using standin::Reply;
using standin::StandInServer;

// The console with the preloaded send, told by `setting` what to do from the second send on.
ChildOptions CutSend(const char* setting) {
  ChildOptions options;
  options.preload = MERIVAULT_CUT_SEND_PATH;
  options.environment = {{setting, "2"}};
  return options;
}

TEST(CutWriteLinuxTest, AWriteCutShortEndsItsConnection) {
  StandInServer server;
  ASSERT_TRUE(server.Start());
  Child child;
  ASSERT_TRUE(child.Start(CutSend("MERIVAULT_CUT_SEND")));
  const auto start = std::chrono::steady_clock::now();
  child.Write("twelve\nthree\n");
  child.CloseInput();
  EXPECT_EQ(child.Wait(20000), 0);
  const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
  EXPECT_EQ(child.Output(), P + P + "echo: three\n" + P);
  ASSERT_TRUE(server.WaitForReceived(8, 2000));
  EXPECT_EQ(server.Pieces(), (std::vector<std::string>{"tw", "three\n"}));
  EXPECT_EQ(server.Connections(), 2);
  // The cut write used up its 100 ms, though poll kept saying there was room, and no more.
  EXPECT_GE(elapsedMs, 100);
  EXPECT_LT(elapsedMs, 2000);
}

// A command of which nothing could be sent has no answer to show: what the server sends while
// its write waits, late for the command before, is not shown for it (the next command's drain
// takes it).
TEST(CutWriteLinuxTest, ACommandNotSentShowsNoAnswer) {
  StandInServer server([](const std::string&, int index) {
    return index == 0 ? Reply{{150, "late", false}} : Reply{{0, "echo", false}};
  });
  ASSERT_TRUE(server.Start());
  Child child;
  ASSERT_TRUE(child.Start(CutSend("MERIVAULT_STALL_SEND")));
  child.Write("one\ntwo\nthree\n");
  child.CloseInput();
  EXPECT_EQ(child.Wait(20000), 0);
  EXPECT_EQ(child.Output(), P + P + P + P);
  EXPECT_EQ(server.Received(), "one\n");
}

// A send that takes a few bytes at a time, at every size from one byte up to the whole command:
// the server gets the command whole on the one connection, and its answer is shown, each time.
TEST(CutWriteLinuxTest, SendsOfEverySizeDeliverTheCommandWhole) {
  const std::string command = "a command sent in pieces\n";
  for (std::size_t most = 1; most <= command.size(); ++most) {
    SCOPED_TRACE("each send taking at most " + std::to_string(most) + " bytes");
    // One answer for each line, however it was read.
    StandInServer server([](const std::string& piece, int) {
      return piece.back() == '\n' ? Reply{{0, "ok", false}} : Reply{};
    });
    ASSERT_TRUE(server.Start());
    setenv("LD_PRELOAD", MERIVAULT_CUT_SEND_PATH, 1);
    setenv("MERIVAULT_SEND_MOST", std::to_string(most).c_str(), 1);
    Child child;
    const bool started = child.Start();
    unsetenv("LD_PRELOAD");
    unsetenv("MERIVAULT_SEND_MOST");
    ASSERT_TRUE(started);
    child.Write(command + "two\n");
    child.CloseInput();
    EXPECT_EQ(child.Wait(20000), 0);
    EXPECT_EQ(child.Output(), P + "ok\n" + P + "ok\n" + P);
    ASSERT_TRUE(server.WaitForReceived(command.size() + 4, 2000));
    EXPECT_EQ(server.Received(), command + "two\n");
    EXPECT_EQ(server.Connections(), 1);
  }
}

}  // namespace
