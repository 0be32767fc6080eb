// The loop's line cutting against the model of lines, NULs and pieces, for random input read
// as fgets reads it and ended either way a reader may end it: what is sent, and how many times
// the loop asks for input.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "console/line_reader.h"
#include "console/piece.h"
#include "tests/piece_model.h"
#include "tests/random_cases.h"

namespace {

constexpr int msgSize = 1024;

// Lines near the edges of a piece (1022 to 1024 bytes and twice that), NULs anywhere, empty
// lines, and a last line with or without its line feed.
std::string RandomInput(std::mt19937& rng) {
  const auto pick = [&](int most) { return std::uniform_int_distribution<int>(0, most)(rng); };
  std::string input;
  const int lines = pick(8);
  for (int line = 0; line < lines; ++line) {
    const int edges[] = {0,           1,         pick(40),        msgSize - 2,
                         msgSize - 1, msgSize,   2 * msgSize - 2, 2 * msgSize - 1,
                         2 * msgSize, pick(3000)};
    const int length = edges[pick(9)];
    const bool nuls = pick(3) == 0;
    for (int i = 0; i < length; ++i) {
      input.push_back(nuls && pick(30) == 0 ? '\0' : static_cast<char>('a' + pick(25)));
    }
    // Now and then a NUL at a piece's edge, or right after a line feed.
    if (length > 0 && pick(4) == 0) {
      input[static_cast<std::size_t>(pick(1) == 0 ? length - 1 : pick(length - 1))] = '\0';
    }
    if (line + 1 < lines || pick(2) != 0) {
      input.push_back('\n');
    }
  }
  return input;
}

// What the loop makes of the input read in fgets' pieces: the commands sent, and the reads.
struct Made {
  std::vector<std::string> pieces;
  std::size_t reads = 0;
};

// The input's end comes as consoleInputEnded or, when `endsEmpty`, as a read of no bytes, which
// ends it too. A line feed lies just before the piece's buffer, none of its bytes.
Made MakeAll(const std::string& input, bool endsEmpty) {
  Made made;
  Reading reading;
  std::size_t at = 0;
  char buffer[1 + msgSize];
  buffer[0] = '\n';
  char* const msg = buffer + 1;
  while (!reading.ended && made.reads <= input.size() + 1) {
    ++made.reads;
    int numRead = endsEmpty ? 0 : consoleInputEnded;
    if (at < input.size()) {
      const std::size_t lineFeed = input.find('\n', at);
      const std::size_t through = lineFeed == std::string::npos ? input.size() : lineFeed + 1;
      const std::size_t take = std::min<std::size_t>(msgSize - 1, through - at);
      std::memcpy(msg, input.data() + at, take);
      msg[take] = '\0';
      numRead = static_cast<int>(take);
      at += take;
    }
    int length = -1;
    const Step step = MakePiece(msg, msgSize, numRead, reading, length);
    if (step == Step::End) {
      break;
    }
    if (step == Step::Send) {
      EXPECT_GT(length, 0);
      EXPECT_LT(length, msgSize);
      made.pieces.emplace_back(msg, static_cast<std::size_t>(std::max(length, 0)));
    }
  }
  return made;
}

std::string Shown(const std::vector<std::string>& pieces) {
  std::string text;
  for (const std::string& piece : pieces) {
    text += "[" + std::to_string(piece.size()) + ": " + piece.substr(0, 8) + "...]";
  }
  return text;
}

TEST(PieceTest, AnyInputMakesTheModelsCommands) {
  ForRandomCases("line cutting", RandomCaseTime(3), [](std::mt19937& rng) {
    const std::string input = RandomInput(rng);
    const Expected expected = ExpectedPieces(input);
    for (const bool endsEmpty : {false, true}) {
      SCOPED_TRACE(endsEmpty ? "ended by a read of no bytes" : "ended");
      const Made made = MakeAll(input, endsEmpty);
      ASSERT_EQ(made.pieces, expected.pieces) << Shown(made.pieces) << " for " << input.size()
                                              << " bytes, expected " << Shown(expected.pieces);
      ASSERT_EQ(made.reads, expected.prompts) << input.size() << " bytes";
    }
  });
}

}  // namespace
