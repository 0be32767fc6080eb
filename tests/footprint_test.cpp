// What the console holds does not grow with the number of commands it runs.

#include <gtest/gtest.h>

#include <string>

#include "server/stand_in_server.h"
#include "tests/child.h"

namespace {

using standin::Reply;
using standin::StandInServer;

const std::string P = "Merivault: ";

TEST(FootprintTest, OpenHandlesDoNotGrowWithCommands) {
  StandInServer server([](const std::string&, int) { return Reply{{0, "ok", false}}; });
  ASSERT_TRUE(server.Start());
  Child child;
  ASSERT_TRUE(child.Start());
  ASSERT_TRUE(child.Write(Commands(100)));
  ASSERT_TRUE(child.WaitForOutput(P, 101, 60000));
  const int early = child.OpenHandles();
  ASSERT_GT(early, 0);
  ASSERT_TRUE(child.Write(Commands(9900)));
  ASSERT_TRUE(child.WaitForOutput(P, 10001, 300000));
  const int late = child.OpenHandles();
  // One leaked handle a command would show as thousands; the margin only allows for the system.
  EXPECT_LE(late, early + 5) << "after 100 commands " << early << ", after 10,000 " << late;
  child.CloseInput();
  EXPECT_EQ(child.Wait(60000), 0);
}

// Without a server every command tries to open the connection again, and each failed try must
// give back what it took.
TEST(FootprintTest, OpenHandlesDoNotGrowWhileNoServerRuns) {
  Child child;
  ASSERT_TRUE(child.Start());
  ASSERT_TRUE(child.Write(Commands(20)));
  ASSERT_TRUE(child.WaitForOutput(P, 21, 60000));
  const int early = child.OpenHandles();
  ASSERT_GT(early, 0);
  ASSERT_TRUE(child.Write(Commands(500)));
  ASSERT_TRUE(child.WaitForOutput(P, 521, 300000));
  const int late = child.OpenHandles();
  EXPECT_LE(late, early + 5) << "after 20 commands " << early << ", after 520 " << late;
  child.CloseInput();
  EXPECT_EQ(child.Wait(60000), 0);
}

}  // namespace
