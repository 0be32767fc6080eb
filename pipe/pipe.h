#pragma once

// The process's one connection to the Merivault server, opened on demand by the first transfer
// and kept until PipeClose. Every transfer is bounded by a time limit in milliseconds; a negative
// limit waits without end, and a limit of 0 never blocks.

// Reads what the server has sent, at most `size` bytes, into `buffer`. Returns the number of
// bytes read, 0 for a size of 0 or less once the connection is open, and -1 for any failure: no
// connection, an error, the server gone, or the time limit reached.
int PipeRead(void* buffer, int size, int timeoutMs);

// Sends `size` bytes from `buffer`. Returns `size`, 0 for a size of 0 or less once the connection
// is open, and -1 for any failure, as PipeRead. A write that reaches its time limit unfinished,
// when part of its bytes went out or may have, also closes the connection, as PipeClose does, so
// that the part sent is never joined to what the next write sends.
int PipeWrite(const void* buffer, int size, int timeoutMs);

// Closes the connection if one is open; the next transfer opens a new one.
void PipeClose();
