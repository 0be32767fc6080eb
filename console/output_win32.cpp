#include <io.h>

#include "console/output.h"

// The C runtime's own write, in the text mode that standard output has: each line feed goes out
// as CR LF, to a console in its output code page, as the stream would write it.
long OutputWrite(const char* bytes, unsigned size) { return _write(1, bytes, size); }
