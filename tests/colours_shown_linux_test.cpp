// An answer's colours as a real terminal emulator (libvterm) takes them: each colour or attribute
// sequence shown of an answer makes the same cells as the answer itself would, and whatever the
// answer set is gone after it.

#include <gtest/gtest.h>
#include <vterm.h>

#include <string>
#include <vector>

#include "console/visible_text.h"

namespace {

constexpr int width = 40;

// The first `count` cells of the one row the terminal shows after taking in `bytes`.
std::vector<VTermScreenCell> Cells(const std::string& bytes, int count) {
  VTerm* terminal = vterm_new(2, width);
  vterm_set_utf8(terminal, 1);
  VTermScreen* screen = vterm_obtain_screen(terminal);
  vterm_screen_reset(screen, 1);
  vterm_input_write(terminal, bytes.data(), bytes.size());
  std::vector<VTermScreenCell> cells;
  for (int column = 0; column < count; ++column) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen, VTermPos{0, column}, &cell);
    cells.push_back(cell);
  }
  vterm_free(terminal);
  return cells;
}

// What makes one cell look other than another.
std::string Difference(const VTermScreenCell& a, const VTermScreenCell& b) {
  if (a.chars[0] != b.chars[0]) {
    return "character " + std::to_string(a.chars[0]) + " for " + std::to_string(b.chars[0]);
  }
  if (a.attrs.bold != b.attrs.bold || a.attrs.underline != b.attrs.underline ||
      a.attrs.italic != b.attrs.italic || a.attrs.blink != b.attrs.blink ||
      a.attrs.reverse != b.attrs.reverse || a.attrs.strike != b.attrs.strike ||
      a.attrs.font != b.attrs.font) {
    return "attributes";
  }
  if (vterm_color_is_equal(&a.fg, &b.fg) == 0 || vterm_color_is_equal(&a.bg, &b.bg) == 0) {
    return "colours";
  }
  return "";
}

std::string Shown(const std::string& text) {
  std::string shown(static_cast<std::size_t>(VisibleSize(static_cast<int>(text.size()))), '?');
  shown.resize(static_cast<std::size_t>(
      VisibleText(text.data(), static_cast<int>(text.size()), c1Utf8, shown.data())));
  return shown;
}

// The same through the wide form that Windows takes, its units the bytes'.
std::string ShownWide(const std::string& text) {
  const std::wstring wide(text.begin(), text.end());
  std::wstring shown(static_cast<std::size_t>(VisibleSize(static_cast<int>(wide.size()))), L'?');
  shown.resize(static_cast<std::size_t>(
      VisibleText(wide.data(), static_cast<int>(wide.size()), Colours::Kept, shown.data())));
  return {shown.begin(), shown.end()};
}

// Every parameter of ECMA-48's SGR and its extensions that terminals take, alone and joined in
// each of the forms they are written in: with semicolons, with colons, and left empty.
std::vector<std::string> Parameters() {
  std::vector<std::string> parameters = {"",
                                         ";",
                                         ";1",
                                         "1;",
                                         "1;4;31;42",
                                         "01;034",
                                         "38;5;208",
                                         "48;5;19;38;5;226",
                                         "38;2;255;128;0",
                                         "38:2::255:128:0",
                                         "48:2::0:99:9",
                                         "38:5:99",
                                         "4:3",
                                         "4:0;9"};
  for (int parameter = 0; parameter <= 109; ++parameter) {
    parameters.push_back(std::to_string(parameter));
  }
  return parameters;
}

TEST(ColoursShownTest, EachColourMakesTheCellsTheAnswerWould) {
  for (const std::string& parameters : Parameters()) {
    // A colour set before the text, one changed inside it, and one set and left at its end.
    const std::string answer =
        "a\033[" + parameters + "mbc\033[7;" + parameters + "md\033[" + parameters + "m";
    constexpr int letters = 4;
    SCOPED_TRACE("ESC [ " + parameters + " m");
    const std::vector<VTermScreenCell> sent = Cells(answer, letters);
    for (const bool wide : {false, true}) {
      SCOPED_TRACE(wide ? "wide" : "bytes");
      const std::string shown = wide ? ShownWide(answer) : Shown(answer);
      // What follows the answer, the next prompt, as it would be after a fresh terminal's reset.
      const std::vector<VTermScreenCell> seen = Cells(shown + "P", letters + 1);
      for (int column = 0; column < letters; ++column) {
        EXPECT_EQ(Difference(seen[column], sent[column]), "") << "at " << column;
      }
      EXPECT_EQ(Difference(seen[letters], Cells("P", 1)[0]), "") << "after the answer";
    }
  }
}

}  // namespace
