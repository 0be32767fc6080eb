/*
 * Derives exit status and wording from the failed side alone; the error codes play no part.
 */
#include "console/failure.h"

int FailureStatus(const Failure& failure) { return failure.side == FailureSide::None ? 0 : 1; }

const char* FailureDeed(const Failure& failure) {
  return failure.side == FailureSide::Output ? "write the output" : "read the input";
}
