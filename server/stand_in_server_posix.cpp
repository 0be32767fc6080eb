// The stand-in server on a Unix-domain stream socket at the path the console connects to.

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "server/stand_in_server.h"

namespace standin {

namespace {

constexpr char path[] = "/tmp/Merivault";
constexpr int queueLength = 16;

#ifdef MSG_NOSIGNAL
constexpr int sendFlags = MSG_NOSIGNAL;
#else
constexpr int sendFlags = 0;
#endif

sockaddr_un Address() {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path, sizeof path);
  return address;
}

// Non-blocking, and close-on-exec so that a console started by a test holds none of the
// server's descriptors and a closed connection really ends.
bool Prepare(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags != -1 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 &&
         fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

void CloseFd(int& fd) {
  if (fd != -1) {
    close(fd);
    fd = -1;
  }
}

}  // namespace

struct StandInServer::Endpoint {
  int listener = -1;
  int connection = -1;
  int wakeRead = -1;
  int wakeWrite = -1;
  // Connections of the server's own that fill the listen queue of a busy server.
  std::vector<int> fillers;
  bool busy = false;

  ~Endpoint() {
    CloseFd(connection);
    for (int& filler : fillers) {
      CloseFd(filler);
    }
    CloseFd(wakeRead);
    CloseFd(wakeWrite);
    if (listener != -1) {
      CloseFd(listener);
      unlink(path);
    }
  }

  // Sends all of bytes, unless the server is told to stop meanwhile or the connection fails.
  bool SendAll(const std::string& bytes, const StandInServer& server) {
    std::size_t done = 0;
    while (done < bytes.size() && connection != -1) {
      const ssize_t sent = send(connection, bytes.data() + done, bytes.size() - done, sendFlags);
      if (sent > 0) {
        done += static_cast<std::size_t>(sent);
        continue;
      }
      // A client that has gone may still have left bytes to read; the reading finds its end.
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        return false;
      }
      pollfd fds[2] = {{wakeRead, POLLIN, 0}, {connection, POLLOUT, 0}};
      if (poll(fds, 2, -1) == -1 && errno != EINTR) {
        return false;
      }
      if ((fds[0].revents & POLLIN) != 0) {
        DrainWake();
        if (server.Stopping()) {
          return false;
        }
      }
    }
    return done == bytes.size();
  }

  void DrainWake() {
    char bytes[64];
    while (read(wakeRead, bytes, sizeof bytes) > 0) {
    }
  }
};

void StandInServer::EndpointDeleter::operator()(Endpoint* endpoint) const { delete endpoint; }

bool StandInServer::Open(bool busy) {
  Stop();
  endpoint_.reset(new Endpoint);
  Endpoint& e = *endpoint_;
  e.busy = busy;
  const sockaddr_un address = Address();
  unlink(path);
  int wake[2];
  e.listener = socket(AF_UNIX, SOCK_STREAM, 0);
  if (e.listener == -1 ||
      bind(e.listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == -1 ||
      listen(e.listener, busy ? 0 : queueLength) == -1 || !Prepare(e.listener) ||
      pipe(wake) == -1) {
    Close();
    return false;
  }
  e.wakeRead = wake[0];
  e.wakeWrite = wake[1];
  if (!Prepare(e.wakeRead) || !Prepare(e.wakeWrite)) {
    Close();
    return false;
  }
  // A busy server's queue is filled by connections it never accepts, until one is refused.
  while (busy && e.fillers.size() < queueLength) {
    int filler = socket(AF_UNIX, SOCK_STREAM, 0);
    if (filler == -1 || !Prepare(filler) ||
        connect(filler, reinterpret_cast<const sockaddr*>(&address), sizeof address) == -1) {
      CloseFd(filler);
      break;
    }
    e.fillers.push_back(filler);
  }
  thread_ = std::thread(&StandInServer::Run, this);
  return true;
}

void StandInServer::Wake() {
  if (endpoint_ != nullptr) {
    const char byte = 0;
    // A full wake pipe already holds a wake-up, so a failed write loses nothing.
    (void)!write(endpoint_->wakeWrite, &byte, 1);
  }
}

void StandInServer::Close() { endpoint_.reset(); }

bool StandInServer::SendAll(const std::string& bytes) { return endpoint_->SendAll(bytes, *this); }

void StandInServer::HangUp() { CloseFd(endpoint_->connection); }

bool StandInServer::WaitForWake(int ms) {
  pollfd wake{endpoint_->wakeRead, POLLIN, 0};
  if (poll(&wake, 1, ms) <= 0) {
    return false;
  }
  endpoint_->DrainWake();
  return true;
}

void StandInServer::Run() {
  Endpoint& e = *endpoint_;
  char buffer[65536];
  std::size_t readSize =
      firstReadLimit_ > 0 ? static_cast<std::size_t>(firstReadLimit_) : sizeof buffer;
  while (!Stopping()) {
    SendOutbox();
    pollfd fds[3] = {
        {e.wakeRead, POLLIN, 0}, {e.busy ? -1 : e.listener, POLLIN, 0}, {e.connection, POLLIN, 0}};
    if (poll(fds, 3, -1) == -1) {
      if (errno == EINTR) {
        continue;
      }
      break;
    }
    if ((fds[0].revents & POLLIN) != 0) {
      e.DrainWake();
    }
    if (e.connection != -1 && fds[2].revents != 0) {
      const ssize_t numRead = recv(e.connection, buffer, readSize, 0);
      readSize = sizeof buffer;
      if (numRead <= 0) {
        if (numRead == 0 || (errno != EAGAIN && errno != EINTR)) {
          CloseFd(e.connection);
        }
      } else {
        Answer(std::string(buffer, static_cast<std::size_t>(numRead)));
      }
    }
    if ((fds[1].revents & POLLIN) != 0) {
      const int accepted = accept(e.listener, nullptr, nullptr);
      if (accepted != -1 && Prepare(accepted)) {
        CloseFd(e.connection);
        e.connection = accepted;
        Connected();
      } else if (accepted != -1) {
        close(accepted);
      }
    }
  }
}

}  // namespace standin
