// The console's line reader against a faked console: what ReadConsoleW hands out goes in, and
// out come the bytes that a correct ReadFile would give, in fgets' pieces.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/wide_line_win32.h"

namespace {

constexpr UINT utf8 = 65001;
constexpr UINT oem = 437;
constexpr UINT ansi = 1252;
constexpr UINT shiftJis = 932;

// What the console hands out, one entry a call; after the last, the end of the input (or -1).
struct FakeConsole {
  std::vector<std::wstring> reads;
  int atEnd = 0;
  std::size_t next = 0;
  int calls = 0;

  static int Read(void* context, wchar_t* units, int capacity) {
    auto& console = *static_cast<FakeConsole*>(context);
    ++console.calls;
    if (console.next == console.reads.size()) {
      return console.atEnd;
    }
    const std::wstring& read = console.reads[console.next++];
    EXPECT_LE(read.size(), static_cast<std::size_t>(capacity));
    read.copy(units, read.size());
    return static_cast<int>(read.size());
  }
};

// Every line the reader gives with a buffer of `size`, until it reports the end.
std::vector<std::string> Lines(FakeConsole& console, UINT codePage, int size = 1024) {
  WideLineReader reader(FakeConsole::Read, &console);
  std::vector<std::string> lines;
  std::vector<char> line(static_cast<std::size_t>(size), '\x7f');
  int length = 0;
  while (lines.size() < 100 && (length = reader.ReadLine(line.data(), size, codePage)) >= 0) {
    // The count is where the text ends: the loop finds the end of the line by it.
    EXPECT_EQ(std::string(line.data(), static_cast<std::size_t>(length)), line.data());
    lines.emplace_back(line.data());
  }
  return lines;
}

std::wstring Repeat(std::size_t count, wchar_t unit) { return std::wstring(count, unit); }

TEST(WideLineReaderTest, GivesTheBytesOfACorrectReadFile) {
  struct Case {
    const char* name;
    UINT codePage;
    std::vector<std::wstring> reads;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"plain text", oem, {L"status\r\n"}, {"status\n"}},
      {"two lines", oem, {L"one\r\n", L"two\r\n"}, {"one\n", "two\n"}},
      {"two lines in one read", oem, {L"one\r\ntwo\r\n"}, {"one\n", "two\n"}},
      {"an empty line", oem, {L"\r\n"}, {"\n"}},
      // The Windows 10 console host's ReadFile gives "abc\0" here, and the line is lost.
      {"non-ASCII in UTF-8", utf8, {L"abc\u00e9\r\n"}, {"abc\xc3\xa9\n"}},
      {"a line that begins with non-ASCII", utf8, {L"\u00e9t\u00e9\r\n"}, {"\xc3\xa9t\xc3\xa9\n"}},
      {"non-ASCII in code page 437", oem, {L"abc\u00e9\r\n"}, {"abc\x82\n"}},
      {"non-ASCII in code page 1252",
       ansi,
       {L"\u20ac5\r\n"},
       {"\x80"
        "5\n"}},
      {"double-byte characters in code page 932",
       shiftJis,
       {L"\u65e5\u672c\r\n"},
       {"\x93\xfa\x96\x7b\n"}},
      {"not in the code page", oem, {L"\u65e5\r\n"}, {"?\n"}},
      {"a character beyond the BMP", utf8, {L"\U0001F600\r\n"}, {"\xf0\x9f\x98\x80\n"}},
      {"a surrogate pair split between reads",
       utf8,
       {L"a\xd83d", L"\xde00!\r\n"},
       {"a\xf0\x9f\x98\x80!\n"}},
      {"CR and LF split between reads", oem, {L"abc\r", L"\n", L"def\r\n"}, {"abc\n", "def\n"}},
      {"a CR alone stays", oem, {L"a\rb\r\n"}, {"a\rb\n"}},
      {"a line of Ctrl+Z ends the input", oem, {L"one\r\n", L"\x1a\r\n", L"never\r\n"}, {"one\n"}},
      {"Ctrl+Z first", oem, {L"\x1a\r\n"}, {}},
      {"Ctrl+Z and text after it",
       oem,
       {L"\x1a"
        L"abc\r\n"},
       {}},
      {"Ctrl+Z after a line in the same read", oem, {L"one\r\n\x1a\r\n"}, {"one\n"}},
      {"Ctrl+Z inside a line is a byte", oem, {L"a\x1a\r\n"}, {"a\x1a\n"}},
      {"the input ends without a line end", oem, {L"abc"}, {"abc"}},
      {"a CR held back when the input ends", oem, {L"abc\r"}, {"abc\r"}},
      {"half a surrogate pair when the input ends", utf8, {L"a\xd83d"}, {"a\xef\xbf\xbd"}},
      {"nothing at all", oem, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeConsole console{c.reads};
    EXPECT_EQ(Lines(console, c.codePage), c.lines);
  }
}

TEST(WideLineReaderTest, AReadErrorEndsTheInputAfterWhatCameBefore) {
  FakeConsole console{{L"one\r\n", L"tw"}, -1};
  EXPECT_EQ(Lines(console, oem), (std::vector<std::string>{"one\n", "tw"}));
}

TEST(WideLineReaderTest, LongLinesComeInPiecesAsFgetsGivesThem) {
  struct Case {
    const char* name;
    std::vector<std::wstring> reads;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      // The console hands out at most what the reader asks for; the rest comes in later calls.
      {"2500 characters",
       {Repeat(1024, L'a'), Repeat(1024, L'a'), Repeat(452, L'a') + L"\r\n"},
       {std::string(1023, 'a'), std::string(1023, 'a'), std::string(454, 'a') + "\n"}},
      {"exactly 1023 characters",
       {Repeat(1023, L'b') + L"\r", L"\n"},
       {std::string(1023, 'b'), "\n"}},
      {"1022 characters fit with their line feed",
       {Repeat(1022, L'c') + L"\r", L"\n"},
       {std::string(1022, 'c') + "\n"}},
      // A piece ends inside a character; its bytes still come out whole, in order.
      {"a two-byte character across a piece boundary",
       {Repeat(1022, L'd'), L"\u00e9\r\n"},
       {std::string(1022, 'd') + "\xc3", "\xa9\n"}},
      {"a surrogate pair across reads and pieces",
       {Repeat(1021, L'e') + L"\xd83d", L"\xde00\r\n"},
       {std::string(1021, 'e') + "\xf0\x9f", "\x98\x80\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeConsole console{c.reads};
    EXPECT_EQ(Lines(console, utf8), c.lines);
  }
}

TEST(WideLineReaderTest, SmallBuffersTakeTheLineBitByBit) {
  FakeConsole console{{L"h\u00e9llo\r\n"}};
  EXPECT_EQ(Lines(console, utf8, 3), (std::vector<std::string>{"h\xc3", "\xa9l", "lo", "\n"}));
}

TEST(WideLineReaderTest, EachConsoleReadFillsAsMuchAsItCan) {
  // One call to the console host a line, not one a character: each is a round trip.
  FakeConsole console{{L"one\r\n", L"two\r\n"}};
  EXPECT_EQ(Lines(console, oem).size(), 2U);
  EXPECT_EQ(console.calls, 3);
}

}  // namespace
