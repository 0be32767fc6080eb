#include <windows.h>

#include "console/ends.h"

namespace {

// The mode of the console that `handle` is, or false where it is none.
bool ConsoleMode(HANDLE handle, DWORD& mode) {
  return handle != INVALID_HANDLE_VALUE && handle != nullptr &&
         GetConsoleMode(handle, &mode) != FALSE;
}

}  // namespace

Ends EndsFind() {
  EndsFound found;
  DWORD inputMode = 0;
  found.inputTyped = ConsoleMode(GetStdHandle(STD_INPUT_HANDLE), inputMode);
  DWORD outputMode = 0;
  found.outputTyped = ConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), outputMode);
  found.consoleMode = outputMode;
  return EndsDecide(found);
}
