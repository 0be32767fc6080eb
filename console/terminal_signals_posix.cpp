#include "console/terminal_signals_posix.h"

#include <signal.h>  // NOLINT(modernize-deprecated-headers): sigaction and SIGTSTP are POSIX's
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <iterator>

namespace {

termios found{};
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t continued = 0;

void End(int signal);
void Stop(int signal);
void Note(int signal);

struct Handling {
  int signal;
  void (*handler)(int);
};
constexpr Handling handlings[] = {{SIGINT, End},   {SIGQUIT, End},   {SIGTERM, End}, {SIGHUP, End},
                                  {SIGTSTP, Stop}, {SIGWINCH, Note}, {SIGCONT, Note}};

struct sigaction before[std::size(handlings)] = {};
bool caught = false;

void Catch(int signal, void (*handler)(int), struct sigaction* previous) {
  struct sigaction action = {};
  action.sa_handler = handler;
  // No caught signal is handled inside another; none restarts the call it interrupts, so that
  // the editor hears of it.
  sigemptyset(&action.sa_mask);
  for (const Handling& handling : handlings) {
    sigaddset(&action.sa_mask, handling.signal);
  }
  action.sa_flags = 0;
  sigaction(signal, &action, previous);
}

void Default(int signal) {
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

// The signal, raised again for this process alone, is blocked until the handler returns, and
// then takes its course as if it had never been caught.
void End(int signal) {
  tcsetattr(STDIN_FILENO, TCSADRAIN, &found);
  Default(signal);
  raise(signal);
}

void Stop(int signal) {
  const int error = errno;
  termios editing{};
  const bool haveEditing = tcgetattr(STDIN_FILENO, &editing) == 0;
  tcsetattr(STDIN_FILENO, TCSADRAIN, &found);
  Default(signal);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);  // NOLINT(concurrency-mt-unsafe): one thread
  // Stopped here until continued: raise returns then, whatever cppcheck takes it for.
  raise(signal);
  // cppcheck-suppress unreachableCode
  sigprocmask(SIG_BLOCK, &only, nullptr);  // NOLINT(concurrency-mt-unsafe): one thread
  Catch(signal, Stop, nullptr);
  if (haveEditing) {
    tcsetattr(STDIN_FILENO, TCSADRAIN, &editing);
  }
  continued = 1;
  errno = error;
}

void Note(int signal) {
  if (signal == SIGWINCH) {
    resized = 1;
  } else {
    continued = 1;
  }
}

}  // namespace

bool TerminalSignalsCatch() {
  if (caught) {
    return true;
  }
  if (tcgetattr(STDIN_FILENO, &found) != 0) {
    return false;
  }
  for (std::size_t i = 0; i < std::size(handlings); ++i) {
    Catch(handlings[i].signal, handlings[i].handler, &before[i]);
  }
  caught = true;
  return true;
}

void TerminalSignalsRelease() {
  if (!caught) {
    return;
  }
  for (std::size_t i = 0; i < std::size(handlings); ++i) {
    sigaction(handlings[i].signal, &before[i], nullptr);
  }
  caught = false;
}

TerminalEvents TerminalSignalsTake() {
  TerminalEvents events;
  events.resized = resized != 0;
  events.continued = continued != 0;
  resized = 0;
  continued = 0;
  return events;
}
