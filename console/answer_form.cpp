/*
 * Widens lone line feeds to CR LF within the caller's buffer: one pass counts them, a second
 * shifts units up from the end.
 */
#include "console/answer_form.h"

namespace {

template <typename Unit>
bool LoneLineFeed(const Unit* made, int i) {
  return made[i] == Unit('\n') && (i == 0 || made[i - 1] != Unit('\r'));
}

// From the end backwards, so that nothing is overwritten before it is moved.
template <typename Unit>
int CrLf(Unit* made, int size) {
  int added = 0;
  for (int i = 0; i < size; ++i) {
    added += LoneLineFeed(made, i) ? 1 : 0;
  }
  const int madeSize = size + added;
  // When the last CR is in, `to` has met `i` and the rest already stands: "a\nb" moves b to 3, the
  // feed to 2, puts CR at 1.
  for (int i = size - 1, to = madeSize - 1; added > 0; --i, --to) {
    const bool lone = LoneLineFeed(made, i);
    made[to] = made[i];
    if (lone) {
      made[--to] = Unit('\r');
      --added;
    }
  }
  return madeSize;
}

}  // namespace

int MakeCrLf(char* made, int size) { return CrLf(made, size); }

int MakeCrLf(wchar_t* made, int size) { return CrLf(made, size); }

int MakeText(const wchar_t* text, int length, const AnswerForm& form, wchar_t* made) {
  for (int i = 0; i < length; ++i) {
    made[i] = text[i];
  }
  return form.crLf ? CrLf(made, length) : length;
}
