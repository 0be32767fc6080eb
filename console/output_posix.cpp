#include <unistd.h>

#include <cstring>

#include "console/output.h"

long OutputWrite(const char* bytes, unsigned size) { return write(STDOUT_FILENO, bytes, size); }

// The program has one thread, which alone may use strerror's buffer.
const char* OutputFailureReason(int error, char* /*text*/, int /*size*/) {
  return std::strerror(error);  // NOLINT(concurrency-mt-unsafe)
}
