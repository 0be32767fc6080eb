// What the socket form of the pipe client promises beyond the named pipe's behaviour.

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "pipe/pipe.h"
#include "server/stand_in_server.h"

namespace {

using standin::Reply;
using standin::StandInServer;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr char path[] = "/tmp/Merivault";

// Set by a test on its own thread, so that the stand-in server's thread polls as ever.
thread_local bool pollFails = false;

}  // namespace

// The client's poll, replaced in this program: it fails with ENOMEM, as the system's may, while
// pollFails is set.
extern "C" int poll(pollfd* fds, nfds_t count, int timeoutMs) {
  if (pollFails) {
    errno = ENOMEM;
    return -1;
  }
  using Poll = int (*)(pollfd*, nfds_t, int);
  static const auto systemPoll = reinterpret_cast<Poll>(dlsym(RTLD_NEXT, "poll"));
  return systemPoll(fds, count, timeoutMs);
}

namespace {

Reply Silent(const std::string&, int) { return {}; }

long long ElapsedMs(steady_clock::time_point since) {
  return std::chrono::duration_cast<milliseconds>(steady_clock::now() - since).count();
}

class PipeClientPosixTest : public ::testing::Test {
 protected:
  void TearDown() override {
    PipeClose();
    server.Stop();
    unlink(path);
  }
  StandInServer server{Silent};
};

TEST_F(PipeClientPosixTest, SocketFileWithoutServerFailsAtOnce) {
  // A server that died without removing its socket leaves exactly this behind.
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_NE(fd, -1);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path, sizeof path);
  unlink(path);
  ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  close(fd);

  char buffer[8];
  const auto start = steady_clock::now();
  EXPECT_EQ(PipeRead(buffer, sizeof buffer, -1), -1);
  EXPECT_EQ(PipeWrite("x", 1, -1), -1);
  EXPECT_LT(ElapsedMs(start), 1000);
}

void Tick(int) {}

TEST_F(PipeClientPosixTest, SignalsShortenNoWaitAndLengthenNone) {
  ASSERT_TRUE(server.Start());
  ASSERT_EQ(PipeWrite("x", 1, 100), 1);

  struct sigaction action = {};
  action.sa_handler = Tick;  // no SA_RESTART: every tick interrupts poll
  struct sigaction previous = {};
  ASSERT_EQ(sigaction(SIGALRM, &action, &previous), 0);
  itimerval every20ms{{0, 20000}, {0, 20000}};
  ASSERT_EQ(setitimer(ITIMER_REAL, &every20ms, nullptr), 0);

  char buffer[8];
  const auto start = steady_clock::now();
  const int result = PipeRead(buffer, sizeof buffer, 150);
  const long long elapsed = ElapsedMs(start);

  itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &previous, nullptr);

  EXPECT_EQ(result, -1);
  EXPECT_GE(elapsed, 145);
  // Restarting the whole limit after each tick would never end; what is left of it ends soon.
  EXPECT_LT(elapsed, 1000);
}

TEST_F(PipeClientPosixTest, ConnectionIsCloseOnExec) {
  ASSERT_TRUE(server.Start());
  ASSERT_EQ(PipeWrite("x", 1, 100), 1);
  int found = 0;
  for (int fd = 0; fd < 1024; ++fd) {
    sockaddr_un peer{};
    socklen_t size = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0 ||
        peer.sun_family != AF_UNIX || std::strcmp(peer.sun_path, path) != 0) {
      continue;
    }
    ++found;
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "descriptor " << fd;
  }
  EXPECT_EQ(found, 1);
}

TEST_F(PipeClientPosixTest, ServerGoneDoesNotRaiseSigpipe) {
  const auto previous = signal(SIGPIPE, SIG_DFL);
  ASSERT_TRUE(server.Start());
  ASSERT_EQ(PipeWrite("x", 1, 100), 1);
  ASSERT_TRUE(server.WaitForReceived(1, 2000));
  server.Stop();
  for (int pass = 0; pass < 3; ++pass) {
    EXPECT_EQ(PipeWrite("after", 5, 100), -1);
  }
  signal(SIGPIPE, previous);
}

// A wait sleeps in poll for its whole limit: rounded down, the 1 ms drain would poll with a
// time-out of 0 and spin until its deadline, a whole processor's worth for every command.
TEST_F(PipeClientPosixTest, AWaitSleepsAndDoesNotSpin) {
  StandInServer quiet(Silent);
  ASSERT_TRUE(quiet.Start());
  char buffer[64];
  ASSERT_EQ(PipeRead(buffer, 0, 0), 0);
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  const auto start = steady_clock::now();
  for (int i = 0; i < 300; ++i) {
    ASSERT_EQ(PipeRead(buffer, sizeof buffer, 1), -1);
  }
  const long long wallMs = ElapsedMs(start);
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  const auto cpuMs = [](const rusage& usage) {
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000LL +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
  };
  const long long usedMs = cpuMs(after) - cpuMs(before);
  // Each wait lasted at least its limit, and was slept through: a spin would use all of it.
  EXPECT_GE(wallMs, 300);
  EXPECT_LT(usedMs, wallMs / 2) << usedMs << " ms of processor time in " << wallMs << " ms";
  quiet.Stop();
}

// A write that reaches its limit with none of its bytes sent keeps its connection, which a
// server that reads nothing still holds full: the next write times out too, rather than going
// out on a new connection.
TEST_F(PipeClientPosixTest, AWriteThatSentNothingKeepsItsConnection) {
  StandInServer stalled([](const std::string&, int) { return Reply{{60000, "", false}}; });
  ASSERT_TRUE(stalled.Start());
  ASSERT_EQ(PipeWrite("x", 1, 1000), 1);
  ASSERT_TRUE(stalled.WaitForReceived(1, 2000));
  // One byte at a time, so that the write that times out cannot have sent part of itself.
  int sent = 0;
  while (PipeWrite("y", 1, 20) == 1 && sent < 10000000) {
    ++sent;
  }
  EXPECT_GT(sent, 0);
  EXPECT_EQ(PipeWrite("z", 1, 20), -1);
  EXPECT_EQ(stalled.Connections(), 1);
  PipeClose();
  stalled.Stop();
}

// Started with its standard input closed, a program hands the connection descriptor 0, which
// serves as well as any other: the transfers go over it, and closing the connection closes it.
TEST_F(PipeClientPosixTest, TheConnectionMayTakeDescriptorZero) {
  StandInServer echo;
  ASSERT_TRUE(echo.Start());
  const int input = dup(STDIN_FILENO);
  ASSERT_NE(input, -1);
  close(STDIN_FILENO);
  char buffer[64];
  const int sent = PipeWrite("ping\n", 5, 1000);
  const int got = PipeRead(buffer, sizeof buffer, 1000);
  sockaddr_un peer{};
  socklen_t size = sizeof peer;
  const bool onZero = getpeername(STDIN_FILENO, reinterpret_cast<sockaddr*>(&peer), &size) == 0;
  PipeClose();
  const bool closed = fcntl(STDIN_FILENO, F_GETFD) == -1;
  dup2(input, STDIN_FILENO);
  close(input);

  EXPECT_EQ(sent, 5);
  EXPECT_EQ(got < 0 ? "<failed>" : std::string(buffer, static_cast<std::size_t>(got)),
            "echo: ping");
  EXPECT_TRUE(onZero);
  EXPECT_TRUE(closed);
  EXPECT_EQ(PipeWrite("again\n", 6, 1000), 6);
  EXPECT_TRUE(echo.WaitForConnections(2, 2000));
  EXPECT_EQ(echo.Connections(), 2);
  PipeClose();
  echo.Stop();
}

// With no descriptor left for a connection, every transfer fails, even of no bytes, as without a
// server; once one is free again, the next transfer opens the connection.
TEST_F(PipeClientPosixTest, NoDescriptorLeftFailsEveryTransfer) {
  ASSERT_TRUE(server.Start());
  const int lowestFree = dup(STDERR_FILENO);
  ASSERT_NE(lowestFree, -1);
  close(lowestFree);
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  rlimit none = limit;
  none.rlim_cur = static_cast<rlim_t>(lowestFree);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
  char buffer[8];
  const int readNothing = PipeRead(buffer, 0, 100);
  const int read = PipeRead(buffer, sizeof buffer, 100);
  const int wroteNothing = PipeWrite(buffer, 0, 100);
  const int wrote = PipeWrite("x", 1, 100);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);

  EXPECT_EQ(readNothing, -1);
  EXPECT_EQ(read, -1);
  EXPECT_EQ(wroteNothing, -1);
  EXPECT_EQ(wrote, -1);
  EXPECT_EQ(PipeWrite("after", 5, 1000), 5);
  ASSERT_TRUE(server.WaitForReceived(5, 2000));
  EXPECT_EQ(server.Received(), "after");
  EXPECT_EQ(server.Connections(), 1);
}

// A limit of 0 asks poll for no wait at all. Made a millisecond, 500 reads with nothing waiting
// would take half a second.
TEST_F(PipeClientPosixTest, ALimitOfZeroWaitsNotEvenAMillisecond) {
  ASSERT_TRUE(server.Start());
  ASSERT_EQ(PipeWrite("x", 1, 100), 1);
  char buffer[8];
  const auto start = steady_clock::now();
  for (int i = 0; i < 500; ++i) {
    ASSERT_EQ(PipeRead(buffer, sizeof buffer, 0), -1);
  }
  EXPECT_LT(ElapsedMs(start), 250);
}

// A wait whose poll fails ends its transfer at once, as a failure, whatever the limit: neither
// tried again until the limit runs out nor taken for readiness. The connection is kept.
TEST_F(PipeClientPosixTest, AFailedPollFailsTheTransferAtOnce) {
  ASSERT_TRUE(server.Start());
  ASSERT_EQ(PipeWrite("x", 1, 100), 1);
  ASSERT_TRUE(server.WaitForConnections(1, 2000));
  char buffer[8];
  pollFails = true;
  const auto start = steady_clock::now();
  const int result = PipeRead(buffer, sizeof buffer, 10000);
  const long long elapsed = ElapsedMs(start);
  pollFails = false;
  EXPECT_EQ(result, -1);
  // Far below the limit, with room for a machine so loaded that the test waits its turn.
  EXPECT_LT(elapsed, 5000);

  ASSERT_TRUE(server.Send("kept"));
  const int got = PipeRead(buffer, sizeof buffer, 1000);
  EXPECT_EQ(got < 0 ? "<failed>" : std::string(buffer, static_cast<std::size_t>(got)), "kept");
  EXPECT_EQ(server.Connections(), 1);
}

}  // namespace
