// The stand-in server on the named pipe the console opens, in byte mode, every transfer
// overlapped so that the server's one thread can also heed the test that drives it.

#include <windows.h>

#include "server/stand_in_server.h"

namespace standin {

namespace {

constexpr wchar_t path[] = L"\\\\.\\pipe\\Merivault";
constexpr DWORD bufferSize = 65536;

HANDLE NewEvent() { return CreateEventW(nullptr, TRUE, FALSE, nullptr); }

void CloseEvent(HANDLE& event) {
  if (event != nullptr) {
    CloseHandle(event);
    event = nullptr;
  }
}

void ClosePipe(HANDLE& pipe) {
  if (pipe != INVALID_HANDLE_VALUE) {
    CloseHandle(pipe);
    pipe = INVALID_HANDLE_VALUE;
  }
}

// Makes one more instance of the pipe; a busy server allows only the one.
HANDLE NewInstance(bool busy, DWORD inBufferSize = bufferSize) {
  return CreateNamedPipeW(
      path, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
      busy ? 1 : PIPE_UNLIMITED_INSTANCES, bufferSize, inBufferSize, 0, nullptr);
}

}  // namespace

struct StandInServer::Endpoint {
  HANDLE wake = nullptr;  // resets itself once a wait has seen it
  HANDLE listening = INVALID_HANDLE_VALUE;
  HANDLE connection = INVALID_HANDLE_VALUE;
  // A busy server's own client, holding its only instance.
  HANDLE filler = INVALID_HANDLE_VALUE;
  OVERLAPPED connecting{};
  OVERLAPPED reading{};
  OVERLAPPED writing{};
  bool connectPending = false;
  bool readPending = false;
  bool busy = false;
  // The first instance's in-buffer and the first read's size, each used once; 0 for none.
  DWORD firstInBuffer = 0;
  DWORD firstRead = 0;
  char buffer[bufferSize];

  ~Endpoint() {
    ClosePipe(connection);
    ClosePipe(listening);
    ClosePipe(filler);
    CloseEvent(wake);
    CloseEvent(connecting.hEvent);
    CloseEvent(reading.hEvent);
    CloseEvent(writing.hEvent);
  }

  // Cancels an overlapped transfer and waits until the system is done with it.
  static void Abandon(HANDLE pipe, OVERLAPPED& over, bool& pending) {
    if (pending) {
      DWORD count = 0;
      CancelIoEx(pipe, &over);
      GetOverlappedResult(pipe, &over, &count, TRUE);
      pending = false;
    }
  }

  bool Listen() {
    listening = NewInstance(busy, firstInBuffer > 0 ? firstInBuffer : bufferSize);
    firstInBuffer = 0;
    if (listening == INVALID_HANDLE_VALUE) {
      return false;
    }
    ResetEvent(connecting.hEvent);
    if (ConnectNamedPipe(listening, &connecting)) {
      SetEvent(connecting.hEvent);
    } else if (GetLastError() == ERROR_PIPE_CONNECTED) {
      SetEvent(connecting.hEvent);
    } else if (GetLastError() != ERROR_IO_PENDING) {
      ClosePipe(listening);
      return false;
    }
    connectPending = true;
    return true;
  }

  void Read() {
    ResetEvent(reading.hEvent);
    const DWORD size = firstRead > 0 ? firstRead : bufferSize;
    firstRead = 0;
    if (ReadFile(connection, buffer, size, nullptr, &reading) ||
        GetLastError() == ERROR_IO_PENDING) {
      readPending = true;
    } else {
      Drop();
    }
  }

  // Closes the connection as a server that ends would: DisconnectNamedPipe would also throw away
  // what the client has not read yet.
  void Drop() {
    if (connection != INVALID_HANDLE_VALUE) {
      Abandon(connection, reading, readPending);
      ClosePipe(connection);
    }
  }

  // Sends all of bytes, unless the server is told to stop meanwhile or the connection fails.
  bool SendAll(const std::string& bytes, const StandInServer& server) {
    if (bytes.empty()) {
      return true;
    }
    if (connection == INVALID_HANDLE_VALUE) {
      return false;
    }
    ResetEvent(writing.hEvent);
    bool pending = true;
    // A client that has gone may still have left bytes to read; the reading finds its end.
    if (!WriteFile(connection, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &writing) &&
        GetLastError() != ERROR_IO_PENDING) {
      return false;
    }
    HANDLE handles[2] = {wake, writing.hEvent};
    for (;;) {
      const DWORD woken = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
      if (woken == WAIT_OBJECT_0 + 1) {
        break;
      }
      if (woken != WAIT_OBJECT_0 || server.Stopping()) {
        Abandon(connection, writing, pending);
        return false;
      }
    }
    DWORD count = 0;
    return GetOverlappedResult(connection, &writing, &count, FALSE) && count == bytes.size();
  }
};

void StandInServer::EndpointDeleter::operator()(Endpoint* endpoint) const { delete endpoint; }

bool StandInServer::Open(bool busy) {
  Stop();
  endpoint_.reset(new Endpoint);
  Endpoint& e = *endpoint_;
  e.busy = busy;
  e.firstInBuffer = static_cast<DWORD>(firstReadLimit_);
  e.firstRead = static_cast<DWORD>(firstReadLimit_);
  e.wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  e.connecting.hEvent = NewEvent();
  e.reading.hEvent = NewEvent();
  e.writing.hEvent = NewEvent();
  if (e.wake == nullptr || e.connecting.hEvent == nullptr || e.reading.hEvent == nullptr ||
      e.writing.hEvent == nullptr) {
    Close();
    return false;
  }
  if (busy) {
    // The only instance the pipe may have is taken by the server's own client.
    e.listening = NewInstance(true);
    e.filler =
        CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (e.listening == INVALID_HANDLE_VALUE || e.filler == INVALID_HANDLE_VALUE) {
      Close();
      return false;
    }
  } else if (!e.Listen()) {
    Close();
    return false;
  }
  thread_ = std::thread(&StandInServer::Run, this);
  return true;
}

void StandInServer::Wake() {
  if (endpoint_ != nullptr) {
    SetEvent(endpoint_->wake);
  }
}

void StandInServer::Close() { endpoint_.reset(); }

bool StandInServer::SendAll(const std::string& bytes) { return endpoint_->SendAll(bytes, *this); }

void StandInServer::HangUp() { endpoint_->Drop(); }

bool StandInServer::WaitForWake(int ms) {
  return WaitForSingleObject(endpoint_->wake, static_cast<DWORD>(ms)) == WAIT_OBJECT_0;
}

void StandInServer::Run() {
  Endpoint& e = *endpoint_;
  while (!Stopping()) {
    SendOutbox();
    // The wait reports the first of its handles that is signalled: what the current client sent
    // is taken before a newer client replaces it.
    HANDLE handles[3] = {e.wake};
    DWORD count = 1;
    const DWORD readIndex = e.readPending ? count++ : MAXDWORD;
    if (readIndex != MAXDWORD) {
      handles[readIndex] = e.reading.hEvent;
    }
    const DWORD connectIndex = e.connectPending ? count++ : MAXDWORD;
    if (connectIndex != MAXDWORD) {
      handles[connectIndex] = e.connecting.hEvent;
    }
    const DWORD woken = WaitForMultipleObjects(count, handles, FALSE, INFINITE);
    if (woken == WAIT_FAILED) {
      break;
    }
    DWORD moved = 0;
    if (readIndex != MAXDWORD && woken == WAIT_OBJECT_0 + readIndex) {
      e.readPending = false;
      if (!GetOverlappedResult(e.connection, &e.reading, &moved, FALSE)) {
        e.Drop();
        continue;
      }
      Answer(std::string(e.buffer, moved));
      if (e.connection != INVALID_HANDLE_VALUE) {
        e.Read();
      }
    } else if (connectIndex != MAXDWORD && woken == WAIT_OBJECT_0 + connectIndex) {
      e.connectPending = false;
      const bool connected = GetOverlappedResult(e.listening, &e.connecting, &moved, FALSE);
      if (connected) {
        e.Drop();
        e.connection = e.listening;
        e.listening = INVALID_HANDLE_VALUE;
      } else {
        ClosePipe(e.listening);
      }
      // The next instance listens before the connection is announced, so that a client which
      // then closes and opens again never finds every instance taken.
      e.Listen();
      if (connected) {
        Connected();
        e.Read();
      }
    }
  }
  e.Drop();
  if (e.listening != INVALID_HANDLE_VALUE) {
    Endpoint::Abandon(e.listening, e.connecting, e.connectPending);
  }
}

}  // namespace standin
