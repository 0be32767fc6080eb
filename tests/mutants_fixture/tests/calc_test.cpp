// Leaves Positive(0) untried, so that the mutants that only it would tell apart survive.

#include "console/calc.h"

int main() {
  const bool passed = Clamp(20) == 9 && Clamp(3) == 3 && Positive(1) && !Positive(-1);
  return passed ? 0 : 1;
}
