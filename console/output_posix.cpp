#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "console/answer_form.h"
#include "console/ends.h"
#include "console/output.h"

// A terminal is given an answer shown as its character set writes the C1 controls; a pipe or a
// file, its bytes.
AnswerForm OutputOpen(const Ends& ends) {
  AnswerForm form;
  form.shown = ends.outputTyped;
  form.c1 = ends.c1;
  return form;
}

// A terminal's settings are the line editor's to give back.
void OutputEnd() {}

// An output left non-blocking by an earlier program is waited on, as a blocking one would be.
long OutputWrite(const char* bytes, unsigned size, bool /*answer*/) {
  for (;;) {
    const auto written = write(STDOUT_FILENO, bytes, size);
    if (written >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
      return written;
    }
    pollfd output{};
    output.fd = STDOUT_FILENO;
    output.events = POLLOUT;
    if (poll(&output, 1, -1) < 0 && errno != EINTR) {
      return -1;
    }
  }
}
