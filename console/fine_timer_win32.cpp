#include <windows.h>
// After windows.h, whose types they need.
#include <processthreadsapi.h>
#include <timeapi.h>

#include "console/fine_timer.h"

namespace {
constexpr UINT resolutionMs = 1;
}

// Windows 11 may ignore the timer request of a process it throttles for power, such as one whose
// console window is hidden; opting out keeps the drain at 1 ms. Older systems refuse the request,
// which changes nothing, so the result is not looked at.
FineTimer::FineTimer() {
  PROCESS_POWER_THROTTLING_STATE state{};
  state.Version = PROCESS_POWER_THROTTLING_CURRENT_VERSION;
  state.ControlMask = PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION;
  state.StateMask = 0;
  SetProcessInformation(GetCurrentProcess(), ProcessPowerThrottling, &state, sizeof state);
}

FineTimer::~FineTimer() = default;

// Without this a timed wait lasts at least one timer tick, 15.6 ms by default. Since Windows 10
// version 2004 it makes this program's own waits finer, and a faster timer still costs power, so
// it is held only while a command is in flight. A refusal leaves waits coarser but still
// bounded, so it is not reported.
FineTimer::Hold::Hold() : granted_(timeBeginPeriod(resolutionMs) == TIMERR_NOERROR) {}

FineTimer::Hold::~Hold() {
  if (granted_) {
    timeEndPeriod(resolutionMs);
  }
}
