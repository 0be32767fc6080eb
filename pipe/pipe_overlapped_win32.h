#pragma once

#include <windows.h>

// The control block of one overlapped transfer: the OVERLAPPED record itself, so that the object
// is what the transfer calls receive, owning the event that signals the transfer's completion.
// The event starts unsignalled and resets by hand; a failed creation leaves hEvent null, which
// the transfer's wait then reports.
class PipeOverlapped : public OVERLAPPED {
 public:
  PipeOverlapped() : OVERLAPPED{} { hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr); }
  ~PipeOverlapped() {
    if (hEvent != nullptr) {
      CloseHandle(hEvent);
    }
  }
  PipeOverlapped(const PipeOverlapped&) = delete;
  PipeOverlapped& operator=(const PipeOverlapped&) = delete;
};
