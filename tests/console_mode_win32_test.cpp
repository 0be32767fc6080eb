// A Windows console's mode on each way out of the whole program, in a copy of it whose console
// is faked (tests/console_mode_kept_win32.cpp): set for colours before the first write, and the
// mode it had given back after the last, the line end after the last prompt, with nothing
// written after it.

#include <gtest/gtest.h>

#include <string>

#include "tests/child.h"

namespace {

TEST(ConsoleModeWin32Test, EveryWayOutGivesTheConsoleItsModeBackLast) {
  struct Case {
    const char* name;
    std::string input;
    bool closed;  // the input ended by closing it
  };
  const Case cases[] = {
      {"an empty line", "a\n\n", false},
      {"an empty line first", "\n", false},
      {"the end of the input", "a\n", true},
      {"the end of the input in a line", "a\nb", true},
  };
  // ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT, then ENABLE_VIRTUAL_TERMINAL_PROCESSING.
  const std::string set = "<mode 7>";
  const std::string given = "<mode 3>";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Child child("console_mode_kept.exe");
    ASSERT_TRUE(child.Start());
    ASSERT_TRUE(child.Write(c.input));
    if (c.closed) {
      child.CloseInput();
    }
    EXPECT_EQ(child.Wait(20000), 0);
    const std::string output = child.Output();
    EXPECT_EQ(output.rfind(set, 0), 0U) << output;
    ASSERT_GE(output.size(), given.size()) << output;
    EXPECT_EQ(output.substr(output.size() - given.size()), given) << output;
    EXPECT_EQ(output.find(given), output.size() - given.size()) << output;
    // After the line that the last prompt left open is ended.
    EXPECT_EQ(output.substr(output.size() - given.size() - 13), "Merivault: \r\n" + given)
        << output;
  }
}

}  // namespace
