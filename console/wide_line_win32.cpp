#include "console/wide_line_win32.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr wchar_t cr = L'\r';
constexpr wchar_t lf = L'\n';
// Ctrl+Z, which ends the input when it begins a line, as ReadFile on a console has it.
constexpr wchar_t endOfInput = 0x1A;

bool IsHighSurrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

}  // namespace

void WideLineReader::Fail() {
  error_ = GetLastError();
  failed_ = true;
  ended_ = true;
}

bool WideLineReader::Refill(UINT codePage) {
  while (next_ == end_) {
    if (ended_) {
      return false;
    }
    int total = 0;
    if (heldBack_ != 0) {
      units_[total++] = heldBack_;
      heldBack_ = 0;
    }
    const int numRead = source_(context_, units_ + total, unitCapacity);
    // At the end of the input, or on an error, a unit held back goes out as it is.
    const bool more = numRead > 0;
    if (more) {
      total += numRead;
    } else if (numRead < 0) {
      Fail();
    } else {
      ended_ = true;
    }
    int kept = 0;
    for (int i = 0; i < total; ++i) {
      const wchar_t unit = units_[i];
      if (atLineStart_ && unit == endOfInput) {
        ended_ = true;
        break;
      }
      const bool last = i + 1 == total;
      if (unit == cr && !last && units_[i + 1] == lf) {
        continue;
      }
      if (last && more && (unit == cr || IsHighSurrogate(unit))) {
        heldBack_ = unit;
        break;
      }
      units_[kept++] = unit;
      atLineStart_ = unit == lf;
    }
    next_ = 0;
    end_ = 0;
    if (kept > 0) {
      end_ = WideCharToMultiByte(codePage, 0, units_, kept, bytes_, byteCapacity, nullptr, nullptr);
      // A code page that cannot be converted into leaves nothing sound to hand on.
      if (end_ == 0) {
        Fail();
      }
    }
  }
  return true;
}

int WideLineReader::ReadLine(char* line, int size, UINT codePage) {
  if (size <= 0) {
    return ended;
  }
  int length = 0;
  bool lineEnded = false;
  while (!lineEnded && length < size - 1 && (next_ < end_ || Refill(codePage))) {
    const char* from = bytes_ + next_;
    const int available = std::min(size - 1 - length, end_ - next_);
    const void* lineFeed = std::memchr(from, '\n', static_cast<std::size_t>(available));
    lineEnded = lineFeed != nullptr;
    const int taken =
        lineEnded ? static_cast<int>(static_cast<const char*>(lineFeed) - from) + 1 : available;
    std::memcpy(line + length, from, static_cast<std::size_t>(taken));
    next_ += taken;
    length += taken;
  }
  if (length == 0 && size > 1) {
    return failed_ ? failed : ended;
  }
  line[length] = '\0';
  return length;
}
