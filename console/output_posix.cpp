#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>

#include "console/output.h"
#include "console/visible_text.h"

namespace {

// How the terminal writes the C1 controls, when standard output is one.
C1Form c1 = c1Utf8;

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

// The terminal is taken to read the character set of the environment's locale, and UTF-8, as
// terminals today do, where the environment names none or none the system has, or C or POSIX.
// The line reader sets LC_CTYPE for itself later; the program has one thread, so the C
// library's locale state is its alone meanwhile.
C1Form TerminalC1Form() {
  const char* chosen = std::setlocale(LC_CTYPE, "");  // NOLINT(concurrency-mt-unsafe)
  C1Form form = c1Utf8;
  if (chosen != nullptr && std::strcmp(chosen, "C") != 0 && std::strcmp(chosen, "POSIX") != 0 &&
      std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) {  // NOLINT(concurrency-mt-unsafe)
    form = {false, SingleByteControls()};
  }
  std::setlocale(LC_CTYPE, "C");  // NOLINT(concurrency-mt-unsafe)
  return form;
}

}  // namespace

OutputKind OutputOpen() {
  if (isatty(STDOUT_FILENO) != 1) {
    return OutputKind::AsSent;
  }
  c1 = TerminalC1Form();
  return OutputKind::Shown;
}

// The answer is not written into here, as it is on Windows, whose interface this shares.
// cppcheck-suppress constParameterPointer
bool OutputAnswerLine(char* answer, int length) {
  char visible[outputWriteMost];
  const int size = VisibleText(answer, length, c1, visible);
  visible[size] = '\n';
  return OutputAll(visible, static_cast<std::size_t>(size) + 1);
}

// A terminal's settings are the line editor's to give back.
void OutputEnd() {}

// An output left non-blocking by an earlier program is waited on, as a blocking one would be.
long OutputWrite(const char* bytes, unsigned size) {
  for (;;) {
    const auto written = write(STDOUT_FILENO, bytes, size);
    if (written >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
      return written;
    }
    pollfd output{};
    output.fd = STDOUT_FILENO;
    output.events = POLLOUT;
    if (poll(&output, 1, -1) < 0 && errno != EINTR) {
      return -1;
    }
  }
}

// The program has one thread, which alone may use strerror's buffer.
const char* OutputFailureReason(int error, char* /*text*/, int /*size*/) {
  return std::strerror(error);  // NOLINT(concurrency-mt-unsafe)
}
