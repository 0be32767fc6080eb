/*
 * Gathers a child's output on a collector thread: Collect appends under mutex_ and signals
 * changed_, on which the waits recheck their conditions.
 */
#include "tests/child.h"

#include <chrono>

Child::~Child() {
  CloseInput();
  Wait(5000);
  // Destroying a thread that is still joinable would end the test program.
  if (collector_.joinable()) {
    collector_.join();
  }
}

void Child::Collect() {
  char buffer[4096];
  for (;;) {
    // Read without the lock, since a read that blocks would hold up the waiting test.
    const long numRead = ReadOutput(buffer, sizeof buffer);
    const std::lock_guard<std::mutex> lock(mutex_);
    if (numRead <= 0) {
      outputEnded_ = true;
      changed_.notify_all();
      return;
    }
    output_.append(buffer, static_cast<std::size_t>(numRead));
    changed_.notify_all();
  }
}

bool Child::WaitForOutput(const std::string& text, int count, int timeoutMs) {
  bool found = false;
  int seen = 0;
  std::size_t from = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    // Only what came since the last match is searched again, so long outputs stay cheap.
    for (std::size_t at = output_.find(text, from); at != std::string::npos;
         at = output_.find(text, from)) {
      ++seen;
      // Matches don't overlap: "aa" counts twice in "aaaa". Without a match from stays, so text
      // split between two reads is still found.
      from = at + text.size();
    }
    found = seen >= count;
    return found || outputEnded_;
  });
  return found;
}

bool Child::WaitForOutputEnd(int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return outputEnded_; });
}

std::string Child::Output() {
  // Blocks until the child's output ends, so its input should be closed first if it reads to the
  // end.
  if (collector_.joinable()) {
    collector_.join();
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  return output_;
}

std::string Commands(int count) {
  std::string input;
  for (int i = 0; i < count; ++i) {
    input += "cmd " + std::to_string(i) + "\n";
  }
  return input;
}
