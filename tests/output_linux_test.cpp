// How the console's output reaches standard output, seen through a write preloaded into it: each
// prompt and each answer with its line end in one write, answers whole when standard output
// takes a few bytes at a time, and a failed wait for an output that takes no more a failure.

#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "server/stand_in_server.h"
#include "tests/child.h"

namespace {

using standin::Reply;
using standin::StandInServer;

// The console with the preloaded write, given the settings `environment`.
ChildOptions ShortWrite(std::vector<std::pair<std::string, std::string>> environment) {
  ChildOptions options;
  options.preload = MERIVAULT_SHORT_WRITE_PATH;
  options.environment = std::move(environment);
  return options;
}

// Runs the console on `input` with the preloaded write and the settings given.
std::string RunWithWrite(const std::string& input, const char* most, const std::string& log) {
  ChildOptions options = ShortWrite({});
  if (most != nullptr) {
    options.environment.emplace_back("MERIVAULT_WRITE_MOST", most);
  }
  if (!log.empty()) {
    options.environment.emplace_back("MERIVAULT_WRITE_LOG", log);
  }
  Child child;
  if (!child.Start(options)) {
    return "<not started>";
  }
  child.Write(input);
  child.CloseInput();
  EXPECT_EQ(child.Wait(20000), 0);
  return child.Output();
}

Reply LongAnswer(const std::string& piece, int) {
  std::string answer;
  for (int i = 0; i < 20; ++i) {
    answer +=
        "line " + std::to_string(i) + " of the answer to " + piece.substr(0, piece.size() - 1);
    answer += i < 19 ? "\n" : "";
  }
  return {{0, answer, false}};
}

TEST(OutputLinuxTest, AnswersAreWholeWhenStandardOutputTakesAFewBytesAtATime) {
  StandInServer server(LongAnswer);
  ASSERT_TRUE(server.Start());
  const std::string output = RunWithWrite("one\ntwo\n", "7", "");
  std::string expected = P;
  for (const std::string command : {"one", "two"}) {
    expected += LongAnswer(command + "\n", 0)[0].bytes + "\n" + P;
  }
  EXPECT_EQ(output, expected);
}

TEST(OutputLinuxTest, EachPromptAndEachAnswerLeaveInOneWrite) {
  StandInServer server(LongAnswer);
  ASSERT_TRUE(server.Start());
  const std::string log = "/tmp/merivault-writes-" + std::to_string(getpid());
  std::remove(log.c_str());
  RunWithWrite("one\ntwo\n", nullptr, log);
  std::vector<std::string> writes;
  std::ifstream file(log);
  for (std::string line; std::getline(file, line);) {
    writes.push_back(line);
  }
  std::remove(log.c_str());
  const std::string answer = "line 0 of the answer to one\\nline 1";
  ASSERT_EQ(writes.size(), 5U);
  EXPECT_EQ(writes[0], P);
  EXPECT_EQ(writes[1].rfind(answer, 0), 0U) << writes[1];
  // The answer's line end goes with it.
  EXPECT_EQ(writes[1].substr(writes[1].size() - 2), "\\n") << writes[1];
  EXPECT_EQ(writes[2], P);
  EXPECT_EQ(writes[4], P);
}

// Standard output taking a few bytes a call, at every size from one byte up to the longest
// write (an answer with its line end): the output is every prompt and every answer whole, in
// order, each time.
TEST(OutputLinuxTest, WritesOfEverySizeLoseNothing) {
  StandInServer server;
  ASSERT_TRUE(server.Start());
  const std::string expected = P + "echo: one\n" + P + "echo: a longer command\n" + P;
  const std::size_t longest = std::string("echo: a longer command\n").size();
  for (std::size_t most = 1; most <= longest; ++most) {
    SCOPED_TRACE("each write taking at most " + std::to_string(most) + " bytes");
    EXPECT_EQ(RunWithWrite("one\na longer command\n", std::to_string(most).c_str(), ""), expected);
  }
}

// A write that takes nothing is a failure, not a wait for room without end, even where errno
// still holds the EINTR of the write interrupted before it: status 1, and nothing more written.
TEST(OutputLinuxTest, AWriteThatTakesNothingIsAFailure) {
  struct Case {
    const char* name;
    const char* interrupted;  // which write fails with EINTR, if any
    const char* nothing;      // which write takes nothing
  };
  const Case cases[] = {
      {"the first write", nullptr, "1"},
      {"the write made again after an interruption", "1", "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StandInServer server(LongAnswer);
    ASSERT_TRUE(server.Start());
    ChildOptions options = ShortWrite({{"MERIVAULT_WRITE_NOTHING", c.nothing}});
    if (c.interrupted != nullptr) {
      options.environment.emplace_back("MERIVAULT_WRITE_EINTR", c.interrupted);
    }
    Child child;
    ASSERT_TRUE(child.Start(options));
    child.Write("one\ntwo\n");
    child.CloseInput();
    EXPECT_EQ(child.Wait(20000), 1);
    EXPECT_EQ(child.Output(), "");
    EXPECT_EQ(server.Received(), "") << "no command goes out after the prompt failed";
  }
}

// Output that takes nothing for a while, as a full pipe whose reader is away, is slept on in
// poll: every answer arrives, and the wait costs next to no processor time, where going round
// and round would cost most of the 800 ms.
TEST(OutputLinuxTest, AFullOutputIsWaitedForAsleep) {
  StandInServer server;
  ASSERT_TRUE(server.Start());
  Child child;
  ASSERT_TRUE(child.Start(ShortWrite({{"MERIVAULT_OUTPUT_FULL_MS", "800"}})));
  child.Write("one\n");
  child.CloseInput();
  EXPECT_EQ(child.Wait(20000), 0);
  EXPECT_EQ(child.Output(), P + "echo: one\n" + P);
  EXPECT_LT(child.Used().cpuSeconds, 0.2);
}

// Output that takes nothing for now is waited for; when that wait itself fails, the program ends
// as on any failed write: status 1, why, in the system's words, and nothing sent. (The output is
// a full device, whose own failure would give other words, had the program written on.)
TEST(OutputLinuxTest, AFailedWaitForTheOutputIsAFailure) {
  StandInServer server;
  ASSERT_TRUE(server.Start());
  ChildOptions options =
      ShortWrite({{"MERIVAULT_WRITE_EAGAIN", "1"}, {"MERIVAULT_OUTPUT_POLL_FAILS", "1"}});
  options.output = ChildOutput::FullDevice;
  Child child;
  ASSERT_TRUE(child.Start(options));
  child.Write("one\n");
  child.CloseInput();
  EXPECT_EQ(child.Wait(20000), 1);
  EXPECT_EQ(child.Output(), "merivault-console: cannot write the output: " +
                                std::string(std::strerror(ENOMEM)) + "\n");
  EXPECT_EQ(server.Received(), "");
}

// The console with the preloaded write and MERIVAULT_WRITE_EAGAIN=`eagain`, with a terminal for
// standard output and, for standard input, the root directory, which cannot be read: what it
// wrote to standard error, and its status.
std::string AtTerminalReadingADirectory(const char* eagain, int& status) {
  ChildOptions options =
      ShortWrite({{"MERIVAULT_WRITE_EAGAIN", eagain}, {"MERIVAULT_OUTPUT_POLL_FAILS", "1"}});
  options.output = ChildOutput::Terminal;
  options.inputFile = "/";
  Child child;
  if (!child.Start(options)) {
    return "<no terminal>";
  }
  status = child.Wait(20000);
  return child.Output();
}

// Where the input fails first and the line end after the prompt then cannot be written either,
// the output's failure is the one told, with its own reason; the input's alone is told with its.
TEST(OutputLinuxTest, AFailedLineEndAfterAFailedReadIsToldWithItsOwnReason) {
  struct Case {
    const char* eagain;
    std::string said;
  };
  const Case cases[] = {
      {"2", "merivault-console: cannot write the output: " + std::string(std::strerror(ENOMEM))},
      {"3", "merivault-console: cannot read the input: " + std::string(std::strerror(EISDIR))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.eagain);
    int status = 0;
    EXPECT_EQ(AtTerminalReadingADirectory(c.eagain, status), c.said + "\n");
    EXPECT_EQ(status, 1);
  }
}

}  // namespace
