#include "console/terminal_signals_posix.h"

#include <fcntl.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): sigaction and SIGTSTP are POSIX's
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <iterator>

namespace {

termios found{};
// The settings in use when the program was stopped, taken again when it goes on.
termios held{};
volatile std::sig_atomic_t heldKnown = 0;
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t continued = 0;
volatile std::sig_atomic_t stopped = 0;
// The settings the editor reads keys in, as it last said.
termios inUse{};
bool inUseKnown = false;
// Continued in the background, where setting the terminal would stop the program again.
volatile std::sig_atomic_t retake = 0;
// A pipe to which each noted resize or continue writes a byte, so that it wakes a wait that had
// not yet begun when it came (the self-pipe); -1 while there is none.
volatile std::sig_atomic_t wakeRead = -1;
volatile std::sig_atomic_t wakeWrite = -1;

void End(int signal);
void Stop(int signal);
void Note(int signal);

struct Handling {
  int signal;
  void (*handler)(int);
};
constexpr Handling handlings[] = {{SIGINT, End},   {SIGQUIT, End},   {SIGTERM, End}, {SIGHUP, End},
                                  {SIGTSTP, Stop}, {SIGWINCH, Note}, {SIGCONT, Note}};
constexpr std::size_t stopAt = 4;

struct sigaction before[std::size(handlings)] = {};
// Which signals are caught: not those ignored when the program started.
bool handled[std::size(handlings)] = {};
bool caught = false;

void Install(std::size_t at) {
  struct sigaction action = {};
  action.sa_handler = handlings[at].handler;
  // No caught signal is handled inside another, and a handler setting the terminal from the
  // background must not be stopped for it. Restarting keeps every write of the C library's
  // streams, which would otherwise mark the stream failed.
  sigemptyset(&action.sa_mask);
  for (const Handling& handling : handlings) {
    sigaddset(&action.sa_mask, handling.signal);
  }
  sigaddset(&action.sa_mask, SIGTTOU);
  action.sa_flags = SA_RESTART;
  sigaction(handlings[at].signal, &action, nullptr);
}

void Default(int signal) {
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

// Both ends non-blocking, so that neither a handler nor the drain can ever block, and
// close-on-exec; set after pipe() rather than with pipe2, which macOS lacks.
void OpenWake() {
  int ends[2] = {-1, -1};
  if (pipe(ends) != 0) {
    return;
  }
  for (const int end : ends) {
    const int flags = fcntl(end, F_GETFL);
    if (flags == -1 || fcntl(end, F_SETFL, flags | O_NONBLOCK) != 0 ||
        fcntl(end, F_SETFD, FD_CLOEXEC) != 0) {
      close(ends[0]);
      close(ends[1]);
      return;
    }
  }
  wakeRead = ends[0];
  wakeWrite = ends[1];
}

// Each end is released even when close reports an error, so it is never closed twice.
void CloseWake() {
  if (wakeRead != -1) {
    close(wakeRead);
    close(wakeWrite);
    wakeRead = -1;
    wakeWrite = -1;
  }
}

// Called by the handlers, after noting what came. A full pipe wakes the wait as well as the byte
// would, and nothing else can fail here that a handler could mend.
void Wake() {
  if (wakeWrite != -1) {
    const char byte = 0;
    const auto written = write(wakeWrite, &byte, 1);
    static_cast<void>(written);
  }
}

bool Foreground() { return tcgetpgrp(STDIN_FILENO) == getpgrp(); }

bool Same(const termios& one, const termios& other) {
  return one.c_iflag == other.c_iflag && one.c_oflag == other.c_oflag &&
         one.c_cflag == other.c_cflag && one.c_lflag == other.c_lflag &&
         std::equal(std::begin(one.c_cc), std::end(one.c_cc), std::begin(other.c_cc));
}

// The editor draws through the C library's stream, which takes a write that would block for a
// failure: a terminal left non-blocking by an earlier program (Node.js does) is made blocking
// while this program holds it, as shells do, and given back as found with its settings.
constexpr int terminalFds[] = {STDIN_FILENO, STDOUT_FILENO};
int foundFlags[std::size(terminalFds)] = {};
// Which of them this program made blocking; where both share one open file, only the first.
volatile std::sig_atomic_t madeBlocking[std::size(terminalFds)] = {};

void MakeBlocking() {
  for (std::size_t i = 0; i < std::size(terminalFds); ++i) {
    const int flags = fcntl(terminalFds[i], F_GETFL);
    foundFlags[i] = flags;
    madeBlocking[i] = flags != -1 && (flags & O_NONBLOCK) != 0 &&
                              fcntl(terminalFds[i], F_SETFL, flags & ~O_NONBLOCK) == 0
                          ? 1
                          : 0;
  }
}

void PutFlagsBack() {
  for (std::size_t i = 0; i < std::size(terminalFds); ++i) {
    if (madeBlocking[i] != 0) {
      fcntl(terminalFds[i], F_SETFL, foundFlags[i]);
    }
  }
}

// Only the foreground's terminal is the program's to set; one stopped or sent to the background
// was put back already, when it stopped.
void PutBack() {
  if (Foreground()) {
    tcsetattr(STDIN_FILENO, TCSADRAIN, &found);
  }
  PutFlagsBack();
}

// The signal, raised again for this process alone, is blocked until the handler returns, and
// then takes its course as if it had never been caught.
void End(int signal) {
  PutBack();
  Default(signal);
  raise(signal);
}

// While stopped, the terminal is as found, so the ending signals take their default course at
// once, as for any stopped program: a SIGTERM ends it without waiting for a continue.
void Stop(int signal) {
  const int error = errno;
  heldKnown = tcgetattr(STDIN_FILENO, &held) == 0 ? 1 : 0;
  PutBack();
  sigset_t unblocked;
  sigemptyset(&unblocked);
  for (std::size_t i = 0; i <= stopAt; ++i) {
    if (handled[i]) {
      Default(handlings[i].signal);
      sigaddset(&unblocked, handlings[i].signal);
    }
  }
  sigset_t mask;
  sigprocmask(SIG_UNBLOCK, &unblocked, &mask);  // NOLINT(concurrency-mt-unsafe): one thread
  // Stopped here until continued: raise returns then, whatever cppcheck takes it for.
  raise(signal);
  // cppcheck-suppress unreachableCode
  sigprocmask(SIG_SETMASK, &mask, nullptr);  // NOLINT(concurrency-mt-unsafe): one thread
  for (std::size_t i = 0; i <= stopAt; ++i) {
    if (handled[i]) {
      Install(i);
    }
  }
  if (heldKnown != 0) {
    if (Foreground()) {
      tcsetattr(STDIN_FILENO, TCSADRAIN, &held);
    } else {
      retake = 1;
    }
  }
  MakeBlocking();
  stopped = 1;
  continued = 1;
  Wake();
  errno = error;
}

void Note(int signal) {
  const int error = errno;
  if (signal == SIGWINCH) {
    resized = 1;
  } else {
    continued = 1;
  }
  Wake();
  errno = error;
}

}  // namespace

bool TerminalSignalsCatch() {
  if (caught) {
    return true;
  }
  if (tcgetattr(STDIN_FILENO, &found) != 0) {
    return false;
  }
  MakeBlocking();
  OpenWake();
  for (std::size_t i = 0; i < std::size(handlings); ++i) {
    handled[i] =
        sigaction(handlings[i].signal, nullptr, &before[i]) == 0 && before[i].sa_handler != SIG_IGN;
    if (handled[i]) {
      Install(i);
    }
  }
  caught = true;
  return true;
}

void TerminalSignalsRelease() {
  if (!caught) {
    return;
  }
  PutBack();
  for (std::size_t i = 0; i < std::size(handlings); ++i) {
    if (handled[i]) {
      sigaction(handlings[i].signal, &before[i], nullptr);
    }
  }
  // Only now, when no handler of ours can write to it.
  CloseWake();
  caught = false;
}

// select, not poll: macOS's poll does not wait on terminals.
int TerminalSignalsWait(int fd) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(fd, &readable);
  // Without the pipe, only the signal's interruption of the wait wakes it.
  const int wake = wakeRead;
  const bool waking = wake >= 0 && wake < FD_SETSIZE;
  if (waking) {
    FD_SET(wake, &readable);
  }
  if (select(std::max(fd, waking ? wake : -1) + 1, &readable, nullptr, nullptr, nullptr) < 0) {
    return errno == EINTR ? 0 : -1;
  }
  if (!waking || FD_ISSET(wake, &readable) == 0) {
    return 1;
  }
  // Emptied before the events are taken: a signal after this leaves a byte for the next wait.
  char bytes[64];
  while (read(wake, bytes, sizeof bytes) > 0) {
  }
  return 0;
}

TerminalEvents TerminalSignalsTake() {
  TerminalEvents events;
  events.resized = resized != 0;
  events.continued = continued != 0;
  events.stopped = stopped != 0;
  resized = 0;
  continued = 0;
  stopped = 0;
  if (retake != 0 && heldKnown != 0) {
    retake = 0;
    tcsetattr(STDIN_FILENO, TCSADRAIN, &held);
  }
  // Stopped by a signal no program can catch (SIGSTOP) and brought back by a shell, which set the
  // terminal to its own settings meanwhile: they are taken again, and the shell wrote below the
  // line.
  termios now{};
  if (events.continued && !events.stopped && inUseKnown && Foreground() &&
      tcgetattr(STDIN_FILENO, &now) == 0 && !Same(now, inUse)) {
    tcsetattr(STDIN_FILENO, TCSADRAIN, &inUse);
    events.stopped = true;
  }
  return events;
}

void TerminalSignalsHold() { inUseKnown = tcgetattr(STDIN_FILENO, &inUse) == 0; }
