#pragma once

#include "console/visible_text.h"

// What an answer becomes for the output it goes to, made apart from any writing: shown, not
// obeyed, where a terminal or a console will read it; with the platform's line ends where they
// are made here; and followed by its line end.

struct AnswerForm {
  // A terminal or a console, given the answer in its visible form (visible_text.h): narrow
  // answers with C1 controls as `c1` writes them, wide ones with colours as `colours` says.
  bool shown = false;
  C1Form c1 = c1Utf8;
  Colours colours = Colours::Kept;
  // Each line feed made CR LF, but one that has its CR already kept alone, so that the server's
  // CR LF is not made CR CR LF; the line end CR LF.
  bool crLf = false;
  // Converted to wide characters before it is shown (a Windows console), by the platform.
  bool converted = false;
};

// The most units MakeAnswer makes of `length`: the visible form, a CR for each of its line
// feeds (the answer's own, so at most one a unit), and the line end.
constexpr int AnswerMadeSize(int length) { return VisibleSize(length) + length + 2; }

// Whether an answer keeps its units in `form`, gaining only its line feed, so that MakeKept may
// make it in place.
constexpr bool AnswerKept(const AnswerForm& form) { return !form.shown && !form.crLf; }

// For MakeAnswer and MakeText: makes each line feed of made[0, size) that has no CR before it
// CR LF, in place, where `made` has room for them; returns the size made.
int MakeCrLf(char* made, int size);
int MakeCrLf(wchar_t* made, int size);

inline int MakeShown(const char* text, int length, const AnswerForm& form, char* made) {
  return VisibleText(text, length, form.c1, made);
}
inline int MakeShown(const wchar_t* text, int length, const AnswerForm& form, wchar_t* made) {
  return VisibleText(text, length, form.colours, made);
}

// MakeAnswer where AnswerKept(form), in place: the answer gains its line feed where it stands,
// in `answer`'s room for one more unit. Apart, as the pipe path is the one that commands go
// through fastest: there it costs no more than that.
template <typename Unit>
int MakeKept(Unit* answer, int length) {
  answer[length] = Unit('\n');
  return length + 1;
}

// Makes `length` units of `text` into `made`, of AnswerMadeSize(length) units, as `form` says,
// and returns how many.
template <typename Unit>
int MakeAnswer(const Unit* text, int length, const AnswerForm& form, Unit* made) {
  int size = length;
  if (form.shown) {
    size = MakeShown(text, length, form, made);
  } else {
    for (int i = 0; i < length; ++i) {
      made[i] = text[i];
    }
  }
  if (!form.crLf) {
    return MakeKept(made, size);
  }
  size = MakeCrLf(made, size);
  made[size++] = Unit('\r');
  made[size++] = Unit('\n');
  return size;
}

// Text that is no answer (a prompt, a line end), with only the line ends of `form`, into `made`
// of 2 * length units; returns how many.
int MakeText(const wchar_t* text, int length, const AnswerForm& form, wchar_t* made);
