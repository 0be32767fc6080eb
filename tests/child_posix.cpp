#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/child.h"

extern char** environ;

struct Child::Process {
  pid_t pid = -1;
  int input = -1;
  int output = -1;
  int terminal = -1;  // the test's side of a terminal that the child writes to
  int status = -1;
};

void Child::ProcessDeleter::operator()(Process* process) const { delete process; }

Child::Child(const char* program)
    : program_(program != nullptr ? program : MERIVAULT_CONSOLE_PATH), process_(new Process) {
  // A child that has already ended must fail the test's writes, not kill the test.
  signal(SIGPIPE, SIG_IGN);
}

namespace {

// The descriptor for the child's standard output when the test does not collect it, or -1; for
// a terminal, `terminal` is given its other side, which the test holds until the child ends.
int UncollectedOutput(ChildOutput output, int& terminal) {
  if (output == ChildOutput::FullDevice) {
    return open("/dev/full", O_WRONLY | O_CLOEXEC);
  }
  if (output == ChildOutput::Terminal) {
    terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal == -1 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) {
      return -1;
    }
    return open(ptsname(terminal), O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  int ends[2];
  if (pipe(ends) == -1) {
    return -1;
  }
  close(ends[0]);
  return ends[1];
}

// The test's environment with `set` set over it, and LD_PRELOAD too for a `preload`.
std::vector<std::string> ChildEnvironment(std::vector<std::pair<std::string, std::string>> set,
                                          const char* preload) {
  if (preload != nullptr) {
    set.emplace_back("LD_PRELOAD", preload);
  }
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    bool replaced = false;
    for (const auto& variable : set) {
      replaced = replaced || text.rfind(variable.first + "=", 0) == 0;
    }
    if (!replaced) {
      entries.push_back(text);
    }
  }
  for (const auto& variable : set) {
    entries.push_back(variable.first + "=" + variable.second);
  }
  return entries;
}

}  // namespace

bool Child::Start(const ChildOptions& options) {
  int input[2] = {-1, -1};
  int output[2];
  if (options.inputFile != nullptr) {
    input[0] = open(options.inputFile, O_RDONLY | O_CLOEXEC);
  } else if (pipe(input) == -1) {
    return false;
  }
  if (input[0] == -1 || pipe(output) == -1) {
    for (const int fd : input) {
      if (fd != -1) {
        close(fd);
      }
    }
    return false;
  }
  int terminal = -1;
  const int uncollected =
      options.output == ChildOutput::Collected ? -1 : UncollectedOutput(options.output, terminal);
  if (options.output != ChildOutput::Collected && uncollected == -1) {
    for (const int fd : {input[0], input[1], output[0], output[1], terminal}) {
      if (fd != -1) {
        close(fd);
      }
    }
    return false;
  }
  // The test's own ends must not leak into the child, or its input would never end.
  if (input[1] != -1) {
    fcntl(input[1], F_SETFD, FD_CLOEXEC);
  }
  fcntl(output[0], F_SETFD, FD_CLOEXEC);

  std::vector<std::string> words = WrapperWords();
  words.emplace_back(program_);
  words.insert(words.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  std::vector<std::string> variables = ChildEnvironment(options.environment, options.preload);
  std::vector<char*> envp;
  for (std::string& variable : variables) {
    envp.push_back(variable.data());
  }
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  if (uncollected == -1) {
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_adddup2(&actions, uncollected, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
  }
  // The test ignores SIGPIPE; the program gets it as a shell would start it, at its default.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  const int spawned =
      posix_spawnp(&process_->pid, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(input[0]);
  close(output[1]);
  if (uncollected != -1) {
    close(uncollected);
  }
  if (spawned != 0) {
    for (const int fd : {input[1], output[0], terminal}) {
      if (fd != -1) {
        close(fd);
      }
    }
    process_->pid = -1;
    return false;
  }
  process_->input = input[1];
  process_->output = output[0];
  process_->terminal = terminal;
  collector_ = std::thread(&Child::Collect, this);
  return true;
}

bool Child::Write(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size() && process_->input != -1) {
    const ssize_t written = write(process_->input, bytes.data() + done, bytes.size() - done);
    if (written <= 0 && errno != EINTR) {
      return false;
    }
    done += written > 0 ? static_cast<std::size_t>(written) : 0;
  }
  return done == bytes.size();
}

void Child::CloseInput() {
  if (process_->input != -1) {
    close(process_->input);
    process_->input = -1;
  }
}

long Child::ReadOutput(char* buffer, unsigned long size) {
  for (;;) {
    const ssize_t numRead = read(process_->output, buffer, size);
    if (numRead >= 0 || errno != EINTR) {
      return static_cast<long>(numRead);
    }
  }
}

int Child::Wait(int timeoutMs) {
  if (process_->pid == -1) {
    return process_->status;
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  pid_t ended = 0;
  rusage usage{};
  // A program's output ends as it exits, so the end of output is waited for without polling;
  // only the last few microseconds before the exit can be reaped are polled.
  WaitForOutputEnd(timeoutMs);
  while ((ended = wait4(process_->pid, &status, WNOHANG, &usage)) == 0 &&
         std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
  if (ended == 0) {
    kill(process_->pid, SIGKILL);
    wait4(process_->pid, &status, 0, &usage);
  }
  used_.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  process_->pid = -1;
  process_->status = ended <= 0            ? -1
                     : WIFEXITED(status)   ? WEXITSTATUS(status)
                     : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                           : -1;
  if (collector_.joinable()) {
    collector_.join();
  }
  for (int* fd : {&process_->output, &process_->terminal}) {
    if (*fd != -1) {
      close(*fd);
      *fd = -1;
    }
  }
  return process_->status;
}

int Child::OpenHandles() {
  // Linux lists a process's descriptors in /proc; elsewhere there is no count to give.
  DIR* fds = opendir(("/proc/" + std::to_string(process_->pid) + "/fd").c_str());
  if (fds == nullptr) {
    return -1;
  }
  int count = 0;
  while (const dirent* entry = readdir(fds)) {
    count += entry->d_name[0] != '.' ? 1 : 0;
  }
  closedir(fds);
  return count;
}

long Child::PeakKilobytes() {
  // Linux keeps the high-water mark in /proc; the exit's rusage would count the test's own
  // memory too, which the child shared until it began the program.
  std::ifstream status("/proc/" + std::to_string(process_->pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) {
      return std::stol(line.substr(6));
    }
  }
  return -1;
}

std::string Child::ProcEntry(const std::string& name) {
  std::ifstream entry("/proc/" + std::to_string(process_->pid) + "/" + name);
  std::string text;
  std::getline(entry, text);
  return text;
}

std::vector<std::string> WrapperWords() {
  std::vector<std::string> words;
  if (const char* wrapper = std::getenv("MERIVAULT_CONSOLE_WRAPPER")) {
    std::istringstream wrapperWords(wrapper);
    for (std::string word; wrapperWords >> word;) {
      words.push_back(word);
    }
  }
  return words;
}

std::string WriteFailureReason(ChildOutput output) {
  return std::strerror(output == ChildOutput::FullDevice ? ENOSPC : EPIPE);
}

std::string ConsoleText(const std::string& text) { return text; }
