#include "console/visible_text.h"

namespace {

constexpr char esc = '\033';

bool IsDigitOrSemicolon(char c) { return (c >= '0' && c <= '9') || c == ';'; }

// The length of the colour or attribute sequence (SGR) at text[i], or 0 if none begins there.
int SgrLength(const char* text, int i, int length) {
  if (text[i] != esc || i + 1 >= length || text[i + 1] != '[') {
    return 0;
  }
  int end = i + 2;
  while (end < length && IsDigitOrSemicolon(text[end])) {
    ++end;
  }
  return end < length && text[end] == 'm' ? end + 1 - i : 0;
}

// ^@ to ^_ for the C0 controls, ^? for DEL.
int Caret(unsigned char control, char* out) {
  out[0] = '^';
  out[1] = control == 0x7F ? '?' : static_cast<char>(control + 0x40);
  return 2;
}

}  // namespace

int VisibleText(const char* text, int length, C1Form c1, char* shown) {
  int n = 0;
  int i = 0;
  while (i < length) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const int sgr = SgrLength(text, i, length);
    if (sgr > 0) {
      for (int k = 0; k < sgr; ++k) {
        shown[n++] = text[i++];
      }
      continue;
    }
    const bool keptControl =
        byte == '\t' || byte == '\n' || (byte == '\r' && i + 1 < length && text[i + 1] == '\n');
    if ((byte < 0x20 || byte == 0x7F) && !keptControl) {
      n += Caret(byte, shown + n);
      ++i;
      continue;
    }
    // The C1 control's own code, 0x80 to 0x9F, and how many bytes the encoding gives it.
    unsigned char code = 0;
    int width = 0;
    if (c1 == C1Form::Single && byte >= 0x80 && byte <= 0x9F) {
      code = byte;
      width = 1;
    } else if (c1 == C1Form::Utf8 && byte == 0xC2 && i + 1 < length) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        code = next;
        width = 2;
      }
    }
    if (width > 0) {
      shown[n++] = 'M';
      shown[n++] = '-';
      n += Caret(static_cast<unsigned char>(code - 0x80), shown + n);
      i += width;
      continue;
    }
    shown[n++] = text[i++];
  }
  return n;
}
