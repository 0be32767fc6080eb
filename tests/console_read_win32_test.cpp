// A Windows console whose read fails, faked in a copy of the program: the failure ends it with
// status 1 and the system's reason on standard error, after the line typed before it is sent.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/stand_in_server.h"
#include "tests/child.h"

namespace {

using standin::StandInServer;

// The system's words for an error, as the program gives them: no line end, no full stop.
std::string Reason(DWORD error) {
  char text[256] = {};
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                error, 0, text, sizeof text, nullptr);
  while (length > 0 &&
         (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == '.')) {
    --length;
  }
  return std::string(text, length);
}

TEST(ConsoleReadWin32Test, AFailedConsoleReadEndsTheProgramWithItsReason) {
  StandInServer server(standin::Echo);
  ASSERT_TRUE(server.Start());
  Child child("console_read_fails.exe");
  ASSERT_TRUE(child.Start());
  EXPECT_EQ(child.Wait(20000), 1);
  EXPECT_EQ(server.Pieces(), (std::vector<std::string>{"one\n"}));
  // Standard error is in text mode, which ends the line as the system does.
  const std::string line =
      "merivault-console: cannot read the input: " + Reason(ERROR_READ_FAULT) + "\r\n";
  const std::string output = child.Output();
  ASSERT_GE(output.size(), line.size()) << output;
  EXPECT_EQ(output.substr(output.size() - line.size()), line) << output;
}

}  // namespace
