// Run twice at once by the mutation script: each run holds a fixed path in /tmp for a few
// seconds, as the product's suites hold their socket's, so that two runs in one /tmp fail.
// "early" tries Rest before it waits, and fails at once, and "late" after. Rest(0) and below are
// left untried, so that `value < 0` made `value <= 0` survives.

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "console/rest.h"

int main(int argc, char** argv) {
  const bool early = argc > 1 && std::strcmp(argv[1], "early") == 0;
  if (mkdir("/tmp/mutants-fixture-held", 0700) != 0) {
    return 2;
  }
  if (early && !(Rest(7) == 1 && Rest(8) == 0)) {
    return 1;
  }
  sleep(3);
  const bool passed = early || (Rest(7) == 1 && Rest(8) == 0);
  rmdir("/tmp/mutants-fixture-held");
  return passed ? 0 : 1;
}
