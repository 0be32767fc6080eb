// Preloaded into the console (glibc): from the read of standard input that MERIVAULT_READ_FAILS
// counts (1 for the first) on, every read of it fails with EIO and takes nothing, as reads of a
// terminal fail for good once something is wrong with it. With MERIVAULT_END_READ_FAILS set, a
// read of it that finds its end fails with EIO instead, as Linux reads a terminal whose far side
// has closed until its hang-up is complete. MERIVAULT_READ_AGAIN=N makes the Nth read of it alone
// fail with EAGAIN, as a non-blocking terminal does when another reader took the key that a wait
// saw first; MERIVAULT_READ_EINTR=N likewise with EINTR, as a signal interrupting a read would.

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern "C" ssize_t read(int fd, void* buffer, size_t size) {
  static const auto next =
      reinterpret_cast<ssize_t (*)(int, void*, size_t)>(dlsym(RTLD_NEXT, "read"));
  static int count = 0;
  const char* fails = std::getenv("MERIVAULT_READ_FAILS");
  const char* again = std::getenv("MERIVAULT_READ_AGAIN");
  const char* interrupted = std::getenv("MERIVAULT_READ_EINTR");
  if (fd == STDIN_FILENO) {
    ++count;
  }
  if (fd == STDIN_FILENO && fails != nullptr && count >= std::atoi(fails)) {
    errno = EIO;
    return -1;
  }
  if (fd == STDIN_FILENO && again != nullptr && count == std::atoi(again)) {
    errno = EAGAIN;
    return -1;
  }
  if (fd == STDIN_FILENO && interrupted != nullptr && count == std::atoi(interrupted)) {
    errno = EINTR;
    return -1;
  }
  const ssize_t numRead = next(fd, buffer, size);
  if (fd == STDIN_FILENO && numRead == 0 && size > 0 &&
      std::getenv("MERIVAULT_END_READ_FAILS") != nullptr) {
    errno = EIO;
    return -1;
  }
  return numRead;
}
