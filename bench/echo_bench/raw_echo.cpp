// The hand-written echo server: the same pattern as the wirekit one, straight on Winsock and a
// completion port (AcceptEx with one accept outstanding, WSARecv, WSASend of what was read).
// Its skip twin marks each connection to skip the port for requests that finish at once and
// handles those where it issued them, 16 in a row at most before one goes through the port.
#include <winsock2.h>
#include <mswsock.h>
#include <ws2tcpip.h>
#include <wirekit/completion_host.h>

#include <atomic>
#include <cstring>

#include "echo_server.h"

namespace echo_bench {

namespace {

const DWORD kReadSize = 65536;
const unsigned kInlineInRow = 16;

struct Request : OVERLAPPED {
  enum Kind { kAccept, kRead, kWrite } kind;
};

struct Connection {
  Request request;
  SOCKET handle;
  DWORD received = 0;
  DWORD sent = 0;
  unsigned row = 0;  // completions handled inline since the last one from the port
  char data[kReadSize];
};

class RawEcho : public EchoServer {
 public:
  explicit RawEcho(bool skip)
      : loop_([this](DWORD bytes, ULONG_PTR key, OVERLAPPED* request, int ok, DWORD) {
          Request* r = static_cast<Request*>(request);
          if (r->kind != Request::kAccept) reinterpret_cast<Connection*>(key)->row = 0;
          Deliver(bytes, key, r, ok);
        }),
        skip_(skip) {
    std::memset(&accept_, 0, sizeof(accept_));
    accept_.kind = Request::kAccept;
  }
  ~RawEcho() override {
    if (listener_ != INVALID_SOCKET) closesocket(listener_);
  }

  const char* Name() const override { return skip_ ? "raw skip" : "raw"; }
  bool Start(unsigned threads) override {
    listener_ = WSASocketA(AF_INET, SOCK_STREAM, 0, nullptr, 0, WSA_FLAG_OVERLAPPED);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof(address);
    GUID id = WSAID_ACCEPTEX;
    DWORD returned = 0;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        !loop_.Associate(listener_, nullptr) ||
        WSAIoctl(listener_, SIO_GET_EXTENSION_FUNCTION_POINTER, &id, sizeof(id), &accept_ex_, sizeof(accept_ex_),
                 &returned, nullptr, nullptr) != 0 ||
        listen(listener_, SOMAXCONN) != 0)
      return false;
    port_ = ntohs(address.sin_port);
    loop_.Start(threads);
    return PostAccept();
  }
  unsigned short Port() const override { return port_; }
  long Open() const override { return open_; }
  void Stop() override {
    stopping_ = true;
    KnockUntilAcceptEnded(port_, accept_ended_);
    loop_.Stop();
  }

 private:
  bool PostAccept() {
    client_ = WSASocketA(AF_INET, SOCK_STREAM, 0, nullptr, 0, WSA_FLAG_OVERLAPPED);
    std::memset(static_cast<OVERLAPPED*>(&accept_), 0, sizeof(OVERLAPPED));
    DWORD received = 0;
    return accept_ex_(listener_, client_, addresses_, 0, 32, 32, &received, &accept_) ||
           WSAGetLastError() == ERROR_IO_PENDING;
  }

  void Deliver(DWORD bytes, ULONG_PTR key, Request* request, int ok) {
    if (request->kind == Request::kAccept) return Accepted(ok);
    Connection* connection = reinterpret_cast<Connection*>(key);
    if (!ok || bytes == 0) return End(connection);
    if (request->kind == Request::kRead) {
      connection->received = bytes;
      connection->sent = 0;
    } else {
      connection->sent += bytes;
    }
    const bool issued = connection->sent < connection->received ? Write(connection) : Read(connection);
    if (!issued) End(connection);
  }

  void Accepted(int ok) {
    const SOCKET accepted = client_;
    if (stopping_) {
      closesocket(accepted);
      accept_ended_ = true;
      return;
    }
    // The next accept goes out first, as in the wirekit servers: the skip twin may run this
    // connection's first round trip right here. Without an accept outstanding there is nothing
    // left for Stop to end.
    if (!PostAccept()) accept_ended_ = true;
    if (ok) {
      Serve(accepted);
    } else {
      closesocket(accepted);
    }
  }

  void Serve(SOCKET accepted) {
    int on = 1;
    setsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof(on));
    Connection* connection = new Connection;
    connection->handle = accepted;
    ++open_;
    if (!loop_.Associate(accepted, connection) ||
        (skip_ &&
         !SetFileCompletionNotificationModes(reinterpret_cast<HANDLE>(accepted),
                                             FILE_SKIP_COMPLETION_PORT_ON_SUCCESS | FILE_SKIP_SET_EVENT_ON_HANDLE)) ||
        !Read(connection))
      End(connection);
  }

  // A request that finished at once on a marked socket has no packet coming: it is handled here,
  // or posted to the port once the row is full.
  bool Finished(int result, Connection* connection) {
    if (result != 0) return WSAGetLastError() == WSA_IO_PENDING;
    if (!skip_) return true;
    // The request's own status block has the count; Wine leaves the call's count at 0 for a
    // request that went pending and finished before the call returned.
    const DWORD bytes = static_cast<DWORD>(connection->request.InternalHigh);
    if (connection->row < kInlineInRow) {
      ++connection->row;
      Deliver(bytes, reinterpret_cast<ULONG_PTR>(connection), &connection->request, 1);
      return true;
    }
    connection->row = 0;
    return PostQueuedCompletionStatus(loop_.Port(), bytes, reinterpret_cast<ULONG_PTR>(connection),
                                      &connection->request) != FALSE;
  }

  bool Read(Connection* connection) {
    std::memset(static_cast<OVERLAPPED*>(&connection->request), 0, sizeof(OVERLAPPED));
    connection->request.kind = Request::kRead;
    WSABUF buffer = {kReadSize, connection->data};
    DWORD flags = 0;
    return Finished(WSARecv(connection->handle, &buffer, 1, nullptr, &flags, &connection->request, nullptr),
                    connection);
  }

  bool Write(Connection* connection) {
    std::memset(static_cast<OVERLAPPED*>(&connection->request), 0, sizeof(OVERLAPPED));
    connection->request.kind = Request::kWrite;
    WSABUF buffer = {connection->received - connection->sent, connection->data + connection->sent};
    return Finished(WSASend(connection->handle, &buffer, 1, nullptr, 0, &connection->request, nullptr), connection);
  }

  void End(Connection* connection) {
    closesocket(connection->handle);
    delete connection;
    --open_;
  }

  KCompletionHostImpl loop_;
  SOCKET listener_ = INVALID_SOCKET;
  LPFN_ACCEPTEX accept_ex_ = nullptr;
  Request accept_;
  SOCKET client_ = INVALID_SOCKET;
  char addresses_[2 * 32];
  unsigned short port_ = 0;
  std::atomic<long> open_{0};
  std::atomic<bool> stopping_{false};
  std::atomic<bool> accept_ended_{false};
  const bool skip_;
};

}  // namespace

EchoServer* NewRawEcho(bool skip) { return new RawEcho(skip); }

}  // namespace echo_bench
