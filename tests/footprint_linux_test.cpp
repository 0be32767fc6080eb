// Heap allocations, counted by an allocator preloaded into the console, do not grow with the
// number of commands.

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "server/stand_in_server.h"
#include "tests/child.h"

namespace {

using standin::Reply;
using standin::StandInServer;

long AllocationsFor(int commands) {
  StandInServer server([](const std::string&, int) { return Reply{{0, "ok", false}}; });
  if (!server.Start()) {
    return -1;
  }
  const std::string report = "/tmp/merivault-allocations-" + std::to_string(getpid());
  ChildOptions options;
  options.preload = MERIVAULT_COUNT_ALLOCATIONS_PATH;
  options.environment = {{"MERIVAULT_ALLOCATION_REPORT", report}};
  Child child;
  if (!child.Start(options)) {
    return -1;
  }
  child.Write(Commands(commands));
  child.CloseInput();
  if (child.Wait(300000) != 0) {
    return -1;
  }
  long count = -1;
  std::ifstream(report) >> count;
  std::remove(report.c_str());
  return count;
}

TEST(FootprintLinuxTest, HeapAllocationsDoNotGrowWithCommands) {
  const long few = AllocationsFor(100);
  const long many = AllocationsFor(10000);
  ASSERT_GE(few, 0);
  // The C runtime's own (stream buffers) are a handful, made once; none comes from a command.
  EXPECT_LE(many, few + 5) << "100 commands: " << few << ", 10,000 commands: " << many;
  std::printf("allocations: %ld for 100 commands, %ld for 10,000\n", few, many);
}

// Linux lets a timed wait overrun by the thread's timer slack, 50 us unless told otherwise: the
// console asks for 1 us, for the whole run, so that its 1 ms drain lasts about 1 ms.
TEST(FineTimerLinuxTest, TheConsoleWaitsWithATimerSlackOfOneMicrosecond) {
  StandInServer server([](const std::string&, int) { return Reply{{0, "ok", false}}; });
  ASSERT_TRUE(server.Start());
  Child child;
  ASSERT_TRUE(child.Start());
  ASSERT_TRUE(child.Write("one\n"));
  ASSERT_TRUE(child.WaitForOutput(P, 2, 60000));
  EXPECT_EQ(child.ProcEntry("timerslack_ns"), "1000");
  child.CloseInput();
  EXPECT_EQ(child.Wait(60000), 0);
}

}  // namespace
