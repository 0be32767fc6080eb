#include <cstdio>

#include "console/line_reader.h"
#include "console/output.h"
#include "console/plain_line.h"

int ConsoleReadLine(const char* prompt, char* line, int size) {
  if (!OutputText(prompt)) {
    return consoleOutputFailed;
  }
  return PlainReadLine(stdin, line, size);
}
