// For the benchmark only: the same exchange as the console's, as tight as it goes, to measure the
// console against. Per line: a 1 ms poll for stale data (read off if any), the send, a wait of
// up to 100 ms for the answer, and the answer, its line end and the next prompt in one write.

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#ifdef __linux__
#include <sys/prctl.h>

// Its 1 ms wait as short as the console's, which asks the same.
void FineTimer() { prctl(PR_SET_TIMERSLACK, 1000UL); }
#else
void FineTimer() {}
#endif

int main() {
  FineTimer();
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, "/tmp/Merivault");
  static const char prompt[] = "Merivault: ";
  char line[1024];
  char out[1024 + sizeof prompt];
  char discard[1024];
  bool connected = false;
  if (write(STDOUT_FILENO, prompt, sizeof prompt - 1) < 0) {
    return 1;
  }
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    const std::size_t length = std::strlen(line);
    if (length <= 1) {
      break;
    }
    if (!connected) {
      connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    pollfd entry{fd, POLLIN, 0};
    if (poll(&entry, 1, 1) > 0) {
      recv(fd, discard, sizeof discard, MSG_DONTWAIT);
    }
    std::size_t size = 0;
    if (send(fd, line, length, MSG_NOSIGNAL) == static_cast<ssize_t>(length) &&
        poll(&entry, 1, 100) > 0) {
      const ssize_t numRead = recv(fd, out, 1023, 0);
      if (numRead > 0) {
        size = strnlen(out, static_cast<std::size_t>(numRead));
        out[size++] = '\n';
      }
    }
    std::memcpy(out + size, prompt, sizeof prompt - 1);
    if (write(STDOUT_FILENO, out, size + sizeof prompt - 1) < 0) {
      return 1;
    }
  }
  close(fd);
  return 0;
}
