#include "console/answer_form.h"

namespace {

int Shown(const char* text, int length, const AnswerForm& form, char* made) {
  return VisibleText(text, length, form.c1, made);
}

int Shown(const wchar_t* text, int length, const AnswerForm& form, wchar_t* made) {
  return VisibleText(text, length, form.colours, made);
}

// Makes each line feed of made[0, size) that has no CR before it CR LF, in place, from the end
// backwards, so that nothing is overwritten before it is moved; `made` has room for them.
template <typename Unit>
bool LoneLineFeed(const Unit* made, int i) {
  return made[i] == Unit('\n') && (i == 0 || made[i - 1] != Unit('\r'));
}

// Makes each line feed of made[0, size) that has no CR before it CR LF, in place, from the end
// backwards, so that nothing is overwritten before it is moved; `made` has room for them.
template <typename Unit>
int CrLf(Unit* made, int size) {
  int added = 0;
  for (int i = 0; i < size; ++i) {
    added += LoneLineFeed(made, i) ? 1 : 0;
  }
  const int madeSize = size + added;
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

template <typename Unit>
int MakeAnswerOf(const Unit* text, int length, const AnswerForm& form, Unit* made) {
  int size = length;
  if (form.shown) {
    size = Shown(text, length, form, made);
  } else if (made != text) {
    for (int i = 0; i < length; ++i) {
      made[i] = text[i];
    }
  }
  if (form.crLf) {
    size = CrLf(made, size);
    made[size++] = Unit('\r');
  }
  made[size++] = Unit('\n');
  return size;
}

}  // namespace

int MakeAnswer(const char* text, int length, const AnswerForm& form, char* made) {
  return MakeAnswerOf(text, length, form, made);
}

int MakeAnswer(const wchar_t* text, int length, const AnswerForm& form, wchar_t* made) {
  return MakeAnswerOf(text, length, form, made);
}

int MakeText(const wchar_t* text, int length, const AnswerForm& form, wchar_t* made) {
  for (int i = 0; i < length; ++i) {
    made[i] = text[i];
  }
  return form.crLf ? CrLf(made, length) : length;
}
