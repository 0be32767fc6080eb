#include "console/line_reader.h"

#include <cstdio>

// A terminal hands over the bytes as typed, so the C library's own reading is the right one.
bool ConsoleReadLine(char* line, int size) { return std::fgets(line, size, stdin) != nullptr; }
