#pragma once

#include "console/ends.h"
#include "console/failure.h"

// What ConsoleReadLine gives besides a count of bytes.
constexpr int consoleInputEnded = -1;
constexpr int consoleOutputFailed = -2;
constexpr int consoleInputFailed = -3;

// Shows `prompt`, then reads one line of standard input into `line` as fgets does: at most
// size - 1 bytes, up to and including the line feed, then a NUL; the rest of a longer line comes
// with the next calls, each after its own prompt. The bytes are the console's narrow characters,
// a typed line ending in a single line feed. Returns the number of bytes stored before the
// terminating NUL (they may hold NULs of their own); fewer than size - 1 without a line feed only
// when the input ends there. consoleInputEnded at the end of the input; consoleInputFailed when
// it could not be read, and consoleOutputFailed when the prompt could not be written, each with
// `failure` saying why. Standard input is read as `ends` says it is.
int ConsoleReadLine(const Ends& ends, const char* prompt, char* line, int size, Failure& failure);

// Whether the end of the input, or the empty line that ended the program (`inputEnded` false),
// was echoed with a line end where it was typed, leaving the cursor at the start of a line.
bool ConsoleEndEchoed(const Ends& ends, bool inputEnded);
