#pragma once

// Lets the waits of a command be timed to the millisecond, so that the drain's 1 ms wait before
// each command lasts about 1 ms and not a whole scheduler tick. A FineTimer lives for the run; a
// FineTimer::Hold lives while one command is in flight, so that a console left at its prompt
// costs the machine nothing.
class FineTimer {
 public:
  FineTimer();
  ~FineTimer();
  FineTimer(const FineTimer&) = delete;
  FineTimer& operator=(const FineTimer&) = delete;

  class Hold {
   public:
    Hold();
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    // Whether the system took the request, and so whether it is to be withdrawn.
    bool granted_ = false;
  };

 private:
  bool granted_ = false;
};
