// merivault-stand-in: answers every command with "echo: " and the command, until interrupted.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "server/stand_in_server.h"

namespace {
volatile std::sig_atomic_t interrupted = 0;

void Interrupt(int) { interrupted = 1; }
}  // namespace

int main() {
  std::signal(SIGINT, Interrupt);
  std::signal(SIGTERM, Interrupt);
  standin::StandInServer server;
  if (!server.Start()) {
    std::fprintf(stderr, "merivault-stand-in: cannot listen\n");
    return 1;
  }
  while (interrupted == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return 0;
}
