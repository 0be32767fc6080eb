// One line for each operator that finds the right thing done to the wrong object or a table's
// row changed; only listed, never built.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace {
struct Pair {
  const char* name;
  int value;
};
constexpr int ends[] = {SIGINT, SIGTERM};
constexpr Pair pairs[] = {
    {"a", 1},
    {"b", 2},
};
}  // namespace

int Pick(int first, int second);

int Kinds(int* total, int step, int other) {
  int count = 0;
  *total += step;
  count = Pick(step, other);
  // Not in a comment: Pick(other, step) and POLLIN; nor in a string:
  const char* said = "Pick(other, step) EINTR";
  return errno == EINTR ? POLLIN : count + said[0] + ends[0] + pairs[0].value;
}
