#pragma once

// A model of the commands that the console makes of its input, line by line, for the tests.

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

// What the console must send for the input: fgets pieces of at most 1023 bytes, up to an empty
// line. A piece with a NUL goes out as the bytes before it and a line feed, and the rest of its
// line is passed over; a line that begins with a NUL sends nothing. A line feed read alone after a
// full piece is that line's end, not an empty line, and is sent; so is the input's last line
// without its line feed, which gets one, and, when the input ends right after a full piece, a line
// feed alone. Each read comes after a prompt; finalPrompt tells that the last one sent nothing.
struct Expected {
  std::vector<std::string> pieces;
  std::size_t prompts = 0;
  bool finalPrompt = true;
};

inline Expected ExpectedPieces(const std::string& input) {
  Expected expected;
  std::vector<std::string>& pieces = expected.pieces;
  std::size_t at = 0;
  bool atLineStart = true;
  bool skipping = false;
  bool endedInPiece = false;
  while (at < input.size()) {
    const std::size_t lineFeed = input.find('\n', at);
    const std::size_t through = lineFeed == std::string::npos ? input.size() : lineFeed + 1;
    const std::size_t take = std::min<std::size_t>(1023, through - at);
    std::string line = input.substr(at, take);
    at += take;
    ++expected.prompts;
    expected.finalPrompt = true;
    if (line.back() != '\n' && line.size() < 1023) {
      line.push_back('\n');
      endedInPiece = true;
    }
    const bool wasAtLineStart = atLineStart;
    const bool wasSkipping = skipping;
    atLineStart = line.back() == '\n';
    if (wasSkipping) {
      skipping = !atLineStart;
      continue;
    }
    if (wasAtLineStart && line[0] == '\n') {
      return expected;
    }
    const std::size_t nul = line.find('\0');
    if (nul != std::string::npos) {
      skipping = !atLineStart;
      if (wasAtLineStart && nul == 0) {
        continue;
      }
      line = line.substr(0, nul) + "\n";
    }
    pieces.push_back(line);
    expected.finalPrompt = false;
  }
  if (endedInPiece) {
    return expected;
  }
  // Input that ended with its line feed, or with a full piece, is asked for once more; a line
  // that is not yet ended is ended then.
  ++expected.prompts;
  expected.finalPrompt = atLineStart || skipping;
  if (!expected.finalPrompt) {
    pieces.emplace_back("\n");
  }
  return expected;
}
