#pragma once

// What a terminal or a console may be given of an answer, checked apart from the code that makes
// it: whatever the answer held, no control but tab, line feed, a CR before a line feed and whole
// colour sequences (ESC [, digits, semicolons or colons, m), the last thing ESC [ m when any
// colour is there, and no more than VisibleSize of the answer's units.

#include <random>
#include <string>
#include <vector>

#include "console/visible_text.h"

namespace shown_check {

inline unsigned Code(char unit) { return static_cast<unsigned char>(unit); }
inline unsigned Code(wchar_t unit) { return static_cast<unsigned>(unit); }

// Whether a C1 control begins at shown[i], as the output's character set writes them.
inline bool C1At(const std::string& shown, std::size_t i, C1Form c1) {
  const unsigned byte = Code(shown[i]);
  if (byte >= 0x80 && byte <= 0x9F && ((c1.single >> (byte - 0x80)) & 1U) != 0) {
    return true;
  }
  return c1.utf8 && byte == 0xC2 && i + 1 < shown.size() && Code(shown[i + 1]) >= 0x80 &&
         Code(shown[i + 1]) <= 0x9F;
}
inline bool C1At(const std::wstring& shown, std::size_t i, C1Form /*c1*/) {
  return Code(shown[i]) >= 0x80 && Code(shown[i]) <= 0x9F;
}

// Empty when `shown`, made of an answer of `length` units, is fit to show; otherwise what is
// wrong with it, and where. `colours` says whether colour sequences may be there at all.
template <typename Unit>
std::string Fault(const std::basic_string<Unit>& shown, std::size_t length, C1Form c1,
                  bool colours) {
  if (shown.size() > static_cast<std::size_t>(VisibleSize(static_cast<int>(length)))) {
    return "longer than its bound";
  }
  bool colour = false;
  std::size_t lastColour = 0;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const unsigned unit = Code(shown[i]);
    const std::string at = " at " + std::to_string(i);
    if (unit == 0x1B) {
      std::size_t end = i + 1;
      if (end < shown.size() && Code(shown[end]) == '[') {
        ++end;
        while (end < shown.size() && ((Code(shown[end]) >= '0' && Code(shown[end]) <= '9') ||
                                      Code(shown[end]) == ';' || Code(shown[end]) == ':')) {
          ++end;
        }
      }
      if (end >= shown.size() || end == i + 1 || Code(shown[end]) != 'm') {
        return "an ESC that begins no colour" + at;
      }
      if (!colours) {
        return "a colour where colours are left out" + at;
      }
      colour = true;
      lastColour = i;
      i = end;
      continue;
    }
    const bool kept = unit == '\t' || unit == '\n' ||
                      (unit == '\r' && i + 1 < shown.size() && Code(shown[i + 1]) == '\n');
    if ((unit < 0x20 || unit == 0x7F) && !kept) {
      return "the control " + std::to_string(unit) + at;
    }
    if (C1At(shown, i, c1)) {
      return "a C1 control" + at;
    }
  }
  if (colour && (lastColour + 3 != shown.size() || Code(shown[lastColour + 1]) != '[' ||
                 Code(shown[lastColour + 2]) != 'm')) {
    return "colours not reset at the end";
  }
  return "";
}

// Sequences that terminals act on, or that sit at the edge of the rule, for answers to be made of.
inline const std::vector<std::string> corpus = {
    "\033[6n",
    "\033]0;title\007",
    "\033]11;?\033\\",
    "\033P$q m\033\\",
    "\033[c",
    "\033[8m",
    "\033[30;40m",
    "\033[38:2::255:0:0m",
    "\033[4:3m",
    "\033[m",
    "\033[1",
    "\033[",
    "\033",
    "\033[?1049h",
    "\033[>4;2m",
    "\r\n",
    "\r",
    "\n",
    "\t",
    "\177",
    "\302\233",
    "\302",
    "\233",
    "\216\261",
    "\220",
    "\235",
    "\303\251",
    "\346\227\245",
    "plain text ",
};

// Bytes for an answer of up to 1023: pieces of the corpus among single bytes of every value.
inline std::string RandomAnswer(std::mt19937& random) {
  std::uniform_int_distribution<int> size(0, 1023);
  std::uniform_int_distribution<int> kind(0, 2);
  std::uniform_int_distribution<std::size_t> piece(0, corpus.size() - 1);
  std::uniform_int_distribution<int> byte(0, 255);
  const auto length = static_cast<std::size_t>(size(random));
  std::string text;
  while (text.size() < length) {
    if (kind(random) == 0) {
      text += static_cast<char>(byte(random));
    } else {
      text += corpus[piece(random)];
    }
  }
  text.resize(length);
  return text;
}

}  // namespace shown_check
