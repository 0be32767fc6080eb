// The plain reader when a read fails: a read that found no input yet (EAGAIN, EWOULDBLOCK,
// EINTR) is waited for and the line goes on where it stopped; any other failure is the input's.
// Built with plain_line.cpp alone and the wait below, so that every platform's reader is held to
// it, Windows' too, whose own wait never waits. A read fails here as fgets leaves one that fails:
// the bytes before it stored, the stream's error flag set, errno saying why.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/line_reader.h"
#include "console/plain_line.h"

namespace {

constexpr char inputPath[] = "plain_retry_test.input";
constexpr int size = 8;

// The stream's error flag, set as a failed read sets it: a write to a stream open for reading
// only fails. errno is set after it.
void FailReads(std::FILE* stream, int error) {
  ASSERT_EQ(std::fputc('x', stream), EOF);
  ASSERT_NE(std::ferror(stream), 0);
  errno = error;
}

void Append(const std::string& bytes) {
  std::FILE* writing = std::fopen(inputPath, "ab");
  ASSERT_NE(writing, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), writing), bytes.size());
  ASSERT_EQ(std::fclose(writing), 0);
}

// What the wait below does: each wait brings the next part, whose read fails in turn unless it
// is the last; a wait past the last part fails, as do all of them where `waitFails`.
struct Waiting {
  std::FILE* stream = nullptr;
  std::vector<std::string> parts;
  std::size_t next = 0;
  int error = 0;
  bool waitFails = false;
  int waits = 0;
};
Waiting waiting;

}  // namespace

bool PlainWait(std::FILE* stream) {
  ++waiting.waits;
  EXPECT_EQ(stream, waiting.stream);
  // Waited for only after the failure is cleared, so that the next read's own failure shows.
  EXPECT_EQ(std::ferror(stream), 0);
  if (waiting.waitFails || waiting.next >= waiting.parts.size()) {
    errno = EIO;
    return false;
  }
  Append(waiting.parts[waiting.next]);
  // A file read to its end reads on only from a seek on Windows, whose C runtime keeps the end.
  std::fseek(stream, 0, SEEK_CUR);
  ++waiting.next;
  if (waiting.next < waiting.parts.size()) {
    FailReads(stream, waiting.error);
  }
  return true;
}

namespace {

struct Case {
  std::string name;
  int error;
  // The input in parts, a failed read after each but the last.
  std::vector<std::string> parts;
  bool waitFails;
  // What the first call returns, and stores when it is a count.
  int result;
  std::string stored;
  // How many times the reader waited.
  int waits;
};

using namespace std::string_literals;

std::vector<Case> Cases() {
  std::vector<Case> cases;
  // Each error that means no input yet, and each way a line goes on after it.
  for (const int error : {EAGAIN, EWOULDBLOCK, EINTR}) {
    const std::string name = error == EINTR ? "EINTR" : error == EAGAIN ? "EAGAIN" : "EWOULDBLOCK";
    cases.push_back({"after part of a line", error, {"ab"s, "cd\n"s}, false, 5, "abcd\n"s, 1});
    cases.push_back({"before any byte", error, {""s, "cd\n"s}, false, 3, "cd\n"s, 1});
    cases.push_back({"twice in a line", error, {"a"s, "b"s, "c\n"s}, false, 4, "abc\n"s, 2});
    cases.push_back({"a line that fills the buffer after it",
                     error,
                     {"abc"s, "defghij\n"s},
                     false,
                     size - 1,
                     "abcdefg"s,
                     1});
    cases.push_back({"a NUL before it", error, {"a\0"s, "b\n"s}, false, 4, "a\0b\n"s, 1});
    cases.push_back({"the input ending after it", error, {"ab"s, "c"s}, false, 3, "abc"s, 1});
    cases.push_back(
        {"the input ending at it", error, {""s, ""s}, false, consoleInputEnded, ""s, 1});
    cases.push_back(
        {"a wait that fails", error, {"ab"s, "cd\n"s}, true, consoleInputFailed, ""s, 1});
    for (std::size_t i = cases.size() - 8; i < cases.size(); ++i) {
      cases[i].name = name + ", " + cases[i].name;
    }
  }
  // Any other failure is the input's, however much of the line came before it.
  for (const int error : {EIO, EBADF, EINVAL, EISDIR, ENXIO}) {
    cases.push_back({"another error", error, {"ab"s, "cd\n"s}, false, consoleInputFailed, ""s, 0});
    cases.push_back(
        {"another error first", error, {""s, "cd\n"s}, false, consoleInputFailed, ""s, 0});
  }
  return cases;
}

TEST(PlainRetryTest, AReadThatFoundNoInputYetIsWaitedForAndAnyOtherFailureIsTheInputs) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name + " (errno " + std::to_string(c.error) + ")");
    std::remove(inputPath);
    Append(c.parts[0]);
    std::FILE* stream = std::fopen(inputPath, "rb");
    ASSERT_NE(stream, nullptr);
    waiting = Waiting{stream, c.parts, 1, c.error, c.waitFails, 0};
    FailReads(stream, c.error);
    char framed[size + 2];
    std::memset(framed, '\n', sizeof framed);
    const int result = PlainReadLine(stream, framed + 1, size);
    EXPECT_EQ(result, c.result);
    if (result > 0) {
      EXPECT_EQ(std::string(framed + 1, static_cast<std::size_t>(result)), c.stored);
    }
    EXPECT_EQ(waiting.waits, c.waits);
    EXPECT_EQ(framed[0], '\n');
    EXPECT_EQ(framed[size + 1], '\n');
    std::fclose(stream);
  }
  std::remove(inputPath);
}

}  // namespace
