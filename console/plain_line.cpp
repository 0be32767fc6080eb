#include "console/plain_line.h"

#include <cstdio>
#include <cstring>

#include "console/line_reader.h"

// fgets does not say where its bytes end, and they may hold NULs. Its first NUL is its own when
// a line feed comes just before it (fgets stops at the first) or the buffer is full; otherwise,
// over a buffer filled with line feeds beforehand, its NUL is the last NUL there.
int PlainReadLine(std::FILE* stream, char* line, int size) {
  if (size <= 0) {
    return consoleInputEnded;
  }
  std::memset(line, '\n', static_cast<std::size_t>(size));
  if (std::fgets(line, size, stream) == nullptr) {
    return consoleInputEnded;
  }
  const char* const limit = line + size;
  const char* end = line + std::strlen(line);
  if (end == limit - 1 || (end > line && end[-1] == '\n')) {
    return static_cast<int>(end - line);
  }
  while (const void* further =
             std::memchr(end + 1, '\0', static_cast<std::size_t>(limit - end - 1))) {
    end = static_cast<const char*>(further);
  }
  return static_cast<int>(end - line);
}
