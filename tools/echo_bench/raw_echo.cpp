// The hand-written echo server: the same pattern as the wirekit one, straight on Winsock and a
// completion port (AcceptEx with one accept outstanding, WSARecv, WSASend of what was read).
#include <winsock2.h>
#include <mswsock.h>
#include <ws2tcpip.h>

#include <atomic>
#include <cstring>

#include "completion_host.h"
#include "echo_server.h"

namespace echo_bench {

namespace {

const DWORD kReadSize = 65536;

// Deriving from OVERLAPPED lets the pointer that the port hands back be cast to the whole request,
// whose kind then tells which operation ended.
struct Request : OVERLAPPED {
  enum Kind { kAccept, kRead, kWrite } kind;
};

// The single request serves reads and writes in turn, so a connection has at most one operation
// outstanding and one worker at a time handles it. The bytes from sent up to received are still to
// be echoed.
struct Connection {
  Request request;
  SOCKET handle;
  DWORD received = 0;
  DWORD sent = 0;
  char data[kReadSize];
};

class RawEcho : public EchoServer {
 public:
  RawEcho()
      : loop_([this](DWORD bytes, ULONG_PTR key, OVERLAPPED* request, int ok, DWORD) {
          Deliver(bytes, key, static_cast<Request*>(request), ok);
        }) {
    std::memset(&accept_, 0, sizeof(accept_));
    accept_.kind = Request::kAccept;
  }
  ~RawEcho() override {
    if (listener_ != INVALID_SOCKET) closesocket(listener_);
  }

  const char* Name() const override { return "raw"; }
  bool Start(unsigned threads) override {
    listener_ = WSASocketA(AF_INET, SOCK_STREAM, 0, nullptr, 0, WSA_FLAG_OVERLAPPED);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof(address);
    GUID id = WSAID_ACCEPTEX;
    DWORD returned = 0;
    // Port 0 in the address lets the system choose a free port, which getsockname then reads back.
    // AcceptEx is reached through a pointer that WSAIoctl fetches.
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        !loop_.Associate(listener_, nullptr) ||
        WSAIoctl(listener_, SIO_GET_EXTENSION_FUNCTION_POINTER, &id, sizeof(id), &accept_ex_, sizeof(accept_ex_),
                 &returned, nullptr, nullptr) != 0 ||
        listen(listener_, 200) != 0)
      return false;
    port_ = ntohs(address.sin_port);
    loop_.Start(threads);
    return PostAccept();
  }
  unsigned short Port() const override { return port_; }
  long Open() const override { return open_; }
  void Stop() override {
    // Set before the knocking, so that the next accept to complete sets accept_ended_ instead of
    // posting another one.
    stopping_ = true;
    KnockUntilAcceptEnded(port_, accept_ended_);
    // This server never calls Issued or Expect, so the host's count stays at or below 0 and its
    // drain ends at once.
    loop_.Stop();
  }

 private:
  bool PostAccept() {
    client_ = WSASocketA(AF_INET, SOCK_STREAM, 0, nullptr, 0, WSA_FLAG_OVERLAPPED);
    // Clears only the OVERLAPPED part; kind keeps the value the constructor gave it.
    std::memset(static_cast<OVERLAPPED*>(&accept_), 0, sizeof(OVERLAPPED));
    DWORD received = 0;
    // With 0 receive bytes the accept completes on connection, without waiting for data. Each
    // address needs 16 bytes more than a sockaddr_in, hence 32. Immediate success queues a packet
    // just as a pending call does, so both count as issued.
    return accept_ex_(listener_, client_, addresses_, 0, 32, 32, &received, &accept_) ||
           WSAGetLastError() == ERROR_IO_PENDING;
  }

  void Deliver(DWORD bytes, ULONG_PTR key, Request* request, int ok) {
    // The listener's key is null, so accepts must be sorted out before the key is used as a
    // connection.
    if (request->kind == Request::kAccept) return Accepted(ok);
    Connection* connection = reinterpret_cast<Connection*>(key);
    if (!ok || bytes == 0) return End(connection);
    if (request->kind == Request::kRead) {
      connection->received = bytes;
      connection->sent = 0;
    } else {
      connection->sent += bytes;
    }
    // If 10000 bytes were read and a write sent 6000, the remaining 4000 are written next; once
    // sent reaches 10000 a new read starts. After a successful issue another worker may already
    // have freed the connection, so nothing here may touch it again.
    const bool issued = connection->sent < connection->received ? Write(connection) : Read(connection);
    if (!issued) End(connection);
  }

  void Accepted(int ok) {
    // Copied first, because PostAccept overwrites client_ with the next socket.
    const SOCKET accepted = client_;
    if (stopping_) {
      closesocket(accepted);
      accept_ended_ = true;
      return;
    }
    if (ok) {
      Serve(accepted);
    } else {
      closesocket(accepted);
    }
    // Without an accept outstanding there is nothing left for Stop to end.
    if (!PostAccept()) accept_ended_ = true;
  }

  void Serve(SOCKET accepted) {
    int on = 1;
    setsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof(on));
    Connection* connection = new Connection;
    connection->handle = accepted;
    // Counted before the first read, since that read may complete and end the connection on
    // another worker at once.
    ++open_;
    if (!loop_.Associate(accepted, connection) || !Read(connection)) End(connection);
  }

  bool Read(Connection* connection) {
    std::memset(static_cast<OVERLAPPED*>(&connection->request), 0, sizeof(OVERLAPPED));
    connection->request.kind = Request::kRead;
    WSABUF buffer = {kReadSize, connection->data};
    DWORD flags = 0;
    return WSARecv(connection->handle, &buffer, 1, nullptr, &flags, &connection->request, nullptr) == 0 ||
           WSAGetLastError() == WSA_IO_PENDING;
  }

  bool Write(Connection* connection) {
    std::memset(static_cast<OVERLAPPED*>(&connection->request), 0, sizeof(OVERLAPPED));
    connection->request.kind = Request::kWrite;
    WSABUF buffer = {connection->received - connection->sent, connection->data + connection->sent};
    return WSASend(connection->handle, &buffer, 1, nullptr, 0, &connection->request, nullptr) == 0 ||
           WSAGetLastError() == WSA_IO_PENDING;
  }

  // Call only with no operation outstanding, as the request lives inside the connection. open_
  // drops last, so an Open() of 0 means that the sockets are closed and the memory is freed.
  void End(Connection* connection) {
    closesocket(connection->handle);
    delete connection;
    --open_;
  }

  wirekit_host::CompletionHost loop_;
  SOCKET listener_ = INVALID_SOCKET;
  LPFN_ACCEPTEX accept_ex_ = nullptr;
  Request accept_;
  SOCKET client_ = INVALID_SOCKET;
  char addresses_[2 * 32];
  unsigned short port_ = 0;
  std::atomic<long> open_{0};
  std::atomic<bool> stopping_{false};
  std::atomic<bool> accept_ended_{false};
};

}  // namespace

EchoServer* NewRawEcho() { return new RawEcho; }

}  // namespace echo_bench
