#pragma once

#include <windows.h>

// The number of handles the process holds open, or -1. GetProcessHandleCount says, where it
// answers at all: Wine always answers 0 there, and then the system's handle table is counted,
// which on Windows may also hold handles that other threads open meanwhile.
int HandleCount(HANDLE process);
