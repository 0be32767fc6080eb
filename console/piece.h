#pragma once

// How the loop makes commands of what ConsoleReadLine reads.

// Where the input stands between two pieces.
struct Reading {
  // Whether the next piece begins a line.
  bool atLineStart = true;
  // Whether the rest of the current line, past a NUL, is passed over.
  bool skipping = false;
  // Whether the input has ended.
  bool ended = false;
};

// What to do with one piece of input.
enum class Step { Send, Skip, End };

// Makes a command of what ConsoleReadLine left in msg, a buffer of `size` bytes (`numRead`, or
// the end of the input), in place, and gives its length in `length`. Every line goes out ending
// in the line feed that the server waits for: one cut short by the end of the input gets it, and
// one cut short by a NUL, which ends it as it ends a string, gets it in the NUL's place, and the
// rest of that line is passed over; a line must never run into the next one. Only a line feed
// that begins a line is an empty line, which ends the program; one that ends a line sent in
// pieces is its last piece.
Step MakePiece(char* msg, int size, int numRead, Reading& reading, int& length);
