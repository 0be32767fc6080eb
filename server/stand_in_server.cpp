/*
 * Runs the platform-independent half of a scripted server. One server thread sends queued bytes
 * and plays out the responder's steps, while callers on other threads start, stop and inspect it.
 * The mutex guards the input record, connection count, outbox and stop flag. The record and count
 * outlive Stop, so piece indexes run on after a restart.
 */
#include "server/stand_in_server.h"

#include <chrono>
#include <utility>

namespace standin {

Reply Echo(const std::string& piece, int) {
  std::string text = piece;
  // Every trailing CR and LF goes, so "help\r\n" is answered with "echo: help".
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
    text.pop_back();
  }
  return {{0, "echo: " + text, false}};
}

StandInServer::StandInServer(Responder responder) : responder_(std::move(responder)) {}

StandInServer::~StandInServer() { Stop(); }

bool StandInServer::Start() { return Open(false); }

bool StandInServer::StartBusy() { return Open(true); }

void StandInServer::Stop() {
  if (thread_.joinable()) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    // Woken only after the flag is set, or the thread could find it unset and wait again.
    Wake();
    thread_.join();
  }
  // The thread uses the endpoint until it returns, so the join comes first.
  Close();
  const std::lock_guard<std::mutex> lock(mutex_);
  // Releases senders whose bytes were never taken up; their Send returns false.
  for (Outgoing* outgoing : outbox_) {
    outgoing->done = true;
  }
  outbox_.clear();
  stopping_ = false;
  changed_.notify_all();
}

bool StandInServer::Send(const std::string& bytes) {
  Outgoing outgoing{bytes};
  std::unique_lock<std::mutex> lock(mutex_);
  if (!thread_.joinable()) {
    return false;
  }
  // The outbox points into this frame, so Send must not return before `done` is set. The server's
  // thread sets it, so a responder calling Send would wait for itself.
  outbox_.push_back(&outgoing);
  lock.unlock();
  Wake();
  lock.lock();
  changed_.wait(lock, [&] { return outgoing.done; });
  return outgoing.sent;
}

std::string StandInServer::Received() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

std::vector<std::string> StandInServer::Pieces() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return pieces_;
}

int StandInServer::Connections() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return connections_;
}

bool StandInServer::WaitForReceived(std::size_t size, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return received_.size() >= size; });
}

bool StandInServer::WaitForConnections(int count, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return connections_ >= count; });
}

void StandInServer::Answer(const std::string& piece) {
  int index = 0;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    received_ += piece;
    pieces_.push_back(piece);
    index = static_cast<int>(pieces_.size()) - 1;
    changed_.notify_all();
  }
  // The lock is released by now, so the responder may call Received or Pieces.
  for (const Step& step : responder_(piece, index)) {
    if (!Pause(step.delayMs) || !SendAll(step.bytes)) {
      return;
    }
    if (step.hangUp) {
      HangUp();
    }
  }
}

void StandInServer::SendOutbox() {
  for (;;) {
    Outgoing* outgoing = nullptr;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (outbox_.empty()) {
        return;
      }
      outgoing = outbox_.front();
      outbox_.pop_front();
    }
    const bool sent = SendAll(outgoing->bytes);
    const std::lock_guard<std::mutex> lock(mutex_);
    outgoing->sent = sent;
    // Once the sender sees this, its Outgoing is gone, so the lock is held until the last use.
    outgoing->done = true;
    changed_.notify_all();
  }
}

bool StandInServer::Pause(int delayMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
  for (;;) {
    // Rounded up, as 0.4 ms left would otherwise count as 0 and end the pause early.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      return true;
    }
    // A wake-up from Send does not shorten the pause; the loop waits out the rest.
    if (WaitForWake(static_cast<int>(left.count())) && Stopping()) {
      return false;
    }
  }
}

void StandInServer::Connected() {
  const std::lock_guard<std::mutex> lock(mutex_);
  ++connections_;
  changed_.notify_all();
}

bool StandInServer::Stopping() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return stopping_;
}

}  // namespace standin
