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

// Whether an answer keeps its units in `form`, gaining only its line feed, so that MakeAnswer
// may make it in place.
constexpr bool AnswerKept(const AnswerForm& form) { return !form.shown && !form.crLf; }

// Makes `length` units of `text` into `made`, of AnswerMadeSize(length) units, as `form` says,
// and returns how many. Where AnswerKept(form), `made` may be `text` itself with room for one
// more unit.
int MakeAnswer(const char* text, int length, const AnswerForm& form, char* made);
int MakeAnswer(const wchar_t* text, int length, const AnswerForm& form, wchar_t* made);

// Text that is no answer (a prompt, a line end), with only the line ends of `form`, into `made`
// of 2 * length units; returns how many.
int MakeText(const wchar_t* text, int length, const AnswerForm& form, wchar_t* made);
