// Preloaded into the console (glibc): lands a signal in the moment between the editor's look at
// what its handlers noted and its wait for a key. Once the folder MERIVAULT_POLL_STEPS holds a
// file "armed", the next wait (poll or select) on standard input, once only, writes "held" there
// (a line), waits up to 20 s for the test to create "go" (after resizing the terminal, say),
// raises the signal MERIVAULT_POLL_SIGNAL (a number), and only then waits.

#include <dlfcn.h>
#include <poll.h>
#include <sys/select.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

bool Exists(const char* folder, const char* name) {
  char path[4096];
  std::snprintf(path, sizeof path, "%s/%s", folder, name);
  return access(path, F_OK) == 0;
}

void Write(const char* folder, const char* name) {
  char path[4096];
  std::snprintf(path, sizeof path, "%s/%s", folder, name);
  std::FILE* file = std::fopen(path, "w");
  if (file != nullptr) {
    std::fprintf(file, "%s\n", name);
    std::fclose(file);
  }
}

bool WaitsForInput(const pollfd* fds, nfds_t count) {
  for (nfds_t i = 0; i < count; ++i) {
    if (fds[i].fd == STDIN_FILENO && (fds[i].events & POLLIN) != 0) {
      return true;
    }
  }
  return false;
}

// Holds the wait as above, once, when it is one for standard input.
void Hold(bool forInput) {
  static bool done = false;
  const char* steps = std::getenv("MERIVAULT_POLL_STEPS");
  const char* number = std::getenv("MERIVAULT_POLL_SIGNAL");
  if (!done && steps != nullptr && number != nullptr && forInput && Exists(steps, "armed")) {
    done = true;
    Write(steps, "held");
    // A signal that the terminal sends meanwhile (a resize) lands here too, as early as it can.
    const timespec tick = {0, 10000000};
    for (int i = 0; i < 2000 && !Exists(steps, "go"); ++i) {
      nanosleep(&tick, nullptr);
    }
    raise(std::atoi(number));
  }
}

}  // namespace

extern "C" int poll(pollfd* fds, nfds_t count, int timeout) {
  static const auto next =
      reinterpret_cast<int (*)(pollfd*, nfds_t, int)>(dlsym(RTLD_NEXT, "poll"));
  Hold(WaitsForInput(fds, count));
  return next(fds, count, timeout);
}

extern "C" int select(int count, fd_set* readable, fd_set* writable, fd_set* failed,
                      timeval* timeout) {
  static const auto next = reinterpret_cast<int (*)(int, fd_set*, fd_set*, fd_set*, timeval*)>(
      dlsym(RTLD_NEXT, "select"));
  Hold(readable != nullptr && count > STDIN_FILENO && FD_ISSET(STDIN_FILENO, readable));
  return next(count, readable, writable, failed, timeout);
}
