#pragma once

#include "console/visible_text.h"

// Standard output as the console program writes it: nothing but prompts and answers, each
// reaching the console, the terminal or the pipe in one write as soon as it is written. At a
// terminal or a console an answer is shown, not obeyed (see visible_text.h); pipes and files get
// its bytes unchanged.

// The longest answer OutputAnswer takes, in bytes.
constexpr int outputAnswerMost = 1023;
// The most bytes that OutputWrite is given at once: an answer shown in visible form, and its line
// feed.
constexpr int outputWriteMost = VisibleSize(outputAnswerMost) + 1;

// Sets standard output up before anything is written: its stream, which a line editor may draw
// with, fully buffered, so that each thing drawn leaves in one write at the flush that follows.
void OutputBegin();

// Writes `text`. False when it could not be written, with errno saying why.
bool OutputText(const char* text);

// Writes `answer`, of at most outputAnswerMost bytes up to its first NUL, and a line feed, which
// takes that NUL's place so that both leave in one write. False as OutputText.
bool OutputAnswer(char* answer);

// At a terminal or a console, ends the line that the last prompt left open, so that whatever
// comes after the program begins at the start of a line. False as OutputText.
bool OutputEndLine();

// For the above, from the platform: whether standard output is a terminal or a console, and if
// so, how its encoding writes the C1 controls.
bool OutputIsShown(C1Form& c1);

// For the above, from the platform: writes `size` bytes of `bytes`, at most outputWriteMost, to
// standard output at once, below its stream, which holds nothing then; the number written, or -1
// with errno set.
long OutputWrite(const char* bytes, unsigned size);

// Why writing failed, in the system's words, for `error`, errno as the failed write left it; in
// `text` (of `size` bytes) where the platform's words need room.
const char* OutputFailureReason(int error, char* text, int size);
