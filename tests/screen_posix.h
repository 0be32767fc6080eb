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

class ScreenTerminal {
 public:
  // Starts `program` at a terminal of `width` by `height` with `environment` (NAME=value).
  ScreenTerminal(const std::string& program, int width, int height,
                 const std::vector<std::string>& environment);
  ~ScreenTerminal();
  ScreenTerminal(const ScreenTerminal&) = delete;
  ScreenTerminal& operator=(const ScreenTerminal&) = delete;

  bool Started() const { return child_ > 0; }
  // Types `bytes` and waits for the program to have drawn them; false when it did not settle.
  bool Type(const std::string& bytes);
  bool Resize(int width);
  // Sends `signal` to the program and waits as Type does.
  bool Signal(int signal);
  // Waits until the program has ended; its status as waitpid gives it, or -1.
  int Wait();
  Shown Screen() const;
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
