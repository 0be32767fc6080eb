#include <poll.h>
#include <stdio.h>  // NOLINT(modernize-deprecated-headers): fileno is POSIX's

#include <cerrno>
#include <cstdio>

#include "console/plain_line.h"

bool PlainWait(std::FILE* stream) {
  pollfd input{};
  input.fd = fileno(stream);
  input.events = POLLIN;
  while (poll(&input, 1, -1) < 0) {
    if (errno != EINTR) {
      return false;
    }
  }
  return true;
}
