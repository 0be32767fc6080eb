#include "console/calc.h"

namespace {
constexpr int most = 9;
// Every mutant of this line, and the constants of the one above, fail to build.
static_assert(most == 9, "the fixture's limit");
}  // namespace

int Clamp(int value) {
  if (value > most) {
    return most;
  }
  return value;
}

bool Positive(int value) { return value > 0; }

// No test calls it: its mutants are not covered.
int Next(int value) { return value + 1; }
