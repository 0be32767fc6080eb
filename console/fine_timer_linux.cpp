#include <sys/prctl.h>

#include "console/fine_timer.h"

namespace {
constexpr unsigned long slackNs = 1000;
// Zero puts the thread back on the default slack.
constexpr unsigned long defaultSlack = 0;
}  // namespace

// Linux lets a timed wait overrun by the thread's timer slack, 50 us by default: a twentieth of
// the drain's wait. The slack costs nothing while nothing waits, so it is set once for the run.
// A refusal only leaves the default slack, so it is not reported.
FineTimer::FineTimer() : granted_(prctl(PR_SET_TIMERSLACK, slackNs, 0UL, 0UL, 0UL) == 0) {}

FineTimer::~FineTimer() {
  if (granted_) {
    prctl(PR_SET_TIMERSLACK, defaultSlack, 0UL, 0UL, 0UL);
  }
}

FineTimer::Hold::Hold() = default;

FineTimer::Hold::~Hold() = default;
