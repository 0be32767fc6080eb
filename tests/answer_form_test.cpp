// What an answer becomes for each kind of output: as sent, shown at a terminal, with the line
// ends made for a Windows pipe or file, and shown at a Windows console after its conversion.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "console/answer_form.h"
#include "tests/random_cases.h"
#include "tests/shown_check.h"

namespace {

AnswerForm Form(bool shown, C1Form c1, Colours colours, bool crLf) {
  AnswerForm form;
  form.shown = shown;
  form.c1 = c1;
  form.colours = colours;
  form.crLf = crLf;
  return form;
}

const AnswerForm asSent = Form(false, c1Utf8, Colours::Kept, false);
const AnswerForm terminalUtf8 = Form(true, c1Utf8, Colours::Kept, false);
const AnswerForm terminalIso8859 = Form(true, c1Iso8859, Colours::Kept, false);
const AnswerForm madeFile = Form(false, c1Utf8, Colours::Kept, true);
const AnswerForm console = Form(true, c1None, Colours::Kept, true);
const AnswerForm plainConsole = Form(true, c1None, Colours::LeftOut, true);

// The room is framed by what a look before it or past it would take for the answer's own, and
// which must be left as it is: a CR just before it, the CR of a first line feed, and line feeds.
template <typename Unit>
std::basic_string<Unit> Made(const std::basic_string<Unit>& text, const AnswerForm& form) {
  const int length = static_cast<int>(text.size());
  const auto room = static_cast<std::size_t>(AnswerMadeSize(length));
  const std::basic_string<Unit> before{Unit('\n'), Unit('\r')};
  const std::basic_string<Unit> after(2, Unit('\n'));
  std::basic_string<Unit> framed = before + std::basic_string<Unit>(room, Unit('?')) + after;
  const auto count = static_cast<std::size_t>(
      MakeAnswer(text.data(), length, form, framed.data() + before.size()));
  EXPECT_EQ(framed.substr(0, before.size()), before);
  EXPECT_EQ(framed.substr(before.size() + room), after);
  return framed.substr(before.size(), count);
}

TEST(AnswerFormTest, AnAnswerIsMadeForItsOutput) {
  struct Case {
    const char* name;
    AnswerForm form;
    std::string text;
    std::string made;
  };
  const Case cases[] = {
      {"as sent", asSent, "a\r\nb\n\033[6n\x93", "a\r\nb\n\033[6n\x93\n"},
      {"as sent, empty", asSent, "", "\n"},
      {"at a terminal", terminalUtf8, "\033[31mred\033[6n a\rb\r\n",
       "\033[31mred^[[6n a^Mb\r\n\033[m\n"},
      {"at a terminal of ISO 8859", terminalIso8859,
       "\x9b"
       "6n\xe9",
       "M-^[6n\xe9\n"},
      {"a Windows pipe or file", madeFile, "line1\r\nline2\nline3\r\r\n\033[6n\x93",
       "line1\r\nline2\r\nline3\r\r\n\033[6n\x93\r\n"},
      {"a Windows pipe or file, line feeds first and last", madeFile, "\n\nx\n",
       "\r\n\r\nx\r\n\r\n"},
      {"a Windows pipe or file, empty", madeFile, "", "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Made(c.text, c.form), c.made);
  }
}

TEST(AnswerFormTest, AnAnswerAtAConsoleIsMadeAfterItsConversion) {
  struct Case {
    const char* name;
    AnswerForm form;
    std::wstring text;
    std::wstring made;
  };
  const Case cases[] = {
      {"line feeds as CR LF, the answer's CR LF as it is", console, L"a\nb\r\nc\n\n",
       L"a\r\nb\r\nc\r\n\r\n\r\n"},
      {"colours kept and reset", console, L"\x1b[8m hidden", L"\x1b[8m hidden\x1b[m\r\n"},
      {"colours left out", plainConsole, L"\x1b[1;31mred\x1b[m ok\x1b[6n", L"red ok^[[6n\r\n"},
      {"C1 controls and a lone CR", console,
       L"\x9b"
       L"6n\r\x20ac",
       L"M-^[6n^M\x20ac\r\n"},
      {"empty", console, L"", L"\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Made(c.text, c.form), c.made);
  }
}

// A prompt and a line end get only the output's line ends.
TEST(AnswerFormTest, TextGetsOnlyItsLineEnds) {
  const std::wstring texts[] = {L"Merivault: ", L"\n", L"a\nb"};
  const std::wstring atConsole[] = {L"Merivault: ", L"\r\n", L"a\r\nb"};
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    for (const AnswerForm& form : {console, asSent}) {
      std::wstring made(2 * texts[i].size(), L'?');
      made.resize(static_cast<std::size_t>(
          MakeText(texts[i].data(), static_cast<int>(texts[i].size()), form, made.data())));
      EXPECT_EQ(made, form.crLf ? atConsole[i] : texts[i]);
    }
  }
}

// An answer kept as it is may be made where it stands, as MakeAnswer makes it elsewhere.
TEST(AnswerFormTest, AnAnswerAsSentIsMadeInPlace) {
  EXPECT_TRUE(AnswerKept(asSent));
  for (const AnswerForm& form : {madeFile, terminalUtf8, console}) {
    EXPECT_FALSE(AnswerKept(form));
  }
  char answer[] = "echo: one\0";
  const std::string made = Made(std::string(answer), asSent);
  ASSERT_EQ(MakeKept(answer, 9), 10);
  EXPECT_EQ(std::string(answer, 10), made);
}

// The model: the visible form where it is shown, each line feed without its CR made CR LF,
// one unit at a time, and the line end.
std::string Model(const std::string& text, const AnswerForm& form) {
  std::string shown = text;
  if (form.shown) {
    shown.assign(static_cast<std::size_t>(VisibleSize(static_cast<int>(text.size()))), '?');
    shown.resize(static_cast<std::size_t>(
        VisibleText(text.data(), static_cast<int>(text.size()), form.c1, shown.data())));
  }
  if (!form.crLf) {
    return shown + "\n";
  }
  std::string made;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] == '\n' && (i == 0 || shown[i - 1] != '\r')) {
      made += '\r';
    }
    made += shown[i];
  }
  return made + "\r\n";
}

// Whatever an answer holds, in every form: what the model makes, within its bound, ending in
// the output's line end, and where it is shown, fit to show.
TEST(AnswerFormTest, WhateverAnAnswerHoldsItIsMadeAsTheModelSays) {
  const AnswerForm forms[] = {asSent, terminalUtf8, terminalIso8859, madeFile,
                              Form(true, c1Utf8, Colours::Kept, true)};
  ForRandomCases("answers made", RandomCaseTime(3), [&](std::mt19937& random) {
    const std::string text = shown_check::RandomAnswer(random);
    for (const AnswerForm& form : forms) {
      const std::string made = Made(text, form);
      EXPECT_EQ(made, Model(text, form)) << form.shown << form.crLf;
      EXPECT_LE(made.size(), static_cast<std::size_t>(AnswerMadeSize(1023)));
      const std::string end = form.crLf ? "\r\n" : "\n";
      ASSERT_GE(made.size(), end.size());
      EXPECT_EQ(made.substr(made.size() - end.size()), end);
      if (form.shown) {
        EXPECT_EQ(shown_check::Fault(made.substr(0, made.size() - end.size()), text.size(), form.c1,
                                     true),
                  "");
      }
    }
  });
}

}  // namespace
