#include "console/fine_timer.h"

// Other POSIX systems offer no say over how precisely waits are timed.
FineTimer::FineTimer() = default;

FineTimer::~FineTimer() = default;

FineTimer::Hold::Hold() = default;

FineTimer::Hold::~Hold() = default;
