#include "console/output.h"

#include <cstdio>

namespace {

// Room for the longest answer with its line end.
constexpr int outputSize = 4096;

// Static, as the stream outlives main's frame.
char output[outputSize];

}  // namespace

// One round trip to a console for each text, and no multibyte character split between writes.
void OutputBegin() { std::setvbuf(stdout, output, _IOFBF, sizeof output); }

// A fixed text needs no formatting; nor does an answer, whose bytes go out as they came.
bool OutputText(const char* text) {
  return std::fputs(text, stdout) != EOF && std::fflush(stdout) == 0;
}

bool OutputAnswer(const char* answer) {
  return std::puts(answer) != EOF && std::fflush(stdout) == 0;
}
