// The line's layout at a terminal from a table: the rows a terminal shows when the units are
// written in turn, and where the cursor stands, for lines of every kind of character at widths
// that put them at a row's end.

#include "console/line_layout.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr char prompt[] = "Merivault: ";

struct Laid {
  std::vector<std::string> rows;
  LinePlace cursor;
};

// What a terminal shows of the units, each written where the layout places it. The layout is
// made where something else stood before, as a local is.
Laid Lay(const std::wstring& line, long width, long cursor) {
  Laid laid;
  alignas(LineLayout) unsigned char storage[sizeof(LineLayout)];
  std::memset(storage, 0xA5, sizeof storage);
  LineLayout& layout =
      *new (storage) LineLayout(prompt, line.data(), static_cast<long>(line.size()), width);
  const long promptLength = static_cast<long>(std::strlen(prompt));
  bool cursorFound = false;
  while (layout.Next()) {
    const LinePlace place = layout.Place();
    if (!cursorFound && layout.Index() >= promptLength + cursor &&
        (layout.Cells() > 0 || layout.Break()) && !layout.Filler()) {
      laid.cursor = place;
      cursorFound = true;
    }
    if (layout.Break()) {
      laid.rows.resize(static_cast<std::size_t>(place.row) + 1);
      continue;
    }
    laid.rows.resize(static_cast<std::size_t>(place.row) + 1);
    laid.rows.back().append(layout.Bytes(), static_cast<std::size_t>(layout.ByteCount()));
  }
  return laid;
}

struct Case {
  const char* name;
  std::wstring line;
  long width;
  long cursor;  // in characters of the line
  std::vector<std::string> rows;
  LinePlace place;
};

TEST(LineLayoutTest, RowsAndCursorAsATerminalShowsThem) {
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  const std::vector<Case> cases = {
      {"text, the cursor at its end", L"abc", 80, 3, {"Merivault: abc "}, {0, 14}},
      {"the cursor within", L"abc", 80, 1, {"Merivault: abc "}, {0, 12}},
      {"a line filling its row ends in a line end",
       L"123456789",
       20,
       9,
       {"Merivault: 123456789", ""},
       {1, 0}},
      {"one more goes to the next row",
       L"1234567890",
       20,
       10,
       {"Merivault: 123456789", "0 "},
       {1, 1}},
      {"a tab to the next stop", L"a\tb", 80, 3, {"Merivault: a    b "}, {0, 17}},
      {"a tab at the margin fills the row, no more",
       std::wstring(30, L'x') + L"\tabc",
       42,
       34,
       {"Merivault: " + std::string(30, 'x') + " ", "abc "},
       {1, 3}},
      {"a tab that ends the row", L"12345\t", 20, 6, {"Merivault: 12345    ", ""}, {1, 0}},
      {"a wide character that does not fit",
       L"12345678\u65E5ab",
       20,
       11,
       {"Merivault: 12345678 ",
        "\xE6\x97\xA5"
        "ab "},
       {1, 4}},
      {"the cursor on it is on its own cell, not the filler",
       L"12345678\u65E5ab",
       20,
       8,
       {"Merivault: 12345678 ",
        "\xE6\x97\xA5"
        "ab "},
       {1, 0}},
      {"controls",
       L"a\x07\x7F"
       L"b",
       80,
       4,
       {"Merivault: a^G^?b "},
       {0, 17}},
      {"a C1 control", L"a\u009B", 80, 2, {"Merivault: aM-^[ "}, {0, 16}},
      {"an accent of no width, over its letter",
       L"e\u0301x",
       80,
       3,
       {"Merivault: e\xCC\x81x "},
       {0, 13}},
      {"the cursor between a letter and its accent stands on the next cell",
       L"e\u0301x",
       80,
       1,
       {"Merivault: e\xCC\x81x "},
       {0, 12}},
      {"a variation selector, sent and not drawn",
       L"a\u2764\uFE0Fb",
       80,
       4,
       {"Merivault: a\xE2\x9D\xA4"
        "b "},
       {0, 14}},
      {"the first variation selector, sent and not drawn",
       L"a\u2764\uFE00b",
       80,
       4,
       {"Merivault: a\xE2\x9D\xA4"
        "b "},
       {0, 14}},
      {"U+FE10 after the selectors, a comma of vertical text, as wide as the C library has it",
       L"a\uFE10b",
       80,
       3,
       {"Merivault: a\xEF\xB8\x90"
        "b "},
       {0, 15}},
      {"a character that cannot be shown", L"a\u0378", 80, 2, {"Merivault: a<U+0378> "}, {0, 20}},
      // The C library's UTF-8 decodes the old five- and six-byte forms up to 0x7FFFFFFF.
      {"the longest names, of seven and eight digits, whole",
       L"\x3FFFFFF\x7FFFFFFF",
       80,
       2,
       {"Merivault: <U+3FFFFFF><U+7FFFFFFF> "},
       {0, 34}},
      {"at the narrowest width, two columns, a wide character fits a row",
       L"\u65E5",
       2,
       1,
       {"Me", "ri", "va", "ul", "t:", "  ", "\xE6\x97\xA5", ""},
       {7, 0}},
      {"a control split across rows",
       L"12345678\x01",
       20,
       9,
       {"Merivault: 12345678^", "A "},
       {1, 1}},
  };
  for (const Case& c : cases) {
    const Laid laid = Lay(c.line, c.width, c.cursor);
    EXPECT_EQ(laid.rows, c.rows) << c.name;
    EXPECT_EQ(laid.cursor.row, c.place.row) << c.name;
    EXPECT_EQ(laid.cursor.column, c.place.column) << c.name;
  }
}

// A terminal that rewraps lays the cells written out again greedily, a wide one that does not
// fit at a row's end put on the next.
TEST(LineLayoutTest, FlowLaysCellsOutAsARewrappingTerminal) {
  struct FlowCase {
    long width;
    std::vector<int> cells;
    LinePlace last;
  };
  const std::vector<FlowCase> cases = {
      {10, std::vector<int>(10, 1), {0, 9}}, {10, std::vector<int>(11, 1), {1, 0}},
      {5, {1, 1, 1, 1, 2}, {1, 0}},          {5, {1, 1, 1, 2}, {0, 3}},
      {5, {1, 1, 1, 1, 1, 0}, {0, 5}},       {5, {2, 2, 2}, {1, 0}},
  };
  for (const FlowCase& c : cases) {
    LineFlow flow(c.width);
    LinePlace last;
    for (const int cells : c.cells) {
      last = flow.Lay(cells);
    }
    EXPECT_EQ(last.row, c.last.row) << c.width << " wide, " << c.cells.size() << " units";
    EXPECT_EQ(last.column, c.last.column) << c.width << " wide, " << c.cells.size() << " units";
  }
}

}  // namespace
