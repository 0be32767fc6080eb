#pragma once

#include <windows.h>

// A function in this program's import table replaced, so that a test sees what the code under
// test asks of the system, and put back as it was when the test ends.
template <typename Function>
class ImportReplaced {
 public:
  ImportReplaced(Function& slot, Function replacement) : slot_(slot), original_(slot) {
    Set(replacement);
  }
  ~ImportReplaced() { Set(original_); }
  ImportReplaced(const ImportReplaced&) = delete;
  ImportReplaced& operator=(const ImportReplaced&) = delete;

 private:
  void Set(Function function) {
    DWORD protection = 0;
    VirtualProtect(&slot_, sizeof slot_, PAGE_READWRITE, &protection);
    slot_ = function;
    VirtualProtect(&slot_, sizeof slot_, protection, &protection);
  }
  Function& slot_;
  Function original_;
};
