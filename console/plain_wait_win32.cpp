#include <cstdio>

#include "console/plain_line.h"

// The C runtime's reads of a pipe or a file block, so none comes back for want of input.
bool PlainWait(std::FILE* /*stream*/) { return false; }
