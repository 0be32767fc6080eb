#include <unistd.h>

#include <cstring>

#include "console/output.h"
#include "console/visible_text.h"

// Terminals today read UTF-8, where the C1 controls are two bytes each; a terminal of another
// character set shows them as the characters they are there.
bool OutputIsShown(C1Form& c1) {
  c1 = C1Form::Utf8;
  return isatty(STDOUT_FILENO) == 1;
}

long OutputWrite(const char* bytes, unsigned size) { return write(STDOUT_FILENO, bytes, size); }

// The program has one thread, which alone may use strerror's buffer.
const char* OutputFailureReason(int error, char* /*text*/, int /*size*/) {
  return std::strerror(error);  // NOLINT(concurrency-mt-unsafe)
}
