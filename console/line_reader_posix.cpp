#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>

#include "console/line_editor_posix.h"
#include "console/line_reader.h"
#include "console/output.h"
#include "console/plain_line.h"

namespace {

// The program has one thread, so the C library's locale state is its alone.
bool CodesetIsUtf8() {
  return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;  // NOLINT(concurrency-mt-unsafe)
}

// The editor works on characters, and drops typed bytes that are none in its locale: in the C
// locale every byte above 127. So it edits only where the locale is UTF-8: the environment's, or
// C.UTF-8 (macOS calls it UTF-8) where the environment names none that the system has, as in
// many containers. A locale of another character set keeps the plain reading, byte for byte.
// Only LC_CTYPE changes; nothing printed depends on it.
bool UseUtf8Locale() {
  const char* chosen = std::setlocale(LC_CTYPE, "");  // NOLINT(concurrency-mt-unsafe)
  if (chosen != nullptr && CodesetIsUtf8()) {
    return true;
  }
  const bool namedNone =
      chosen == nullptr || std::strcmp(chosen, "C") == 0 || std::strcmp(chosen, "POSIX") == 0;
  if (namedNone) {
    constexpr const char* fallbacks[] = {"C.UTF-8", "UTF-8"};
    for (const char* fallback : fallbacks) {
      // NOLINTNEXTLINE(concurrency-mt-unsafe)
      if (std::setlocale(LC_CTYPE, fallback) != nullptr && CodesetIsUtf8()) {
        return true;
      }
    }
  }
  std::setlocale(LC_CTYPE, "C");  // NOLINT(concurrency-mt-unsafe)
  return false;
}

// Lines are edited only when a person sits at a terminal on both sides; pipes, files and a
// terminal on one side only are read as they always were.
bool Interactive() { return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1; }

// Static, so that it lives, and keeps its history, from one line to the next without the heap,
// and gives the terminal back as the program ends.
LineEditor editor;
enum class Reading { Undecided, Plain, Edited } reading = Reading::Undecided;

}  // namespace

int ConsoleReadLine(const char* prompt, char* line, int size) {
  if (reading == Reading::Undecided) {
    reading = Interactive() && UseUtf8Locale() && editor.Open() ? Reading::Edited : Reading::Plain;
  }
  if (reading == Reading::Edited) {
    return editor.Read(prompt, line, size);
  }
  if (!OutputText(prompt)) {
    return consoleOutputFailed;
  }
  return PlainReadLine(stdin, line, size);
}

// A terminal echoes Enter, but not the Ctrl+D that ends the input; the editor writes its own line
// end then.
bool ConsoleEndEchoed(bool inputEnded) { return isatty(STDIN_FILENO) == 1 && !inputEnded; }
