#pragma once

#include <cstdint>

#include "console/line_reflow.h"
#include "console/visible_text.h"

// What each end of the program is: asked of the system once, as the program starts (EndsFind),
// and handed to the line reader and the output, which ask nothing more about it themselves.
// What the program changes of its ends is put back in one place on each platform, on every way
// out: a Windows console's mode by OutputEnd (from main, and from the console's handler at
// Ctrl+C, Ctrl+Break and the console's closing); a terminal's settings and flags by the
// terminal's signals' PutBack (at the end, and at each signal that ends or stops the program).

// What setlocale(LC_CTYPE, "") made of the environment's locale.
enum class LocaleNamed {
  None,    // none, or one the system lacks
  Plain,   // C or POSIX
  Another  // any other
};

// What the system says of the ends.
struct EndsFound {
  // Whether standard input, and standard output, is a terminal or a console.
  bool inputTyped = false;
  bool outputTyped = false;
  // Where standard output is a terminal (POSIX): the environment's locale, whether its character
  // set is UTF-8, and which of its bytes 0x80 to 0x9F are C1 controls alone; and, where standard
  // input is one too and that locale is not UTF-8, whether the system has a UTF-8 locale of its
  // own (C.UTF-8, or UTF-8 on macOS).
  LocaleNamed locale = LocaleNamed::None;
  bool localeUtf8 = false;
  std::uint32_t singleControls = 0;
  bool ownUtf8 = false;
  // Where standard output is a console (Windows): the mode it has, the shell's.
  unsigned long consoleMode = 0;
  // What a terminal says of itself (POSIX): tmux's TMUX, GNU screen's STY, xterm's XTERM_VERSION,
  // and TERM naming the Linux console.
  bool tmux = false;
  bool screen = false;
  bool xterm = false;
  bool linuxConsole = false;
};

// What the program makes of them.
struct Ends {
  bool inputTyped = false;
  bool outputTyped = false;
  // Whether lines are read through the line editor, which drops bytes that are no characters in
  // its locale: so only at a terminal on both sides, in a UTF-8 locale.
  bool edited = false;
  // How the terminal writes the C1 controls: as the environment's character set does, and as
  // UTF-8, as terminals today do, where it names none the system has, or C or POSIX.
  C1Form c1 = c1Utf8;
  unsigned long consoleMode = 0;
  // What the terminal does with the rows of a line being edited when its width changes: tmux
  // splits and joins them, the Linux console and xterm keep them (but xterm under screen), and
  // every other terminal in use lays each line out again.
  LineReflow reflow = LineReflow::Rewrapped;
};

Ends EndsDecide(const EndsFound& found);

// For the platform: asks the system what the ends are and decides with EndsDecide. Where lines
// are edited, LC_CTYPE is left at the locale they are edited in, and otherwise at C (nothing
// printed depends on it).
Ends EndsFind();
