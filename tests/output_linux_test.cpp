// How the console's output reaches standard output, seen through a write preloaded into it: each
// prompt and each answer with its line end in one write, answers whole when standard output
// takes a few bytes at a time, and a failed wait for an output that takes no more a failure.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "server/stand_in_server.h"
#include "tests/child.h"

namespace {

using standin::Reply;
using standin::StandInServer;

const std::string P = "Merivault: ";

// Runs the console on `input` with the preloaded write and the settings given.
std::string RunWithWrite(const std::string& input, const char* most, const std::string& log) {
  setenv("LD_PRELOAD", MERIVAULT_SHORT_WRITE_PATH, 1);
  if (most != nullptr) {
    setenv("MERIVAULT_WRITE_MOST", most, 1);
  }
  if (!log.empty()) {
    setenv("MERIVAULT_WRITE_LOG", log.c_str(), 1);
  }
  Child child;
  const bool started = child.Start();
  unsetenv("LD_PRELOAD");
  unsetenv("MERIVAULT_WRITE_MOST");
  unsetenv("MERIVAULT_WRITE_LOG");
  if (!started) {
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
    setenv("LD_PRELOAD", MERIVAULT_SHORT_WRITE_PATH, 1);
    setenv("MERIVAULT_WRITE_NOTHING", c.nothing, 1);
    if (c.interrupted != nullptr) {
      setenv("MERIVAULT_WRITE_EINTR", c.interrupted, 1);
    }
    Child child;
    const bool started = child.Start();
    unsetenv("LD_PRELOAD");
    unsetenv("MERIVAULT_WRITE_NOTHING");
    unsetenv("MERIVAULT_WRITE_EINTR");
    ASSERT_TRUE(started);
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
  setenv("LD_PRELOAD", MERIVAULT_SHORT_WRITE_PATH, 1);
  setenv("MERIVAULT_OUTPUT_FULL_MS", "800", 1);
  Child child;
  const bool started = child.Start();
  unsetenv("LD_PRELOAD");
  unsetenv("MERIVAULT_OUTPUT_FULL_MS");
  ASSERT_TRUE(started);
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
  setenv("LD_PRELOAD", MERIVAULT_SHORT_WRITE_PATH, 1);
  setenv("MERIVAULT_WRITE_EAGAIN", "1", 1);
  setenv("MERIVAULT_OUTPUT_POLL_FAILS", "1", 1);
  Child child;
  const bool started = child.Start({}, ChildOutput::FullDevice);
  unsetenv("LD_PRELOAD");
  unsetenv("MERIVAULT_WRITE_EAGAIN");
  unsetenv("MERIVAULT_OUTPUT_POLL_FAILS");
  ASSERT_TRUE(started);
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
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  int errors[2];
  if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0 || pipe(errors) != 0) {
    return "<no terminal>";
  }
  const pid_t child = fork();
  if (child == 0) {
    const int side = open(ptsname(terminal), O_RDWR | O_NOCTTY);
    const int directory = open("/", O_RDONLY);
    dup2(directory, STDIN_FILENO);
    dup2(side, STDOUT_FILENO);
    dup2(errors[1], STDERR_FILENO);
    setenv("LD_PRELOAD", MERIVAULT_SHORT_WRITE_PATH, 1);
    setenv("MERIVAULT_WRITE_EAGAIN", eagain, 1);
    setenv("MERIVAULT_OUTPUT_POLL_FAILS", "1", 1);
    execl(MERIVAULT_CONSOLE_PATH, MERIVAULT_CONSOLE_PATH, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(errors[1]);
  std::string said;
  char buffer[256];
  for (ssize_t n; (n = read(errors[0], buffer, sizeof buffer)) > 0;) {
    said.append(buffer, static_cast<std::size_t>(n));
  }
  close(errors[0]);
  close(terminal);
  int wait = 0;
  waitpid(child, &wait, 0);
  status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
  return said;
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
