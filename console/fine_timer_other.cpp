#include "console/fine_timer.h"

// Other POSIX systems offer no say over how precisely waits are timed.
FineTimer::FineTimer() : granted_(false) {}

FineTimer::~FineTimer() = default;
