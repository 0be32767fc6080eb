// The pipe client's writes completed a few bytes at a time, through the import table: WriteFile
// replaced by one that hands the system at most so many of the bytes asked for, at every size
// from one byte up to the longest command, completing at once or pending and then completing.
// The server must get each command whole on the one connection, or, when the limit comes first,
// the part sent must end with its connection.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "pipe/pipe.h"
#include "server/stand_in_server.h"
#include "tests/import_replaced_win32.h"

// The slot of this program's import table that its calls of WriteFile go through.
extern "C" BOOL(WINAPI* __imp_WriteFile)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);

namespace {

using standin::Reply;
using standin::StandInServer;

// What the replaced WriteFile does with a write of the command under test; the stand-in
// server's own writes, of other bytes, go through untouched.
struct Cut {
  std::string command;
  DWORD most = 0;
  // A write that completed at once is reported pending, its count left to GetOverlappedResult.
  bool pending = false;
  // Bytes handed to the system since the command's write began: a client that asks to write
  // more than the command holds is refused, as a pipe whose server has gone refuses it, rather
  // than left to write for ever.
  std::size_t handed = 0;
};
Cut cut;
decltype(__imp_WriteFile) realWriteFile = nullptr;

BOOL WINAPI WriteAtMost(HANDLE file, LPCVOID bytes, DWORD size, LPDWORD numWritten,
                        LPOVERLAPPED over) {
  const char* start = cut.command.data();
  const char* at = static_cast<const char*>(bytes);
  if (at < start || at >= start + cut.command.size()) {
    return realWriteFile(file, bytes, size, numWritten, over);
  }
  const DWORD piece = std::min(size, cut.most);
  if (cut.handed + piece > cut.command.size()) {
    SetLastError(ERROR_NO_DATA);
    return FALSE;
  }
  cut.handed += piece;
  const BOOL done = realWriteFile(file, bytes, piece, numWritten, over);
  if (done && cut.pending) {
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
  }
  return done;
}

// The line the console can send at its longest: 1023 bytes, its line feed last.
std::string LongestCommand() {
  std::string command;
  for (int i = 0; i < 1022; ++i) {
    command += static_cast<char>('a' + i % 26);
  }
  return command + "\n";
}

struct Completion {
  const char* name;
  bool pending;
};
constexpr Completion completions[] = {{"completed at once", false}, {"pending", true}};

// Every size of piece from one byte to the whole command: each command whole, on one connection.
TEST(PipeWriteCutWin32Test, WritesOfEverySizeDeliverTheCommandWhole) {
  for (const Completion& completion : completions) {
    SCOPED_TRACE(completion.name);
    StandInServer server([](const std::string&, int) { return Reply{}; });
    ASSERT_TRUE(server.Start());
    cut.command = LongestCommand();
    cut.pending = completion.pending;
    realWriteFile = __imp_WriteFile;
    const ImportReplaced<decltype(__imp_WriteFile)> replaced(__imp_WriteFile, WriteAtMost);
    std::string expected;
    for (DWORD most = 1; most <= cut.command.size(); ++most) {
      SCOPED_TRACE("each write taking at most " + std::to_string(most) + " bytes");
      cut.most = most;
      cut.handed = 0;
      const int size = static_cast<int>(cut.command.size());
      ASSERT_EQ(PipeWrite(cut.command.data(), size, 1000), size);
      expected += cut.command;
      ASSERT_TRUE(server.WaitForReceived(expected.size(), 5000));
      ASSERT_EQ(server.Received(), expected);
    }
    EXPECT_EQ(server.Connections(), 1);
    PipeClose();
    server.Stop();
  }
}

// A server that takes two bytes and then reads nothing for longer than the limit: at every size
// of piece, the write fails within its limit, and the part sent ends with its connection, so
// that the next command goes out alone on a new one.
TEST(PipeWriteCutWin32Test, AWriteCutByItsLimitEndsItsConnection) {
  const std::string command = "a command the server stops reading\n";
  for (const Completion& completion : completions) {
    for (DWORD most = 1; most <= command.size(); ++most) {
      SCOPED_TRACE(std::string(completion.name) + ", each write taking at most " +
                   std::to_string(most) + " bytes");
      StandInServer server([](const std::string&, int index) {
        return index == 0 ? Reply{{300, "", false}} : Reply{};
      });
      server.LimitFirstRead(2);
      ASSERT_TRUE(server.Start());
      cut.command = command;
      cut.most = most;
      cut.pending = completion.pending;
      cut.handed = 0;
      realWriteFile = __imp_WriteFile;
      int written = 0;
      const auto start = std::chrono::steady_clock::now();
      {
        const ImportReplaced<decltype(__imp_WriteFile)> replaced(__imp_WriteFile, WriteAtMost);
        written = PipeWrite(cut.command.data(), static_cast<int>(command.size()), 100);
      }
      const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count();
      EXPECT_EQ(written, -1);
      // One limit for the whole write, not one for each piece; the margin is wide.
      EXPECT_LT(elapsedMs, 1000);
      EXPECT_EQ(PipeWrite("three\n", 6, 1000), 6);
      ASSERT_TRUE(server.WaitForConnections(2, 2000));
      ASSERT_TRUE(server.WaitForReceived(8, 2000));
      const std::string received = server.Received();
      const std::size_t sent = received.size() - 6;
      EXPECT_EQ(received.substr(sent), "three\n");
      EXPECT_LT(sent, command.size());
      EXPECT_EQ(received.substr(0, sent), command.substr(0, sent));
      EXPECT_EQ(server.Connections(), 2);
      PipeClose();
      server.Stop();
    }
  }
}

}  // namespace
