// merivault-stand-in: answers every command with "echo: " and the command, until interrupted.
//   merivault-stand-in [--record FILE] [--answer TEXT | --answer-hex HEX] [--delay MS]
//     --record FILE      also appends every byte it reads to FILE, as it reads it
//     --answer TEXT      answers every command with TEXT instead (of several lines, say)
//     --answer-hex HEX   the same with the bytes that pairs of hex digits give (Wine hands a
//                        program its arguments in a code page, which has no room for some bytes)
//     --delay MS         answers each command MS milliseconds after it came

#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "server/stand_in_server.h"

namespace {
volatile std::sig_atomic_t interrupted = 0;

void Interrupt(int) { interrupted = 1; }

std::string FromHex(const char* hex) {
  std::string bytes;
  for (std::size_t i = 0; hex[i] != '\0' && hex[i + 1] != '\0'; i += 2) {
    const char pair[3] = {hex[i], hex[i + 1], '\0'};
    bytes += static_cast<char>(std::strtoul(pair, nullptr, 16));
  }
  return bytes;
}
}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGINT, Interrupt);
  std::signal(SIGTERM, Interrupt);
  std::string record;
  std::string answer;
  bool answerGiven = false;
  int delayMs = 0;
  for (int i = 1; i < argc; i += 2) {
    if (i + 1 < argc && std::strcmp(argv[i], "--record") == 0) {
      record = argv[i + 1];
    } else if (i + 1 < argc && std::strcmp(argv[i], "--answer") == 0) {
      answer = argv[i + 1];
      answerGiven = true;
    } else if (i + 1 < argc && std::strcmp(argv[i], "--answer-hex") == 0) {
      answer = FromHex(argv[i + 1]);
      answerGiven = true;
    } else if (i + 1 < argc && std::strcmp(argv[i], "--delay") == 0) {
      delayMs = std::atoi(argv[i + 1]);
    } else {
      std::fprintf(stderr,
                   "usage: merivault-stand-in [--record FILE] [--answer TEXT | --answer-hex HEX] "
                   "[--delay MS]\n");
      return 2;
    }
  }
  standin::StandInServer server([&](const std::string& piece, int index) {
    if (!record.empty()) {
      std::ofstream(record, std::ios::binary | std::ios::app) << piece;
    }
    standin::Reply reply =
        answerGiven ? standin::Reply{{0, answer, false}} : standin::Echo(piece, index);
    if (!reply.empty()) {
      reply.front().delayMs += delayMs;
    }
    return reply;
  });
  if (!server.Start()) {
    std::fprintf(stderr, "merivault-stand-in: cannot listen\n");
    return 1;
  }
  // Whoever started the server may wait for this line before starting a client.
  std::printf("listening\n");
  std::fflush(stdout);
  while (interrupted == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return 0;
}
