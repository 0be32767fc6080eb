#include "console/output.h"
#include "console/answer_form.h"
#include "console/ends.h"
#include "console/failure.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Room for the longest line a line editor draws with its prompt.
constexpr int outputSize = 4096;

// Static, as the stream outlives main's frame.
char output[outputSize];

AnswerForm form;
// Whether the last thing written left the cursor in the middle of a line.
bool lineOpen = false;

// Below the stream: a prompt and an answer are written as they are, each in one write, without
// the stream's formatting and copying, which cost more than the rest of a command. The rest
// again after a short write.
bool WriteAll(const char* bytes, int size, bool answer) {
  while (size > 0) {
    const long written = OutputWrite(bytes, static_cast<unsigned>(size), answer);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return false;
    }
    bytes += written;
    size -= static_cast<int>(written);
  }
  return true;
}

bool WriteMade(const char* answer, int length) {
  char made[outputWriteMost];
  const int count = MakeAnswer(answer, length, form, made);
  return WriteAll(made, count, false);
}

bool Written(bool written, Failure& failure) {
  if (!written) {
    failure = FailureNow(FailureSide::Output);
  }
  return written;
}

}  // namespace

void OutputBegin(const Ends& ends) {
  std::setvbuf(stdout, output, _IOFBF, sizeof output);
  OutputAnswersBegin(ends);
}

void OutputAnswersBegin(const Ends& ends) {
  form = OutputOpen(ends);
  lineOpen = false;
}

bool OutputText(const char* text) {
  const int size = static_cast<int>(std::strlen(text));
  if (size > 0) {
    lineOpen = text[size - 1] != '\n';
  }
  return WriteAll(text, size, false);
}

// The pipe path is the one that commands go through fastest: it costs a length and a write.
bool OutputAnswer(char* answer, Failure& failure) {
  const int length = static_cast<int>(std::strlen(answer));
  lineOpen = false;
  // Converted, an answer goes out whole or not at all, its line end even when it is empty.
  if (form.converted) {
    return Written(OutputWrite(answer, static_cast<unsigned>(length), true) == length, failure);
  }
  if (AnswerKept(form)) {
    return Written(WriteAll(answer, MakeKept(answer, length), false), failure);
  }
  return Written(WriteMade(answer, length), failure);
}

bool OutputEndLine(Failure& failure) {
  return !form.shown || !lineOpen || Written(OutputText("\n"), failure);
}
