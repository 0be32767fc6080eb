#pragma once

// Reads one line of standard input into `line` as fgets does: at most size - 1 bytes, up to and
// including the line feed, then a NUL; the rest of a longer line comes with the next calls. The
// bytes are the console's narrow characters, a typed line ending in a single line feed. False at
// the end of the input or on a read error.
bool ConsoleReadLine(char* line, int size);
