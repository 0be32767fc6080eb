// The console's line reader against a faked console: what ReadConsoleW hands out goes in, and
// out come the bytes that a correct ReadFile would give, in fgets' pieces.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "console/wide_line_win32.h"
#include "tests/random_cases.h"

namespace {

constexpr UINT utf8 = 65001;
constexpr UINT oem = 437;
constexpr UINT ansi = 1252;
constexpr UINT shiftJis = 932;

// A console's failure, as ReadConsoleW reports it.
constexpr DWORD readFault = ERROR_READ_FAULT;

// What the console hands out, one entry a call; after the last, the end of the input (or -1, a
// failed read, with `readFault` as the system's error).
struct FakeConsole {
  std::vector<std::wstring> reads;
  int atEnd = 0;
  std::size_t next = 0;
  int calls = 0;

  static int Read(void* context, wchar_t* units, int capacity) {
    auto& console = *static_cast<FakeConsole*>(context);
    ++console.calls;
    if (console.next == console.reads.size()) {
      SetLastError(console.atEnd < 0 ? readFault : ERROR_SUCCESS);
      return console.atEnd;
    }
    const std::wstring& read = console.reads[console.next++];
    EXPECT_LE(read.size(), static_cast<std::size_t>(capacity));
    read.copy(units, read.size());
    return static_cast<int>(read.size());
  }
};

// Every line the reader gives with a buffer of `size`, until it reports the end or a failure,
// which `last` is then set to (with the system's error in `error`); the buffer is untouched by it.
std::vector<std::string> Lines(FakeConsole& console, UINT codePage, int size, int& last,
                               DWORD& error) {
  WideLineReader reader(FakeConsole::Read, &console);
  std::vector<std::string> lines;
  std::vector<char> line(static_cast<std::size_t>(size), '\x7f');
  int length = 0;
  while (lines.size() < 100000 && (length = reader.ReadLine(line.data(), size, codePage)) >= 0) {
    // The count is where the text ends: the loop finds the end of the line by it.
    EXPECT_EQ(std::string(line.data(), static_cast<std::size_t>(length)), line.data());
    lines.emplace_back(line.data());
    std::fill(line.begin(), line.end(), '\x7f');
  }
  EXPECT_EQ(std::count(line.begin(), line.end(), '\x7f'), size);
  last = length;
  error = reader.Error();
  return lines;
}

// The same, for input that ends as it should.
std::vector<std::string> Lines(FakeConsole& console, UINT codePage, int size = 1024) {
  int last = 0;
  DWORD error = 0;
  std::vector<std::string> lines = Lines(console, codePage, size, last, error);
  EXPECT_EQ(last, WideLineReader::ended);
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

// A failed read is told from the end of the input, with the system's reason, and only after
// every byte read before it, so that nothing typed is lost; a Ctrl+Z before it still ends the
// input, and a unit held back still goes out as it is.
TEST(WideLineReaderTest, AFailedReadIsReportedAfterWhatCameBefore) {
  struct Case {
    const char* name;
    UINT codePage;
    std::vector<std::wstring> reads;
    int size;
    std::vector<std::string> lines;
    int last;
  };
  constexpr int failed = WideLineReader::failed;
  constexpr int ended = WideLineReader::ended;
  const Case cases[] = {
      {"at once", oem, {}, 1024, {}, failed},
      {"after whole lines", oem, {L"one\r\n", L"two\r\n"}, 1024, {"one\n", "two\n"}, failed},
      {"inside a line", oem, {L"one\r\n", L"tw"}, 1024, {"one\n", "tw"}, failed},
      {"after a CR held back", oem, {L"abc\r"}, 1024, {"abc\r"}, failed},
      {"after half a surrogate pair", utf8, {L"a\xd83d"}, 1024, {"a\xef\xbf\xbd"}, failed},
      {"in small pieces", utf8, {L"h\u00e9llo"}, 3, {"h\xc3", "\xa9l", "lo"}, failed},
      {"after a line of Ctrl+Z", oem, {L"one\r\n", L"\x1a\r\n"}, 1024, {"one\n"}, ended},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeConsole console{c.reads, -1};
    int last = 0;
    DWORD error = 0;
    EXPECT_EQ(Lines(console, c.codePage, c.size, last, error), c.lines);
    EXPECT_EQ(last, c.last);
    if (c.last == failed) {
      EXPECT_EQ(error, readFault);
    }
  }
}

// Text that the code page cannot take leaves nothing sound to hand on: a failure, not an end.
TEST(WideLineReaderTest, AFailedConversionIsReportedAfterWhatCameBefore) {
  constexpr UINT noSuchCodePage = 12345;
  FakeConsole console{{L"one\r\n", L"two\r\n"}};
  WideLineReader reader(FakeConsole::Read, &console);
  char line[16] = {};
  EXPECT_EQ(reader.ReadLine(line, sizeof line, oem), 4);
  EXPECT_STREQ(line, "one\n");
  EXPECT_EQ(reader.ReadLine(line, sizeof line, noSuchCodePage), WideLineReader::failed);
  EXPECT_STREQ(line, "one\n");
  EXPECT_EQ(reader.Error(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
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

TEST(WideLineReaderTest, ABufferWithNoRoomGetsNothing) {
  FakeConsole console{{L"one\r\n"}};
  WideLineReader reader(FakeConsole::Read, &console);
  char line[4] = {'u', 'n', 't', 'o'};
  for (const int size : {0, -1}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(reader.ReadLine(line, size, oem), -1);
    EXPECT_EQ(std::string(line, sizeof line), "unto");
  }
  // One byte holds the NUL alone, as fgets stores it, and takes nothing of the input.
  EXPECT_EQ(reader.ReadLine(line, 1, oem), 0);
  EXPECT_EQ(std::string(line, sizeof line), std::string("\0nto", 4));
  // The text is still there for a buffer with room.
  EXPECT_EQ(reader.ReadLine(line, sizeof line, oem), 3);
  EXPECT_STREQ(line, "one");
}

TEST(WideLineReaderTest, EachConsoleReadFillsAsMuchAsItCan) {
  // One call to the console host a line, not one a character: each is a round trip.
  FakeConsole console{{L"one\r\n", L"two\r\n"}};
  EXPECT_EQ(Lines(console, oem).size(), 2U);
  EXPECT_EQ(console.calls, 3);
}

// Random text as a console hands it out: lines of letters, non-ASCII characters, surrogate
// pairs and lone halves, Ctrl+Z, lone CRs, ending in CR LF or not at all.
std::wstring RandomTyping(std::mt19937& rng) {
  static const wchar_t sample[] = L"a\u00e9\u20ac\u65e5\u0416\u00ff\u0080\x1a\r\t";
  const auto pick = [&](int most) { return std::uniform_int_distribution<int>(0, most)(rng); };
  std::wstring text;
  const int lines = pick(6);
  for (int line = 0; line < lines; ++line) {
    const int length = pick(9) == 0 ? 1000 + pick(1200) : pick(30);
    for (int i = 0; i < length; ++i) {
      const int kind = pick(19);
      if (kind < 10) {
        text.push_back(static_cast<wchar_t>(L'a' + pick(25)));
      } else if (kind < 15) {
        text.push_back(sample[pick(static_cast<int>(sizeof sample / sizeof sample[0]) - 2)]);
      } else if (kind < 17) {
        // Half of them at the edges of the surrogates' ranges.
        const int edges[] = {0, 0x3FF, 0xFFC00, 0xFFFFF};
        const int code = pick(1) == 0 ? edges[pick(3)] : pick(0xFFFFF);
        text.push_back(static_cast<wchar_t>(0xD800 + (code >> 10)));
        text.push_back(static_cast<wchar_t>(0xDC00 + (code & 0x3FF)));
      } else if (kind < 18) {
        const int edges[] = {0xD800, 0xDBFF, 0xDC00, 0xDFFF};
        text.push_back(static_cast<wchar_t>(pick(1) == 0 ? edges[pick(3)] : 0xD800 + pick(0x7FF)));
      } else {
        text.push_back(static_cast<wchar_t>(0xA0 + pick(0xD700)));
      }
    }
    if (line + 1 < lines || pick(3) != 0) {
      text += L"\r\n";
    }
  }
  return text;
}

// What a correct ReadFile gives for the whole text: CR LF as LF, the input ended by a Ctrl+Z
// that begins a line, and the rest converted at once by the system.
std::string WholeConversion(const std::wstring& text, UINT codePage) {
  std::wstring kept;
  bool atLineStart = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (atLineStart && text[i] == 0x1A) {
      break;
    }
    if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') {
      continue;
    }
    kept.push_back(text[i]);
    atLineStart = text[i] == L'\n';
  }
  if (kept.empty()) {
    return "";
  }
  const int units = static_cast<int>(kept.size());
  const int size =
      WideCharToMultiByte(codePage, 0, kept.data(), units, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(codePage, 0, kept.data(), units, bytes.data(), size, nullptr, nullptr);
  return bytes;
}

TEST(WideLineReaderTest, AnyTextSplitAnywhereGivesTheSystemsWholeConversion) {
  const UINT codePages[] = {utf8, oem, ansi, shiftJis};
  ForRandomCases("wide-line reader", RandomCaseTime(3), [&](std::mt19937& rng) {
    const auto pick = [&](int most) { return std::uniform_int_distribution<int>(0, most)(rng); };
    const std::wstring text = RandomTyping(rng);
    const UINT codePage = codePages[pick(3)];
    // Split where a console might: anywhere, up to as much as the reader asks for.
    FakeConsole console;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t most = pick(4) == 0 ? 1024 : 1 + pick(40);
      const std::size_t take = std::min(text.size() - at, most);
      console.reads.push_back(text.substr(at, take));
      at += take;
    }
    console.atEnd = pick(3) == 0 ? -1 : 0;
    const int sizes[] = {2, 3, 5, 1024, 2 + pick(1100)};
    const int size = sizes[pick(4)];
    int last = 0;
    DWORD error = 0;
    const std::vector<std::string> lines = Lines(console, codePage, size, last, error);
    // A line of Ctrl+Z ends the input before any failure after it.
    bool cutOff = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
      cutOff = cutOff || (text[i] == 0x1A && (i == 0 || text[i - 1] == L'\n'));
    }
    ASSERT_EQ(last, console.atEnd < 0 && !cutOff ? WideLineReader::failed : WideLineReader::ended);

    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string& piece = lines[i];
      const std::size_t lineFeed = piece.find('\n');
      const bool last = i + 1 == lines.size();
      // As fgets: never empty, a line feed only at the end, and short only where a line ends.
      ASSERT_FALSE(piece.empty());
      ASSERT_LE(piece.size(), static_cast<std::size_t>(size - 1));
      ASSERT_TRUE(lineFeed == std::string::npos || lineFeed + 1 == piece.size()) << i;
      ASSERT_TRUE(last || lineFeed != std::string::npos ||
                  piece.size() == static_cast<std::size_t>(size - 1))
          << i;
      joined += piece;
    }
    ASSERT_EQ(joined, WholeConversion(text, codePage))
        << "code page " << codePage << ", size " << size << ", " << text.size() << " units";
  });
}

}  // namespace
