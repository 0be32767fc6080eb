#pragma once

#include <windows.h>

// Turns the UTF-16 text that a console hands out (ReadConsoleW) into the bytes that a correct
// ReadFile on it would give, read off as fgets reads them: the console's narrow characters in its
// input code page, CR LF as a single LF, and a line that begins with Ctrl+Z as the end of input.
// ReadFile cannot be used itself: with code page 65001 the Windows 10 console host gives a NUL
// for every non-ASCII character typed.
class WideLineReader {
 public:
  // Reads up to `capacity` UTF-16 units into `units`: the number read, 0 at the end of the
  // input, -1 on an error.
  using Source = int (*)(void* context, wchar_t* units, int capacity);

  WideLineReader(Source source, void* context) : source_(source), context_(context) {}

  // As fgets: at most size - 1 bytes into `line`, up to and including a line feed, then a NUL.
  // What does not fit stays for the next call, so a long line comes in pieces, and a character
  // or a surrogate pair cut by a piece or a read still arrives whole in the bytes. Returns the
  // number of bytes before the NUL; or, with `line` untouched, `ended` when nothing is left to
  // read, and `failed` once the bytes read before a failed read or conversion are all taken.
  // Text read from now on is converted into `codePage`.
  int ReadLine(char* line, int size, UINT codePage);

  static constexpr int ended = -1;
  static constexpr int failed = -2;

  // The system's error at the failure that ReadLine reported as `failed`.
  [[nodiscard]] DWORD Error() const { return error_; }

 private:
  // Reads and converts more text; false once the input has ended, or failed, and every byte is
  // taken.
  bool Refill(UINT codePage);

  // Ends the input as failed, keeping the system's error of the call that failed.
  void Fail();

  // As much as a console hands out in one call here; a longer line comes in later calls.
  static constexpr int unitCapacity = 1024;
  // No code page needs more than four bytes for one UTF-16 unit (GB18030 does).
  static constexpr int byteCapacity = 4 * (unitCapacity + 1);

  Source source_;
  void* context_;
  // One more than a read fills: a unit held back from the last read comes first.
  wchar_t units_[unitCapacity + 1] = {};
  char bytes_[byteCapacity] = {};
  // bytes_[next_, end_) are converted and not yet read.
  int next_ = 0;
  int end_ = 0;
  // A CR whose LF may be the next read's first unit, or a surrogate pair's first half; 0 if none.
  wchar_t heldBack_ = 0;
  bool atLineStart_ = true;
  bool ended_ = false;
  bool failed_ = false;
  DWORD error_ = 0;
};
