#pragma once

#include <cstdio>
#include <cwchar>

#include "console/line_layout.h"
#include "console/line_reflow.h"

// libedit's own types, as histedit.h names them.
struct editline;
struct history;
struct historyW;

// Lines typed at a terminal, read through libedit: edited with the keys people expect of an
// interactive program, recalled from the lines typed earlier in this run, and handed on as
// ConsoleReadLine hands on any line. libedit edits; the line is drawn here, from its layout
// (line_layout.h), as it stands after each key, resize, stop and continue.
class LineEditor {
 public:
  LineEditor() = default;
  ~LineEditor();  // gives the terminal back as it was found
  LineEditor(const LineEditor&) = delete;
  LineEditor& operator=(const LineEditor&) = delete;

  // Sets the editor up on standard input and output, which must both be terminals, whose rows
  // go as `reflow` says when the width changes; false when it cannot be, and then Read must not
  // be called. From then on a signal that ends or stops
  // the program puts the terminal back as it was found first, and ends or stops this program
  // alone.
  bool Open(LineReflow reflow);

  // As ConsoleReadLine. The editor draws the prompt of a typed line with the line, so that
  // drawing the line again keeps it; each further piece of a long line gets its prompt as the
  // loop writes it.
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
  static unsigned char Clear(editline* editor, int key);
  unsigned char Recall(int back);
  // Acts on the resizes, stops and continues noted since the last call.
  void TakeEvents();
  // Where a resize has left the cursor, in rows below the line's first: a terminal that rewraps
  // lays the cells drawn out again at the new width and keeps the cursor on its cell (tmux each
  // row on its own as it narrows); one that does not keeps each row where it was.
  [[nodiscard]] long RowAfterResize(long width) const;
  // Brings the screen to the line as it stands, writing only what changed since it was drawn.
  // False when the drawing could not be written.
  bool Draw();
  // Moves the cursor from where it was left to the line's end and begins a new line below.
  bool LeaveLine();

  editline* editor_ = nullptr;
  // Where libedit's own complaints and its own drawing go: nowhere. The program prints nothing
  // but prompts and answers, and draws the line itself.
  std::FILE* complaints_ = nullptr;
  history* history_ = nullptr;
  // The line being typed when Up took the user away from it.
  historyW* draft_ = nullptr;
  const char* prompt_ = "";
  // What is left of the line typed last, to be handed on in the next pieces.
  const char* rest_ = nullptr;
  int restLength_ = 0;
  // Why reading a key failed during the line being read, or 0.
  int readError_ = 0;
  // Whether that was a failure to draw the line.
  bool drawFailed_ = false;
  // How many lines back the line shown was recalled from.
  int back_ = 0;
  LineReflow reflow_ = LineReflow::Rewrapped;

  // The line as drawn last: its characters (the first drawnMost of them), their number, the
  // cursor (as LineLayout numbers characters), where the terminal's cursor stands and at which
  // width. Nothing is drawn of a line until `drawn_`.
  static constexpr long drawnMost = 8192;
  wchar_t drawnLine_[drawnMost] = {};
  long drawnLength_ = 0;
  long drawnCursor_ = 0;
  LinePlace drawnPlace_;
  long drawnWidth_ = 0;
  bool drawnBroken_ = false;
  bool drawn_ = false;
  // Whether Ctrl+L asked for the screen to be cleared.
  bool cleared_ = false;
  // The first character to write again whatever the comparison says, or -1.
  long redrawFrom_ = -1;
};
