// The pipe client over a Unix-domain stream socket, which takes the named pipe's place on POSIX.

#include "pipe/pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>  // NOLINT(modernize-deprecated-headers): clock_gettime is POSIX's
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace {

constexpr char pipePath[] = "/tmp/Merivault";

// The open connection's descriptor, or -1 while there is none.
int pipeHandle = -1;

#ifdef MSG_NOSIGNAL
constexpr int sendFlags = MSG_NOSIGNAL;

bool PipeKeepSignalsAway(int /*fd*/) { return true; }
#else
// Where send has no MSG_NOSIGNAL (macOS), the socket itself must be told not to raise SIGPIPE.
constexpr int sendFlags = 0;

bool PipeKeepSignalsAway(int fd) {
  const int on = 1;
  return setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on) == 0;
}
#endif

// Close-on-exec, so that no program started later holds the connection open; non-blocking, so
// that a full listen queue fails the open at once and every wait is poll's, with its limit. Set
// after socket() rather than with SOCK_CLOEXEC, which macOS lacks: the program has one thread,
// so no other thread can fork in between.
bool PipePrepare(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags != -1 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 &&
         fcntl(fd, F_SETFD, FD_CLOEXEC) == 0 && PipeKeepSignalsAway(fd);
}

// Returns true when a connection is open, opening one if there is none. Whether an open
// connection is still alive is left to the transfers to find out.
bool PipeConnect() {
  if (pipeHandle != -1) {
    return true;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  static_assert(sizeof pipePath <= sizeof address.sun_path, "the path must fit with its NUL");
  std::memcpy(address.sun_path, pipePath, sizeof pipePath);

  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd == -1) {
    return false;
  }
  if (!PipePrepare(fd) ||
      connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == -1) {
    close(fd);
    return false;
  }
  pipeHandle = fd;
  return true;
}

constexpr std::int64_t nsPerMs = 1000000;

// Nanoseconds on the clock that never jumps, or -1 when it cannot be read. Read straight from
// the system, so that the program needs no C++ runtime library to load.
std::int64_t PipeNowNs() {
  timespec now{};
  if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) {
    return -1;
  }
  return static_cast<std::int64_t>(now.tv_sec) * 1000 * nsPerMs + now.tv_nsec;
}

std::int64_t PipeDeadlineNs(int timeoutMs) {
  return PipeNowNs() + static_cast<std::int64_t>(timeoutMs > 0 ? timeoutMs : 0) * nsPerMs;
}

// Waits until the connection is ready for `events`, or until `deadlineNs` when `timeoutMs` is
// 0 or more; a deadline of 0 is set here, by the transfer's first wait, since one that moves its
// bytes at once never needs the clock. A signal does not restart the wait from the start: only
// what is left of it remains. Returns false when the time is up or poll fails.
bool PipeWait(short events, int timeoutMs, std::int64_t& deadlineNs) {
  if (deadlineNs == 0) {
    deadlineNs = PipeDeadlineNs(timeoutMs);
  }
  pollfd entry{pipeHandle, events, 0};
  for (;;) {
    int waitMs = -1;
    if (timeoutMs >= 0) {
      // Past the deadline there is no wait left, even when the descriptor is ready: a transfer
      // that poll finds room for and that then finds none must not go round for ever. Rounded
      // up, so that the wait never ends before its limit. Without a clock the limit cannot be
      // kept, so the wait does not block at all.
      const std::int64_t nowNs = PipeNowNs();
      const std::int64_t leftNs = nowNs < 0 ? 0 : deadlineNs - nowNs;
      if (leftNs <= 0) {
        return false;
      }
      waitMs = static_cast<int>((leftNs + nsPerMs - 1) / nsPerMs);
    }
    // Hang-up and error count as ready: the transfer that follows reports them.
    const int ready = poll(&entry, 1, waitMs);
    if (ready > 0) {
      return true;
    }
    if (ready == 0 || errno != EINTR) {
      return false;
    }
  }
}

bool PipeWouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

}  // namespace

int PipeRead(void* buffer, int size, int timeoutMs) {
  if (!PipeConnect()) {
    return -1;
  }
  if (size <= 0) {
    return 0;
  }
  std::int64_t deadlineNs = 0;
  for (;;) {
    const auto numRead = recv(pipeHandle, buffer, static_cast<size_t>(size), 0);
    if (numRead > 0) {
      return static_cast<int>(numRead);
    }
    // End of stream means the server has gone, which is a failure and not an empty answer.
    if (numRead == 0) {
      return -1;
    }
    if (errno != EINTR && (!PipeWouldBlock(errno) || !PipeWait(POLLIN, timeoutMs, deadlineNs))) {
      return -1;
    }
  }
}

int PipeWrite(const void* buffer, int size, int timeoutMs) {
  if (!PipeConnect()) {
    return -1;
  }
  if (size <= 0) {
    return 0;
  }
  std::int64_t deadlineNs = 0;
  const char* bytes = static_cast<const char*>(buffer);
  int numWritten = 0;
  while (numWritten < size) {
    const auto sent =
        send(pipeHandle, bytes + numWritten, static_cast<size_t>(size - numWritten), sendFlags);
    if (sent > 0) {
      numWritten += static_cast<int>(sent);
    } else if (sent == 0 || (errno != EINTR && !PipeWouldBlock(errno))) {
      return -1;
    } else if (errno != EINTR && !PipeWait(POLLOUT, timeoutMs, deadlineNs)) {
      // Cut short by its limit, the write left the server the start of a line, to which it
      // would join the next command. That fragment must end with its connection; the next
      // transfer opens a new one.
      if (numWritten > 0) {
        PipeClose();
      }
      return -1;
    }
  }
  return numWritten;
}

void PipeClose() {
  if (pipeHandle != -1) {
    // The descriptor is released even when close reports an error, so it is never closed twice.
    close(pipeHandle);
    pipeHandle = -1;
  }
}
