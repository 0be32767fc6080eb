#pragma once

#include <cwchar>

// How a line being edited stands on a terminal: the prompt, then each character of the line in
// the cells that show it, then one space past its end, where the cursor stands after the last
// character. Every cell is written, none skipped or left to the terminal's own moves, so that a
// terminal that rewraps its lines on a resize moves each cell as its own and the cursor with it.
//
// A character is shown as itself when it takes cells of its own; a tab as spaces to the next
// tab stop, never past the row's end; a control as ^ and a letter (^? for DEL, M-^ and a letter
// for the C1 controls), as answers show them; a character of no width (a combining accent) over
// the character before it; a variation selector not at all, as terminals disagree on whether it
// widens the character before it; and one that cannot be shown at all as <U+XXXX>. A wide character
// that does not fit at a row's end goes to the next row, after a space that fills the row.

// A place on the screen: rows below the line's first, and the column.
struct LinePlace {
  long row = 0;
  long column = 0;
};

// The cells, in order, of the prompt, the line and the space after it, laid out at a width.
class LineLayout {
 public:
  // `prompt` is ASCII; `line` holds `length` characters.
  LineLayout(const char* prompt, const wchar_t* line, long length, long width);

  // Steps to the next unit (one written character), the first on the first call; false after
  // the last.
  bool Next();

  // The character the unit shows: the prompt's come first, then the line's, then the space
  // after it (CharacterCount() - 1).
  [[nodiscard]] long Index() const { return index_; }
  [[nodiscard]] long CharacterCount() const { return promptLength_ + length_ + 1; }
  // The unit's cells: 0 (drawn over the cell before), 1 or 2.
  [[nodiscard]] int Cells() const { return cells_; }
  // A space that only fills a row's end before a wide character.
  [[nodiscard]] bool Filler() const { return filler_; }
  // In place of the space after the line where the line fills its last row: a line end, after
  // which the cursor stands at the start of a row of its own. A space there would wrap the row.
  [[nodiscard]] bool Break() const { return break_; }
  // The unit's first cell.
  [[nodiscard]] LinePlace Place() const { return place_; }
  // The unit as written, in the C library's locale: at most unitBytes bytes, no NUL.
  [[nodiscard]] const char* Bytes() const { return bytes_; }
  [[nodiscard]] int ByteCount() const { return byteCount_; }

  static constexpr int unitBytes = 8;

  // The character at `index`, as Index() numbers them.
  [[nodiscard]] wchar_t Character(long index) const;

 private:
  // Makes what the character at index_ is shown as, from its first unit at the current column.
  void Shape();
  void Lay(int cells);

  const char* prompt_;
  const wchar_t* line_;
  long promptLength_;
  long length_;
  long width_;
  long index_ = -1;
  // The character's shown form, one element a unit; `self_` when it is the character itself.
  wchar_t form_[12] = {};
  int formLength_ = 0;
  int formAt_ = 0;
  bool self_ = false;
  int selfCells_ = 0;
  bool fillerDue_ = false;
  int cells_ = 0;
  bool filler_ = false;
  bool break_ = false;
  LinePlace place_;
  // Where the next cell goes; the column may equal the width, a row filled and not yet wrapped.
  LinePlace next_;
  char bytes_[unitBytes] = {};
  int byteCount_ = 0;
};

// Lays cells out greedily at a width, as a terminal that rewraps a line does: a unit that does
// not fit in what is left of a row goes to the next.
class LineFlow {
 public:
  explicit LineFlow(long width);
  LinePlace Lay(int cells);
  // What follows begins a row of its own, unless none has begun.
  void EndRow();

 private:
  long width_;
  LinePlace next_;
};
