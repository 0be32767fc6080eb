#include "console/visible_text.h"

namespace {

constexpr unsigned esc = 0x1B;

// The unit as a number, whatever its type's sign.
unsigned Code(char unit) { return static_cast<unsigned char>(unit); }
unsigned Code(wchar_t unit) { return static_cast<unsigned>(unit); }

bool IsSgrParameter(unsigned c) { return (c >= '0' && c <= '9') || c == ';' || c == ':'; }

// The length of the colour or attribute sequence (SGR) at text[i], or 0 if none begins there.
// Colons separate the parts of one parameter in the form of ISO 8613-6 (ESC [ 38:2::255:0:0 m).
template <typename Unit>
int SgrLength(const Unit* text, int i, int length) {
  if (Code(text[i]) != esc || i + 1 >= length || Code(text[i + 1]) != '[') {
    return 0;
  }
  int end = i + 2;
  while (end < length && IsSgrParameter(Code(text[end]))) {
    ++end;
  }
  return end < length && Code(text[end]) == 'm' ? end + 1 - i : 0;
}

// ^@ to ^_ for the C0 controls, ^? for DEL.
template <typename Unit>
int Caret(unsigned control, Unit* out) {
  out[0] = static_cast<Unit>('^');
  out[1] = static_cast<Unit>(control == 0x7F ? '?' : control + 0x40);
  return 2;
}

// How many units the C1 control at text[i] takes, with its code (0x80 to 0x9F) in `code`; 0 when
// none begins there.
int C1Width(const char* text, int i, int length, C1Form c1, unsigned& code) {
  const unsigned byte = Code(text[i]);
  if (byte >= 0x80 && byte <= 0x9F && ((c1.single >> (byte - 0x80)) & 1U) != 0) {
    code = byte;
    return 1;
  }
  if (c1.utf8 && byte == 0xC2 && i + 1 < length) {
    code = Code(text[i + 1]);
    return code >= 0x80 && code <= 0x9F ? 2 : 0;
  }
  return 0;
}

int C1Width(const wchar_t* text, int i, int /*length*/, C1Form /*c1*/, unsigned& code) {
  code = Code(text[i]);
  return code >= 0x80 && code <= 0x9F ? 1 : 0;
}

// The one rule for both kinds of text; only where the C1 controls are differs.
template <typename Unit>
int Visible(const Unit* text, int length, C1Form c1, Colours colours, Unit* shown) {
  int n = 0;
  int i = 0;
  bool keptColour = false;
  while (i < length) {
    const unsigned unit = Code(text[i]);
    const int sgr = SgrLength(text, i, length);
    if (sgr > 0) {
      if (colours == Colours::Kept) {
        for (int k = 0; k < sgr; ++k) {
          shown[n++] = text[i + k];
        }
        keptColour = true;
      }
      i += sgr;
      continue;
    }
    const bool keptControl = unit == '\t' || unit == '\n' ||
                             (unit == '\r' && i + 1 < length && Code(text[i + 1]) == '\n');
    if ((unit < 0x20 || unit == 0x7F) && !keptControl) {
      n += Caret(unit, shown + n);
      ++i;
      continue;
    }
    unsigned code = 0;
    const int width = C1Width(text, i, length, c1, code);
    if (width > 0) {
      shown[n++] = static_cast<Unit>('M');
      shown[n++] = static_cast<Unit>('-');
      n += Caret(code - 0x80, shown + n);
      i += width;
      continue;
    }
    shown[n++] = text[i++];
  }
  // Whatever the answer set ends with it, before the next prompt and what the user types.
  if (keptColour) {
    shown[n++] = static_cast<Unit>(esc);
    shown[n++] = static_cast<Unit>('[');
    shown[n++] = static_cast<Unit>('m');
  }
  return n;
}

}  // namespace

int VisibleText(const char* text, int length, C1Form c1, char* shown) {
  return Visible(text, length, c1, Colours::Kept, shown);
}

int VisibleText(const wchar_t* text, int length, Colours colours, wchar_t* shown) {
  return Visible(text, length, c1None, colours, shown);
}
