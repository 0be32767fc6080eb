#pragma once

// Signals that reach a program while a line editor holds the terminal in its own settings, taken
// as a plain program takes them. An ending signal (Ctrl+C, SIGTERM, SIGHUP, SIGQUIT) puts the
// terminal back as it was found and then ends this program alone, of that signal, so that its
// caller sees it as before; Ctrl+Z puts the terminal back, stops this program alone, and takes
// the settings in use again once continued in the foreground. A resize and a continue are only
// noted, for the editor to act on, and wake TerminalSignalsWait. A signal ignored when the
// program started stays ignored.

// What happened since the last call to TerminalSignalsTake.
struct TerminalEvents {
  bool resized = false;
  bool continued = false;
  // Stopped and continued since, a shell having had the terminal meanwhile and written to it.
  bool stopped = false;
};

// Notes the terminal's settings as found and catches the signals; false, with nothing caught,
// when the settings cannot be read. Calls interrupted by a caught signal are restarted, except
// those that never are (poll), which fail with EINTR.
bool TerminalSignalsCatch();

// Puts the terminal back as it was found and gives every signal back to what it did before
// TerminalSignalsCatch.
void TerminalSignalsRelease();

// Waits until `fd` can be read (1) or a resize or continue has been noted since the last wait (0,
// for TerminalSignalsTake); -1, with errno set, when the wait fails. A signal that comes at any
// moment after the last call to TerminalSignalsTake wakes it, however close to the wait. Where
// the pipe that carries the wake-up could not be made (no descriptors left), only the signal's
// interruption of the wait wakes it, and one that comes just before the wait waits for input.
int TerminalSignalsWait(int fd);

// Also takes the terminal's settings again where a continue came while the program was in the
// background; a program still there is stopped by the terminal until brought to the foreground.
// After a stop it could not catch, it takes again the settings last noted by TerminalSignalsHold
// where they were changed meanwhile, and says so as `stopped`.
TerminalEvents TerminalSignalsTake();

// Notes the terminal's settings as the editor reads keys in them.
void TerminalSignalsHold();
