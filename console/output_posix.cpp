#include <unistd.h>

#include "console/output.h"

long OutputWrite(const char* bytes, unsigned size) { return write(STDOUT_FILENO, bytes, size); }
