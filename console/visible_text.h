#pragma once

#include <cstdint>

// Text from the server as a terminal or a console is to show it, not obey it: an answer must not
// be able to move the cursor, retitle the window, make the terminal type a reply of its own into
// the user's next command, or leave a colour behind for the next prompt.

// How a character set of bytes writes the C1 controls (U+0080 to U+009F), where it has them.
struct C1Form {
  // As the two bytes C2 80 to C2 9F (UTF-8).
  bool utf8;
  // Bit i set: the byte 0x80 + i alone is the control U+0080 + i (all 32 in ISO 8859; none in
  // Windows 1252 or 437, whose bytes 0x80 to 0x9F are letters or lead bytes).
  std::uint32_t single;
};
constexpr C1Form c1Utf8{true, 0};
constexpr C1Form c1Iso8859{false, 0xFFFFFFFFU};
constexpr C1Form c1None{false, 0};

// What becomes of colours and text attributes (SGR: ESC [, digits, semicolons or colons, m).
enum class Colours {
  Kept,    // kept, and reset at the end of the text
  LeftOut  // left out where they would show as text (a Windows console that interprets none)
};

// The most code units that `length` units of text can become: four for each, and the reset.
constexpr int VisibleSize(int length) { return 4 * length + 3; }

// Copies `length` bytes of `text` into `shown`, which holds VisibleSize(length) bytes, with every
// control character written in a visible form: ^[ for ESC, ^? for DEL, M-^[ for the C1 control
// CSI, and so on. Tab and line feed stay, as does a carriage return before a line feed; so do
// colours, and when any stayed, ESC [ m ends the text. Returns the bytes written.
int VisibleText(const char* text, int length, C1Form c1, char* shown);

// The same for text of wide characters (UTF-16 on Windows), whose C1 controls are U+0080 to
// U+009F, with colours as `colours` says; the units of characters that are no controls stay as
// they are.
int VisibleText(const wchar_t* text, int length, Colours colours, wchar_t* shown);
