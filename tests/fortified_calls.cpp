// The checked forms that glibc's fortified headers call in place of poll and read where they know
// the size of the buffer (clang 19 with glibc 2.41 does, for the product's own calls). glibc's own
// checked forms reach the system without passing through a poll or read put in the C library's
// place; these make the same check, then call whichever poll or read the program has. Linked into
// each program or preloaded library that puts poll or read in glibc's place.
#include <poll.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>

// NOLINTBEGIN(bugprone-reserved-identifier): the names are the C library's
extern "C" int __poll_chk(pollfd* fds, nfds_t count, int timeoutMs, std::size_t room) {
  if (room / sizeof *fds < count) {
    std::abort();
  }
  return poll(fds, count, timeoutMs);
}

extern "C" ssize_t __read_chk(int fd, void* buffer, std::size_t size, std::size_t room) {
  if (size > room) {
    std::abort();
  }
  return read(fd, buffer, size);
}
// NOLINTEND(bugprone-reserved-identifier)
