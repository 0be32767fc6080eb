// The native interface (histedit.h) rather than libedit's readline emulation: it reads no
// settings file unless asked to, keeps its history in memory unless told to save it, and lets
// every key be bound without the emulation's global state.

#include "console/line_editor_posix.h"

#include <histedit.h>
#include <unistd.h>
#include <wchar.h>  // NOLINT(modernize-deprecated-headers): wcwidth is POSIX's

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "console/line_reader.h"
#include "console/output.h"
#include "console/terminal_signals_posix.h"

namespace {

// As many earlier lines as Up walks back through.
constexpr int historySize = 500;

// Keys as interactive programs bind them, beyond libedit's emacs map: Tab is text here (the
// client knows no commands to complete), Ctrl+U and Ctrl+W delete back to the line's start and
// over the word before, and Home, End and Delete as terminals send them.
struct Binding {
  const char* key;
  const char* command;
};
constexpr Binding bindings[] = {
    {"^I", "ed-insert"},
    {"^U", "vi-kill-line-prev"},
    {"^W", "ed-delete-prev-word"},
    {"\033[H", "ed-move-to-beg"},
    {"\033OH", "ed-move-to-beg"},
    {"\033[1~", "ed-move-to-beg"},
    {"\033[7~", "ed-move-to-beg"},
    {"\033[F", "ed-move-to-end"},
    {"\033OF", "ed-move-to-end"},
    {"\033[4~", "ed-move-to-end"},
    {"\033[8~", "ed-move-to-end"},
    {"\033[3~", "ed-delete-next-char"},
    {"^P", "mv-older"},
    {"\033[A", "mv-older"},
    {"\033OA", "mv-older"},
    {"^N", "mv-newer"},
    {"\033[B", "mv-newer"},
    {"\033OB", "mv-newer"},
};

// The window's width as libedit knows it, or 0.
int Columns(editline* editor) {
  int width = 0;
  return el_get(editor, EL_GETTC, "co", &width) == 0 && width > 0 ? width : 0;
}

// Where a terminal that rewraps (tmux, VTE, kitty and most others) puts the cursor, in rows
// below a line's first, after a change of width. libedit drew the line in rows of the old width:
// a tab as spaces to the next tab stop, a control as ^ and a letter, a wide character that does
// not fit as spaces to the row's end and then itself. Drawing a whole line it writes no spaces
// that end a row, and moves on by a line feed, which ends a line of the terminal's own; drawing
// one character typed at the end (not a tab) it writes every cell. A row it fills wraps into the
// next, whose first cell it then writes (a space where there is nothing). The terminal lays the
// cells of each of its lines out again at the new width, a wide character that no longer fits at
// a row's end moved to the next row, and keeps the cursor on its cell, or, past the last cell of
// a line, on that line's last row.
class Rewrapped {
 public:
  Rewrapped(long drawnWidth, long width) : drawnWidth_(drawnWidth), width_(width) {}

  // Draws the character, `typed` when it was drawn as typed at the end; `cursor` when the cursor
  // is on it, which libedit puts on a wide character past the spaces that take it to the next row.
  void Add(wchar_t character, bool typed, bool cursor) {
    const bool control = character < 0x100 && std::iswcntrl(static_cast<wint_t>(character)) != 0;
    const int cells = character == L'\t' || control ? 1 : wcwidth(character);
    if (drawnColumn_ + cells > drawnWidth_) {
      while (drawnColumn_ != 0) {
        Draw(1, typed);
      }
    }
    if (cursor) {
      MarkCursor();
    }
    if (character == L'\t') {
      do {
        Draw(1, false);
      } while (drawnColumn_ % 8 != 0);
    } else if (control) {
      Draw(1, true);
      Draw(1, true);
    } else if (cells > 0) {
      Draw(cells, typed || character != L' ');
    }
  }

  // The cursor is on the next cell drawn.
  void MarkCursor() {
    cursorWaits_ = true;
    cellsBeforeCursor_ = unwritten_;
  }

  long CursorRow() {
    if (wrapped_) {
      Lay(1);
    }
    EndLine();
    return cursorRow_;
  }

 private:
  // A cell drawn, written to the terminal or (a space) left out unless more of its row follows.
  void Draw(int cells, bool written) {
    if (written || wrapped_) {
      for (; unwritten_ > 0; --unwritten_) {
        Lay(1);
      }
      Lay(cells);
    } else {
      ++unwritten_;
    }
    wrapped_ = false;
    drawnColumn_ += cells;
    if (drawnColumn_ >= drawnWidth_) {
      drawnColumn_ = 0;
      if (unwritten_ > 0) {
        EndLine();
        ++row_;
        column_ = 0;
      } else {
        wrapped_ = true;
      }
    }
  }

  void Lay(int cells) {
    if (column_ + cells > width_) {
      ++row_;
      column_ = 0;
    }
    column_ += cells;
    if (cursorWaits_ && cellsBeforeCursor_-- == 0) {
      cursorWaits_ = false;
      cursorRow_ = row_;
    }
  }

  void EndLine() {
    unwritten_ = 0;
    if (cursorWaits_) {
      cursorWaits_ = false;
      cursorRow_ = row_;
    }
  }

  long drawnWidth_;
  long width_;
  long drawnColumn_ = 0;
  // Spaces at the end of the row drawn so far, which the terminal has only if more follows.
  long unwritten_ = 0;
  // Whether the row drawn last was filled and wrapped into the next.
  bool wrapped_ = false;
  long row_ = 0;
  long column_ = 0;
  bool cursorWaits_ = false;
  long cellsBeforeCursor_ = 0;
  long cursorRow_ = 0;
};

}  // namespace

LineEditor::~LineEditor() {
  if (editor_ != nullptr) {
    el_end(editor_);
  }
  if (history_ != nullptr) {
    history_end(history_);
  }
  if (complaints_ != nullptr) {
    std::fclose(complaints_);
  }
  TerminalSignalsRelease();
}

char* LineEditor::Prompt(editline* editor) { return const_cast<char*>(Self(editor).prompt_); }

// libedit's own reading, with its own signal handling, sends each signal it catches on to the
// whole process group, the caller's shell among them; this one leaves signals to
// TerminalSignals and acts on what they noted. Its wait wakes for a resize or a continue, even
// one that came just before it began, so that it is drawn at once; and a terminal left
// non-blocking by an earlier program is waited on, not taken for the end of the input. Typed
// bytes that are no character are dropped, as libedit drops them.
int LineEditor::ReadCharacter(editline* editor, wchar_t* character) {
  LineEditor& self = Self(editor);
  std::mbstate_t state{};
  for (;;) {
    self.NoteDrawn(false);
    self.TakeEvents();
    const int ready = TerminalSignalsWait(STDIN_FILENO);
    if (ready == 0) {
      continue;
    }
    if (ready < 0) {
      self.readError_ = errno;
      return -1;
    }
    char byte = 0;
    const auto numRead = read(STDIN_FILENO, &byte, 1);
    if (numRead == 1) {
      // NOLINTNEXTLINE(concurrency-mt-unsafe): one thread, and the state is its own
      const std::size_t decoded = std::mbrtowc(character, &byte, 1, &state);
      if (decoded == static_cast<std::size_t>(-1)) {
        state = std::mbstate_t{};
      } else if (decoded != static_cast<std::size_t>(-2)) {
        return 1;
      }
      continue;
    }
    if (numRead == 0) {
      return 0;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      self.readError_ = errno;
      return -1;
    }
  }
}

// libedit's own history keys drop a space that ends a recalled line; these give it back as it
// was entered, and the line being typed when Down comes back past the newest.
unsigned char LineEditor::Older(editline* editor, int /*key*/) {
  LineEditor& self = Self(editor);
  return self.Recall(self.back_ + 1);
}

unsigned char LineEditor::Newer(editline* editor, int /*key*/) {
  LineEditor& self = Self(editor);
  return self.back_ > 0 ? self.Recall(self.back_ - 1) : static_cast<unsigned char>(CC_ERROR);
}

// Puts the line `back` lines before the one being typed (0: that one) in place of the line.
unsigned char LineEditor::Recall(int back) {
  const char* text = typing_;
  if (back > 0) {
    HistEvent event{};
    int found = history(history_, &event, H_FIRST);
    for (int i = 1; i < back && found != -1; ++i) {
      found = history(history_, &event, H_NEXT);
    }
    if (found == -1) {
      return CC_ERROR;
    }
    text = event.str;
  }
  if (back_ == 0) {
    const LineInfo* typed = el_line(editor_);
    const auto length =
        std::min(static_cast<std::size_t>(typed->lastchar - typed->buffer), sizeof typing_ - 1);
    std::memcpy(typing_, typed->buffer, length);
    typing_[length] = '\0';
  }
  const LineInfoW* shown = el_wline(editor_);
  el_cursor(editor_, static_cast<int>(shown->lastchar - shown->cursor));
  el_deletestr(editor_, static_cast<int>(shown->lastchar - shown->buffer));
  const std::size_t length = std::strcspn(text, "\n");
  char recalled[sizeof typing_];
  const std::size_t kept = std::min(length, sizeof recalled - 1);
  std::memcpy(recalled, text, kept);
  recalled[kept] = '\0';
  el_insertstr(editor_, recalled);
  back_ = back;
  return CC_REFRESH;
}

LineEditor& LineEditor::Self(editline* editor) {
  void* self = nullptr;
  el_get(editor, EL_CLIENTDATA, &self);
  return *static_cast<LineEditor*>(self);
}

void LineEditor::TakeEvents() {
  const TerminalEvents events = TerminalSignalsTake();
  const int drawnWidth = Columns(editor_);
  if (events.resized || events.continued) {
    el_resize(editor_);
  }
  if (events.resized) {
    Redraw(drawnWidth);
  } else if (events.continued) {
    // The shell wrote over the line while the program was stopped.
    el_set(editor_, EL_REFRESH);
    NoteDrawn(true);
  }
}

// A terminal that changes width rewraps a long line (tmux, VTE, kitty and most others do), which
// leaves libedit's idea of where the line begins wrong: the line is drawn again from its first
// row, found from where the terminal has put the cursor, after clearing what is below.
void LineEditor::Redraw(int drawnWidth) {
  const int width = Columns(editor_);
  if (width == 0 || drawnWidth == 0) {
    return;
  }
  Rewrapped line(drawnWidth, width);
  for (const char* at = prompt_; *at != '\0'; ++at) {
    line.Add(static_cast<unsigned char>(*at), false, false);
  }
  const LineInfoW* shown = el_wline(editor_);
  for (const wchar_t* at = shown->buffer; at < shown->lastchar; ++at) {
    line.Add(*at, at - shown->buffer >= typedFrom_, at == shown->cursor);
  }
  if (shown->cursor == shown->lastchar) {
    line.MarkCursor();
  }
  const long rows = line.CursorRow();
  char move[32];
  if (rows > 0) {
    std::snprintf(move, sizeof move, "\r\033[%ldA\033[J", rows);
  } else {
    std::snprintf(move, sizeof move, "\r\033[J");
  }
  std::fflush(stdout);
  if (OutputText(move)) {
    el_set(editor_, EL_REFRESH);
  }
  NoteDrawn(true);
}

// libedit draws a character typed at the end of the line by itself and anything else by
// comparing rows, so that how the line stands on the screen depends on the keys that made it.
void LineEditor::NoteDrawn(bool whole) {
  const LineInfoW* shown = el_wline(editor_);
  const long length = shown->lastchar - shown->buffer;
  const long cursor = shown->cursor - shown->buffer;
  const bool wasAtEnd = shownCursor_ == shownLength_;
  if (length < shownLength_ && cursor == length && wasAtEnd) {
    typedFrom_ = std::min(typedFrom_, length);
  } else if (whole || (length != shownLength_ && (length != shownLength_ + 1 || !wasAtEnd))) {
    typedFrom_ = length;
  }
  shownLength_ = length;
  shownCursor_ = cursor;
}

bool LineEditor::Open() {
  if (!TerminalSignalsCatch()) {
    return false;
  }
  // An unknown terminal type is edited with dumb settings, without the complaint libedit makes.
  complaints_ = std::fopen("/dev/null", "w");
  editor_ =
      el_init("merivault-console", stdin, stdout, complaints_ != nullptr ? complaints_ : stderr);
  history_ = history_init();
  if (editor_ == nullptr || history_ == nullptr) {
    // Plain reading must not have its reads cut short by signals it does not expect.
    TerminalSignalsRelease();
    return false;
  }
  HistEvent event{};
  history(history_, &event, H_SETSIZE, historySize);
  history(history_, &event, H_SETUNIQUE, 1);
  el_set(editor_, EL_CLIENTDATA, this);
  el_set(editor_, EL_PROMPT, Prompt);
  el_set(editor_, EL_EDITOR, "emacs");
  el_set(editor_, EL_HIST, history, history_);
  el_set(editor_, EL_SIGNAL, 0);
  el_set(editor_, EL_GETCFN, ReadCharacter);
  // The wide form keeps the names as given; the narrow one copies them and never frees them.
  el_wset(editor_, EL_ADDFN, L"mv-older", L"the line typed before", Older);
  el_wset(editor_, EL_ADDFN, L"mv-newer", L"the line typed after", Newer);
  for (const Binding& binding : bindings) {
    el_set(editor_, EL_BIND, binding.key, binding.command, nullptr);
  }
  return true;
}

int LineEditor::Read(const char* prompt, char* line, int size) {
  if (size <= 1) {
    return consoleInputEnded;
  }
  if (restLength_ == 0) {
    prompt_ = prompt;
    // The window may have changed size since the last line: while a command was in flight, or
    // while the program was stopped.
    TerminalSignalsTake();
    el_resize(editor_);
    int count = 0;
    readError_ = 0;
    back_ = 0;
    typedFrom_ = 0;
    shownLength_ = 0;
    shownCursor_ = 0;
    // libedit draws the prompt before it takes the terminal: keys typed just after the first
    // prompt would be echoed by the terminal and then drawn again.
    el_set(editor_, EL_PREP_TERM, 1);
    const char* typed = el_gets(editor_, &count);
    if (std::ferror(stdout)) {
      return consoleOutputFailed;
    }
    // Set by ReadCharacter, which el_gets calls, whatever cppcheck takes it for.
    const int error = readError_;
    // cppcheck-suppress knownConditionTrueFalse
    if (error != 0 || typed == nullptr || count <= 0) {
      // The shell's prompt, or whatever comes next (why the reading failed), begins on a line of
      // its own.
      if (!OutputText("\n")) {
        return consoleOutputFailed;
      }
      errno = error;
      // cppcheck-suppress knownConditionTrueFalse
      return error != 0 ? consoleInputFailed : consoleInputEnded;
    }
    // What is typed while the answer is awaited is neither echoed by the terminal into the
    // answer nor taken as a line of its own: it waits, for the editor to show after the prompt.
    el_set(editor_, EL_PREP_TERM, 1);
    if (typed[0] != '\n') {
      HistEvent event{};
      history(history_, &event, H_ENTER, typed);
    }
    rest_ = typed;
    restLength_ = count;
  } else if (!OutputText(prompt)) {
    return consoleOutputFailed;
  }
  const int length = std::min(restLength_, size - 1);
  std::memcpy(line, rest_, static_cast<std::size_t>(length));
  line[length] = '\0';
  rest_ += length;
  restLength_ -= length;
  return length;
}
