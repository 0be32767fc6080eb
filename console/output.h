#pragma once

// Standard output as the console program writes it: nothing but prompts and answers, each
// reaching the console, the terminal or the pipe in one write as soon as it is written.

// Sets standard output up before anything is written: its stream, which a line editor may draw
// with, fully buffered, so that each thing drawn leaves in one write at the flush that follows.
void OutputBegin();

// Writes `text`. False when it could not be written, with errno saying why.
bool OutputText(const char* text);

// Writes `answer` up to its first NUL and a line feed, which takes that NUL's place so that both
// leave in one write. False as OutputText.
bool OutputAnswer(char* answer);

// For the above, from the platform: writes `size` bytes of `bytes` to standard output at once,
// below its stream, which holds nothing then; the number written, or -1 with errno set.
long OutputWrite(const char* bytes, unsigned size);

// Why writing failed, in the system's words, for `error`, errno as the failed write left it; in
// `text` (of `size` bytes) where the platform's words need room.
const char* OutputFailureReason(int error, char* text, int size);
