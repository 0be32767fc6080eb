// The pipe client's writes completed a few bytes at a time, through the import table: WriteFile
// replaced by one that hands the system at most so many of the bytes asked for, at every size
// from one byte up to the longest command, completing at once or pending and then completing.
// The server must get each command whole on the one connection, or, when the limit comes first,
// the part sent must end with its connection.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "pipe/pipe.h"
#include "server/stand_in_server.h"
#include "tests/import_replaced_win32.h"

// The slot of this program's import table that its calls of WriteFile go through.
extern "C" BOOL(WINAPI* __imp_WriteFile)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);

namespace {

using standin::Reply;
using standin::StandInServer;

// How one write of the command behaves, for the cases that give each its own way.
struct Piece {
  // Taken before the write is handed on, as a slow system call takes it.
  DWORD sleepMs = 0;
  bool pending = false;
  // A pending write done by the system but reported complete only this much later; INFINITE
  // for one that is never reported until the case ends.
  DWORD completeAfterMs = 0;
  // Completes having moved nothing, the system handed none of the bytes.
  bool nothing = false;
};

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
  // When not empty, how each write goes in turn, the last one repeating; a client that calls
  // more than `mostCalls` times is refused, so that a loop that never ends fails instead.
  std::vector<Piece> pieces;
  std::size_t calls = 0;
  std::size_t mostCalls = 0;
  HANDLE timers = nullptr;
  // The events of writes never reported complete, to be set when the case ends.
  std::vector<HANDLE> held;
};
Cut cut;
decltype(__imp_WriteFile) realWriteFile = nullptr;

void CALLBACK ReportComplete(void* event, BOOLEAN) {
  SetEvent(event);
  CloseHandle(event);
}

BOOL WINAPI WriteAtMost(HANDLE file, LPCVOID bytes, DWORD size, LPDWORD numWritten,
                        LPOVERLAPPED over) {
  const char* start = cut.command.data();
  const char* at = static_cast<const char*>(bytes);
  if (at < start || at >= start + cut.command.size()) {
    return realWriteFile(file, bytes, size, numWritten, over);
  }
  Piece way;
  way.pending = cut.pending;
  if (!cut.pieces.empty()) {
    if (++cut.calls > cut.mostCalls) {
      SetLastError(ERROR_NO_DATA);
      return FALSE;
    }
    way = cut.pieces[std::min(cut.calls, cut.pieces.size()) - 1];
  }
  Sleep(way.sleepMs);
  if (way.nothing) {
    if (!way.pending) {
      *numWritten = 0;
      return TRUE;
    }
    over->Internal = 0;
    over->InternalHigh = 0;
    SetEvent(over->hEvent);
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
  }
  const DWORD piece = std::min(size, cut.most);
  if (cut.handed + piece > cut.command.size()) {
    SetLastError(ERROR_NO_DATA);
    return FALSE;
  }
  cut.handed += piece;
  BOOL done = realWriteFile(file, bytes, piece, numWritten, over);
  if (!way.pending || way.completeAfterMs == 0) {
    if (done && way.pending) {
      SetLastError(ERROR_IO_PENDING);
      return FALSE;
    }
    return done;
  }
  // Seen done first, so that what the client is told, and when, is the case's alone.
  if (!done && GetLastError() == ERROR_IO_PENDING) {
    done = GetOverlappedResult(file, over, numWritten, TRUE);
  }
  if (!done) {
    return FALSE;
  }
  // The client's event may be closed before the report comes; a handle of our own keeps it.
  HANDLE event = nullptr;
  ResetEvent(over->hEvent);
  DuplicateHandle(GetCurrentProcess(), over->hEvent, GetCurrentProcess(), &event, 0, FALSE,
                  DUPLICATE_SAME_ACCESS);
  HANDLE timer = nullptr;
  if (way.completeAfterMs == INFINITE) {
    cut.held.push_back(event);
  } else {
    CreateTimerQueueTimer(&timer, cut.timers, ReportComplete, event, way.completeAfterMs, 0,
                          WT_EXECUTEONLYONCE);
  }
  SetLastError(ERROR_IO_PENDING);
  return FALSE;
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

// The part a cut write sent is of no known length: the server's bytes are waited for until they
// end as the next command does.
bool WaitForEnding(const StandInServer& server, const std::string& ending, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  do {
    const std::string received = server.Received();
    if (received.size() >= ending.size() &&
        received.compare(received.size() - ending.size(), ending.size(), ending) == 0) {
      return true;
    }
    Sleep(10);
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

struct Stall {
  const char* name;
  int limitMs;
  // Bytes each write takes at most.
  DWORD most;
  std::vector<Piece> pieces;
  // Whether the write gets the command out whole, else fails and ends its connection.
  bool whole;
};

// Writes that take a while, or never finish, or finish having moved nothing: the limit is one for
// the whole write, a write past it is not waited for, and a write that moves nothing after others
// moved some ends the connection, as a cut does; a negative limit waits for as long as it takes.
TEST(PipeWriteCutWin32Test, SlowAndEmptyWritesKeepToTheOneLimit) {
  const std::string command = "a command sent in a few pieces, slowly or not at all\n";
  const DWORD fifth = static_cast<DWORD>((command.size() + 4) / 5);
  const DWORD quarter = static_cast<DWORD>(command.size() / 4);
  const Stall stalls[] = {
      {"five pieces of 60 ms each with a limit of 100 ms",
       100,
       fifth,
       {{0, true, 60, false}},
       false},
      {"five pieces that each sleep 30 ms and complete 30 ms later with a limit of 100 ms",
       100,
       fifth,
       {{30, true, 30, false}},
       false},
      {"a piece that outlasts the limit, then one never reported complete",
       100,
       quarter,
       {{150, false, 0, false}, {0, true, INFINITE, false}},
       false},
      {"a piece, then one that completes at once having moved nothing",
       1000,
       quarter,
       {{}, {0, false, 0, true}, {}},
       false},
      {"a piece, then one reported pending that moved nothing",
       1000,
       quarter,
       {{}, {0, true, 0, true}, {}},
       false},
      {"a negative limit and pieces reported complete 300 ms late",
       -1,
       quarter,
       {{0, true, 300, false}},
       true},
  };
  for (const Stall& stall : stalls) {
    SCOPED_TRACE(stall.name);
    StandInServer server([](const std::string&, int) { return Reply{}; });
    ASSERT_TRUE(server.Start());
    cut.command = command;
    cut.most = stall.most;
    cut.pending = false;
    cut.handed = 0;
    cut.pieces = stall.pieces;
    cut.calls = 0;
    cut.mostCalls = 4 * command.size();
    cut.timers = CreateTimerQueue();
    ASSERT_NE(cut.timers, nullptr);
    realWriteFile = __imp_WriteFile;
    int written = 0;
    const auto start = std::chrono::steady_clock::now();
    {
      const ImportReplaced<decltype(__imp_WriteFile)> replaced(__imp_WriteFile, WriteAtMost);
      std::future<int> writing = std::async(std::launch::async, [&command, &stall] {
        return PipeWrite(cut.command.data(), static_cast<int>(command.size()), stall.limitMs);
      });
      // A write that waits for ever fails the case, its held pieces then let go so that it ends.
      if (writing.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "the write is still waiting after 5 s";
      }
      for (HANDLE event : cut.held) {
        SetEvent(event);
      }
      written = writing.get();
    }
    const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count();
    DeleteTimerQueueEx(cut.timers, INVALID_HANDLE_VALUE);
    for (HANDLE event : cut.held) {
      CloseHandle(event);
    }
    cut.held.clear();
    cut.pieces.clear();
    if (stall.whole) {
      EXPECT_EQ(written, static_cast<int>(command.size()));
      EXPECT_TRUE(server.WaitForReceived(command.size(), 2000));
      EXPECT_EQ(server.Received(), command);
      EXPECT_EQ(server.Connections(), 1);
    } else {
      EXPECT_EQ(written, -1);
      // The margin is wide: the pieces' own times add up to 300 ms or more.
      EXPECT_LT(elapsedMs, 1000);
      EXPECT_EQ(PipeWrite("three\n", 6, 1000), 6);
      // Each case goes on to its end, so that the cases after a failed one are seen too.
      EXPECT_TRUE(server.WaitForConnections(2, 2000));
      const bool ended = WaitForEnding(server, "three\n", 2000);
      EXPECT_TRUE(ended);
      if (ended) {
        const std::string received = server.Received();
        const std::size_t sent = received.size() - 6;
        EXPECT_LT(sent, command.size());
        EXPECT_EQ(received.substr(0, sent), command.substr(0, sent));
        EXPECT_EQ(server.Connections(), 2);
      }
    }
    PipeClose();
    server.Stop();
  }
}

}  // namespace
