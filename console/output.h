#pragma once

#include "console/answer_form.h"
#include "console/ends.h"
#include "console/failure.h"

// Standard output as the console program writes it: nothing but prompts and answers, each
// reaching the console, the terminal or the pipe in one write as soon as it is written. What an
// answer becomes for the output is MakeAnswer's (answer_form.h); here it is only written.

// The longest answer OutputAnswer takes, in bytes.
constexpr int outputAnswerMost = 1023;
// The most bytes that OutputWrite is given at once: an answer made for its output.
constexpr int outputWriteMost = AnswerMadeSize(outputAnswerMost);

// Sets standard output up before anything is written: its stream, which a line editor may draw
// with, fully buffered, so that each thing drawn leaves in one write at the flush that follows;
// and its answers, as OutputAnswersBegin.
void OutputBegin(const Ends& ends);

// Sets standard output up for answers, as `ends` says it is: at a Windows console, colours
// interpreted until OutputEnd.
void OutputAnswersBegin(const Ends& ends);

// Writes `text`. False when it could not be written, with errno (and the system's code beside
// it, for FailureNow) saying why.
bool OutputText(const char* text);

// Writes `answer`, of at most outputAnswerMost bytes up to its first NUL, and a line end, in one
// write; the NUL's place may be used for the line end. False, with `failure` filled in, when it
// could not be written.
bool OutputAnswer(char* answer, Failure& failure);

// At a terminal or a console, ends the line that the last prompt left open, so that whatever
// comes after the program begins at the start of a line. False as OutputAnswer.
bool OutputEndLine(Failure& failure);

// Gives back what OutputBegin took: the console's mode, which is the shell's too. Called once
// on the way out, after the last write; nothing written after it reaches a console.
void OutputEnd();

// For the above, from the platform: sets standard output up for answers, and says what they
// become there.
AnswerForm OutputOpen(const Ends& ends);

// For the above, from the platform: writes `size` bytes of `bytes`, at most outputWriteMost, to
// standard output at once, below its stream, which holds nothing then; the number written, or -1
// with errno set. `answer` says they are an answer as it came, where the form is `converted`.
long OutputWrite(const char* bytes, unsigned size, bool answer);
