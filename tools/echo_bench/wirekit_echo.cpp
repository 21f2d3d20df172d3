// The echo server on wirekit's completion-port layer: one accept outstanding on a
// KAsyncAcceptSocketBase, one KAsyncReadWriteSocketBase per connection that reads, writes the
// bytes back from its read buffer, and reads again once they are out.
#include <wirekit/accept_socket.h>
#include <wirekit/async_session.h>
#include <wirekit/read_write_socket.h>
#include <ws2tcpip.h>

#include <atomic>

#include "completion_host.h"
#include "echo_server.h"

namespace echo_bench {

namespace {

const DWORD kReadSize = 65536;

class Connection : public KAsyncReadWriteSocketBase {
 public:
  explicit Connection(KAsyncSessionBase* session)
      : KAsyncReadWriteSocketBase(session, kReadSize, 0, kOptionRead | kOptionWrite) {}

  static Connection* Of(const void* key) {
    return static_cast<Connection*>(const_cast<KSocketBase*>(static_cast<const KSocketBase*>(key)));
  }
  // Writes what is still unsent of the bytes read last.
  int SendRest() {
    WSABUF rest = {received_ - sent_, static_cast<char*>(GetBufferToRead()) + sent_};
    return Send(&rest, 1);
  }

  DWORD received_ = 0;
  DWORD sent_ = 0;
};

class WirekitEcho : public KAsyncSessionBase, public EchoServer {
 public:
  WirekitEcho() : acceptor_(this) {}
  ~WirekitEcho() override {}

  const char* Name() const override { return "wirekit"; }
  bool Start(unsigned threads) override {
    if (acceptor_.Create(0, this) != 1) return false;
    sockaddr_in address = {};
    int length = sizeof(address);
    getsockname(acceptor_.GetSocket(), reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    loop_.Start(threads);
    return acceptor_.Accept(this) == 1;
  }
  unsigned short Port() const override { return port_; }
  long Open() const override { return open_; }
  // The outstanding accept is ended by a last client, so that no completion is left for the
  // accept result when the acceptor frees it.
  void Stop() override {
    stopping_ = true;
    KnockUntilAcceptEnded(port_, accept_ended_);
    loop_.Stop();
    acceptor_.Close();
  }

  int HandleAccept(KAsyncAcceptResultImpl& result) override {
    const SOCKET accepted = result.ClientSocket();
    if (stopping_) {
      closesocket(accepted);
      accept_ended_ = true;
      return 0;
    }
    if (result.ok)
      Serve(accepted);
    else
      closesocket(accepted);
    // Without an accept outstanding there is nothing left for Stop to end.
    if (acceptor_.Accept(this) != 1) accept_ended_ = true;
    return 0;
  }
  int HandleRead(KAsyncReadResultImpl& result) override {
    Connection* connection = Connection::Of(result.key);
    if (!result.ok || result.bytes == 0) return End(connection);
    connection->received_ = result.bytes;
    connection->sent_ = 0;
    return connection->SendRest() == 1 ? 0 : End(connection);
  }
  int HandleWrite(KAsyncWriteResultImpl& result) override {
    Connection* connection = Connection::Of(result.key);
    if (!result.ok || result.bytes == 0) return End(connection);
    connection->sent_ += result.bytes;
    const int issued = connection->sent_ < connection->received_ ? connection->SendRest() : connection->Read();
    return issued == 1 ? 0 : End(connection);
  }
  int HandleWrite(KAsyncWriteResultImplEx&) override { return 0; }
  int HandleTransmitFile(KAsyncTransmitFileResultImplEx&) override { return 0; }
  int HandleTransmitFile(KAsyncTransmitFileResultImpl&) override { return 0; }
  int HandleAutoPush(KAutoPushResultImpl&) override { return 0; }
  int AssociateSocket(SOCKET s, const void* key) override { return loop_.Associate(s, key); }
  SOCKET CreateSocket(int family, int type) override {
    return WSASocketA(family, type, 0, nullptr, 0, WSA_FLAG_OVERLAPPED);
  }
  int OnAcceptorCreated(KAsyncAcceptSocketBase*, DWORD) override { return 0; }
  KApplicationBase* GetApplication() override { return nullptr; }

 private:
  void Serve(SOCKET accepted) {
    int on = 1;
    setsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof(on));
    Connection* connection = new Connection(this);
    ++open_;
    if (connection->Create(accepted, this) != 1 || connection->Read() != 1) End(connection);
  }
  // Only one request of a connection is outstanding at a time, so none is left when it goes.
  int End(Connection* connection) {
    delete connection;
    --open_;
    return 0;
  }

  wirekit_host::CompletionHost loop_;
  KAsyncAcceptSocketBase acceptor_;
  unsigned short port_ = 0;
  std::atomic<long> open_{0};
  std::atomic<bool> stopping_{false};
  std::atomic<bool> accept_ended_{false};
};

}  // namespace

EchoServer* NewWirekitEcho() { return new WirekitEcho; }

}  // namespace echo_bench
