// The whole console program as a child process, with scripted input, against the stand-in server:
// what it printed and what the server received, byte for byte.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "server/stand_in_server.h"
#include "tests/child.h"

namespace {

using standin::Reply;
using standin::StandInServer;

constexpr int exitLimitMs = 20000;

struct Outcome {
  std::string output;
  int status;
};

Outcome RunConsole(const std::string& input, const std::vector<std::string>& args = {}) {
  Child child;
  if (!child.Start(args)) {
    return {"<not started>", -1};
  }
  child.Write(input);
  child.CloseInput();
  const int status = child.Wait(exitLimitMs);
  return {child.Output(), status};
}

Reply Answer(const std::string& bytes) { return {{0, bytes, false}}; }

// Starts the console and has it run the command "one", so that the test can act between that
// command and the next.
bool StartAfterOneCommand(Child& child) {
  return child.Start() && child.Write("one\n") && child.WaitForOutput(P, 2, exitLimitMs);
}

Reply Ok(const std::string&, int) { return Answer("ok"); }

TEST(ConsoleTest, OneCommandMakesTheRoundTrip) {
  StandInServer server;
  ASSERT_TRUE(server.Start());
  const Outcome run = RunConsole("ping\n\n");
  EXPECT_EQ(run.output, ConsoleText(P + "echo: ping\n" + P));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(server.Received(), "ping\n");
  EXPECT_EQ(server.Connections(), 1);
}

TEST(ConsoleTest, ArgumentsAreIgnored) {
  StandInServer server;
  ASSERT_TRUE(server.Start());
  Child child;
  ASSERT_TRUE(child.Start({"--help", "-x", "\\\\.\\pipe\\Other", ""}));
  child.Write("ping\n\n");
  child.CloseInput();
  EXPECT_EQ(child.Wait(exitLimitMs), 0);
  EXPECT_EQ(child.Output(), ConsoleText(P + "echo: ping\n" + P));
  EXPECT_EQ(server.Received(), "ping\n");
}

TEST(ConsoleTest, WhatEndsTheProgramIsNeverSent) {
  struct Case {
    const char* name;
    std::string input;
    std::string sent;
    int answers;
  };
  const Case cases[] = {
      {"empty first line", "\n", "", 0},
      {"empty line after a command", "one\n\ntwo\n", "one\n", 1},
      {"end of input", "one\n", "one\n", 1},
      {"no input at all", "", "", 0},
      {"one character and its line feed is sent", "a\n", "a\n", 1},
      {"an empty line after a line cut by a NUL", std::string("a\0c\n\ntwo\n", 9), "a\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StandInServer server(Ok);
    ASSERT_TRUE(server.Start());
    const Outcome run = RunConsole(c.input);
    std::string expected;
    for (int i = 0; i < c.answers; ++i) {
      expected += P + "ok\n";
    }
    EXPECT_EQ(run.output, ConsoleText(expected + P));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(server.Received(), c.sent);
    if (c.sent.empty()) {
      // Given time to show up, a connection the console had opened would.
      EXPECT_FALSE(server.WaitForConnections(1, 200));
    }
  }
}

// Each piece of input that the server must get, in order. The input's last line may lack its
// line feed, as editors save files; it is sent with one, and its answer is the last output. A
// line feed that completes a line already sent in pieces is that line's last piece, not an empty
// line: such scripts once lost every command after it.
TEST(ConsoleTest, InputEdgesLoseNoCommand) {
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> pieces;
  };
  const std::string x1023(1023, 'x');
  const Case cases[] = {
      {"exactly 1023 bytes, then commands",
       x1023 + "\nstatus\nsave\n",
       {x1023, "\n", "status\n", "save\n"}},
      {"exactly 2046 bytes, then a command",
       std::string(2046, 'x') + "\nstatus\n",
       {x1023, x1023, "\n", "status\n"}},
      {"2500 bytes, then a command",
       std::string(2500, 'a') + "\nstatus\n",
       {std::string(1023, 'a'), std::string(1023, 'a'), std::string(454, 'a') + "\n", "status\n"}},
      {"1022 bytes fit with their line feed",
       std::string(1022, 'd') + "\n",
       {std::string(1022, 'd') + "\n"}},
      {"an empty line after 1023 bytes still ends", x1023 + "\n\nmore\n", {x1023, "\n"}},
      {"one byte without a line feed", "status\nq", {"status\n", "q\n"}},
      {"two bytes without a line feed", "status\nqu", {"status\n", "qu\n"}},
      {"a first line of one byte without a line feed", "q", {"q\n"}},
      {"a long last line without a line feed",
       std::string(2100, 'l'),
       {std::string(1023, 'l'), std::string(1023, 'l'), std::string(54, 'l') + "\n"}},
      {"exactly 1023 bytes without a line feed", x1023, {x1023, "\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StandInServer server(Ok);
    ASSERT_TRUE(server.Start());
    const Outcome run = RunConsole(c.input);
    std::string expected;
    for (std::size_t i = 0; i < c.pieces.size(); ++i) {
      expected += P + "ok\n";
    }
    // Input that ended with its line feed is asked for once more; input cut short is known ended.
    if (c.input.back() == '\n') {
      expected += P;
    }
    EXPECT_EQ(run.output, ConsoleText(expected));
    EXPECT_EQ(run.status, 0);
    // Each piece waits for its answer before the next is sent, so the server reads them apart.
    EXPECT_EQ(server.Pieces(), c.pieces);
  }
}

// A NUL ends a line's text, as it ends a string; the line still goes out as a line, with its line
// feed, and the rest of it up to its own line feed is not sent, so that nothing typed after the
// NUL, nor the next line, is ever joined to it. The server here takes what it receives as lines.
TEST(ConsoleTest, ANulNeverJoinsTwoCommands) {
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> lines;
  };
  const std::string x1023(1023, 'x');
  const std::string nul(1, '\0');
  const Case cases[] = {
      {"a NUL inside a line", "stop" + nul + " motor 3\nstatus\n", {"stop", "status"}},
      {"a NUL at the line's end", "ab" + nul + "\nnext\n", {"ab", "next"}},
      {"a line that begins with a NUL sends nothing, and the program goes on",
       nul + "two\nstatus\n",
       {"status"}},
      {"a NUL alone on its line", nul + "\nstatus\n", {"status"}},
      {"two NULs in a line", "a" + nul + "b" + nul + "c\nnext\n", {"a", "next"}},
      {"a NUL in the first piece of a long line",
       "ab" + nul + std::string(2000, 'c') + "\nnext\n",
       {"ab", "next"}},
      {"a NUL in a later piece of a long line",
       x1023 + "yy" + nul + "zz\nnext\n",
       {x1023 + "yy", "next"}},
      {"a NUL that begins a later piece", x1023 + nul + "zz\nnext\n", {x1023, "next"}},
      {"a NUL in a last line without its line feed", "a\nb" + nul + "c", {"a", "b"}},
      {"a line of a NUL and no line feed ends the input", "a\n" + nul + "bc", {"a"}},
      {"an empty line after a long line cut by a NUL still ends",
       "ab" + nul + std::string(1100, 'c') + "\n\nnever\n",
       {"ab"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StandInServer server(Ok);
    ASSERT_TRUE(server.Start());
    const Outcome run = RunConsole(c.input);
    EXPECT_EQ(run.status, 0);
    std::vector<std::string> lines;
    const std::string received = server.Received();
    std::size_t start = 0;
    for (std::size_t end = received.find('\n'); end != std::string::npos;
         end = received.find('\n', start)) {
      lines.push_back(received.substr(start, end - start));
      start = end + 1;
    }
    EXPECT_EQ(lines, c.lines);
    // Every line sent ended in its line feed: nothing is left over to join the next.
    EXPECT_EQ(start, received.size());
    EXPECT_EQ(received.find('\0'), std::string::npos);
  }
}

TEST(ConsoleTest, OutputThatCannotBeWrittenIsAFailure) {
  struct Case {
    const char* name;
    ChildOutput output;
    int status;
  };
  const std::string stated = "merivault-console: cannot write the output: ";
  const bool posix = ConsoleText("\n") == "\n";
  const Case cases[] = {
      {"a full device", ChildOutput::FullDevice, 1},
      // On POSIX the program ends as any filter does whose reader has gone (SIGPIPE); Windows has
      // no such signal, and the write fails there as it does on a full device.
      {"a pipe whose reader has gone", ChildOutput::ClosedPipe, posix ? 128 + 13 : 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StandInServer server(Ok);
    ASSERT_TRUE(server.Start());
    Child child;
    if (!child.Start({}, c.output)) {
      continue;  // a device this platform does not have
    }
    child.Write("one\ntwo\nthree\n");
    child.CloseInput();
    EXPECT_EQ(child.Wait(exitLimitMs), c.status);
    const std::string error = child.Output();
    if (c.status == 1) {
      // One line that says why, in the system's words.
      EXPECT_EQ(error.rfind(stated, 0), 0U) << error;
      EXPECT_GT(error.size(), stated.size() + 2) << error;
      EXPECT_EQ(error.find('\n'), error.size() - 1) << error;
      EXPECT_EQ(error, ConsoleText(stated + WriteFailureReason(c.output) + "\n"));
    } else {
      EXPECT_EQ(error, "");
    }
    // The first prompt could not be written: nothing was read or sent after it.
    EXPECT_EQ(server.Received(), "");
  }
}

TEST(ConsoleTest, AnswersArePrintedUpToTheirFirstNul) {
  StandInServer server([](const std::string&, int) { return Answer(std::string("abc\0def", 7)); });
  ASSERT_TRUE(server.Start());
  const Outcome run = RunConsole("x1\n");
  EXPECT_EQ(run.output, ConsoleText(P + "abc\n" + P));
}

TEST(ConsoleTest, AnswersOfAnyLengthUpTo1023BytesAreShownWhole) {
  // Each command names the length of its answer.
  StandInServer server(
      [](const std::string& piece, int) { return Answer(std::string(std::stoul(piece), 'a')); });
  ASSERT_TRUE(server.Start());
  std::string input;
  std::string expected = P;
  for (const std::size_t length : {1, 2, 3, 100, 1021, 1022, 1023}) {
    input += std::to_string(length) + "\n";
    expected += std::string(length, 'a') + "\n" + P;
  }
  const Outcome run = RunConsole(input);
  EXPECT_EQ(run.output, ConsoleText(expected));
}

TEST(ConsoleTest, LongAnswerShowsItsFirst1023BytesAndTheRestIsDrained) {
  const std::string first = std::string(1023, 'x') + std::string(477, 'y');
  StandInServer server(
      [&](const std::string&, int index) { return Answer(index == 0 ? first : "second"); });
  ASSERT_TRUE(server.Start());
  const Outcome run = RunConsole("one\ntwo\n");
  EXPECT_EQ(run.output, ConsoleText(P + std::string(1023, 'x') + "\n" + P + "second\n" + P));
  EXPECT_EQ(server.Received(), "one\ntwo\n");
}

TEST(ConsoleTest, LateAnswerIsPrintedByTheNextCommand) {
  // The first command's answer comes only once the second command has arrived: after the
  // first command's 100 ms, and after the second command's drain.
  StandInServer server(
      [](const std::string&, int index) { return index == 0 ? Reply{} : Answer("answer to one"); });
  ASSERT_TRUE(server.Start());
  const Outcome run = RunConsole("one\ntwo\n");
  EXPECT_EQ(run.output, ConsoleText(P + P + "answer to one\n" + P));
  EXPECT_EQ(server.Received(), "one\ntwo\n");
}

TEST(ConsoleTest, AnswerInPiecesShowsWhatCameFirst) {
  // The second piece comes too late for the first command and is taken by the second: 80 ms
  // leaves the console that long to reach its next drain, and still lands inside the next
  // command's 100 ms.
  StandInServer server([](const std::string&, int index) {
    return index == 0 ? Reply{{0, "part one", false}, {80, "part two", false}} : Reply{};
  });
  ASSERT_TRUE(server.Start());
  const Outcome run = RunConsole("one\ntwo\n");
  EXPECT_EQ(run.output, ConsoleText(P + "part one\n" + P + "part two\n" + P));
}

TEST(ConsoleTest, DataSentUnaskedIsDrainedBeforeTheNextCommand) {
  // The drain takes up to 1024 bytes: all of these, none of them shown.
  for (const std::string& stale : {std::string("stale"), std::string(1024, 'z')}) {
    SCOPED_TRACE(stale.size());
    StandInServer server;
    ASSERT_TRUE(server.Start());
    Child child;
    ASSERT_TRUE(StartAfterOneCommand(child));
    ASSERT_TRUE(server.Send(stale));
    child.Write("two\n");
    child.CloseInput();
    EXPECT_EQ(child.Wait(exitLimitMs), 0);
    EXPECT_EQ(child.Output(), ConsoleText(P + "echo: one\n" + P + "echo: two\n" + P));
  }
}

TEST(ConsoleTest, WithoutServerOnlyThePromptComesBack) {
  struct Case {
    const char* name;
    bool busy;
  };
  for (const Case& c : {Case{"no server", false}, Case{"busy server", true}}) {
    SCOPED_TRACE(c.name);
    StandInServer server;
    if (c.busy) {
      ASSERT_TRUE(server.StartBusy());
    }
    const Outcome run = RunConsole("one\ntwo\nthree\n");
    EXPECT_EQ(run.output, ConsoleText(P + P + P + P));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(server.Received(), "");
  }
}

TEST(ConsoleTest, ServerGoneIsNotReachedAgainEvenWhenBack) {
  StandInServer server;
  ASSERT_TRUE(server.Start());
  Child child;
  ASSERT_TRUE(StartAfterOneCommand(child));
  server.Stop();
  child.Write("two\n");
  ASSERT_TRUE(child.WaitForOutput(P, 3, exitLimitMs));
  ASSERT_TRUE(server.Start());
  child.Write("three\n");
  child.CloseInput();
  EXPECT_EQ(child.Wait(exitLimitMs), 0);
  EXPECT_EQ(child.Output(), ConsoleText(P + "echo: one\n" + P + P + P));
  EXPECT_EQ(server.Received(), "one\n");
  EXPECT_EQ(server.Connections(), 1);
}

}  // namespace

namespace {

TEST(ConsoleFaultTest, ServerDyingInTheMiddleOfAnAnswer) {
  StandInServer server([](const std::string&, int index) {
    return index == 0 ? Reply{{0, "half an ans", true}} : Answer("never");
  });
  ASSERT_TRUE(server.Start());
  const Outcome run = RunConsole("one\ntwo\nthree\n");
  EXPECT_EQ(run.output, ConsoleText(P + "half an ans\n" + P + P + P));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(server.Received(), "one\n");
}

TEST(ConsoleFaultTest, FloodFromTheServerIsReadAtMost1023BytesAtATime) {
  const std::string flood(4 * 1024 * 1024, 'f');
  StandInServer server(
      [&](const std::string&, int index) { return index == 0 ? Answer(flood) : Reply{}; });
  ASSERT_TRUE(server.Start());
  std::string input;
  for (int i = 0; i < 20; ++i) {
    input += "cmd\n";
  }
  const Outcome run = RunConsole(input);
  EXPECT_EQ(run.status, 0);
  // Each command shows at most one read's worth: the flood never runs the console over.
  const std::string one = ConsoleText(P + std::string(1023, 'f') + "\n");
  EXPECT_EQ(run.output.substr(0, one.size()), one);
  EXPECT_LE(run.output.size(), 20 * one.size() + P.size());
}

TEST(ConsoleFaultTest, ServerThatReadsNothingMakesSendsTimeOut) {
  // Answering the first command takes the server a minute, in which it reads nothing more: the
  // pipe fills up (about 100 kB), sends time out, and the console goes on prompting to the end.
  StandInServer server([](const std::string&, int) { return Reply{{60000, "", false}}; });
  ASSERT_TRUE(server.Start());
  const std::string line = std::string(1022, 's') + "\n";
  std::string input;
  const int lines = 120;
  for (int i = 0; i < lines; ++i) {
    input += line;
  }
  Child child;
  ASSERT_TRUE(child.Start());
  child.Write(input);
  child.CloseInput();
  EXPECT_EQ(child.Wait(120000), 0);
  std::string prompts;
  for (int i = 0; i <= lines; ++i) {
    prompts += P;
  }
  EXPECT_EQ(child.Output(), ConsoleText(prompts));
  server.Stop();
}

TEST(ConsoleFaultTest, InputEndingInTheMiddleOfALongLine) {
  StandInServer server(Ok);
  ASSERT_TRUE(server.Start());
  const Outcome run = RunConsole(std::string(1500, 'm'));
  // The last piece gets the line feed that the server waits for before it answers the line.
  EXPECT_EQ(run.output, ConsoleText(P + "ok\n" + P + "ok\n"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(server.Pieces(),
            (std::vector<std::string>{std::string(1023, 'm'), std::string(477, 'm') + "\n"}));
}

}  // namespace
