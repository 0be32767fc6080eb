#include "console/table.h"

#include <iterator>

namespace {
// A line gcov counts no code on: its mutants run the tests that execute a line naming it.
constexpr int sizes[] = {4, 5, 6};
}  // namespace

int Size(int index) { return index < static_cast<int>(std::size(sizes)) ? sizes[index] : 0; }
