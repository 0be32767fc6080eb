/*
 * Turns a prompt and a line into a stream of units, each with its bytes, cell count and place on
 * the screen. Next drives it: when the current form is used up it steps to the next character,
 * Shape decides how that one is shown from the column reached, and Lay places each unit and wraps
 * rows. next_ carries the position between them, so units come strictly in order and a layout runs
 * once. LineFlow applies the same wrapping to bare cell counts.
 */
#include "console/line_layout.h"

#include <wchar.h>  // NOLINT(modernize-deprecated-headers): wcwidth is POSIX's

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <type_traits>

namespace {

constexpr long tabStop = 8;

}  // namespace

// Keeps both pointers without copying, so the text must outlive the layout. The width is at least
// 2 so that a wide character always fits on a row.
LineLayout::LineLayout(const char* prompt, const wchar_t* line, long length, long width)
    : prompt_(prompt),
      line_(line),
      promptLength_(static_cast<long>(std::strlen(prompt))),
      length_(length),
      width_(std::max(width, 2L)) {}

wchar_t LineLayout::Character(long index) const {
  if (index < promptLength_) {
    return static_cast<unsigned char>(prompt_[index]);
  }
  if (index < promptLength_ + length_) {
    return line_[index - promptLength_];
  }
  return L' ';
}

void LineLayout::Shape() {
  const wchar_t character = Character(index_);
  // A full row has not wrapped yet, so the character will really start at column 0.
  const long column = next_.column >= width_ ? 0 : next_.column;
  formAt_ = 0;
  formLength_ = 0;
  self_ = false;
  if (character == L'\t') {
    // At width 20, column 10 gives 6 spaces, but column 17 gives 3, not 7.
    const long spaces = std::min(tabStop - column % tabStop, width_ - column);
    for (; formLength_ < spaces; ++formLength_) {
      form_[formLength_] = L' ';
    }
    return;
  }
  const bool c0 = character < 0x20 || character == 0x7F;
  const bool c1 = character >= 0x80 && character <= 0x9F;
  if (c0 || c1) {
    if (c1) {
      form_[formLength_++] = L'M';
      form_[formLength_++] = L'-';
    }
    form_[formLength_++] = L'^';
    // 0x01 becomes ^A, 0x7F ^? and 0x85 M-^E.
    form_[formLength_++] = static_cast<wchar_t>((character & 0x7F) ^ 0x40);
    return;
  }
  // Terminals disagree on whether a variation selector widens the character before it (tmux
  // 3.5 makes ❤️ two cells wide, glibc and xterm one): it is sent, and not drawn.
  if (character >= 0xFE00 && character <= 0xFE0F) {
    return;
  }
  const int cells = wcwidth(character);
  if (cells < 0) {
    // The longest name, <U+7FFFFFFF> (the C library's UTF-8 has six-byte forms), fills the
    // form; and snprintf's NUL after it.
    char name[std::extent_v<decltype(form_)> + 1];
    const int count =
        std::snprintf(name, sizeof name, "<U+%04lX>", static_cast<unsigned long>(character));
    for (; formLength_ < count && formLength_ < static_cast<int>(std::size(form_)); ++formLength_) {
      form_[formLength_] = static_cast<unsigned char>(name[formLength_]);
    }
    return;
  }
  self_ = true;
  selfCells_ = cells;
  form_[formLength_++] = character;
  fillerDue_ = cells == 2 && column == width_ - 1;
}

bool LineLayout::Next() {
  while (formAt_ >= formLength_ && !fillerDue_) {
    ++index_;
    if (index_ >= CharacterCount()) {
      return false;
    }
    Shape();
  }
  break_ = index_ == CharacterCount() - 1 && next_.column >= width_;
  if (break_) {
    // Drops the space's own form, so the next call returns false.
    formAt_ = formLength_;
    cells_ = 0;
    filler_ = false;
    std::memcpy(bytes_, "\r\n", 2);
    byteCount_ = 2;
    ++next_.row;
    next_.column = 0;
    place_ = next_;
    return true;
  }
  if (fillerDue_) {
    // The form is left unread, so the next call writes the wide character itself.
    fillerDue_ = false;
    filler_ = true;
    cells_ = 1;
    bytes_[0] = ' ';
    byteCount_ = 1;
    Lay(1);
    return true;
  }
  filler_ = false;
  const wchar_t unit = form_[formAt_++];
  cells_ = self_ ? selfCells_ : 1;
  std::mbstate_t state{};
  // NOLINTNEXTLINE(concurrency-mt-unsafe): one thread, and the state is its own
  const std::size_t count = std::wcrtomb(bytes_, unit, &state);
  // A character the locale cannot write gives (size_t) -1, above the room too.
  if (count > sizeof bytes_) {
    bytes_[0] = '?';
    byteCount_ = 1;
  } else {
    byteCount_ = static_cast<int>(count);
  }
  Lay(cells_);
  return true;
}

void LineLayout::Lay(int cells) {
  // A unit of no cells never wraps: an accent stays on the row of the character it marks, even
  // when that row is full.
  if (cells > 0 && next_.column + cells > width_) {
    ++next_.row;
    next_.column = 0;
  }
  place_ = next_;
  next_.column += cells;
}

LineFlow::LineFlow(long width) : width_(std::max(width, 2L)) {}

LinePlace LineFlow::Lay(int cells) {
  if (cells > 0 && next_.column + cells > width_) {
    ++next_.row;
    next_.column = 0;
  }
  const LinePlace place = next_;
  next_.column += cells;
  return place;
}

void LineFlow::EndRow() {
  // A row filled exactly is ended once, and a second call in a row changes nothing.
  if (next_.column > 0) {
    ++next_.row;
    next_.column = 0;
  }
}
