// Random input against a server that answers at random, for a bounded time. Whatever the bytes
// and the timing, the console must send exactly what it read, print only prompts and answers in
// the order they came, end with status 0, and never hang.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "server/stand_in_server.h"
#include "tests/child.h"
#include "tests/piece_model.h"
#include "tests/random_cases.h"

namespace {

using standin::Reply;
using standin::StandInServer;
using standin::Step;

// Whether the console's streams are in Windows text mode, which writes "\r\n" for "\n".
const bool textMode = ConsoleText("\n") != "\n";

// Bytes the Windows C runtime reads differently in text mode (a carriage return before a line
// feed, and Ctrl-Z as the end of input) are left out there; everything else may appear.
bool TextModeAltersByte(unsigned char byte) { return textMode && (byte == '\r' || byte == 0x1a); }

std::string RandomInput(std::mt19937& rng) {
  std::string input;
  const int lines = std::uniform_int_distribution<int>(0, 12)(rng);
  for (int i = 0; i < lines; ++i) {
    const int kind = std::uniform_int_distribution<int>(0, 9)(rng);
    const int length = kind == 0   ? std::uniform_int_distribution<int>(1000, 2600)(rng)
                       : kind == 1 ? 0
                                   : std::uniform_int_distribution<int>(1, 40)(rng);
    for (int j = 0; j < length; ++j) {
      unsigned char byte = 0;
      do {
        const int pick = std::uniform_int_distribution<int>(0, 99)(rng);
        byte = pick < 3 ? '\0'
               : pick < 20
                   ? static_cast<unsigned char>(std::uniform_int_distribution<int>(0, 255)(rng))
                   : static_cast<unsigned char>('a' + pick % 26);
      } while (byte == '\n' || TextModeAltersByte(byte));
      input.push_back(static_cast<char>(byte));
    }
    // Now and then the input ends without its last line feed.
    if (i + 1 < lines || std::uniform_int_distribution<int>(0, 3)(rng) != 0) {
      input.push_back('\n');
    }
  }
  return input;
}

// Answers with random bytes that cannot be mistaken for a prompt, in random pieces at random
// times, sometimes hanging up; remembers all it meant to send.
class RandomServer {
 public:
  explicit RandomServer(std::uint32_t seed) : rng_(seed) {}

  Reply Answer() {
    const std::lock_guard<std::mutex> lock(mutex_);
    Reply reply;
    const int steps = std::uniform_int_distribution<int>(0, 2)(rng_);
    for (int i = 0; i < steps; ++i) {
      Step step;
      step.delayMs = std::uniform_int_distribution<int>(0, 4)(rng_) == 0
                         ? std::uniform_int_distribution<int>(50, 130)(rng_)
                         : std::uniform_int_distribution<int>(0, 5)(rng_);
      const int size = std::uniform_int_distribution<int>(0, 5)(rng_) == 0
                           ? std::uniform_int_distribution<int>(900, 2200)(rng_)
                           : std::uniform_int_distribution<int>(1, 60)(rng_);
      static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789 \n";
      for (int j = 0; j < size; ++j) {
        const int pick = std::uniform_int_distribution<int>(0, 40)(rng_);
        step.bytes.push_back(pick == 40 ? '\0' : alphabet[pick % (sizeof alphabet - 1)]);
      }
      step.hangUp = std::uniform_int_distribution<int>(0, 40)(rng_) == 0;
      sent_ += step.bytes;
      hungUp_ = hungUp_ || step.hangUp;
      reply.push_back(step);
      if (step.hangUp) {
        break;
      }
    }
    return reply;
  }

  std::string Sent() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
  }
  bool HungUp() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return hungUp_;
  }

 private:
  std::mutex mutex_;
  std::mt19937 rng_;
  std::string sent_;
  bool hungUp_ = false;
};

std::string Printable(const std::string& bytes) {
  std::string text;
  char escaped[8];
  for (const unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      text.push_back(static_cast<char>(c));
    } else {
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      text += escaped;
    }
  }
  return text;
}

// Checks one run's invariants; returns an empty string when they hold.
std::string Check(const std::string& input, const std::string& rawOutput, int status,
                  const std::string& received, const std::string& sent, bool hungUp) {
  if (status != 0) {
    return "exit status " + std::to_string(status);
  }
  const Expected expected = ExpectedPieces(input);
  const std::vector<std::string>& pieces = expected.pieces;
  std::string typed;
  for (const std::string& piece : pieces) {
    typed += piece;
  }
  if (hungUp ? typed.compare(0, received.size(), received) != 0 : received != typed) {
    return "the server received " + Printable(received) + " for " + Printable(typed);
  }

  std::string output;
  for (std::size_t at = 0; at < rawOutput.size(); ++at) {
    if (textMode && rawOutput.compare(at, 2, "\r\n") == 0) {
      continue;
    }
    output.push_back(rawOutput[at]);
  }
  std::vector<std::string> segments;
  std::size_t at = 0;
  while (at < output.size()) {
    if (output.compare(at, P.size(), P) != 0) {
      return "output without a prompt at " + std::to_string(at);
    }
    at += P.size();
    const std::size_t next = std::min(output.find(P, at), output.size());
    segments.push_back(output.substr(at, next - at));
    at = next;
  }
  const std::size_t prompts = expected.prompts;
  if (segments.size() != prompts) {
    return std::to_string(segments.size()) + " prompts for " + std::to_string(pieces.size()) +
           " commands";
  }
  std::size_t cursor = 0;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const std::string& segment = segments[i];
    if (segment.empty()) {
      continue;
    }
    if ((i + 1 == segments.size() && expected.finalPrompt) || segment.back() != '\n' ||
        segment.size() > 1024 || segment.find('\0') != std::string::npos) {
      return "not an answer: " + Printable(segment);
    }
    const std::string answer = segment.substr(0, segment.size() - 1);
    const std::size_t found = sent.find(answer, cursor);
    if (found == std::string::npos) {
      return "answer out of order or never sent: " + Printable(answer);
    }
    cursor = found + answer.size();
  }
  return "";
}

TEST(ConsolePropertyTest, RandomInputAgainstRandomServer) {
  const int runs = ForRandomCases("whole program", RandomCaseTime(20), [](std::mt19937& rng) {
    const std::string input = RandomInput(rng);
    RandomServer answers(static_cast<std::uint32_t>(rng()));
    StandInServer server([&](const std::string&, int) { return answers.Answer(); });
    ASSERT_TRUE(server.Start());
    Child child;
    ASSERT_TRUE(child.Start());
    child.Write(input);
    child.CloseInput();
    const int status = child.Wait(30000);
    const std::string output = child.Output();
    // The server may still be busy answering when the console ends; give it time to read all.
    std::size_t typed = 0;
    for (const std::string& piece : ExpectedPieces(input).pieces) {
      typed += piece.size();
    }
    if (!answers.HungUp()) {
      server.WaitForReceived(typed, 5000);
    }
    server.Stop();
    const std::string fault =
        Check(input, output, status, server.Received(), answers.Sent(), answers.HungUp());
    ASSERT_EQ(fault, "") << "input " << Printable(input) << ", output " << Printable(output);
  });
  RecordProperty("runs", runs);
}

}  // namespace
