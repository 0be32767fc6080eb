/*
 * Sorts each read into a command to send, a piece to skip or the end, with `reading` carrying the
 * line's state from one call to the next.
 */
#include "console/piece.h"

#include <string.h>  // NOLINT(modernize-deprecated-headers): strnlen is POSIX's

#include <cstddef>

#include "console/line_reader.h"

Step MakePiece(char* msg, int size, int numRead, Reading& reading, int& length) {
  if (numRead == consoleInputEnded) {
    reading.ended = true;
    if (reading.atLineStart || reading.skipping) {
      return Step::End;
    }
    // The line's earlier pieces were already sent, so an empty piece goes on to become its line
    // feed.
    numRead = 0;
  } else if (numRead < size - 1 && (numRead == 0 || msg[numRead - 1] != '\n')) {
    reading.ended = true;
  }
  const bool endsLine = reading.ended || msg[numRead - 1] == '\n';
  const bool wasAtLineStart = reading.atLineStart;
  const bool wasSkipping = reading.skipping;
  reading.atLineStart = endsLine;
  if (wasSkipping) {
    reading.skipping = !endsLine;
    return reading.ended ? Step::End : Step::Skip;
  }
  if (wasAtLineStart && numRead > 0 && msg[0] == '\n') {
    return Step::End;
  }
  length = static_cast<int>(strnlen(msg, static_cast<std::size_t>(numRead)));
  if (length < numRead || reading.ended) {
    // "ab\0cd\n" has length 2 of 6 and goes out as "ab\n"; without its line feed, the next pieces
    // are skipped too.
    reading.skipping = length < numRead && !endsLine;
    if (wasAtLineStart && length == 0) {
      // Nothing of the line comes before its NUL: there is no command to send.
      return reading.ended ? Step::End : Step::Skip;
    }
    // Both bytes fit, as a NUL was cut off or the read fell short of size - 1.
    msg[length++] = '\n';
    msg[length] = '\0';
  }
  return Step::Send;
}
