#pragma once

// Lets the waits of a command be timed to the millisecond, so that the drain's 1 ms wait before
// each command lasts about 1 ms and not a whole scheduler tick. A FineTimer lives for the run; a
// FineTimer::Hold lives while one command is in flight, so that a console left at its prompt
// costs the machine nothing.
class FineTimer {
 public:
  FineTimer();
  ~FineTimer();  // NOLINT(performance-trivially-destructible): it gives the slack back on Linux
  FineTimer(const FineTimer&) = delete;
  FineTimer& operator=(const FineTimer&) = delete;

  class Hold {
   public:
    Hold();
    ~Hold();  // NOLINT(performance-trivially-destructible): it gives the timer back on Windows
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    // Whether the system took the request, and so whether it is to be withdrawn. Where there is
    // no request to make, it stays unused.
    [[maybe_unused]] bool granted_ = false;
  };

 private:
  // As Hold's, for what is asked for the whole run.
  [[maybe_unused]] bool granted_ = false;
};
