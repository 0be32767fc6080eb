#pragma once

// The console program in a pseudo-terminal whose output a real terminal emulator (libvterm)
// takes in, for tests of what a person at a terminal sees: keys are written to the terminal, its
// width changed, and each step waits until the program has drawn everything and waits for the
// next key.

#include <sys/types.h>

#include <string>
#include <vector>

struct VTerm;

struct Shown {
  // Each row's text, spaces at its end left out; a wide character stands once.
  std::vector<std::string> rows;
  int cursorRow = 0;
  int cursorColumn = 0;
  bool operator==(const Shown& other) const {
    return rows == other.rows && cursorRow == other.cursorRow && cursorColumn == other.cursorColumn;
  }
};
std::string Describe(const Shown& shown);

// A terminal a test types at.
class Terminal {
 public:
  virtual ~Terminal() = default;
  virtual bool Started() const = 0;
  // Types `bytes` and waits for the program to have drawn them; false when it did not settle.
  virtual bool Type(const std::string& bytes) = 0;
  virtual bool Resize(int width) = 0;
  // Sends `signal` to the program and waits as Type does.
  virtual bool Signal(int signal) = 0;
  virtual Shown Screen() const = 0;
  // Ends the program with an empty line; its status as waitpid gives it (0 where it is not this
  // process's child and it ended), or -1 when it did not end.
  virtual int End() = 0;
};

// libvterm, which keeps each row where it was when the width changes, as xterm does.
class ScreenTerminal : public Terminal {
 public:
  // Starts `program` at a terminal of `width` by `height` with `environment` (NAME=value).
  ScreenTerminal(const std::string& program, int width, int height,
                 const std::vector<std::string>& environment);
  ~ScreenTerminal() override;
  ScreenTerminal(const ScreenTerminal&) = delete;
  ScreenTerminal& operator=(const ScreenTerminal&) = delete;

  bool Started() const override { return child_ > 0; }
  bool Type(const std::string& bytes) override;
  bool Resize(int width) override;
  bool Signal(int signal) override;
  Shown Screen() const override;
  // Ctrl+E and Ctrl+U take the whole line away, and Enter on the empty line ends the program.
  int End() override { return EndWith("\x05\x15\r"); }
  // Ends the program with `keys`, which end its input, and waits for it as End does.
  int EndWith(const std::string& keys);
  // Every byte the program wrote, as the terminal received them.
  const std::string& Output() const { return output_; }

 private:
  bool Settle();
  void Pump();

  pid_t child_ = -1;
  int master_ = -1;
  // The terminal's own end, kept to see what the program has not read yet.
  int slave_ = -1;
  int width_;
  int height_;
  VTerm* vterm_ = nullptr;
  std::string output_;
  // What the program had read before the first key, and the keys' bytes typed since.
  long readBefore_ = -1;
  long typed_ = 0;
};

// tmux, which lays its lines out again when the width changes, as most terminals do; a server
// of its own. Only the visible rows are shown.
class TmuxTerminal : public Terminal {
 public:
  TmuxTerminal(const std::string& program, int width, int height,
               const std::vector<std::string>& environment);
  ~TmuxTerminal() override;
  TmuxTerminal(const TmuxTerminal&) = delete;
  TmuxTerminal& operator=(const TmuxTerminal&) = delete;

  bool Started() const override { return pid_ > 0; }
  bool Type(const std::string& bytes) override;
  bool Resize(int width) override;
  bool Signal(int signal) override;
  Shown Screen() const override;
  int End() override;
  // The rows tmux holds above its screen.
  int History() const;

 private:
  std::string Tmux(const std::string& arguments) const;
  Shown Captured() const;

  std::string socket_;
  pid_t pid_ = -1;
  long readBefore_ = -1;
  long typed_ = 0;
};

// Whether tmux is there to be driven.
bool TmuxFound();
