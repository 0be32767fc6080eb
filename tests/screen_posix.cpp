#include "tests/screen_posix.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/child.h"

namespace {

void AppendUtf8(std::string& text, std::uint32_t code) {
  if (code < 0x80) {
    text += static_cast<char>(code);
  } else if (code < 0x800) {
    text += static_cast<char>(0xC0 | (code >> 6));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    text += static_cast<char>(0xE0 | (code >> 12));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (code >> 18));
    text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Whether a signal sent to the process has yet to reach it.
bool SignalPending(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if ((line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) &&
        line.find_first_not_of("0", line.find_first_not_of(" \t", 7)) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// Whether the process sleeps in select, where it waits for a key (the pipe client polls), with
// no signal on its way to it.
bool Waiting(pid_t pid) {
  if (SignalPending(pid)) {
    return false;
  }
  // The system call a process is blocked in, which the kernel tells only while it is blocked
  // ("running" otherwise); the name of the kernel's function it sleeps in differs by version.
  std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  syscall >> number;
  return number == 23 || number == 270;
}

// The bytes the process has read so far, from any descriptor.
long ReadBytes(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string name;
  long value = 0;
  while (io >> name >> value) {
    if (name == "rchar:") {
      return value;
    }
  }
  return -1;
}

// What the terminal's side adds, at one look, to whether the program has settled.
struct TerminalSide {
  bool quiet = true;   // nothing of the program's on its way through it
  bool moved = false;  // the program wrote since the last look
};

// Settled: the program waits for a key, having read every key typed (a key on its way through
// the terminal is in neither the program nor the terminal's queue for a moment), with the
// terminal's side quiet, three times in a row a moment apart. Given up after 10 s in which the
// program read nothing and `look` did not say it moved: a long line's keys take longer than that
// under the sanitizers on a busy machine.
template <typename Look>
bool Settled(pid_t pid, long readBefore, long typed, Look look) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int quiet = 0;
  long readLast = -1;
  while (std::chrono::steady_clock::now() < deadline) {
    const long read = ReadBytes(pid);
    const TerminalSide side = look();
    if (side.moved || read != readLast) {
      deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    }
    readLast = read;
    const bool allRead = readBefore < 0 || read - readBefore >= typed;
    quiet = side.quiet && allRead && Waiting(pid) ? quiet + 1 : 0;
    if (quiet == 3) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  return false;
}

// After a signal, whose wake-up the program reads too: what it has read from now on beyond the
// keys typed so far is keys, so that a key still on its way through the terminal is waited for.
bool Rebase(pid_t pid, long& readBefore, long typed) {
  if (readBefore >= 0) {
    readBefore = ReadBytes(pid) - typed;
  }
  return true;
}

}  // namespace

std::string Describe(const Shown& shown) {
  std::ostringstream text;
  for (const std::string& row : shown.rows) {
    text << "|" << row << "|\n";
  }
  text << "cursor at row " << shown.cursorRow << ", column " << shown.cursorColumn << "\n";
  return text.str();
}

ScreenTerminal::ScreenTerminal(const std::string& program, int width, int height,
                               const std::vector<std::string>& environment)
    : width_(width), height_(height) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(width);
  size.ws_row = static_cast<unsigned short>(height);
  int slave = -1;
  if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) {
    return;
  }
  child_ = fork();
  if (child_ == 0) {
    close(master_);
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    if (slave > 2) {
      close(slave);
    }
    std::vector<char*> variables;
    for (const std::string& variable : environment) {
      variables.push_back(const_cast<char*>(variable.c_str()));
    }
    variables.push_back(nullptr);
    std::vector<std::string> words = WrapperWords();
    words.push_back(program);
    std::vector<char*> arguments;
    for (std::string& word : words) {
      arguments.push_back(word.data());
    }
    arguments.push_back(nullptr);
    execvpe(arguments[0], arguments.data(), variables.data());
    _exit(127);
  }
  slave_ = slave;
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  vterm_ = vterm_new(height, width);
  vterm_set_utf8(vterm_, 1);
  vterm_screen_reset(vterm_obtain_screen(vterm_), 1);
  Settle();
  readBefore_ = ReadBytes(child_);
}

ScreenTerminal::~ScreenTerminal() {
  if (child_ > 0) {
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  if (master_ >= 0) {
    close(master_);
  }
  if (slave_ >= 0) {
    close(slave_);
  }
  if (vterm_ != nullptr) {
    vterm_free(vterm_);
  }
}

void ScreenTerminal::Pump() {
  char bytes[4096];
  for (;;) {
    const ssize_t count = read(master_, bytes, sizeof bytes);
    if (count <= 0) {
      return;
    }
    output_.append(bytes, static_cast<std::size_t>(count));
    vterm_input_write(vterm_, bytes, static_cast<std::size_t>(count));
  }
}

// Settled with nothing of its output untaken; the time to give up runs from the program's last
// write too (valgrind takes its time).
bool ScreenTerminal::Settle() {
  return Settled(child_, readBefore_, typed_, [this]() {
    const std::size_t before = output_.size();
    Pump();
    int unread = 0;
    ioctl(slave_, FIONREAD, &unread);
    TerminalSide side;
    side.quiet = unread == 0 && output_.size() == before;
    side.moved = output_.size() != before;
    return side;
  });
}

bool ScreenTerminal::Type(const std::string& bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t count = write(master_, bytes.data() + at, bytes.size() - at);
    if (count <= 0) {
      return false;
    }
    at += static_cast<std::size_t>(count);
    typed_ += count;
  }
  return Settle();
}

bool ScreenTerminal::Resize(int width) {
  Pump();
  width_ = width;
  vterm_set_size(vterm_, height_, width);
  winsize size{};
  size.ws_col = static_cast<unsigned short>(width);
  size.ws_row = static_cast<unsigned short>(height_);
  ioctl(master_, TIOCSWINSZ, &size);
  // The signal may not have woken the program yet when it is first seen waiting.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return Settle() && Rebase(child_, readBefore_, typed_);
}

int ScreenTerminal::EndWith(const std::string& keys) {
  if (child_ <= 0 ||
      write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
    return -1;
  }
  int status = -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    Pump();
    if (waitpid(child_, &status, WNOHANG) == child_) {
      child_ = -1;
      return status;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return -1;
}

bool ScreenTerminal::Signal(int signal) {
  kill(child_, signal);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return Settle() && Rebase(child_, readBefore_, typed_);
}

Shown ScreenTerminal::Screen() const {
  Shown shown;
  VTermScreen* screen = vterm_obtain_screen(vterm_);
  for (int row = 0; row < height_; ++row) {
    std::string text;
    for (int column = 0; column < width_; ++column) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen, VTermPos{row, column}, &cell);
      if (cell.chars[0] == 0) {
        text += ' ';
        continue;
      }
      if (cell.chars[0] == static_cast<std::uint32_t>(-1)) {
        continue;
      }
      for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
        AppendUtf8(text, cell.chars[i]);
      }
      if (cell.width == 2) {
        ++column;
      }
    }
    text.erase(text.find_last_not_of(' ') + 1);
    shown.rows.push_back(text);
  }
  while (!shown.rows.empty() && shown.rows.back().empty()) {
    shown.rows.pop_back();
  }
  VTermPos cursor{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &cursor);
  shown.cursorRow = cursor.row;
  shown.cursorColumn = cursor.col;
  return shown;
}

namespace {

int tmuxServers = 0;

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

// Settled, given up 10 s on, and tmux has taken the program's output in.
bool SettledAt(pid_t pid, long readBefore, long typed) {
  if (!Settled(pid, readBefore, typed, [] { return TerminalSide{}; })) {
    return false;
  }
  // tmux reads what the program wrote as it comes; a moment is plenty.
  std::this_thread::sleep_for(std::chrono::milliseconds(15));
  return true;
}

}  // namespace

bool TmuxFound() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

TmuxTerminal::TmuxTerminal(const std::string& program, int width, int height,
                           const std::vector<std::string>& environment)
    : socket_("merivault-screen-" + std::to_string(getpid()) + "-" +
              std::to_string(tmuxServers++)) {
  // tmux's own environment for the pane (TMUX among it), and the test's.
  std::string command = "exec env";
  for (const std::string& variable : environment) {
    command += " " + Quoted(variable);
  }
  command += " " + Quoted(program);
  Tmux("-f /dev/null new-session -d -s t -x " + std::to_string(width) + " -y " +
       std::to_string(height) + " " + Quoted(command));
  const std::string pid = Tmux("display-message -p -t t '#{pane_pid}'");
  if (!pid.empty()) {
    pid_ = static_cast<pid_t>(std::stol(pid));
    SettledAt(pid_, -1, 0);
    readBefore_ = ReadBytes(pid_);
  }
}

TmuxTerminal::~TmuxTerminal() { Tmux("kill-server"); }

std::string TmuxTerminal::Tmux(const std::string& arguments) const {
  const std::string command = "tmux -L " + socket_ + " " + arguments + " 2>/dev/null";
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return output;
  }
  char bytes[4096];
  std::size_t count = 0;
  while ((count = std::fread(bytes, 1, sizeof bytes, pipe)) > 0) {
    output.append(bytes, count);
  }
  pclose(pipe);
  while (!output.empty() && output.back() == '\n') {
    output.pop_back();
  }
  return output;
}

bool TmuxTerminal::Type(const std::string& bytes) {
  // A few hundred keys a command, as a command line holds only so much.
  for (std::size_t at = 0; at < bytes.size(); at += 500) {
    std::string hex;
    for (std::size_t i = at; i < bytes.size() && i < at + 500; ++i) {
      char digits[4];
      std::snprintf(digits, sizeof digits, " %02x", static_cast<unsigned char>(bytes[i]));
      hex += digits;
    }
    Tmux("send-keys -t t -H" + hex);
  }
  typed_ += static_cast<long>(bytes.size());
  return SettledAt(pid_, readBefore_, typed_);
}

int TmuxTerminal::End() {
  Tmux("send-keys -t t -H 05 15 0d");
  for (int i = 0; i < 2000; ++i) {
    if (kill(pid_, 0) != 0) {
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return -1;
}

bool TmuxTerminal::Resize(int width) {
  Tmux("resize-window -t t -x " + std::to_string(width));
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return SettledAt(pid_, readBefore_, typed_) && Rebase(pid_, readBefore_, typed_);
}

bool TmuxTerminal::Signal(int signal) {
  kill(pid_, signal);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return SettledAt(pid_, readBefore_, typed_) && Rebase(pid_, readBefore_, typed_);
}

// tmux takes the program's output in as it comes: what it shows is read until it holds still.
Shown TmuxTerminal::Screen() const {
  Shown shown = Captured();
  for (int i = 0; i < 100; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Shown again = Captured();
    if (again == shown) {
      break;
    }
    shown = std::move(again);
  }
  return shown;
}

Shown TmuxTerminal::Captured() const {
  Shown shown;
  std::istringstream rows(Tmux("capture-pane -p -t t"));
  std::string row;
  while (std::getline(rows, row)) {
    row.erase(row.find_last_not_of(' ') + 1);
    shown.rows.push_back(row);
  }
  while (!shown.rows.empty() && shown.rows.back().empty()) {
    shown.rows.pop_back();
  }
  std::istringstream cursor(Tmux("display-message -p -t t '#{cursor_y} #{cursor_x}'"));
  cursor >> shown.cursorRow >> shown.cursorColumn;
  return shown;
}

int TmuxTerminal::History() const {
  return std::atoi(Tmux("display-message -p -t t '#{history_size}'").c_str());
}
