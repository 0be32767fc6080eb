// What the console holds does not grow with the number of commands it runs.

#include <gtest/gtest.h>

#include <string>

#include "server/stand_in_server.h"
#include "tests/child.h"

namespace {

using standin::Reply;
using standin::StandInServer;

// Runs `first` commands, then `more`, and expects the handles the console holds not to have grown
// in between: one leaked handle a command would show as hundreds; the margin only allows for the
// system.
void ExpectNoHandleGrowth(int first, int more) {
  Child child;
  ASSERT_TRUE(child.Start());
  ASSERT_TRUE(child.Write(Commands(first)));
  ASSERT_TRUE(child.WaitForOutput(P, first + 1, 60000));
  const int early = child.OpenHandles();
  ASSERT_GT(early, 0);
  ASSERT_TRUE(child.Write(Commands(more)));
  ASSERT_TRUE(child.WaitForOutput(P, first + more + 1, 300000));
  const int late = child.OpenHandles();
  EXPECT_LE(late, early + 5) << "after " << first << " commands " << early << ", after "
                             << first + more << " " << late;
  child.CloseInput();
  EXPECT_EQ(child.Wait(60000), 0);
}

TEST(FootprintTest, OpenHandlesDoNotGrowWithCommands) {
  StandInServer server([](const std::string&, int) { return Reply{{0, "ok", false}}; });
  ASSERT_TRUE(server.Start());
  ExpectNoHandleGrowth(100, 9900);
}

// Without a server every command tries to open the connection again, and each failed try must
// give back what it took.
TEST(FootprintTest, OpenHandlesDoNotGrowWhileNoServerRuns) { ExpectNoHandleGrowth(20, 500); }

}  // namespace
