// A command whose write is cut short at its limit: the stand-in server takes the first two bytes
// of it through a pipe with a two-byte in-buffer, then reads nothing for longer than the write's
// 100 ms. Under Wine the cancelled write then reports no bytes written, though the server holds
// two: the part sent must end with its connection all the same.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/stand_in_server.h"
#include "tests/child.h"

namespace {

using standin::Reply;
using standin::StandInServer;

TEST(CutWriteWin32Test, AWriteCutShortEndsItsConnection) {
  StandInServer server([](const std::string& piece, int index) {
    return index == 0 ? Reply{{150, "", false}} : standin::Echo(piece, index);
  });
  server.LimitFirstRead(2);
  ASSERT_TRUE(server.Start());
  Child child;
  ASSERT_TRUE(child.Start());
  child.Write("twelve\nthree\n");
  child.CloseInput();
  EXPECT_EQ(child.Wait(20000), 0);
  const std::string output = child.Output();
  EXPECT_EQ(output.substr(0, 2 * P.size()), P + P);
  ASSERT_TRUE(server.WaitForReceived(8, 2000));
  EXPECT_EQ(server.Pieces(), (std::vector<std::string>{"tw", "three\n"}));
  EXPECT_EQ(server.Connections(), 2);
}

}  // namespace
