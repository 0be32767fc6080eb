#pragma once

// Standard output as the console program writes it: nothing but prompts and answers, each
// reaching the console, the terminal or the pipe in one write as soon as it is written.

// Makes standard output fully buffered, so that each text leaves in one write at its flush.
// Called once, before anything is written.
void OutputBegin();

// Writes `text` and flushes it. False when it could not be written, with errno saying why.
bool OutputText(const char* text);

// Writes `answer` up to its first NUL and a line feed, and flushes them. False as OutputText.
bool OutputAnswer(const char* answer);
