// The line at a terminal, as a terminal emulator (libvterm, which keeps each row where it was when
// its width changes, as xterm and the Linux console do) shows it: after any keys, resizes,
// stops and continues, the screen holds the prompt and the line once, the cursor where the next
// key goes, just as when the same keys are typed at the last width from the start; and Enter
// sends the line as edited, whole, with only bytes that are no UTF-8 dropped.

#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "server/stand_in_server.h"
#include "tests/random_cases.h"
#include "tests/screen_posix.h"

namespace {

using standin::Reply;
using standin::StandInServer;

// What a person does: keys typed, the window's width changed, a continue from elsewhere.
struct Step {
  enum Kind { Keys, Width, Continue } kind = Keys;
  std::string keys;
  int width = 0;
};
Step Keys(std::string keys) { return Step{Step::Keys, std::move(keys), 0}; }
Step Width(int width) { return Step{Step::Width, "", width}; }
Step Continue() { return Step{Step::Continue, "", 0}; }

const std::string left = "\033[D";
const std::string right = "\033[C";
const std::string home = "\033[H";
const std::string end = "\033[F";
const std::string del = "\033[3~";
const std::string backspace = "\x7f";
const std::string up = "\033[A";
const std::string down = "\033[B";
const std::string literal = "\x16";  // Ctrl+V: the next key as it is

// The terminals the line is checked at: one that keeps each row where it was when its width
// changes (libvterm, taken for xterm), and one that lays its lines out again (tmux).
enum class Kind { Rows, Rewraps };

std::unique_ptr<Terminal> Open(Kind kind, int width) {
  if (kind == Kind::Rows) {
    return std::make_unique<ScreenTerminal>(
        MERIVAULT_CONSOLE_PATH, width, 30,
        std::vector<std::string>{"TERM=xterm", "XTERM_VERSION=XTerm(379)", "LANG=C.UTF-8",
                                 "HOME=/nonexistent"});
  }
  return std::make_unique<TmuxTerminal>(
      MERIVAULT_CONSOLE_PATH, width, 30,
      std::vector<std::string>{"TERM=screen", "LANG=C.UTF-8", "HOME=/nonexistent"});
}

// The rows of the line being edited, from the prompt that begins it, and the cursor in them.
// tmux puts rows above the screen's top as it narrows, which no program can reach, so only
// the line is compared there; libvterm's whole screen is.
Shown LineRows(Kind kind, const Shown& shown) {
  if (kind == Kind::Rows) {
    return shown;
  }
  int first = std::min(shown.cursorRow, static_cast<int>(shown.rows.size()) - 1);
  while (first > 0 && shown.rows[static_cast<std::size_t>(first)].rfind("Merivault: ", 0) != 0) {
    --first;
  }
  Shown line;
  line.rows.assign(shown.rows.begin() + std::max(first, 0), shown.rows.end());
  line.cursorRow = shown.cursorRow - std::max(first, 0);
  line.cursorColumn = shown.cursorColumn;
  return line;
}

struct Taken {
  Shown screen;
  std::string sent;
  std::string trouble;
};

// Takes the steps at a terminal `width` wide, then reads the screen; what the server received
// of the run, from `server`.
Taken Take(StandInServer& server, Kind kind, int width, const std::vector<Step>& steps) {
  Taken run;
  const std::unique_ptr<Terminal> opened = Open(kind, width);
  Terminal& terminal = *opened;
  if (!terminal.Started()) {
    run.trouble = "the terminal could not be opened";
    return run;
  }
  // tmux puts the top rows of its screen above it, where no program can reach them, as a
  // narrowing lengthens the lines on it, blank rows below the cursor or not: the line is typed
  // below a few earlier ones, which go there first, as they would at a shell.
  if (kind == Kind::Rewraps) {
    for (int i = 0; i < 8; ++i) {
      terminal.Type("earlier\r");
    }
  }
  std::size_t before = server.Received().size();
  while (server.WaitForReceived(before + 1, 50)) {
    before = server.Received().size();
  }
  for (const Step& step : steps) {
    bool settled = true;
    if (step.kind == Step::Keys) {
      settled = terminal.Type(step.keys);
    } else if (step.kind == Step::Width) {
      settled = terminal.Resize(step.width);
    } else {
      settled = terminal.Signal(SIGCONT);
    }
    if (!settled) {
      run.trouble = "the program did not come back to wait for a key; the screen:\n" +
                    Describe(terminal.Screen());
      break;
    }
  }
  run.screen = LineRows(kind, terminal.Screen());
  // Under valgrind, what it found makes the status its own.
  const int status = terminal.End();
  if (run.trouble.empty() && status != 0) {
    run.trouble = "the program ended with status " + std::to_string(status);
  }
  // The server reads on a thread of its own.
  std::size_t received = server.Received().size();
  while (server.WaitForReceived(received + 1, 50)) {
    received = server.Received().size();
  }
  run.sent = server.Received().substr(before);
  return run;
}

// The steps as a person reads them: keys escaped, changes of width and continues named.
std::string Told(const std::vector<Step>& steps) {
  std::string told;
  for (const Step& step : steps) {
    if (step.kind == Step::Width) {
      told += " [width " + std::to_string(step.width) + "]";
    } else if (step.kind == Step::Continue) {
      told += " [continue]";
    } else {
      told += " \"";
      for (const char byte : step.keys) {
        const auto code = static_cast<unsigned char>(byte);
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, code < 0x20 || code >= 0x7F ? "\\x%02X" : "%c",
                      code);
        told += escaped;
      }
      told += "\"";
    }
  }
  return told;
}

// The same keys, every change of width left out.
std::vector<Step> KeysOnly(const std::vector<Step>& steps) {
  std::vector<Step> keys;
  for (const Step& step : steps) {
    if (step.kind == Step::Keys) {
      keys.push_back(step);
    }
  }
  return keys;
}

int LastWidth(int width, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    if (step.kind == Step::Width) {
      width = step.width;
    }
  }
  return width;
}

struct Case {
  Case(const char* name, int width, std::vector<Step> steps, std::string sent = "",
       int cursorRow = -1, int cursorColumn = -1, std::string firstRow = "")
      : name(name),
        width(width),
        steps(std::move(steps)),
        sent(std::move(sent)),
        cursorRow(cursorRow),
        cursorColumn(cursorColumn),
        firstRow(std::move(firstRow)) {}
  const char* name;
  int width;
  std::vector<Step> steps;
  // What the server receives, and where the cursor stands at the end (-1: anywhere).
  std::string sent;
  int cursorRow;
  int cursorColumn;
  // The line's first row as shown, where it matters.
  std::string firstRow;
};

class LineScreenTest : public testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    if (GetParam() == Kind::Rewraps && !TmuxFound()) {
      GTEST_SKIP() << "no tmux";
    }
    ASSERT_TRUE(server.Start());
  }
  // Nothing is answered, so that the screen holds only what was typed.
  StandInServer server{[](const std::string&, int) { return Reply{}; }};
};

TEST_P(LineScreenTest, EachCaseShowsTheLineAsTypedAtItsLastWidth) {
  const Kind kind = GetParam();
  const auto rights = [](int count) {
    std::string keys;
    for (int i = 0; i < count; ++i) {
      keys += right;
    }
    return keys;
  };
  const std::string x120(120, 'x');
  const std::string x150(150, 'x');
  const std::vector<Case> cases = {
      {"a byte that is no UTF-8 before Enter",
       80,
       {Keys("abc\xE9"), Keys("\r"), Keys("d")},
       "abc\n"},
      {"a lead byte before text", 80, {Keys("caf\xE9"), Keys(" ok"), Keys("\r")}, "caf ok\n"},
      {"half a character before an arrow", 80, {Keys("abc\xE2\x82"), Keys(left + "X\r")}, "abXc\n"},
      {"a stray continuation byte",
       80,
       {Keys("a\x80"
             "b\xFF"
             "c\r")},
       "abc\n"},
      {"a decomposed letter, then Ctrl+A",
       80,
       {Keys("abe\xCC\x81"
             "cdef"),
        Keys("\x01Z")},
       "",
       0,
       12,
       "Merivault: Zabe\xCC\x81"
       "cdef"},
      {"a variation selector, then Ctrl+A",
       80,
       {Keys("I \xE2\x9D\xA4\xEF\xB8\x8F you"), Keys("\x01Z")},
       "",
       0,
       12,
       "Merivault: ZI \xE2\x9D\xA4 you"},
      // The C library's UTF-8 decodes the old six-byte forms, up to 0x7FFFFFFF.
      {"a character of a six-byte form, shown by its number",
       80,
       {Keys("a\xFD\xBF\xBF\xBF\xBF\xBF"
             "b")},
       "",
       0,
       25,
       "Merivault: a<U+7FFFFFFF>b"},
      {"a tab across the margin", 42, {Keys(std::string(30, 'x') + "\tabc" + left)}, "", 1, 2},
      {"a wide character at the margin",
       20,
       {Keys("12345678\xE6\x97\xA5"
             "ab"),
        Keys(home + "\x05")},
       "",
       1,
       4},
      {"a control typed literally",
       30,
       {Keys("ab" + literal +
             "\x07"
             "cd" +
             left + left)},
       "",
       0,
       15,
       "Merivault: ab^Gcd"},
      {"120 x narrowed, then widened", 80, {Keys(x120), Width(30), Width(60)}},
      {"150 x narrowed, then widened", 80, {Keys(x150), Width(30), Width(100)}},
      {"150 x through five widths",
       80,
       {Keys(x150), Width(30), Width(100), Width(45), Width(80), Width(33)}},
      {"a line edited in its middle, then narrowed",
       60,
       {Keys(std::string(90, 'y')), Keys(home + right + right + "Z"), Width(25)}},
      {"a line that fills its row, then one more",
       40,
       {Keys(std::string(29, 'a')), Keys("b"), Keys(backspace), Keys("c")}},
      // Found by the property: an accent typed first is drawn over the prompt's last cell, and
      // goes with the letter put before it.
      {"an accent typed first",
       80,
       {Keys("\xCC\x81"), Keys("a")},
       "",
       0,
       12,
       "Merivault: \xCC\x81"
       "a"},
      {"an accent typed first, then a letter before it",
       80,
       {Keys("\xCC\x81"
             "a"),
        Keys(home + "z")},
       "",
       0,
       12,
       "Merivault: z\xCC\x81"
       "a"},
      // Found by the property: a tab that ends its row leaves the line ending in a line end.
      {"a tab that ends the row, then a character and a Backspace",
       20,
       {Keys("12345\t"), Keys("\xE6\x97\xA5"), Keys(backspace)},
       "",
       1,
       0},
      {"a line that fills its row again after a Backspace",
       40,
       {Keys(std::string(29, 'a')), Keys("b"), Keys(backspace)},
       "",
       1,
       0},
      {"a line lengthened past its row's end, then narrowed",
       40,
       {Keys(std::string(29, 'a')), Keys("b"), Width(30)}},
      {"Ctrl+L: the line at the top of a cleared screen",
       80,
       {Keys("one\r"), Keys("abc\x0c")},
       "one\n",
       0,
       14,
       "Merivault: abc"},
      // libedit's own picture of the screen, kept at the old width, took a key typed at the
      // end past its rows' ends (a heap overrun: the sanitizers' build shows it).
      {"a key typed at the end of a line with a tab after a narrowing",
       96,
       {Keys("abcdefgh\tab"), Width(25), Keys("b")}},
      {"a continue while typing", 80, {Keys("abc"), Continue(), Continue(), Keys("d")}},
      {"a continue over a long line", 30, {Keys(std::string(70, 'q') + left), Continue()}},
      {"a long line recalled",
       80,
       {Keys(std::string(5400, 'h') + "\r"), Keys(up), Keys("\r")},
       std::string(5400, 'h') + "\n" + std::string(5400, 'h') + "\n"},
      // Lines in a row: each is drawn at its own prompt, below the one before, whatever the one
      // before left behind of how it was drawn.
      {"lines in a row after a resize, then Up and Down",
       60,
       {Keys("first line"), Width(40), Keys("\r"), Keys("second"), Keys(up), Keys(down), Keys("\r"),
        Keys(up + "!")},
       "first line\nsecond\n"},
      {"a line that ends in an accent, then one that begins with one",
       80,
       {Keys("abc\xCC\x81\r"),
        Keys("\xCC\x81"
             "d"),
        Keys(home + "x"), Keys("\r")},
       "abc\xCC\x81\nx\xCC\x81"
       "d\n"},
      {"a line that fills its row, then the next",
       40,
       {Keys(std::string(29, 'a') + "\r"), Keys("bc"), Keys(backspace), Keys("\r"), Keys("d")},
       std::string(29, 'a') + "\nb\n"},
      {"a continue between lines",
       80,
       {Keys("one\r"), Continue(), Keys("two"), Continue(), Keys(left + "\r")},
       "one\ntwo\n"},
      // A drawing longer than the room it is gathered in leaves in parts; here the last part is
      // the carriage return alone that brings the cursor to its row's start, after 4,095 bytes:
      // the clearing (7), a carriage return, 4,078 characters, ESC [ J, the space, ESC [ 19 A.
      {"Ctrl+L with the cursor at a row's start, the drawing's last byte a part of its own",
       200,
       {Keys("one\r"), Keys(std::string(4067, 'x') + home), Keys(rights(189)), Keys("\x0c")},
       "one\n",
       1,
       0},
      {"the line being typed, back after Up and Down",
       80,
       {Keys("one\r"), Keys(std::string(4100, 'k') + "\xC3\xA9"), Keys(up), Keys(down), Keys("\r")},
       "one\n" + std::string(4100, 'k') + "\xC3\xA9\n"},
  };
  for (const Case& c : cases) {
    const Taken got = Take(server, kind, c.width, c.steps);
    ASSERT_EQ(got.trouble, "") << c.name;
    const Taken typed = Take(server, kind, LastWidth(c.width, c.steps), KeysOnly(c.steps));
    ASSERT_EQ(typed.trouble, "") << c.name;
    EXPECT_EQ(got.screen, typed.screen) << c.name << "\nwith its resizes:\n"
                                        << Describe(got.screen) << "typed at the last width:\n"
                                        << Describe(typed.screen);
    if (!c.sent.empty()) {
      // Long lines are told apart by their length and where they first differ.
      const auto differ =
          std::mismatch(got.sent.begin(), got.sent.end(), c.sent.begin(), c.sent.end());
      EXPECT_TRUE(got.sent == c.sent)
          << c.name << ": sent " << got.sent.size() << " bytes, not " << c.sent.size()
          << ", first apart at " << (differ.first - got.sent.begin());
    }
    if (!c.firstRow.empty()) {
      EXPECT_EQ(got.screen.rows.empty() ? "" : got.screen.rows[0], c.firstRow) << c.name;
    }
    if (c.cursorRow >= 0) {
      EXPECT_EQ(got.screen.cursorRow, c.cursorRow) << c.name << "\n" << Describe(got.screen);
      EXPECT_EQ(got.screen.cursorColumn, c.cursorColumn) << c.name << "\n" << Describe(got.screen);
    }
  }
}

// Whatever was drawn of a line before an edit is gone after it: the screen is the one the line
// as it now is makes, typed afresh, with the cursor put where it stands.
TEST_P(LineScreenTest, AnEditedLineShowsAsTheSameLineTypedAfresh) {
  const Kind kind = GetParam();
  const auto times = [](int count, const std::string& key) {
    std::string keys;
    for (int i = 0; i < count; ++i) {
      keys += key;
    }
    return keys;
  };
  struct Case {
    const char* name;
    int width;
    std::vector<Step> edited;
    std::string afresh;
  };
  const std::string a50(50, 'a');
  const std::vector<Case> cases = {
      {"two rows cut back to fill the first",
       40,
       {Keys(a50), Keys(times(21, backspace))},
       std::string(29, 'a')},
      {"two rows cut back a key at a time to fill the first",
       40,
       {Keys(a50), Keys(backspace), Keys(times(19, backspace)), Keys(backspace)},
       std::string(29, 'a')},
      {"two rows cut back to part of the first",
       40,
       {Keys(a50), Keys(times(30, backspace))},
       std::string(20, 'a')},
      {"two rows cut from their start",
       40,
       {Keys(a50), Keys(home + times(30, del))},
       std::string(20, 'a') + home},
      {"three rows taken away whole", 30, {Keys(std::string(70, 'b')), Keys("\x15")}, ""},
      {"a wide character at the margin taken away",
       20,
       {Keys("12345678\xE6\x97\xA5z"), Keys(left + backspace)},
       "12345678z" + left},
      {"a line that filled its row, a character added and taken away",
       40,
       {Keys(std::string(29, 'c')), Keys("d"), Keys(backspace), Keys(backspace)},
       std::string(28, 'c')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Taken got = Take(server, kind, c.width, c.edited);
    ASSERT_EQ(got.trouble, "");
    const Taken typed = Take(server, kind, c.width, {Keys(c.afresh)});
    ASSERT_EQ(typed.trouble, "");
    EXPECT_EQ(got.screen, typed.screen) << "edited:\n"
                                        << Describe(got.screen) << "typed afresh:\n"
                                        << Describe(typed.screen);
  }
}

// Each character of a line as a model holds it: code points, the cursor before one of them.
struct Model {
  std::vector<std::string> characters;
  std::size_t cursor = 0;
  std::string Line() const {
    std::string line;
    for (const std::string& character : characters) {
      line += character;
    }
    return line;
  }
};

// At tmux, a step takes a command of its own, and some lines of tabs, wide characters and
// characters of no width through several widths come out wrong (about 1 in 30): run on demand,
// for MERIVAULT_TMUX_SECONDS.
TEST_P(LineScreenTest, RandomLinesShowAsTypedAtTheirLastWidth) {
  const Kind kind = GetParam();
  if (kind == Kind::Rewraps && std::getenv("MERIVAULT_TMUX_SECONDS") == nullptr) {
    GTEST_SKIP() << "at tmux only when MERIVAULT_TMUX_SECONDS is set";
  }
  const auto time = kind == Kind::Rewraps
                        ? std::chrono::seconds(std::atoi(std::getenv("MERIVAULT_TMUX_SECONDS")))
                        : RandomCaseTime(3);
  const char* where = kind == Kind::Rows ? "lines at libvterm" : "lines at tmux";
  ForRandomCases(where, time, [&](std::mt19937& random) {
    const auto pick = [&](int most) { return static_cast<int>(random() % (most + 1)); };
    // What is typed, one character or key at a time: its bytes, and what it makes of the line.
    const std::vector<std::string> texts = {"a",
                                            "b",
                                            "z",
                                            " ",
                                            "\t",
                                            "\xE6\x97\xA5",
                                            "\xED\x95\x9C",
                                            "\xCC\x81",
                                            "\xEF\xB8\x8F",
                                            "\xE2\x9D\xA4",
                                            "\xC3\xA9"};
    const int width = 20 + pick(80);
    Model model;
    std::vector<Step> steps;
    std::string keys;
    const int count = 1 + pick(60);
    for (int i = 0; i < count; ++i) {
      const int what = pick(99);
      if (what < 60) {
        const std::string& text = texts[static_cast<std::size_t>(pick(texts.size() - 1))];
        keys += text;
        model.characters.insert(model.characters.begin() + static_cast<long>(model.cursor), text);
        ++model.cursor;
      } else if (what < 64) {
        keys += literal + "\x07";
        model.characters.insert(model.characters.begin() + static_cast<long>(model.cursor), "\x07");
        ++model.cursor;
      } else if (what < 67) {
        keys += "\xFF";
      } else if (what < 75) {
        keys += left;
        model.cursor -= model.cursor > 0 ? 1 : 0;
      } else if (what < 80) {
        keys += right;
        model.cursor += model.cursor < model.characters.size() ? 1 : 0;
      } else if (what < 83) {
        keys += home;
        model.cursor = 0;
      } else if (what < 86) {
        keys += end;
        model.cursor = model.characters.size();
      } else if (what < 91) {
        keys += backspace;
        if (model.cursor > 0) {
          model.characters.erase(model.characters.begin() + static_cast<long>(--model.cursor));
        }
      } else if (what < 94) {
        keys += del;
        if (model.cursor < model.characters.size()) {
          model.characters.erase(model.characters.begin() + static_cast<long>(model.cursor));
        }
      } else {
        steps.push_back(Keys(keys));
        keys.clear();
        steps.push_back(what < 98 ? Width(20 + pick(80)) : Continue());
      }
      if (pick(3) == 0) {
        steps.push_back(Keys(keys));
        keys.clear();
      }
    }
    steps.push_back(Keys(keys));
    const Taken got = Take(server, kind, width, steps);
    ASSERT_EQ(got.trouble, "");
    const Taken typed = Take(server, kind, LastWidth(width, steps), KeysOnly(steps));
    ASSERT_EQ(typed.trouble, "");
    ASSERT_EQ(got.screen, typed.screen) << "at width " << width << ":" << Told(steps) << "\n"
                                        << "with its resizes:\n"
                                        << Describe(got.screen) << "typed at the last width:\n"
                                        << Describe(typed.screen);
    // And the line as the model holds it, typed afresh with no edit, and the cursor put where
    // the model has it.
    std::string afresh;
    for (const std::string& character : model.characters) {
      afresh += character == "\x07" ? literal + character : character;
    }
    afresh += home;
    for (std::size_t i = 0; i < model.cursor; ++i) {
      afresh += right;
    }
    const Taken fresh = Take(server, kind, LastWidth(width, steps), {Keys(afresh)});
    ASSERT_EQ(fresh.trouble, "");
    ASSERT_EQ(typed.screen, fresh.screen)
        << "at width " << LastWidth(width, steps) << ":" << Told(KeysOnly(steps)) << "\n"
        << "typed:\n"
        << Describe(typed.screen) << "typed afresh:\n"
        << Describe(fresh.screen);
    if (!model.characters.empty()) {
      const std::unique_ptr<Terminal> terminal = Open(kind, width);
      std::size_t before = server.Received().size();
      while (server.WaitForReceived(before + 1, 50)) {
        before = server.Received().size();
      }
      for (const Step& step : KeysOnly(steps)) {
        ASSERT_TRUE(terminal->Type(step.keys));
      }
      ASSERT_TRUE(terminal->Type("\r"));
      ASSERT_TRUE(server.WaitForReceived(before + model.Line().size() + 1, 2000));
      EXPECT_EQ(server.Received().substr(before), model.Line() + "\n");
    }
  });
}

// Nothing the line's drawing does puts a copy of the screen into tmux's scrollback: it never
// clears from the screen's top corner, where tmux keeps what it clears (`scroll-on-clear`),
// though the line starts there.
TEST(LineScreenTmuxTest, DrawingTheLineAgainCopiesNothingIntoTheScrollback) {
  if (!TmuxFound()) {
    GTEST_SKIP() << "no tmux";
  }
  StandInServer server{[](const std::string&, int) { return Reply{}; }};
  ASSERT_TRUE(server.Start());
  TmuxTerminal terminal(MERIVAULT_CONSOLE_PATH, 80, 10,
                        {"TERM=screen", "LANG=C.UTF-8", "HOME=/nonexistent"});
  ASSERT_TRUE(terminal.Started());
  ASSERT_TRUE(terminal.Type("abc" + home + "X" + end + "d"));
  ASSERT_TRUE(terminal.Resize(60));
  ASSERT_TRUE(terminal.Signal(SIGCONT));
  ASSERT_TRUE(terminal.Resize(80));
  EXPECT_EQ(terminal.Screen().rows, std::vector<std::string>{"Merivault: Xabcd"});
  EXPECT_EQ(terminal.History(), 0);
}

// However the input ends, what comes after the program begins at the start of the line below
// its last, and no line is left empty between.
TEST(LineScreenEndTest, TheProgramEndsOnALineOfItsOwn) {
  struct Case {
    const char* name;
    std::string typed;
    std::string end;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"an empty line", "", "\r", {"Merivault:"}},
      {"Ctrl+D at the prompt", "", "\x04", {"Merivault:"}},
      {"an empty line after an answer",
       "status\r",
       "\r",
       {"Merivault: status", "ok", "Merivault:"}},
      {"Ctrl+D after an answer", "status\r", "\x04", {"Merivault: status", "ok", "Merivault:"}},
  };
  StandInServer server{[](const std::string&, int) { return Reply{{0, "ok", false}}; }};
  ASSERT_TRUE(server.Start());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenTerminal terminal(MERIVAULT_CONSOLE_PATH, 80, 10,
                            {"TERM=xterm", "LANG=C.UTF-8", "HOME=/nonexistent"});
    ASSERT_TRUE(terminal.Started());
    ASSERT_TRUE(c.typed.empty() || terminal.Type(c.typed)) << Describe(terminal.Screen());
    EXPECT_EQ(terminal.EndWith(c.end), 0);
    const Shown shown = terminal.Screen();
    EXPECT_EQ(shown.rows, c.rows) << Describe(shown);
    EXPECT_EQ(shown.cursorRow, static_cast<int>(c.rows.size()));
    EXPECT_EQ(shown.cursorColumn, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, LineScreenTest, testing::Values(Kind::Rows, Kind::Rewraps),
                         [](const testing::TestParamInfo<Kind>& kind) {
                           return kind.param == Kind::Rows ? "KeepingRows" : "Rewrapping";
                         });

}  // namespace
