// An answer as a terminal or a console is given it: controls in a visible form, colours kept and
// reset at its end, the rest as sent.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "console/visible_text.h"
#include "tests/random_cases.h"
#include "tests/shown_check.h"

namespace {

// EUC-JP: bytes 0x8E and 0x8F begin characters; the other bytes 0x80 to 0x9F are C1 controls.
constexpr C1Form c1EucJp{false, 0xFFFF3FFFU};

std::string Shown(const std::string& text, C1Form c1) {
  std::string shown(static_cast<std::size_t>(VisibleSize(static_cast<int>(text.size()))), '?');
  shown.resize(static_cast<std::size_t>(
      VisibleText(text.data(), static_cast<int>(text.size()), c1, shown.data())));
  return shown;
}

std::wstring Shown(const std::wstring& text, Colours colours) {
  std::wstring shown(static_cast<std::size_t>(VisibleSize(static_cast<int>(text.size()))), L'?');
  shown.resize(static_cast<std::size_t>(
      VisibleText(text.data(), static_cast<int>(text.size()), colours, shown.data())));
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
      {"plain text", "status: ok", c1Utf8, "status: ok"},
      {"tab and line feed", "a\tb\nc", c1Utf8, "a\tb\nc"},
      {"CR LF", "a\r\nb", c1Utf8, "a\r\nb"},
      {"a carriage return alone", "abc\rX", c1Utf8, "abc^MX"},
      {"a carriage return at the end", "abc\r", c1Utf8, "abc^M"},
      {"a cursor report query", "ok\033[6n", c1Utf8, "ok^[[6n"},
      {"a window title", "\033]0;title\007", c1Utf8, "^[]0;title^G"},
      {"device attributes", "\033[c\033Z", c1Utf8, "^[[c^[Z"},
      {"colours stay, and are reset at the end", "\033[1;31mred\033[0m \033[m", c1Utf8,
       "\033[1;31mred\033[0m \033[m\033[m"},
      {"concealed text ends with its answer", "\033[8m hidden", c1Utf8, "\033[8m hidden\033[m"},
      {"a reset before a line end of the answer's", "\033[30;40mx\r\n", c1Utf8,
       "\033[30;40mx\r\n\033[m"},
      {"colours in the colon form stay", "\033[38:2::255:0:0mred \033[4:3mcurly", c1Utf8,
       "\033[38:2::255:0:0mred \033[4:3mcurly\033[m"},
      {"an attribute cut short", "x\033[1", c1Utf8, "x^[[1"},
      {"a colour with something else in it", "\033[1?m", c1Utf8, "^[[1?m"},
      {"a private sequence ending in m", "\033[>4;2m", c1Utf8, "^[[>4;2m"},
      {"ESC at the end", "x\033", c1Utf8, "x^["},
      {"C0 controls", std::string("\001\010\013\014\033\037", 6), c1Utf8, "^A^H^K^L^[^_"},
      {"DEL", "a\177b", c1Utf8, "a^?b"},
      {"C1 controls in UTF-8",
       "\302\233"
       "6n \302\200\302\237",
       c1Utf8, "M-^[6n M-^@M-^_"},
      {"UTF-8 letters stay", "h\303\251llo \302\240\302\251 \346\227\245", c1Utf8,
       "h\303\251llo \302\240\302\251 \346\227\245"},
      {"a lead byte at the end", "x\302", c1Utf8, "x\302"},
      {"DEL after a lead byte, which makes no C1 control with it", "\302\177", c1Utf8, "\302^?"},
      {"C1 controls as single bytes",
       "\233"
       "6n \200\237\240\351",
       c1Iso8859, "M-^[6n M-^@M-^_\240\351"},
      {"single-byte shift codes of EUC-JP begin characters", "\216\261\217\260\241 \233", c1EucJp,
       "\216\261\217\260\241 M-^["},
      {"bytes 0x80 to 0x9F are letters in KOI8-R", "\200\233\302\233", c1None, "\200\233\302\233"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Shown(c.text, c.c1), c.shown);
  }
}

// On Windows the rule sees the text as the console will, after the code page's conversion.
TEST(VisibleTextTest, WideTextHasItsControlsShown) {
  struct Case {
    const char* name;
    std::wstring text;
    Colours colours;
    std::wstring shown;
  };
  const Case cases[] = {
      {"C1 controls", L"\u0081\u008d\u008f\u0090\u009d\u009b6n", Colours::Kept,
       L"M-^AM-^MM-^OM-^PM-^]M-^[6n"},
      {"letters and a surrogate pair", L"\u00e9\u20ac\u30fb\U0001F600\u00a0", Colours::Kept,
       L"\u00e9\u20ac\u30fb\U0001F600\u00a0"},
      {"colours kept and reset", L"\x1b[31mred\r\n", Colours::Kept, L"\x1b[31mred\r\n\x1b[m"},
      {"colours left out", L"\x1b[31mred\x1b[38:5:1m\x1b[m, ok\x1b[6n", Colours::LeftOut,
       L"red, ok^[[6n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Shown(c.text, c.colours), c.shown);
  }
}

// Only the length given is the answer: a unit after it, which may be left from an earlier
// answer, never turns what ends the answer into a line end, a C1 control or a colour.
TEST(VisibleTextTest, WhatLiesPastTheLengthIsNotTheAnswers) {
  const std::string texts[] = {"abc\r\n", "x\302\233", "x\033[31m", "x\033[", "\r\n"};
  for (const std::string& text : texts) {
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      SCOPED_TRACE(text.substr(0, cut));
      std::string shown(static_cast<std::size_t>(VisibleSize(static_cast<int>(text.size()))), '?');
      shown.resize(static_cast<std::size_t>(
          VisibleText(text.data(), static_cast<int>(cut), c1Utf8, shown.data())));
      EXPECT_EQ(shown, Shown(text.substr(0, cut), c1Utf8));
      std::wstring wide;
      for (const char byte : text) {
        wide += static_cast<wchar_t>(static_cast<unsigned char>(byte));
      }
      std::wstring wideShown(static_cast<std::size_t>(VisibleSize(static_cast<int>(text.size()))),
                             L'?');
      wideShown.resize(static_cast<std::size_t>(
          VisibleText(wide.data(), static_cast<int>(cut), Colours::Kept, wideShown.data())));
      EXPECT_EQ(wideShown, Shown(wide.substr(0, cut), Colours::Kept));
    }
  }
}

// Units for a wide answer: the bytes' units, and now and then a C1 control, a surrogate or a
// character beyond Latin-1 among them.
std::wstring RandomUnits(std::mt19937& random) {
  const std::string bytes = shown_check::RandomAnswer(random);
  std::uniform_int_distribution<int> kind(0, 7);
  std::uniform_int_distribution<unsigned> c1(0x80, 0x9F);
  std::wstring text;
  for (const char byte : bytes) {
    switch (kind(random)) {
      case 0:
        text += static_cast<wchar_t>(c1(random));
        break;
      case 1:
        text += static_cast<wchar_t>(0xD83D);
        break;
      case 2:
        text += static_cast<wchar_t>(0x30FB);
        break;
      default:
        text += static_cast<wchar_t>(static_cast<unsigned char>(byte));
    }
  }
  return text;
}

// Whatever an answer holds, what is shown of it is fit to show, in every form the output may
// take; and text with no control in it is shown as it is.
TEST(VisibleTextTest, WhateverAnAnswerHoldsWhatIsShownIsFitToShow) {
  struct Form {
    const char* name;
    C1Form c1;
  };
  const Form forms[] = {
      {"UTF-8", c1Utf8}, {"ISO 8859", c1Iso8859}, {"EUC-JP", c1EucJp}, {"KOI8-R", c1None}};
  ForRandomCases("answers shown in six forms", RandomCaseTime(3), [&](std::mt19937& random) {
    const std::string text = shown_check::RandomAnswer(random);
    for (const Form& form : forms) {
      const std::string fault =
          shown_check::Fault(Shown(text, form.c1), text.size(), form.c1, true);
      EXPECT_EQ(fault, "") << form.name;
    }
    const std::wstring units = RandomUnits(random);
    for (const Colours colours : {Colours::Kept, Colours::LeftOut}) {
      const std::string fault =
          shown_check::Fault(Shown(units, colours), units.size(), c1None, colours == Colours::Kept);
      EXPECT_EQ(fault, "") << "wide";
    }
  });
}

TEST(VisibleTextTest, TextWithoutControlsIsShownAsItIs) {
  std::string text;
  for (int byte = 0x20; byte < 0x100; ++byte) {
    if (byte != 0x7F && (byte < 0x80 || byte > 0x9F) && byte != 0xC2) {
      text += static_cast<char>(byte);
    }
  }
  for (const C1Form c1 : {c1Utf8, c1Iso8859, c1EucJp, c1None}) {
    EXPECT_EQ(Shown(text, c1), text);
  }
}

TEST(VisibleTextTest, TheWorstCaseFitsItsSize) {
  for (const C1Form c1 : {c1None, c1Utf8, c1Iso8859}) {
    const std::string controls(1023, c1.single != 0 ? '\233' : '\033');
    const std::string shown = Shown(controls, c1);
    EXPECT_LE(shown.size(), static_cast<std::size_t>(VisibleSize(1023)));
    EXPECT_EQ(shown.substr(0, 4), c1.single != 0 ? "M-^[" : "^[^[");
  }
}

}  // namespace
