// The pipe client against a real stand-in server at the real endpoint.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <random>
#include <string>
#include <thread>

#include "pipe/pipe.h"
#include "server/stand_in_server.h"
#include "tests/random_cases.h"

namespace {

using standin::Reply;
using standin::StandInServer;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

Reply Silent(const std::string&, int) { return {}; }

std::string ReadString(int size, int timeoutMs) {
  char buffer[4096];
  const int n = PipeRead(buffer, size, timeoutMs);
  return n < 0 ? "<failed>" : std::string(buffer, static_cast<std::size_t>(n));
}

int WriteString(const std::string& bytes, int timeoutMs = 100) {
  return PipeWrite(bytes.data(), static_cast<int>(bytes.size()), timeoutMs);
}

long long ElapsedMs(steady_clock::time_point since) {
  return std::chrono::duration_cast<milliseconds>(steady_clock::now() - since).count();
}

class PipeClientTest : public ::testing::Test {
 protected:
  void TearDown() override {
    PipeClose();
    server.Stop();
  }
  StandInServer server{Silent};
};

TEST_F(PipeClientTest, SizesOfZeroAndLessFailWithoutServer) {
  char buffer[8];
  for (const int size : {0, -1, -1024}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(PipeRead(buffer, size, 100), -1);
    EXPECT_EQ(PipeWrite(buffer, size, 100), -1);
  }
}

TEST_F(PipeClientTest, SizesOfZeroAndLessMoveNothingButOpenTheConnection) {
  ASSERT_TRUE(server.Start());
  char buffer[8] = {'u', 'n', 't', 'o', 'u', 'c', 'h', 'd'};
  for (const int size : {0, -1, -1024}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(PipeRead(buffer, size, 100), 0);
    EXPECT_EQ(PipeWrite(buffer, size, 100), 0);
  }
  EXPECT_TRUE(server.WaitForConnections(1, 2000));
  EXPECT_EQ(std::string(buffer, sizeof buffer), "untouchd");
  // Only the marker written now reaches the server, and on the same connection.
  EXPECT_EQ(WriteString("mark"), 4);
  ASSERT_TRUE(server.WaitForReceived(4, 2000));
  EXPECT_EQ(server.Received(), "mark");
  EXPECT_EQ(server.Connections(), 1);
}

TEST_F(PipeClientTest, CommandAndAnswerMakeARoundTrip) {
  StandInServer echo;
  ASSERT_TRUE(echo.Start());
  EXPECT_EQ(WriteString("ping\n"), 5);
  EXPECT_EQ(ReadString(1023, 1000), "echo: ping");
  EXPECT_EQ(echo.Received(), "ping\n");
  PipeClose();
  echo.Stop();
}

TEST_F(PipeClientTest, ReadGivesWhatIsWaitingWhenLessThanAsked) {
  ASSERT_TRUE(server.Start());
  EXPECT_EQ(ReadString(16, 0), "<failed>");
  ASSERT_TRUE(server.WaitForConnections(1, 2000));
  ASSERT_TRUE(server.Send("abc"));
  EXPECT_EQ(ReadString(1000, 1000), "abc");
}

TEST_F(PipeClientTest, ReadSmallerThanWaitingLeavesTheRestForTheNextRead) {
  ASSERT_TRUE(server.Start());
  EXPECT_EQ(WriteString("x"), 1);
  ASSERT_TRUE(server.WaitForConnections(1, 2000));
  ASSERT_TRUE(server.Send("0123456789"));
  EXPECT_EQ(ReadString(4, 1000), "0123");
  EXPECT_EQ(ReadString(100, 1000), "456789");
}

TEST_F(PipeClientTest, LimitOfZeroNeverBlocks) {
  ASSERT_TRUE(server.Start());
  EXPECT_EQ(WriteString("x"), 1);
  ASSERT_TRUE(server.WaitForConnections(1, 2000));

  const auto start = steady_clock::now();
  EXPECT_EQ(ReadString(16, 0), "<failed>");
  EXPECT_LT(ElapsedMs(start), 50);

  // What is already waiting is a transfer that finishes at once.
  ASSERT_TRUE(server.Send("ready"));
  std::string got = "<failed>";
  for (int tries = 0; got == "<failed>" && tries < 200; ++tries) {
    std::this_thread::sleep_for(milliseconds(5));
    got = ReadString(16, 0);
  }
  EXPECT_EQ(got, "ready");
  EXPECT_EQ(WriteString("now", 0), 3);
}

TEST_F(PipeClientTest, ReadTimesOutAtItsLimitAndLosesNothing) {
  ASSERT_TRUE(server.Start());
  EXPECT_EQ(WriteString("x"), 1);
  ASSERT_TRUE(server.WaitForConnections(1, 2000));

  char buffer[16];
  std::memset(buffer, '#', sizeof buffer);
  const auto start = steady_clock::now();
  EXPECT_EQ(PipeRead(buffer, sizeof buffer, 100), -1);
  const long long elapsed = ElapsedMs(start);
  EXPECT_GE(elapsed, 95);
  EXPECT_LT(elapsed, 1000);

  // Bytes that come after the time-out go to the next read, not into the old buffer.
  ASSERT_TRUE(server.Send("late"));
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, '#'));
  EXPECT_EQ(ReadString(16, 1000), "late");
}

TEST_F(PipeClientTest, NegativeLimitWaitsWithoutEnd) {
  StandInServer slow([](const std::string&, int) { return Reply{{300, "slow", false}}; });
  ASSERT_TRUE(slow.Start());
  EXPECT_EQ(WriteString("x", -1), 1);
  const auto start = steady_clock::now();
  EXPECT_EQ(ReadString(16, -1), "slow");
  EXPECT_GE(ElapsedMs(start), 250);
  PipeClose();
  slow.Stop();
}

TEST_F(PipeClientTest, CloseIsHarmlessTwiceAndTheNextTransferOpensAnew) {
  PipeClose();
  ASSERT_TRUE(server.Start());
  EXPECT_EQ(WriteString("one"), 3);
  ASSERT_TRUE(server.WaitForConnections(1, 2000));
  PipeClose();
  PipeClose();
  EXPECT_EQ(WriteString("two"), 3);
  ASSERT_TRUE(server.WaitForConnections(2, 2000));
  ASSERT_TRUE(server.WaitForReceived(6, 2000));
  EXPECT_EQ(server.Received(), "onetwo");
  EXPECT_EQ(server.Connections(), 2);
}

TEST_F(PipeClientTest, ServerGoneFailsEveryTransferUntilClose) {
  ASSERT_TRUE(server.Start());
  EXPECT_EQ(WriteString("before"), 6);
  ASSERT_TRUE(server.WaitForReceived(6, 2000));
  server.Stop();

  char buffer[16];
  for (int pass = 0; pass < 3; ++pass) {
    SCOPED_TRACE(pass);
    EXPECT_EQ(PipeRead(buffer, sizeof buffer, 100), -1);
    EXPECT_EQ(WriteString("lost"), -1);
  }
  // Back again, the server is not reached through the dead connection.
  ASSERT_TRUE(server.Start());
  EXPECT_EQ(PipeRead(buffer, sizeof buffer, 100), -1);
  EXPECT_EQ(WriteString("lost"), -1);
  EXPECT_EQ(PipeRead(buffer, 0, 100), 0);

  PipeClose();
  EXPECT_EQ(WriteString("after"), 5);
  ASSERT_TRUE(server.WaitForReceived(11, 2000));
  EXPECT_EQ(server.Received(), "beforeafter");
}

// A read still waiting when the server hangs up completes then, as a failure, long before its
// limit.
TEST_F(PipeClientTest, ServerHangingUpDuringAReadFailsItAtOnce) {
  StandInServer leaving([](const std::string&, int) { return Reply{{50, "", true}}; });
  ASSERT_TRUE(leaving.Start());
  EXPECT_EQ(WriteString("x"), 1);
  char buffer[16];
  const auto start = steady_clock::now();
  EXPECT_EQ(PipeRead(buffer, sizeof buffer, 10000), -1);
  EXPECT_LT(ElapsedMs(start), 5000);
  PipeClose();
  leaving.Stop();
}

TEST_F(PipeClientTest, BusyServerFailsAtOnce) {
  ASSERT_TRUE(server.StartBusy());
  char buffer[16];
  const auto start = steady_clock::now();
  EXPECT_EQ(PipeRead(buffer, sizeof buffer, -1), -1);
  EXPECT_EQ(PipeWrite("busy", 4, -1), -1);
  EXPECT_EQ(PipeRead(buffer, 0, -1), -1);
  EXPECT_LT(ElapsedMs(start), 1000);
}

TEST_F(PipeClientTest, WriteTimesOutWhenTheServerReadsNothing) {
  // Answering the first byte takes the server a minute, in which it reads nothing more.
  StandInServer stalled([](const std::string&, int) { return Reply{{60000, "", false}}; });
  ASSERT_TRUE(stalled.Start());
  EXPECT_EQ(WriteString("x"), 1);
  ASSERT_TRUE(stalled.WaitForReceived(1, 2000));
  const std::string block(64 * 1024, 'w');
  int total = 0;
  int result = 0;
  const auto start = steady_clock::now();
  while ((result = WriteString(block, 50)) > 0 && ElapsedMs(start) < 20000) {
    total += result;
  }
  EXPECT_EQ(result, -1);
  EXPECT_GT(total, 0);
  PipeClose();
  stalled.Stop();
}

// What a client should see, from what the server did: whether it listens, whether the
// client's connection is open and still reaches it, and what it sent that is not yet read.
struct ServerModel {
  bool listening = true;
  bool open = false;
  bool alive = false;
  std::string unread;
  std::string written;
  int connections = 0;
};

// Random transfers, of any size and limit, among random acts of the server: sending, going and
// coming back, and the client closing. Every result is the one the model gives; a read that
// returns bytes returns the next ones the server sent; the server receives every byte written,
// in order, on as many connections as the client opened.
TEST_F(PipeClientTest, AnyTransfersGiveWhatTheServerDid) {
  ForRandomCases("pipe client", RandomCaseTime(3), [&](std::mt19937& rng) {
    const auto pick = [&](int most) { return std::uniform_int_distribution<int>(0, most)(rng); };
    PipeClose();
    server.Stop();
    StandInServer silent{Silent};
    ASSERT_TRUE(silent.Start());
    ServerModel model;
    // A transfer opens the connection when there is none and the server listens.
    const auto opens = [&]() {
      if (!model.open && model.listening) {
        model.open = model.alive = true;
        model.unread.clear();
        ++model.connections;
        return true;
      }
      return model.open;
    };
    const int steps = 1 + pick(25);
    for (int step = 0; step < steps; ++step) {
      SCOPED_TRACE(step);
      const int act = pick(9);
      if (act <= 2) {
        const int sizes[] = {-1, 0, 1, 1 + pick(40), 1024};
        const int size = sizes[pick(4)];
        // Bytes waiting are read at once; with none, the limit runs out, whatever it is; on a
        // connection the server has left the read fails at once, well within its limit.
        const bool waiting = model.open && model.alive && !model.unread.empty();
        const bool left = model.open && !model.alive;
        const int limit = waiting || left ? 5000 : pick(2) * 5;
        char buffer[1024];
        const auto start = steady_clock::now();
        const int got = PipeRead(buffer, size, limit);
        if (left) {
          ASSERT_LT(ElapsedMs(start), 2500);
        }
        const bool open = opens();
        if (!open) {
          ASSERT_EQ(got, -1);
        } else if (size <= 0) {
          ASSERT_EQ(got, 0);
        } else if (!waiting) {
          ASSERT_EQ(got, -1);
        } else {
          ASSERT_GE(got, 1);
          ASSERT_LE(got, std::min<int>(size, static_cast<int>(model.unread.size())));
          ASSERT_EQ(std::string(buffer, static_cast<std::size_t>(got)),
                    model.unread.substr(0, static_cast<std::size_t>(got)));
          model.unread.erase(0, static_cast<std::size_t>(got));
        }
      } else if (act <= 5) {
        const int sizes[] = {-1, 0, 1, 1 + pick(2000)};
        const int size = sizes[pick(3)];
        std::string bytes(static_cast<std::size_t>(std::max(size, 0)), '\0');
        for (char& byte : bytes) {
          byte = static_cast<char>('a' + pick(25));
        }
        const bool left = model.open && !model.alive;
        const auto start = steady_clock::now();
        const int result = PipeWrite(bytes.data(), size, 5000);
        if (left) {
          ASSERT_LT(ElapsedMs(start), 2500);
        }
        const bool open = opens();
        ASSERT_EQ(result, !open ? -1 : size <= 0 ? 0 : !model.alive ? -1 : size);
        if (result > 0) {
          model.written += bytes;
        }
      } else if (act == 6 && model.open && model.alive) {
        ASSERT_TRUE(silent.WaitForConnections(model.connections, 5000));
        const std::string bytes(static_cast<std::size_t>(1 + pick(60)),
                                static_cast<char>('A' + pick(25)));
        ASSERT_TRUE(silent.Send(bytes));
        model.unread += bytes;
      } else if (act == 7) {
        PipeClose();
        model.open = model.alive = false;
      } else if (act == 8 && model.listening && model.unread.empty()) {
        // What was written reaches the server before it goes. (What it sent and the client has
        // not read is left alone: whether a client still reads it differs between platforms.)
        ASSERT_TRUE(silent.WaitForReceived(model.written.size(), 5000));
        silent.Stop();
        model.listening = model.alive = false;
      } else if (act == 9 && !model.listening) {
        ASSERT_TRUE(silent.Start());
        model.listening = true;
      }
      if (model.open && model.alive) {
        // Each reopening is one connection, taken before anything more happens on it.
        ASSERT_TRUE(silent.WaitForConnections(model.connections, 5000));
      }
    }
    ASSERT_TRUE(silent.WaitForReceived(model.written.size(), 5000));
    EXPECT_EQ(silent.Received(), model.written);
    EXPECT_EQ(silent.Connections(), model.connections);
    PipeClose();
    silent.Stop();
  });
}

}  // namespace
