#pragma once

// A stand-in for the Merivault server, listening where the console connects, for trying the
// console out and for tests. It serves one connection at a time (a newer one replaces it), keeps
// every byte it reads, and answers each piece it reads as its responder says.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace standin {

// One thing done in answer to a command: wait, send bytes (if any), then hang up if asked to.
struct Step {
  int delayMs = 0;
  std::string bytes;
  bool hangUp = false;
};
using Reply = std::vector<Step>;

// Given each piece the server reads and its index since the server was made, says what to do.
using Responder = std::function<Reply(const std::string& piece, int index)>;

// Answers every piece with "echo: " and the piece without its line end.
Reply Echo(const std::string& piece, int index);

class StandInServer {
 public:
  explicit StandInServer(Responder responder = Echo);
  ~StandInServer();
  StandInServer(const StandInServer&) = delete;
  StandInServer& operator=(const StandInServer&) = delete;

  // Starts listening; false when the endpoint cannot be made.
  bool Start();
  // Makes the endpoint but lets every place for a client be taken, so that opening it fails.
  bool StartBusy();
  // Before Start: the server's first read takes at most `size` bytes and, on Windows, the first
  // pipe instance takes in no more than that, so that a client's first write stays unfinished
  // until the server reads again.
  void LimitFirstRead(int size) { firstReadLimit_ = size; }
  // Goes away: closes every connection and removes the endpoint. Start brings it back.
  void Stop();

  // Sends bytes unasked on the current connection; true once they are all sent.
  bool Send(const std::string& bytes);

  std::string Received() const;
  std::vector<std::string> Pieces() const;
  int Connections() const;
  bool WaitForReceived(std::size_t size, int timeoutMs) const;
  bool WaitForConnections(int count, int timeoutMs) const;

 private:
  struct Outgoing {
    std::string bytes;
    bool done = false;
    bool sent = false;
  };
  struct Endpoint;  // the platform's handles
  struct EndpointDeleter {
    void operator()(Endpoint* endpoint) const;
  };

  bool Open(bool busy);
  void Run();
  void Wake();
  void Close();

  // For Run, on the server's thread: the same on every platform.
  void Answer(const std::string& piece);
  void SendOutbox();
  bool Pause(int delayMs);
  void Connected();
  bool Stopping() const;

  // For the above, from the platform: sends all of bytes on the current connection unless told
  // to stop; closes the connection; waits up to ms for a wake-up, true when one came.
  bool SendAll(const std::string& bytes);
  void HangUp();
  bool WaitForWake(int ms);

  Responder responder_;
  // 0 for none.
  int firstReadLimit_ = 0;
  std::unique_ptr<Endpoint, EndpointDeleter> endpoint_;
  std::thread thread_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;
  std::deque<Outgoing*> outbox_;
  std::string received_;
  std::vector<std::string> pieces_;
  int connections_ = 0;
};

}  // namespace standin
