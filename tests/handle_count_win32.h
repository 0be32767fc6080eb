#pragma once

// The number of handles the process holds open, or -1. GetProcessHandleCount would say, but
// Wine always answers 0 there; the system's handle table is right on both.
int HandleCount(unsigned long processId);
