// Figures for the console against a server that answers at once, beside those of the fastest
// client of the same exchange, run interleaved against the same server with the same commands:
// time and processor time per command (start-up taken off by runs of an empty input), start-up,
// and memory. Prints them; asserts nothing.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "server/stand_in_server.h"
#include "tests/child.h"

namespace {

using standin::Reply;
using standin::StandInServer;
using Clock = std::chrono::steady_clock;

constexpr int commands = 2000;
constexpr int repeats = 5;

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

// One program, from start to exit, over `count` commands; with none, over an empty line alone.
Run Client(const char* program, int count) {
  Child child(program);
  const auto start = Clock::now();
  if (!child.Start()) {
    return {-1, {}, -1};
  }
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

// Time and processor time per command of one program, start-up taken off.
struct PerCommand {
  std::vector<double> ms;
  std::vector<double> cpuUs;
  long peakKilobytes = 0;

  void Add(const Run& many, const Run& none) {
    ms.push_back((many.ms - none.ms) / commands);
    cpuUs.push_back((many.used.cpuSeconds - none.used.cpuSeconds) * 1e6 / commands);
    peakKilobytes = std::max(peakKilobytes, many.peakKilobytes);
  }
};

}  // namespace

int main() {
  StandInServer server([](const std::string&, int) { return Reply{{0, "ok", false}}; });
  if (!server.Start()) {
    std::fprintf(stderr, "console_bench: the server cannot start\n");
    return 1;
  }
  PerCommand console;
  PerCommand fastest;
  for (int i = 0; i < repeats; ++i) {
    console.Add(Client(nullptr, commands), Client(nullptr, 0));
    fastest.Add(Client(MERIVAULT_FASTEST_CLIENT, commands), Client(MERIVAULT_FASTEST_CLIENT, 0));
  }
  std::vector<double> toPrompt;
  std::vector<double> oneCommand;
  std::vector<double> noCommand;
  for (int i = 0; i < 4 * repeats; ++i) {
    toPrompt.push_back(StartupToPromptMs());
    oneCommand.push_back(Client(nullptr, 1).ms);
    noCommand.push_back(Client(nullptr, 0).ms);
  }

  const double consoleMs = Median(console.ms);
  const double fastestMs = Median(fastest.ms);
  std::printf("commands per run                     %d (median of %d runs)\n", commands, repeats);
  std::printf("time per command, the console        %.3f ms\n", consoleMs);
  std::printf("time per command, the fastest client %.3f ms\n", fastestMs);
  std::printf("ratio of the two                     %.3f\n", consoleMs / fastestMs);
  std::printf("processor time per command           %.1f us (fastest client %.1f us)\n",
              Median(console.cpuUs), Median(fastest.cpuUs));
  std::printf("start-up to the first prompt         %.2f ms\n", Median(toPrompt));
  std::printf("start-up + one command + exit        %.2f ms\n", Median(oneCommand));
  std::printf("start-up + empty line + exit         %.2f ms (no connection, no command)\n",
              Median(noCommand));
  std::printf("peak resident memory                 %ld kB (fastest client %ld kB)\n",
              console.peakKilobytes, fastest.peakKilobytes);
  return 0;
}
