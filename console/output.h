#pragma once

#include <cstddef>

#include "console/visible_text.h"

// Standard output as the console program writes it: nothing but prompts and answers, each
// reaching the console, the terminal or the pipe in one write as soon as it is written. At a
// terminal or a console an answer is shown, not obeyed (see visible_text.h); pipes and files get
// its bytes unchanged (on Windows with each line feed that is not already one as CR LF).

// The longest answer OutputAnswer takes, in bytes.
constexpr int outputAnswerMost = 1023;
// The most bytes that OutputWrite is given at once: an answer shown in visible form, and its line
// end.
constexpr int outputWriteMost = VisibleSize(outputAnswerMost) + 2;

// Sets standard output up before anything is written: its stream, which a line editor may draw
// with, fully buffered, so that each thing drawn leaves in one write at the flush that follows;
// and its answers, as OutputAnswersBegin.
void OutputBegin();

// Finds what standard output is, and sets it up for answers: at a Windows console, colours
// interpreted until OutputEnd.
void OutputAnswersBegin();

// Writes `text`. False when it could not be written, with errno saying why.
bool OutputText(const char* text);

// Writes `answer`, of at most outputAnswerMost bytes up to its first NUL, and a line end, in one
// write; the NUL's place may be used for the line end. False as OutputText.
bool OutputAnswer(char* answer);

// At a terminal or a console, ends the line that the last prompt left open, so that whatever
// comes after the program begins at the start of a line. False as OutputText.
bool OutputEndLine();

// Gives back what OutputBegin took: the console's mode, which is the shell's too. Called once
// on the way out, after the last write.
void OutputEnd();

// What standard output is, as it takes answers.
enum class OutputKind {
  AsSent,  // a pipe or a file that takes an answer's bytes, and a line feed, as they are
  Made,    // a pipe or a file whose line ends the platform makes (Windows: CR LF)
  Shown    // a terminal or a console, where an answer is shown, not obeyed
};

// For the above, from the platform: sets standard output up for answers, and says what it is.
OutputKind OutputOpen();

// For the above, from the platform: writes `answer` (`length` bytes, with room for one more
// after them) and its line end, in one write, through OutputAll, where standard output is not
// OutputKind::AsSent. False as OutputText.
bool OutputAnswerLine(char* answer, int length);

// For the platform: writes all of `size` bytes, at most outputWriteMost, through OutputWrite,
// the rest again after a short write. False as OutputText.
bool OutputAll(const char* bytes, std::size_t size);

// For the above, from the platform: writes `size` bytes of `bytes`, at most outputWriteMost, to
// standard output at once, below its stream, which holds nothing then; the number written, or -1
// with errno set.
long OutputWrite(const char* bytes, unsigned size);

// Why writing failed, in the system's words, for `error`, errno as the failed write left it; in
// `text` (of `size` bytes) where the platform's words need room.
const char* OutputFailureReason(int error, char* text, int size);
