#pragma once

// Text from the server as a terminal or a console is to show it, not obey it: an answer must not
// be able to move the cursor, retitle the window, or make the terminal type a reply of its own
// into the user's next command.

// How the output's encoding writes the C1 controls (U+0080 to U+009F), where it has them.
enum class C1Form {
  None,   // it has none: bytes 0x80 to 0x9F are letters or lead bytes (Windows 1252, 437, 932)
  Utf8,   // as the two bytes C2 80 to C2 9F
  Single  // as the single bytes 0x80 to 0x9F (ISO 8859)
};

// The most bytes that `length` bytes of text can become.
constexpr int VisibleSize(int length) { return 4 * length; }

// Copies `length` bytes of `text` into `shown`, which holds VisibleSize(length) bytes, with every
// control character written in a visible form: ^[ for ESC, ^? for DEL, M-^[ for the C1 control
// CSI, and so on. Tab and line feed stay, as does a carriage return before a line feed, and so do
// colours and text attributes (ESC [, digits and semicolons, m). Returns the bytes written.
int VisibleText(const char* text, int length, C1Form c1, char* shown);
