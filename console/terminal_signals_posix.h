#pragma once

// Signals that reach a program while a line editor holds the terminal in its own settings. An
// ending signal (Ctrl+C, SIGTERM, SIGHUP, SIGQUIT) puts the terminal back as it was found and
// then ends this program alone, of that signal, so that its caller sees it as before; Ctrl+Z
// puts the terminal back, stops this program alone, and takes the editor's settings again once
// continued. A resize and a continue are only noted, for the editor to act on.

// What happened since the last call to TerminalSignalsTake.
struct TerminalEvents {
  bool resized = false;
  bool continued = false;
};

// Notes the terminal's settings as found and catches the signals; false, with nothing caught,
// when the settings cannot be read. A signal caught interrupts the call waiting for it (EINTR).
bool TerminalSignalsCatch();

// Gives every signal back to what it did before TerminalSignalsCatch.
void TerminalSignalsRelease();

TerminalEvents TerminalSignalsTake();
