#include "console/ends.h"
#include "console/line_reflow.h"

Ends EndsDecide(const EndsFound& found) {
  Ends ends;
  ends.inputTyped = found.inputTyped;
  ends.outputTyped = found.outputTyped;
  ends.consoleMode = found.consoleMode;
  if (found.outputTyped && found.locale == LocaleNamed::Another && !found.localeUtf8) {
    ends.c1 = {false, found.singleControls};
  }
  // A locale of another character set keeps the plain reading, byte for byte; the system's own
  // UTF-8 stands in only for a locale that names none, as in many containers.
  ends.edited = found.inputTyped && found.outputTyped &&
                (found.localeUtf8 || (found.locale != LocaleNamed::Another && found.ownUtf8));
  if (found.tmux) {
    ends.reflow = LineReflow::Split;
  } else if (found.linuxConsole || (found.xterm && !found.screen)) {
    ends.reflow = LineReflow::Kept;
  }
  return ends;
}
