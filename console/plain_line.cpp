#include "console/plain_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console/line_reader.h"

namespace {

// fgets does not say where its bytes end, and they may hold NULs. Its first NUL is its own when
// a line feed comes just before it (fgets stops at the first) or the buffer is full; otherwise,
// over a buffer filled with line feeds beforehand, its NUL is the last NUL there. 0 when fgets
// stored nothing.
int ReadSome(std::FILE* stream, char* line, int size) {
  std::memset(line, '\n', static_cast<std::size_t>(size));
  if (std::fgets(line, size, stream) == nullptr) {
    return 0;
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

}  // namespace

// A read that finds no input yet makes fgets fail, or hand back the part of a line before it;
// the line goes on once there is more.
int PlainReadLine(std::FILE* stream, char* line, int size) {
  if (size <= 0) {
    return consoleInputEnded;
  }
  int stored = 0;
  for (;;) {
    stored += ReadSome(stream, line + stored, size - stored);
    if (stored == size - 1 || (stored > 0 && line[stored - 1] == '\n')) {
      return stored;
    }
    if (!std::ferror(stream)) {
      return stored > 0 ? stored : consoleInputEnded;
    }
    const int error = errno;
    if (error != EAGAIN && error != EWOULDBLOCK && error != EINTR) {
      return consoleInputFailed;
    }
    std::clearerr(stream);
    if (!PlainWait(stream)) {
      return consoleInputFailed;
    }
  }
}
