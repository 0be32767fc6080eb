#pragma once

// The console program run as a child process, with its standard input and output on pipes that
// the test holds. Its output is collected as it comes, on a thread of its own.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// The prompt the program writes before each line it reads.
inline const std::string P = "Merivault: ";

// What an ended program used.
struct Usage {
  double cpuSeconds = 0;
};

// Where the child's standard output goes. With anything but Collected, what the test collects
// is the child's standard error instead.
enum class ChildOutput {
  Collected,
  FullDevice,  // a device on which every write fails for want of room (POSIX: /dev/full)
  ClosedPipe,  // a pipe whose reader has gone
  Terminal,    // a terminal that nobody reads (POSIX: a pseudo-terminal)
};

// How a child is started. What the platform cannot give (a preloaded library on Windows, say)
// makes Start fail.
struct ChildOptions {
  std::vector<std::string> args;
  // Variables set in the child's environment, over the test's own, which stays as it is.
  std::vector<std::pair<std::string, std::string>> environment;
  // A library loaded into the child ahead of all others (POSIX: LD_PRELOAD), or none.
  const char* preload = nullptr;
  ChildOutput output = ChildOutput::Collected;
  // A file opened as the child's standard input instead of the pipe that Write writes to.
  const char* inputFile = nullptr;
};

class Child {
 public:
  // Runs the console program, or `program` instead: a path on POSIX; on Windows the name of a
  // program beside the running one.
  explicit Child(const char* program = nullptr);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Starts the console program as `options` say; false also for an option that the platform
  // cannot give.
  bool Start(const ChildOptions& options);
  bool Start(const std::vector<std::string>& args = {},
             ChildOutput output = ChildOutput::Collected) {
    ChildOptions options;
    options.args = args;
    options.output = output;
    return Start(options);
  }
  bool Write(const std::string& bytes);
  void CloseInput();
  // True once the output holds text `count` times.
  bool WaitForOutput(const std::string& text, int count, int timeoutMs);
  // The exit status, 128 and the signal's number when a signal ended the program, or -1 when
  // it had not ended within the time and was killed.
  int Wait(int timeoutMs);
  std::string Output();
  // The descriptors (handles on Windows) the running program holds open.
  int OpenHandles();
  // The running program's peak resident memory so far, or -1.
  long PeakKilobytes();
  // What Linux says of the running program in /proc/PID/`name` ("timerslack_ns", say), without
  // its line end; "" where there is no such entry.
  std::string ProcEntry(const std::string& name);
  // Once Wait has returned.
  Usage Used() const { return used_; }

 private:
  struct Process;  // the platform's handles
  struct ProcessDeleter {
    void operator()(Process* process) const;
  };
  void Collect();
  // True once the program has closed its output, as it does when it ends.
  bool WaitForOutputEnd(int timeoutMs);
  // Reads what the child wrote; 0 at its end.
  long ReadOutput(char* buffer, unsigned long size);

  const char* program_;
  std::unique_ptr<Process, ProcessDeleter> process_;
  std::thread collector_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string output_;
  bool outputEnded_ = false;
  Usage used_;
};

// The words of the wrapper that runs the program under it, from MERIVAULT_CONSOLE_WRAPPER
// (valgrind, say): they come first, the first found on PATH; none where it is not set (POSIX).
std::vector<std::string> WrapperWords();

// Input of count commands, "cmd 0" to "cmd count-1", a line each.
std::string Commands(int count);

// The system's words for a write to `output` that fails, as the program should give them.
std::string WriteFailureReason(ChildOutput output);

// The console's standard output as the platform writes it: "\r\n" for each "\n" on Windows.
std::string ConsoleText(const std::string& text);
