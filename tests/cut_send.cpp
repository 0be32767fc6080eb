// Preloaded into the console (glibc): the first send of more than MERIVAULT_CUT_SEND bytes sends
// only that many, as when the server stops reading at the worst moment. From then on, until it is
// closed, that descriptor never has room again: send fails with EAGAIN while poll reports it
// writable at once, which is what a write bounded by its limit alone must survive. The send that
// MERIVAULT_STALL_SEND counts (1 for the first) finds its descriptor so from the start, and
// sends nothing. With MERIVAULT_SEND_MOST set, every send takes at most that many bytes, as a
// socket with little room does, and never stalls.

#include <dlfcn.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

int stuck = -1;
bool cut = false;

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" ssize_t send(int fd, const void* buffer, size_t size, int flags) {
  static const auto next = Next<ssize_t (*)(int, const void*, size_t, int)>("send");
  if (fd == stuck) {
    errno = EAGAIN;
    return -1;
  }
  static int sends = 0;
  const char* stall = std::getenv("MERIVAULT_STALL_SEND");
  if (stall != nullptr && ++sends == std::atoi(stall)) {
    stuck = fd;
    errno = EAGAIN;
    return -1;
  }
  const char* most = std::getenv("MERIVAULT_SEND_MOST");
  if (most != nullptr) {
    const auto room = static_cast<size_t>(std::atoi(most));
    return next(fd, buffer, size > room ? room : size, flags);
  }
  const char* limit = std::getenv("MERIVAULT_CUT_SEND");
  const auto keep = static_cast<size_t>(limit == nullptr ? 0 : std::atoi(limit));
  if (!cut && keep > 0 && size > keep) {
    cut = true;
    stuck = fd;
    return next(fd, buffer, keep, flags);
  }
  return next(fd, buffer, size, flags);
}

extern "C" int poll(pollfd* fds, nfds_t count, int timeoutMs) {
  static const auto next = Next<int (*)(pollfd*, nfds_t, int)>("poll");
  if (count == 1 && fds[0].fd == stuck && (fds[0].events & POLLOUT) != 0) {
    fds[0].revents = POLLOUT;
    return 1;
  }
  return next(fds, count, timeoutMs);
}

extern "C" int close(int fd) {
  static const auto next = Next<int (*)(int)>("close");
  if (fd == stuck) {
    stuck = -1;
  }
  return next(fd);
}
