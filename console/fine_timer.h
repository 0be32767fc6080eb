#pragma once

// For as long as it lives, asks the system to time short waits to the millisecond, so that the
// drain's 1 ms wait before each command lasts about 1 ms and not a whole scheduler tick.
class FineTimer {
 public:
  FineTimer();
  ~FineTimer();
  FineTimer(const FineTimer&) = delete;
  FineTimer& operator=(const FineTimer&) = delete;

 private:
  // Whether the system took the request, and so whether it is to be withdrawn.
  bool granted_ = false;
};
