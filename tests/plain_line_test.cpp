// The plain reader, as the loop calls it, over input in a file: what each call returns and
// stores, NULs and pieces included, and that it keeps inside its buffer. The buffer is framed by
// line feeds, so that a look at the byte before it or after it would find a line's end there.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/line_reader.h"
#include "console/plain_line.h"

namespace {

constexpr int size = 8;

struct Case {
  const char* name;
  std::string input;
  // Each call's bytes; then the end.
  std::vector<std::string> reads;
};

using namespace std::string_literals;

const Case cases[] = {
    {"no input", ""s, {}},
    {"a lone line feed", "\n"s, {"\n"s}},
    {"two empty lines", "\n\n"s, {"\n"s, "\n"s}},
    {"a line", "abc\n"s, {"abc\n"s}},
    {"a last line without its line feed", "abc"s, {"abc"s}},
    {"a NUL within a line", "a\0b\n"s, {"a\0b\n"s}},
    {"a NUL last, with no line feed", "ab\0"s, {"ab\0"s}},
    {"a NUL right after a line feed", "a\n\0b\n"s, {"a\n"s, "\0b\n"s}},
    {"a line that fills the buffer", "abcdefg\n"s, {"abcdefg"s, "\n"s}},
    {"a line longer than the buffer", "abcdefghij\n"s, {"abcdefg"s, "hij\n"s}},
    {"NULs filling the buffer", "\0\0\0\0\0\0\0\0\n"s, {"\0\0\0\0\0\0\0"s, "\0\n"s}},
};

TEST(PlainLineTest, EachReadSaysWhereItsBytesEndAndKeepsInsideItsBuffer) {
  // Framed by NULs too, which a look past the buffer's end would take for fgets' own.
  for (const char frame : {'\n', '\0'}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (frame == '\0' ? ", framed by NULs" : ""));
      // A file of the test's own where it runs: Windows makes tmpfile's in the drive's root, where
      // a user may not write.
      std::FILE* stream = std::fopen("plain_line_test.input", "w+b");
      ASSERT_NE(stream, nullptr);
      ASSERT_EQ(std::fwrite(c.input.data(), 1, c.input.size(), stream), c.input.size());
      std::rewind(stream);
      char framed[size + 2];
      std::vector<std::string> reads;
      for (int call = 0; call <= static_cast<int>(c.input.size()) + 1; ++call) {
        std::memset(framed, frame, sizeof framed);
        const int stored = PlainReadLine(stream, framed + 1, size);
        EXPECT_EQ(framed[0], frame);
        EXPECT_EQ(framed[size + 1], frame);
        if (stored == consoleInputEnded) {
          break;
        }
        ASSERT_GT(stored, 0);
        ASSERT_LT(stored, size);
        reads.emplace_back(framed + 1, static_cast<std::size_t>(stored));
      }
      EXPECT_EQ(reads, c.reads);
      std::fclose(stream);
      std::remove("plain_line_test.input");
    }
  }
}

}  // namespace
