#pragma once

#include <cstdio>

// fgets, telling how many bytes it stored: as ConsoleReadLine, for a stream read byte for byte.
// A descriptor left non-blocking by an earlier program is waited on, not taken for the end.
int PlainReadLine(std::FILE* stream, char* line, int size);

// For the above, from the platform: waits until `stream` has input again after a read found
// none yet (EAGAIN, EINTR); false, with errno set, where it cannot.
bool PlainWait(std::FILE* stream);
