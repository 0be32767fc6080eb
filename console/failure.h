#pragma once

// Why the program could not go on: which of its ends failed, and why, as found by the call that
// failed, right after the system's call in it; told once, by main.

enum class FailureSide {
  None,   // nothing failed
  Input,  // standard input could not be read
  Output  // standard output could not be written
};

struct Failure {
  FailureSide side = FailureSide::None;
  // errno's code.
  int error = 0;
  // The system's own, where it keeps one beside errno, whose codes are too coarse to tell
  // (Windows: it calls a broken pipe an invalid argument); 0 where it keeps none.
  unsigned long systemCode = 0;
};

// The program's exit status after `failure`: 1 for a failure of either side, else 0.
int FailureStatus(const Failure& failure);

// What could not be done, for the one line that tells it.
const char* FailureDeed(const Failure& failure);

// For the platform: the failure on `side` of the call just made, as errno, and the system's code
// beside it, stand now.
Failure FailureNow(FailureSide side);

// Why, in the system's words; in `text` (of `size` bytes) where the platform's words need room.
const char* FailureReason(const Failure& failure, char* text, int size);
