// Leaves Positive(0) untried, so that the mutants that only it would tell apart survive, and Next
// uncalled. With MUTANTS_FIXTURE_FAIL set it fails unmutated, as a broken suite would.

#include <cstdlib>

#include "console/calc.h"

int main() {
  const bool passed = Clamp(20) == 9 && Clamp(3) == 3 && Positive(1) && !Positive(-1);
  return passed && std::getenv("MUTANTS_FIXTURE_FAIL") == nullptr ? 0 : 1;
}
