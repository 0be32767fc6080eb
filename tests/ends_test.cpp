// What the program makes of its ends, from what the system says of them.

#include <gtest/gtest.h>

#include "console/ends.h"

namespace {

// Neither UTF-8 nor any single byte taken as a control: a locale whose upper bytes are all
// printable gives this form.
constexpr C1Form c1Koi8r{false, 0};

bool SameForm(C1Form a, C1Form b) { return a.utf8 == b.utf8 && a.single == b.single; }

TEST(EndsTest, LinesAreEditedAndControlsShownAsTheEndsAndTheLocaleSay) {
  // Each row pairs what was found with what EndsDecide must make of it; the name shows in the
  // trace when a row fails.
  struct Case {
    const char* name;
    EndsFound found;
    bool edited;
    C1Form c1;
  };
  // Both ends at a terminal and a console mode of 0, so these rows differ only in what the locale
  // and the system say.
  const auto terminals = [](LocaleNamed locale, bool utf8, std::uint32_t singles, bool own) {
    return EndsFound{true, true, locale, utf8, singles, own, 0};
  };
  // Editing needs both ends at a terminal, and UTF-8 either from the locale or, where none or
  // plain C is named, from the system's own. Another locale without UTF-8 is never edited, even if
  // the system has it. The last row finds the same locale as the KOI8-R one but expects c1Utf8,
  // because its output is not at a terminal.
  const Case cases[] = {
      {"pipes", {}, false, c1Utf8},
      {"terminals in a UTF-8 locale", terminals(LocaleNamed::Another, true, 0, false), true,
       c1Utf8},
      {"terminals, no locale named, the system's own UTF-8",
       terminals(LocaleNamed::None, false, 0, true), true, c1Utf8},
      {"terminals, no locale named and no UTF-8 on the system",
       terminals(LocaleNamed::None, false, 0, false), false, c1Utf8},
      {"terminals in C, the system's own UTF-8", terminals(LocaleNamed::Plain, false, 0, true),
       true, c1Utf8},
      {"terminals in C without it", terminals(LocaleNamed::Plain, false, 0, false), false, c1Utf8},
      {"terminals in ISO-8859-1, though the system has UTF-8",
       terminals(LocaleNamed::Another, false, c1Iso8859.single, true), false, c1Iso8859},
      {"terminals in KOI8-R, whose bytes 0x80 to 0x9F are letters",
       terminals(LocaleNamed::Another, false, 0, true), false, c1Koi8r},
      {"output alone at a terminal, UTF-8",
       {false, true, LocaleNamed::Another, true, 0, false, 0},
       false,
       c1Utf8},
      {"output alone at a terminal, ISO-8859-1",
       {false, true, LocaleNamed::Another, false, c1Iso8859.single, false, 0},
       false,
       c1Iso8859},
      {"input alone at a terminal",
       {true, false, LocaleNamed::Another, false, 0, true, 0},
       false,
       c1Utf8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Ends ends = EndsDecide(c.found);
    EXPECT_EQ(ends.edited, c.edited);
    EXPECT_TRUE(SameForm(ends.c1, c.c1)) << ends.c1.utf8 << " " << ends.c1.single;
    // Which ends are typed must come through unchanged, also when only one is.
    EXPECT_EQ(ends.inputTyped, c.found.inputTyped);
    EXPECT_EQ(ends.outputTyped, c.found.outputTyped);
  }
}

// What a terminal does with its rows when its width changes is what it says of itself.
TEST(EndsTest, ATerminalsRowsGoAsItSaysOfItself) {
  struct Case {
    const char* name;
    bool tmux, screen, xterm, linuxConsole;
    LineReflow reflow;
  };
  // Several flags can be set at once, since a multiplexer may run inside another terminal. tmux
  // wins over xterm and the Linux console, and screen over xterm: with xterm looked at first, the
  // fifth row would give Kept instead of Rewrapped.
  const Case cases[] = {
      {"nothing said: lines laid out again", false, false, false, false, LineReflow::Rewrapped},
      {"tmux", true, false, false, false, LineReflow::Split},
      {"tmux, started from an xterm", true, false, true, false, LineReflow::Split},
      {"xterm", false, false, true, false, LineReflow::Kept},
      {"screen, started from an xterm", false, true, true, false, LineReflow::Rewrapped},
      {"the Linux console", false, false, false, true, LineReflow::Kept},
      {"tmux on the Linux console", true, false, false, true, LineReflow::Split},
  };
  for (const Case& c : cases) {
    EndsFound found;
    found.inputTyped = found.outputTyped = true;
    found.tmux = c.tmux;
    found.screen = c.screen;
    found.xterm = c.xterm;
    found.linuxConsole = c.linuxConsole;
    EXPECT_EQ(EndsDecide(found).reflow, c.reflow) << c.name;
  }
}

// The console's mode, as found, is what the output puts back.
TEST(EndsTest, TheConsolesModeIsKeptAsFound) {
  EndsFound found;
  found.outputTyped = true;
  // Not 0, so that a mode lost on the way and left at 0 would show.
  found.consoleMode = 0x7;
  EXPECT_EQ(EndsDecide(found).consoleMode, 0x7U);
}

}  // namespace
