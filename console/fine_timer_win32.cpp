#include "console/fine_timer.h"

#include <windows.h>
// After windows.h, whose types it needs.
#include <timeapi.h>

namespace {
constexpr UINT resolutionMs = 1;
}

// Without this a timed wait lasts at least one timer tick, 15.6 ms by default. A refusal leaves
// waits coarser but still bounded, so it is not reported.
FineTimer::FineTimer() : granted_(timeBeginPeriod(resolutionMs) == TIMERR_NOERROR) {}

FineTimer::~FineTimer() {
  if (granted_) {
    timeEndPeriod(resolutionMs);
  }
}
