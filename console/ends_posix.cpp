#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "console/ends.h"

namespace {

// The program has one thread, so the C library's locale state is its alone.
bool CodesetIsUtf8() {
  return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;  // NOLINT(concurrency-mt-unsafe)
}

LocaleNamed Named(const char* chosen) {
  if (chosen == nullptr) {
    return LocaleNamed::None;
  }
  return std::strcmp(chosen, "C") == 0 || std::strcmp(chosen, "POSIX") == 0 ? LocaleNamed::Plain
                                                                            : LocaleNamed::Another;
}

// The bytes 0x80 to 0x9F that are each a C1 control alone in the current locale's character
// set: all of them in ISO 8859, some in EUC-JP (whose 0x8E and 0x8F begin characters), none in
// KOI8-R or Windows 1251, whose letters they are.
std::uint32_t SingleByteControls() {
  std::uint32_t controls = 0;
  for (unsigned code = 0x80; code <= 0x9F; ++code) {
    const char byte = static_cast<char>(code);
    std::mbstate_t state{};
    wchar_t character = 0;
    // NOLINTNEXTLINE(concurrency-mt-unsafe): its state is its own, and the program has one thread
    if (std::mbrtowc(&character, &byte, 1, &state) == 1 &&
        static_cast<unsigned>(character) == code) {
      controls |= 1U << (code - 0x80);
    }
  }
  return controls;
}

// Whether LC_CTYPE is now `name`, a UTF-8 locale.
bool SetUtf8(const char* name) {
  // NOLINTNEXTLINE(concurrency-mt-unsafe)
  return std::setlocale(LC_CTYPE, name) != nullptr && CodesetIsUtf8();
}

// Leaves LC_CTYPE at the system's own UTF-8 locale where it has one (macOS calls it UTF-8).
bool SetOwnUtf8() { return SetUtf8("C.UTF-8") || SetUtf8("UTF-8"); }

}  // namespace

// The environment's locale is asked about only at a terminal, which alone it concerns.
Ends EndsFind() {
  EndsFound found;
  found.inputTyped = isatty(STDIN_FILENO) == 1;
  found.outputTyped = isatty(STDOUT_FILENO) == 1;
  if (found.outputTyped) {
    const char* chosen = std::setlocale(LC_CTYPE, "");  // NOLINT(concurrency-mt-unsafe)
    found.locale = Named(chosen);
    found.localeUtf8 = chosen != nullptr && CodesetIsUtf8();
    found.singleControls = SingleByteControls();
    found.ownUtf8 = found.inputTyped && !found.localeUtf8 && SetOwnUtf8();
    // NOLINTBEGIN(concurrency-mt-unsafe): one thread
    const char* type = std::getenv("TERM");
    found.linuxConsole = type != nullptr && std::strncmp(type, "linux", 5) == 0;
    found.tmux = std::getenv("TMUX") != nullptr;
    found.screen = std::getenv("STY") != nullptr;
    found.xterm = std::getenv("XTERM_VERSION") != nullptr;
    // NOLINTEND(concurrency-mt-unsafe)
  }
  const Ends ends = EndsDecide(found);
  if (found.outputTyped && !ends.edited) {
    std::setlocale(LC_CTYPE, "C");  // NOLINT(concurrency-mt-unsafe)
  }
  return ends;
}
