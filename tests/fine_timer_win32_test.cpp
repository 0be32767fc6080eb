// What the console asks of Windows for its 1 ms waits, seen through this program's import table:
// Wine has no power throttling and its timers are fine already, so only the requests can show.

#include <windows.h>
// After windows.h, whose types they need.
#include <processthreadsapi.h>
#include <timeapi.h>

#include <gtest/gtest.h>

#include <vector>

#include "console/fine_timer.h"
#include "tests/import_replaced_win32.h"

extern "C" BOOL(WINAPI* __imp_SetProcessInformation)(HANDLE, PROCESS_INFORMATION_CLASS, LPVOID,
                                                     DWORD);
extern "C" MMRESULT(WINAPI* __imp_timeBeginPeriod)(UINT);
extern "C" MMRESULT(WINAPI* __imp_timeEndPeriod)(UINT);

namespace {

struct Asked {
  PROCESS_INFORMATION_CLASS what = ProcessMemoryPriority;
  DWORD size = 0;
  PROCESS_POWER_THROTTLING_STATE state{};
  std::vector<int> timer;  // +period for each begin, -period for each end
};
Asked asked;

BOOL WINAPI RecordInformation(HANDLE, PROCESS_INFORMATION_CLASS what, LPVOID information,
                              DWORD size) {
  asked.what = what;
  asked.size = size;
  if (size == sizeof asked.state) {
    asked.state = *static_cast<PROCESS_POWER_THROTTLING_STATE*>(information);
  }
  return TRUE;
}
MMRESULT WINAPI RecordBegin(UINT period) {
  asked.timer.push_back(static_cast<int>(period));
  return TIMERR_NOERROR;
}
MMRESULT WINAPI RecordEnd(UINT period) {
  asked.timer.push_back(-static_cast<int>(period));
  return TIMERR_NOERROR;
}

TEST(FineTimerWin32Test, AsksForA1MsTimerPerCommandAndNotToBeThrottledForPower) {
  {
    const ImportReplaced<decltype(__imp_SetProcessInformation)> information(
        __imp_SetProcessInformation, RecordInformation);
    const ImportReplaced<decltype(__imp_timeBeginPeriod)> begin(__imp_timeBeginPeriod, RecordBegin);
    const ImportReplaced<decltype(__imp_timeEndPeriod)> end(__imp_timeEndPeriod, RecordEnd);
    const FineTimer run;
    EXPECT_TRUE(asked.timer.empty()) << "the timer asked for while no command is in flight";
    for (int command = 0; command < 2; ++command) {
      const FineTimer::Hold hold;
    }
  }
  EXPECT_EQ(asked.what, ProcessPowerThrottling);
  EXPECT_EQ(asked.size, static_cast<DWORD>(sizeof(PROCESS_POWER_THROTTLING_STATE)));
  EXPECT_EQ(asked.state.Version, static_cast<ULONG>(PROCESS_POWER_THROTTLING_CURRENT_VERSION));
  // Taken out of throttling for the timer's resolution: the mask says what is decided, the
  // state that it is not throttled.
  EXPECT_EQ(asked.state.ControlMask,
            static_cast<ULONG>(PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION));
  EXPECT_EQ(asked.state.StateMask, 0u);
  EXPECT_EQ(asked.timer, (std::vector<int>{1, -1, 1, -1}));
}

}  // namespace
