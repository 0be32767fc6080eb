#pragma once

#include <cstdio>

// libedit's own types, as histedit.h names them.
struct editline;
struct history;

// Lines typed at a terminal, read through libedit: edited with the keys people expect of an
// interactive program, recalled from the lines typed earlier in this run, and handed on as
// ConsoleReadLine hands on any line.
class LineEditor {
 public:
  LineEditor() = default;
  ~LineEditor();  // gives the terminal back as it was found
  LineEditor(const LineEditor&) = delete;
  LineEditor& operator=(const LineEditor&) = delete;

  // Sets the editor up on standard input and output, which must both be terminals; false when
  // it cannot be, and then Read must not be called. From then on a signal that ends or stops
  // the program puts the terminal back as it was found first, and ends or stops this program
  // alone.
  bool Open();

  // As ConsoleReadLine. The editor draws the prompt of a typed line itself, so that redrawing
  // the line keeps it; each further piece of a long line gets its prompt as the loop writes it.
  // Ctrl+D on an empty line ends the input, after a line end that leaves the cursor on a fresh
  // line.
  int Read(const char* prompt, char* line, int size);

 private:
  static char* Prompt(editline* editor);
  // Reads one typed character for the editor; a signal that comes meanwhile is taken care of.
  static int ReadCharacter(editline* editor, wchar_t* character);
  static LineEditor& Self(editline* editor);
  static unsigned char Older(editline* editor, int key);
  static unsigned char Newer(editline* editor, int key);
  unsigned char Recall(int back);
  // Acts on the resizes and continues noted since the last call.
  void TakeEvents();
  // Draws the line again after the window changed width from the one it was drawn at.
  void Redraw(int drawnWidth);
  // Notes how the line came to be drawn as it stands: `whole` after a drawing of all of it.
  void NoteDrawn(bool whole);

  editline* editor_ = nullptr;
  // Where libedit's own complaints go: nowhere, as the program prints nothing else.
  std::FILE* complaints_ = nullptr;
  history* history_ = nullptr;
  const char* prompt_ = "";
  // What is left of the line typed last, to be handed on in the next pieces.
  const char* rest_ = nullptr;
  int restLength_ = 0;
  // Why reading a key failed during the line being read, or 0.
  int readError_ = 0;
  // How many lines back the line shown was recalled from, and the line typed before Up.
  int back_ = 0;
  char typing_[4096] = {};
  // The line as last seen, and from which character on it was drawn as typed at its end.
  long shownLength_ = 0;
  long shownCursor_ = 0;
  long typedFrom_ = 0;
};
