// An answer as a terminal or a console is given it: controls in a visible form, the rest as sent.

#include <gtest/gtest.h>

#include <string>

#include "console/visible_text.h"

namespace {

std::string Shown(const std::string& text, C1Form c1) {
  std::string shown(static_cast<std::size_t>(VisibleSize(static_cast<int>(text.size()))), '?');
  shown.resize(static_cast<std::size_t>(
      VisibleText(text.data(), static_cast<int>(text.size()), c1, shown.data())));
  return shown;
}

TEST(VisibleTextTest, ControlsAreShownAndTextIsKept) {
  struct Case {
    const char* name;
    std::string text;
    C1Form c1;
    std::string shown;
  };
  const Case cases[] = {
      {"plain text", "status: ok", C1Form::Utf8, "status: ok"},
      {"tab and line feed", "a\tb\nc", C1Form::Utf8, "a\tb\nc"},
      {"CR LF", "a\r\nb", C1Form::Utf8, "a\r\nb"},
      {"a carriage return alone", "abc\rX", C1Form::Utf8, "abc^MX"},
      {"a carriage return at the end", "abc\r", C1Form::Utf8, "abc^M"},
      {"a cursor report query", "ok\033[6n", C1Form::Utf8, "ok^[[6n"},
      {"a window title", "\033]0;title\007", C1Form::Utf8, "^[]0;title^G"},
      {"device attributes", "\033[c\033Z", C1Form::Utf8, "^[[c^[Z"},
      {"colours stay", "\033[1;31mred\033[0m \033[m", C1Form::Utf8, "\033[1;31mred\033[0m \033[m"},
      {"an attribute cut short", "x\033[1", C1Form::Utf8, "x^[[1"},
      {"a colour with something else in it", "\033[1?m", C1Form::Utf8, "^[[1?m"},
      {"ESC at the end", "x\033", C1Form::Utf8, "x^["},
      {"C0 controls", std::string("\001\010\013\014\033\037", 6), C1Form::Utf8, "^A^H^K^L^[^_"},
      {"DEL", "a\177b", C1Form::Utf8, "a^?b"},
      {"C1 controls in UTF-8",
       "\302\233"
       "6n \302\200\302\237",
       C1Form::Utf8, "M-^[6n M-^@M-^_"},
      {"UTF-8 letters stay", "h\303\251llo \302\240\302\251 \346\227\245", C1Form::Utf8,
       "h\303\251llo \302\240\302\251 \346\227\245"},
      {"a lead byte at the end", "x\302", C1Form::Utf8, "x\302"},
      {"C1 controls as single bytes",
       "\233"
       "6n \200\237\240",
       C1Form::Single, "M-^[6n M-^@M-^_\240"},
      {"bytes 0x80 to 0x9F are letters in code page 437", "\200\233\302\233", C1Form::None,
       "\200\233\302\233"},
      {"a lead byte of code page 932 before a line feed", "\203\n\x82\x9f", C1Form::None,
       "\203\n\x82\x9f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Shown(c.text, c.c1), c.shown);
  }
}

TEST(VisibleTextTest, TheWorstCaseFitsItsSize) {
  for (const C1Form c1 : {C1Form::None, C1Form::Utf8, C1Form::Single}) {
    const std::string controls(1023, c1 == C1Form::Single ? '\233' : '\033');
    const std::string shown = Shown(controls, c1);
    EXPECT_LE(shown.size(), static_cast<std::size_t>(VisibleSize(1023)));
    EXPECT_EQ(shown.substr(0, 4), c1 == C1Form::Single ? "M-^[" : "^[^[");
  }
}

}  // namespace
