// The native interface (histedit.h) rather than libedit's readline emulation: it reads no
// settings file unless asked to, keeps its history in memory unless told to save it, and lets
// every key be bound without the emulation's global state.

#include "console/line_editor_posix.h"

#include <histedit.h>
#include <poll.h>
#include <unistd.h>
#include <wchar.h>  // NOLINT(modernize-deprecated-headers): wcwidth is POSIX's

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "console/line_layout.h"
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
    {"^L", "mv-clear"},
    {"\033[B", "mv-newer"},
    {"\033OB", "mv-newer"},
};

// Whether the terminal on `fd` has hung up: Linux reads EIO from one whose far side has closed
// until the hang-up completes, and then its end, which is the end of the input either way.
bool HungUp(int fd) {
  pollfd polled{fd, POLLIN, 0};
  return poll(&polled, 1, 0) == 1 && (polled.revents & POLLHUP) != 0;
}

// The window's width as libedit knows it, or 0.
int Columns(editline* editor) {
  int width = 0;
  return el_get(editor, EL_GETTC, "co", &width) == 0 && width > 0 ? width : 0;
}

// A character a terminal draws over the cell before it: a combining accent, a joiner, a
// variation selector.
bool NoWidth(wchar_t character) { return character > 0x9F && wcwidth(character) == 0; }

// What one drawing writes, gathered so that it leaves in one write unless it is longer than
// the room here.
class Drawing {
 public:
  void Add(const char* bytes, int count) {
    if (used_ + count >= static_cast<int>(sizeof text_)) {
      Flush();
    }
    std::memcpy(text_ + used_, bytes, static_cast<std::size_t>(count));
    used_ += count;
  }
  void Add(const char* text) { Add(text, static_cast<int>(std::strlen(text))); }
  // ESC [ count, then `command`, for a count above 0; a count of 1 goes without saying.
  void Move(long count, char command) {
    if (count > 0) {
      char move[24] = {};
      const int length = count == 1
                             ? std::snprintf(move, sizeof move, "\033[%c", command)
                             : std::snprintf(move, sizeof move, "\033[%ld%c", count, command);
      Add(move, length);
    }
  }
  // From a place on the line to another of a row `width` wide: along the row where the column
  // is known (not after a resize) and not past the row's last cell (a row filled and not yet
  // wrapped, from which terminals move left differently), else through the row's start.
  void Go(const LinePlace& from, const LinePlace& to, long width) {
    if (from.row == to.row && from.column >= 0 && from.column < width) {
      Move(from.column - to.column, 'D');
      Move(to.column - from.column, 'C');
      return;
    }
    Move(from.row - to.row, 'A');
    Move(to.row - from.row, 'B');
    Add("\r");
    Move(to.column, 'C');
  }
  bool Flush() {
    text_[used_] = '\0';
    ok_ = ok_ && (used_ == 0 || OutputText(text_));
    used_ = 0;
    return ok_;
  }

 private:
  char text_[4096] = {};
  int used_ = 0;
  bool ok_ = true;
};

}  // namespace

LineEditor::~LineEditor() {
  if (editor_ != nullptr) {
    el_end(editor_);
  }
  if (history_ != nullptr) {
    history_end(history_);
  }
  if (draft_ != nullptr) {
    history_wend(draft_);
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
// bytes that are no character are dropped, and only they: a byte that ends a character too
// early may begin one of its own.
int LineEditor::ReadCharacter(editline* editor, wchar_t* character) {
  LineEditor& self = Self(editor);
  std::mbstate_t state{};
  for (;;) {
    self.TakeEvents();
    // Noted at each key, not once a line: Ctrl+V reads its key in libedit's settings for it,
    // which a stop from elsewhere must give back as they were, or Ctrl+C would end the program.
    // After the events, so that a continue since the last key is put right first.
    TerminalSignalsHold();
    if (!self.Draw()) {
      self.drawFailed_ = true;
      self.readError_ = errno;
      return -1;
    }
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
      const bool began = std::mbsinit(&state) != 0;
      // NOLINTNEXTLINE(concurrency-mt-unsafe): one thread, and the state is its own
      std::size_t decoded = std::mbrtowc(character, &byte, 1, &state);
      if (decoded == static_cast<std::size_t>(-1)) {
        state = std::mbstate_t{};
        if (!began) {
          // NOLINTNEXTLINE(concurrency-mt-unsafe): as above
          decoded = std::mbrtowc(character, &byte, 1, &state);
        }
      }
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
    const int error = errno;
    // A poll that fails leaves the read's own failure to be told.
    if (error == EIO && HungUp(STDIN_FILENO)) {
      return 0;
    }
    if (error != EAGAIN && error != EWOULDBLOCK && error != EINTR) {
      self.readError_ = error;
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

// libedit's own Ctrl+L clears the screen through its drawing, which goes nowhere.
unsigned char LineEditor::Clear(editline* editor, int /*key*/) {
  Self(editor).cleared_ = true;
  return CC_REFRESH;
}

unsigned char LineEditor::Newer(editline* editor, int /*key*/) {
  LineEditor& self = Self(editor);
  return self.back_ > 0 ? self.Recall(self.back_ - 1) : static_cast<unsigned char>(CC_ERROR);
}

// Puts the line `back` lines before the one being typed (0: that one) in place of the line,
// whole, however long.
unsigned char LineEditor::Recall(int back) {
  HistEvent event{};
  if (back > 0) {
    int found = history(history_, &event, H_FIRST);
    for (int i = 1; i < back && found != -1; ++i) {
      found = history(history_, &event, H_NEXT);
    }
    if (found == -1) {
      return CC_ERROR;
    }
  }
  const LineInfoW* shown = el_wline(editor_);
  if (back_ == 0) {
    // libedit keeps room past the line's end, and ends the line there itself on most edits.
    *const_cast<wchar_t*>(shown->lastchar) = L'\0';
    HistEventW draft{};
    history_w(draft_, &draft, H_ENTER, shown->buffer);
  }
  el_cursor(editor_, static_cast<int>(shown->lastchar - shown->cursor));
  el_deletestr(editor_, static_cast<int>(shown->lastchar - shown->buffer));
  if (back > 0) {
    // A line is kept with the line feed that ended it.
    el_insertstr(editor_, event.str);
    const LineInfoW* recalled = el_wline(editor_);
    if (recalled->lastchar > recalled->buffer && recalled->lastchar[-1] == L'\n') {
      el_deletestr(editor_, 1);
    }
  } else {
    HistEventW draft{};
    if (history_w(draft_, &draft, H_FIRST) != -1) {
      el_winsertstr(editor_, draft.str);
    }
  }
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
  if (events.resized || events.continued) {
    el_resize(editor_);
    // libedit draws nothing that is seen, but it keeps where its own drawing left the cursor,
    // and a key typed at the end is drawn there at the old width, past its new rows' ends (a
    // heap overrun, seen after a narrowing): its own picture of the screen begins again.
    el_set(editor_, EL_REFRESH);
  }
  if (!drawn_) {
    return;
  }
  if (events.stopped) {
    // The shell has written below the line meanwhile, and the cursor stands after what it wrote.
    drawn_ = false;
    return;
  }
  // A continue that nobody stopped the program for leaves the line where it was, drawn again in
  // place, for whatever wrote over it meanwhile; a change of height leaves it too. A change of
  // width moves it: it is drawn again whole from where the terminal has put its first row, and
  // where a narrowing has pushed that row above the top of the screen, the cursor goes no higher
  // than the top row, and the line is drawn from there. Either way the drawing goes through the
  // start of the cursor's row.
  const long width = Columns(editor_);
  if (width > 0 && width != drawnWidth_) {
    drawnPlace_.row = RowAfterResize(width);
  } else if (!events.continued) {
    return;
  }
  drawnPlace_.column = -1;
  redrawFrom_ = 0;
}

long LineEditor::RowAfterResize(long width) const {
  if (reflow_ == LineReflow::Kept) {
    return drawnPlace_.row;
  }
  // Narrowed, tmux splits each row on its own; otherwise the line's cells flow as one.
  const bool eachRow = reflow_ == LineReflow::Split && width < drawnWidth_;
  LineLayout drawn(prompt_, drawnLine_, std::min(drawnLength_, drawnMost), drawnWidth_);
  LineFlow flow(width);
  LinePlace place;
  long drawnRow = 0;
  while (drawn.Next()) {
    if (eachRow && drawn.Place().row != drawnRow && !drawn.Break()) {
      drawnRow = drawn.Place().row;
      flow.EndRow();
    }
    // After a line end the cursor stands on a row of its own, below the rows of the line.
    place = drawn.Break() ? LinePlace{place.row + 1, 0} : flow.Lay(drawn.Cells());
    const bool cursorHere = drawn.Cells() > 0 || drawn.Break();
    if (drawn.Index() >= drawnCursor_ && cursorHere && !drawn.Filler()) {
      return place.row;
    }
  }
  return place.row;
}

bool LineEditor::Draw() {
  const LineInfoW* shown = el_wline(editor_);
  const long length = shown->lastchar - shown->buffer;
  const auto promptLength = static_cast<long>(std::strlen(prompt_));
  const long cursor = promptLength + (shown->cursor - shown->buffer);
  const int columns = Columns(editor_);
  const long width = columns > 0 ? columns : 80;
  const LineLayout line(prompt_, shown->buffer, length, width);
  Drawing drawing;
  if (cleared_) {
    // Asked for: the line drawn again at the top of a cleared screen.
    drawing.Add("\033[H\033[2J");
    cleared_ = false;
    drawn_ = false;
  }

  // The first character that is not as drawn.
  long from = 0;
  if (drawn_) {
    const long kept = std::min(drawnLength_, drawnMost);
    long same = 0;
    while (same < std::min(length, kept) && shown->buffer[same] == drawnLine_[same]) {
      ++same;
    }
    from = same < length || same < drawnLength_ ? promptLength + same : line.CharacterCount();
    if (redrawFrom_ >= 0) {
      from = std::min(from, redrawFrom_);
    }
    // Where a line ends at its last row's end, the line end is written after the character that
    // fills the row, and that character again before what follows it, so that the terminal wraps
    // the row into the next.
    LineLayout ending = line;
    bool endsBroken = false;
    while (ending.Next()) {
      endsBroken = ending.Break();
    }
    const long drawnEnd = promptLength + drawnLength_;
    if (drawnBroken_ && from >= drawnEnd) {
      from = drawnEnd - 1;
    }
    const long lineEnd = promptLength + length;
    if (endsBroken && from >= lineEnd) {
      from = lineEnd - 1;
    }
    // A character of no width is written after the one it is drawn over, and taken away with it.
    const auto drawnNoWidth = [&](long at) {
      const long drawnAt = at - promptLength;
      return drawnAt >= 0 && drawnAt < kept && NoWidth(drawnLine_[drawnAt]);
    };
    while (from > 1 && (NoWidth(line.Character(from)) || drawnNoWidth(from))) {
      --from;
    }
    if (redrawFrom_ != 0) {
      from = std::max(from, 1L);
    }
  }

  LineLayout layout = line;
  LinePlace cursorPlace;
  LinePlace end = drawnPlace_;
  bool cursorFound = false;
  bool written = false;
  bool broken = false;
  if (!drawn_) {
    drawing.Add("\r");
  }
  while (layout.Next()) {
    const bool cursorHere = layout.Cells() > 0 || layout.Break();
    if (!cursorFound && layout.Index() >= cursor && cursorHere && !layout.Filler()) {
      cursorPlace = layout.Place();
      cursorFound = true;
    }
    broken = layout.Break();
    if (layout.Index() < from) {
      continue;
    }
    if (!written && drawn_) {
      drawing.Go(drawnPlace_, layout.Place(), width);
    }
    // What was drawn past the line's new end is cleared there, from its end down: so the prompt
    // leaves in one piece, as a script that waits for it reads it, and no clear begins at the
    // screen's top corner, where tmux copies what it clears into its scrollback.
    const bool atEnd = layout.Index() == line.CharacterCount() - 1;
    if (atEnd && !layout.Break()) {
      drawing.Add("\033[J");
    }
    drawing.Add(layout.Bytes(), layout.ByteCount());
    if (atEnd && layout.Break()) {
      drawing.Add("\033[J");
    }
    written = true;
    end = layout.Place();
    end.column += layout.Cells();
  }
  drawing.Go(written ? end : drawnPlace_, cursorPlace, width);
  const long kept = std::min(length, drawnMost);
  std::copy(shown->buffer, shown->buffer + kept, drawnLine_);
  drawnLength_ = length;
  drawnCursor_ = cursor;
  drawnPlace_ = cursorPlace;
  drawnWidth_ = width;
  drawnBroken_ = broken;
  drawn_ = true;
  redrawFrom_ = -1;
  return drawing.Flush();
}

bool LineEditor::LeaveLine() {
  if (!drawn_) {
    return true;
  }
  LineLayout layout(prompt_, drawnLine_, std::min(drawnLength_, drawnMost), drawnWidth_);
  LinePlace last;
  while (layout.Next()) {
    last = layout.Place();
  }
  Drawing drawing;
  drawing.Go(drawnPlace_, last, drawnWidth_);
  // The space after the line goes, so that the line is copied from the screen as it was sent.
  if (!drawnBroken_) {
    drawing.Add("\033[K\n");
  }
  drawn_ = false;
  return drawing.Flush();
}

bool LineEditor::Open(LineReflow reflow) {
  if (!TerminalSignalsCatch()) {
    return false;
  }
  // An unknown terminal type is edited with dumb settings, without the complaint libedit makes.
  complaints_ = std::fopen("/dev/null", "w");
  editor_ =
      el_init("merivault-console", stdin, stdout, complaints_ != nullptr ? complaints_ : stderr);
  history_ = history_init();
  draft_ = history_winit();
  if (editor_ == nullptr || history_ == nullptr || draft_ == nullptr || complaints_ == nullptr) {
    // Plain reading must not have its reads cut short by signals it does not expect.
    TerminalSignalsRelease();
    return false;
  }
  // libedit takes the terminal through standard input and must find standard output a terminal
  // as it starts; from then on it draws nothing: what it would draw goes nowhere, and the line is
  // drawn here.
  el_set(editor_, EL_SETFP, 1, complaints_);
  reflow_ = reflow;
  HistEvent event{};
  history(history_, &event, H_SETSIZE, historySize);
  history(history_, &event, H_SETUNIQUE, 1);
  HistEventW draft{};
  history_w(draft_, &draft, H_SETSIZE, 1);
  el_set(editor_, EL_CLIENTDATA, this);
  el_set(editor_, EL_PROMPT, Prompt);
  el_set(editor_, EL_EDITOR, "emacs");
  el_set(editor_, EL_HIST, history, history_);
  el_set(editor_, EL_SIGNAL, 0);
  el_set(editor_, EL_GETCFN, ReadCharacter);
  // The wide form keeps the names as given; the narrow one copies them and never frees them.
  el_wset(editor_, EL_ADDFN, L"mv-older", L"the line typed before", Older);
  el_wset(editor_, EL_ADDFN, L"mv-newer", L"the line typed after", Newer);
  el_wset(editor_, EL_ADDFN, L"mv-clear", L"the screen cleared", Clear);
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
    drawFailed_ = false;
    back_ = 0;
    drawn_ = false;
    // libedit takes the terminal only once it begins reading: keys typed just after the prompt
    // would be echoed by the terminal and then drawn again.
    el_set(editor_, EL_PREP_TERM, 1);
    const char* typed = el_gets(editor_, &count);
    // Set by ReadCharacter, which el_gets calls, whatever cppcheck takes it for.
    const int error = readError_;
    // cppcheck-suppress knownConditionTrueFalse
    if (drawFailed_) {
      errno = error;
      return consoleOutputFailed;
    }
    // The shell's prompt, the answer, or whatever comes next (why the reading failed) begins on
    // a line of its own.
    if (!LeaveLine()) {
      return consoleOutputFailed;
    }
    // cppcheck-suppress knownConditionTrueFalse
    if (error != 0 || typed == nullptr || count <= 0) {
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
