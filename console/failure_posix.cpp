#include <cerrno>
#include <cstring>

#include "console/failure.h"

Failure FailureNow(FailureSide side) { return {side, errno, 0}; }

// The program has one thread, which alone may use strerror's buffer.
const char* FailureReason(const Failure& failure, char* /*text*/, int /*size*/) {
  return std::strerror(failure.error);  // NOLINT(concurrency-mt-unsafe)
}
