// Preloaded into the console (glibc): every write to standard output takes at most
// MERIVAULT_WRITE_MOST bytes (all when unset), as a pipe or a terminal may; and, when
// MERIVAULT_WRITE_LOG names a file, each write's bytes are appended to it on a line of their own,
// with C escapes, so that a test sees how the output was cut into writes; and the write that
// MERIVAULT_WRITE_EINTR counts (1 for the first) fails once with EINTR, writing nothing, as one
// that a signal interrupted; the write that MERIVAULT_WRITE_NOTHING counts takes nothing and
// returns 0, leaving errno as it was; the one MERIVAULT_WRITE_EAGAIN counts fails once with EAGAIN,
// as on a full non-blocking output; with MERIVAULT_OUTPUT_FULL_MS set, standard output takes
// nothing for that many milliseconds from the first write to it, as a full pipe whose reader is
// away: writes fail with EAGAIN, and poll finds no room until then; and with
// MERIVAULT_OUTPUT_POLL_FAILS set, a poll that waits for standard output to take more fails
// with ENOMEM, as the system's may.

#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

void Log(const char* bytes, size_t size) {
  const char* path = std::getenv("MERIVAULT_WRITE_LOG");
  if (path == nullptr) {
    return;
  }
  std::FILE* log = std::fopen(path, "a");
  if (log == nullptr) {
    return;
  }
  for (size_t i = 0; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte == '\n') {
      std::fputs("\\n", log);
    } else if (byte < 0x20 || byte >= 0x7F || byte == '\\') {
      std::fprintf(log, "\\x%02x", byte);
    } else {
      std::fputc(byte, log);
    }
  }
  std::fputc('\n', log);
  std::fclose(log);
}

std::int64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// When standard output takes bytes again, once the first write has set it; 0 before.
std::int64_t fullUntilMs = 0;

// Whether standard output is full now, its time starting at the first write.
bool OutputFull(bool writing) {
  const char* full = std::getenv("MERIVAULT_OUTPUT_FULL_MS");
  if (full == nullptr) {
    return false;
  }
  if (fullUntilMs == 0 && writing) {
    fullUntilMs = NowMs() + std::atoi(full);
  }
  return NowMs() < fullUntilMs;
}

bool WaitsForOutput(const pollfd* fds, nfds_t count) {
  for (nfds_t i = 0; i < count; ++i) {
    if (fds[i].fd == STDOUT_FILENO && (fds[i].events & POLLOUT) != 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" ssize_t write(int fd, const void* buffer, size_t size) {
  static const auto next =
      reinterpret_cast<ssize_t (*)(int, const void*, size_t)>(dlsym(RTLD_NEXT, "write"));
  if (fd != STDOUT_FILENO) {
    return next(fd, buffer, size);
  }
  static int count = 0;
  ++count;
  const char* interrupted = std::getenv("MERIVAULT_WRITE_EINTR");
  if (interrupted != nullptr && count == std::atoi(interrupted)) {
    errno = EINTR;
    return -1;
  }
  const char* nothing = std::getenv("MERIVAULT_WRITE_NOTHING");
  if (nothing != nullptr && count == std::atoi(nothing)) {
    return 0;
  }
  const char* once = std::getenv("MERIVAULT_WRITE_EAGAIN");
  if ((once != nullptr && count == std::atoi(once)) || OutputFull(true)) {
    errno = EAGAIN;
    return -1;
  }
  const char* most = std::getenv("MERIVAULT_WRITE_MOST");
  const auto limit = static_cast<size_t>(most == nullptr ? 0 : std::atoi(most));
  const size_t taken = limit > 0 && size > limit ? limit : size;
  const ssize_t written = next(fd, buffer, taken);
  if (written > 0) {
    Log(static_cast<const char*>(buffer), static_cast<size_t>(written));
  }
  return written;
}

extern "C" int poll(pollfd* fds, nfds_t count, int timeoutMs) {
  static const auto next =
      reinterpret_cast<int (*)(pollfd*, nfds_t, int)>(dlsym(RTLD_NEXT, "poll"));
  if (!WaitsForOutput(fds, count)) {
    return next(fds, count, timeoutMs);
  }
  if (std::getenv("MERIVAULT_OUTPUT_POLL_FAILS") != nullptr) {
    errno = ENOMEM;
    return -1;
  }
  if (OutputFull(false)) {
    // Asleep until there is room, or for the time-out if that ends first.
    const std::int64_t leftMs = fullUntilMs - NowMs();
    const std::int64_t sleepMs = timeoutMs < 0 || timeoutMs > leftMs ? leftMs : timeoutMs;
    const timespec pause{static_cast<time_t>(sleepMs / 1000),
                         static_cast<long>(sleepMs % 1000) * 1000000};
    nanosleep(&pause, nullptr);
    if (OutputFull(false)) {
      for (nfds_t i = 0; i < count; ++i) {
        fds[i].revents = 0;
      }
      return 0;
    }
    return next(fds, count, 0);
  }
  return next(fds, count, timeoutMs);
}
