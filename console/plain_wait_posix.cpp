#include <stdio.h>  // NOLINT(modernize-deprecated-headers): fileno is POSIX's
#include <sys/select.h>

#include <cerrno>
#include <cstdio>

#include "console/plain_line.h"

// select, not poll: macOS's poll does not wait on terminals, and the input may be one.
bool PlainWait(std::FILE* stream) {
  const int fd = fileno(stream);
  if (fd < 0 || fd >= FD_SETSIZE) {
    errno = EBADF;
    return false;
  }
  for (;;) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    if (select(fd + 1, &readable, nullptr, nullptr, nullptr) >= 0) {
      return true;
    }
    if (errno != EINTR) {
      return false;
    }
  }
}
