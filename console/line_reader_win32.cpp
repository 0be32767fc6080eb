#include <windows.h>

#include <cerrno>
#include <cstdio>

#include "console/ends.h"
#include "console/failure.h"
#include "console/line_reader.h"
#include "console/output.h"
#include "console/plain_line.h"
#include "console/wide_line_win32.h"

namespace {

int ReadConsoleUnits(void* console, wchar_t* units, int capacity) {
  DWORD numRead = 0;
  if (!ReadConsoleW(console, units, static_cast<DWORD>(capacity), &numRead, nullptr)) {
    return -1;
  }
  return static_cast<int>(numRead);
}

// Static, so that what is left of a long line lives from one call to the next without the heap.
WideLineReader consoleReader(ReadConsoleUnits, GetStdHandle(STD_INPUT_HANDLE));

}  // namespace

// A console is read as UTF-16 and converted here; pipes and files never had the console host's
// fault, and keep the C library's reading, byte for byte.
int ConsoleReadLine(const Ends& ends, const char* prompt, char* line, int size, Failure& failure) {
  if (!OutputText(prompt)) {
    failure = FailureNow(FailureSide::Output);
    return consoleOutputFailed;
  }
  if (!ends.inputTyped) {
    const int numRead = PlainReadLine(stdin, line, size);
    if (numRead == consoleInputFailed) {
      failure = FailureNow(FailureSide::Input);
    }
    return numRead;
  }
  const int length = consoleReader.ReadLine(line, size, GetConsoleCP());
  if (length == WideLineReader::failed) {
    // errno is too coarse for why; the system's error goes beside it, as the C runtime's own do.
    failure = {FailureSide::Input, EIO, consoleReader.Error()};
    return consoleInputFailed;
  }
  return length >= 0 ? length : consoleInputEnded;
}

// A console ends its input with Enter, after Ctrl+Z, as every line.
bool ConsoleEndEchoed(const Ends& ends, bool /*inputEnded*/) { return ends.inputTyped; }
