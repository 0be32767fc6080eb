// Figures for the console against a server that answers at once: time per command against its
// floor, start-up, memory and processor time. Prints them; asserts nothing.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "console/fine_timer.h"
#include "pipe/pipe.h"
#include "server/stand_in_server.h"
#include "tests/child.h"

namespace {

using standin::Reply;
using standin::StandInServer;
using Clock = std::chrono::steady_clock;

const std::string P = "Merivault: ";
constexpr int commands = 2000;
constexpr int repeats = 5;
constexpr double drainMs = 1.0;

double Ms(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Run {
  double ms;
  Usage used;
  long peakKilobytes;
};

// The whole program, from start to exit, over the given commands.
Run Console(int count) {
  Child child;
  const auto start = Clock::now();
  if (!child.Start()) {
    return {-1, {}, -1};
  }
  // With no command, an empty line ends the program before it opens the connection.
  child.Write(count > 0 ? Commands(count) : "\n");
  // The peak is read while the program still runs, once it has answered everything.
  long peak = -1;
  if (count > 0) {
    child.WaitForOutput(P, count + 1, 600000);
    peak = child.PeakKilobytes();
  }
  child.CloseInput();
  child.Wait(600000);
  return {Ms(Clock::now() - start), child.Used(), peak};
}

// The drain alone: a read with the drain's limit when nothing is waiting.
double DrainMs() {
  const FineTimer fineTimer;
  const FineTimer::Hold fine;
  char discard[1024];
  PipeRead(discard, 0, 1);
  const auto start = Clock::now();
  for (int i = 0; i < commands; ++i) {
    PipeRead(discard, sizeof discard, 1);
  }
  return Ms(Clock::now() - start) / commands;
}

// One bare round trip of the pipe, from this process, against the same server.
double RoundTripMs() {
  char answer[1024];
  const std::string command = "cmd\n";
  PipeWrite(command.data(), static_cast<int>(command.size()), 1000);
  PipeRead(answer, sizeof answer, 1000);
  const auto start = Clock::now();
  for (int i = 0; i < commands; ++i) {
    PipeWrite(command.data(), static_cast<int>(command.size()), 1000);
    PipeRead(answer, sizeof answer, 1000);
  }
  return Ms(Clock::now() - start) / commands;
}

double StartupToPromptMs() {
  Child child;
  const auto start = Clock::now();
  if (!child.Start() || !child.WaitForOutput(P, 1, 60000)) {
    return -1;
  }
  const double ms = Ms(Clock::now() - start);
  child.CloseInput();
  child.Wait(60000);
  return ms;
}

}  // namespace

int main() {
  StandInServer server([](const std::string&, int) { return Reply{{0, "ok", false}}; });
  if (!server.Start()) {
    std::fprintf(stderr, "console_bench: the server cannot start\n");
    return 1;
  }
  const double roundTrip = RoundTripMs();
  const double drain = DrainMs();
  PipeClose();

  std::vector<double> perCommand;
  std::vector<double> cpuPerCommand;
  std::vector<double> oneCommand;
  std::vector<double> toPrompt;
  long peakKilobytes = 0;
  for (int i = 0; i < repeats; ++i) {
    const Run one = Console(1);
    const Run many = Console(commands + 1);
    perCommand.push_back((many.ms - one.ms) / commands);
    cpuPerCommand.push_back((many.used.cpuSeconds - one.used.cpuSeconds) * 1e6 / commands);
    peakKilobytes = std::max(peakKilobytes, many.peakKilobytes);
  }
  std::vector<double> noCommand;
  for (int i = 0; i < 4 * repeats; ++i) {
    oneCommand.push_back(Console(1).ms);
    noCommand.push_back(Console(0).ms);
    toPrompt.push_back(StartupToPromptMs());
  }

  const double command = Median(perCommand);
  const double floor = drainMs + roundTrip;
  std::printf("commands per run                     %d (median of %d runs)\n", commands, repeats);
  std::printf("bare round trip of the pipe          %.3f ms\n", roundTrip);
  std::printf("floor: 1 ms drain + round trip       %.3f ms\n", floor);
  std::printf("time per command                     %.3f ms\n", command);
  std::printf("ratio to the floor                   %.3f\n", command / floor);
  std::printf("the drain as the system times it     %.3f ms (a 1 ms wait, nothing waiting)\n",
              drain);
  std::printf("ratio to that drain + round trip     %.3f\n", command / (drain + roundTrip));
  std::printf("start-up to the first prompt         %.2f ms\n", Median(toPrompt));
  std::printf("start-up + one command + exit        %.2f ms\n", Median(oneCommand));
  std::printf("start-up + empty line + exit         %.2f ms (no connection, no command)\n",
              Median(noCommand));
  std::printf("peak resident memory                 %ld kB\n", peakKilobytes);
  std::printf("processor time per command           %.1f us\n", Median(cpuPerCommand));
  return 0;
}
