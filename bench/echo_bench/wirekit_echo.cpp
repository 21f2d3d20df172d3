// The echo servers on wirekit's completion-port layer. Both read, write the bytes back from the
// read buffer and read again once they are out; they differ in how connections arrive:
// - "wirekit": one accept outstanding on a KAsyncAcceptSocketBase (AcceptEx: the new handle's
//   buffers are not set to 0 first, two requests fewer per accept), one new
//   KAsyncReadWriteSocketBase per accepted handle, deleted when the connection ends; with
//   inlined ("wirekit inline") the connections deliver requests that finish at once on the
//   issuing thread;
// - "wirekit reuse": a KAsyncAcceptSocketBaseEx with an accept outstanding in every idle
//   connection object of a fixed pool (KAsyncReadWriteSocketBaseEx), each disconnected for
//   reuse when its connection ends and posted again. With zeroReceive the objects carry the
//   option that sets the accepted connection's receive buffer to 0.
#include <wirekit/accept_socket.h>
#include <wirekit/async_session.h>
#include <wirekit/completion_host.h>
#include <wirekit/read_write_socket.h>
#include <ws2tcpip.h>

#include <atomic>
#include <memory>
#include <vector>

#include "echo_server.h"

namespace echo_bench {

namespace {

const DWORD kReadSize = 65536;
const DWORD kEchoOptions = KAsyncReadWriteSocketBase::kOptionRead | KAsyncReadWriteSocketBase::kOptionWrite;

template <typename Socket>
class Connection : public Socket {
 public:
  Connection(KAsyncSessionBase* session, DWORD options) : Socket(session, kReadSize, 0, options) {}

  static Connection* Of(const void* key) {
    return static_cast<Connection*>(const_cast<KSocketBase*>(static_cast<const KSocketBase*>(key)));
  }
  // Writes what is still unsent of the bytes read last.
  int SendRest() {
    WSABUF rest = {received_ - sent_, static_cast<char*>(this->GetBufferToRead()) + sent_};
    return this->Send(&rest, 1);
  }

  DWORD received_ = 0;
  DWORD sent_ = 0;
  bool associated_ = false;  // the handle is known to the port: it served a connection before
};

// The session of both servers, on a host of its own: handles made overlapped and associated with
// the host's port, the echo of every read, and End for a connection whose peer is gone.
template <typename Socket>
class EchoSession : public KHostedSessionBase, public EchoServer {
 public:
  using Conn = Connection<Socket>;

  EchoSession() : KHostedSessionBase(nullptr) {}
  using KHostedSessionBase::HandleWrite;

  unsigned short Port() const override { return port_; }
  long Open() const override { return open_; }

  int HandleRead(KAsyncReadResultImpl& result) override {
    Conn* connection = Conn::Of(result.key);
    if (!result.ok || result.bytes == 0) return End(connection);
    connection->received_ = result.bytes;
    connection->sent_ = 0;
    return connection->SendRest() == 1 ? 0 : End(connection);
  }
  int HandleWrite(KAsyncWriteResultImpl& result) override {
    Conn* connection = Conn::Of(result.key);
    if (!result.ok || result.bytes == 0) return End(connection);
    connection->sent_ += result.bytes;
    const int issued = connection->sent_ < connection->received_ ? connection->SendRest() : connection->Read();
    return issued == 1 ? 0 : End(connection);
  }

 protected:
  // Only one request of a connection is outstanding at a time, so none is left when it ends.
  virtual int End(Conn* connection) = 0;

  static void NoDelay(SOCKET s) {
    int on = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof(on));
  }
  // A crowd that connects at once overflows the default queue of 200: its SYNs are dropped and
  // resent a second later.
  bool Listen(KAsyncAcceptSocketBase& acceptor, unsigned threads) {
    acceptor.SetBacklog(SOMAXCONN);
    if (acceptor.Create(0, this) != 1) return false;
    sockaddr_in address = {};
    int length = sizeof(address);
    getsockname(acceptor.GetSocket(), reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    return this->Host().Start(threads);
  }

  unsigned short port_ = 0;
  std::atomic<long> open_{0};
  std::atomic<bool> stopping_{false};
};

class WirekitEcho : public EchoSession<KAsyncReadWriteSocketBase> {
 public:
  WirekitEcho(bool inlined, bool lean, bool growing)
      : acceptor_(this), inlined_(inlined), lean_(lean), growing_(growing) {}

  using KAsyncSessionBase::HandleAccept;

  const char* Name() const override {
    return inlined_ && lean_ && growing_ ? "wirekit inline lean grow"
           : lean_                       ? "wirekit lean"
           : inlined_                    ? "wirekit inline"
                                         : "wirekit";
  }
  bool Start(unsigned threads) override { return Listen(acceptor_, threads) && acceptor_.AcceptEx(this) == 1; }
  // The outstanding accept is ended by a last client, so that its completion comes while the
  // workers still run.
  void Stop() override {
    stopping_ = true;
    KnockUntilAcceptEnded(port_, accept_ended_);
    this->Host().Stop();
    acceptor_.Close();
  }

  int HandleAccept(KAsyncAcceptResultImpl& result) override {
    const SOCKET accepted = result.ClientSocket();
    const bool ok = result.ok != 0;
    if (stopping_) {
      closesocket(accepted);
      accept_ended_ = true;
      return 0;
    }
    // The next accept goes out first (the result is not touched after it): with inline
    // completions this connection's first round trip may run right here, and a crowd still to
    // be accepted would wait for it. Without an accept outstanding there is nothing left for Stop
    // to end.
    if (acceptor_.AcceptEx(this) != 1) accept_ended_ = true;
    if (ok)
      Serve(accepted);
    else
      closesocket(accepted);
    return 0;
  }

 private:
  void Serve(SOCKET accepted) {
    NoDelay(accepted);
    const DWORD options = kEchoOptions |
                          (inlined_ ? static_cast<DWORD>(KAsyncReadWriteSocketBase::kOptionInlineCompletions) : 0u) |
                          (lean_ ? static_cast<DWORD>(KAsyncReadWriteSocketBase::kOptionLeanIdle) : 0u) |
                          (growing_ ? static_cast<DWORD>(KAsyncReadWriteSocketBase::kOptionGrowingRead) : 0u);
    Conn* connection = new Conn(this, options);
    connection->SetCompletionPort(this->Host().Port());
    ++open_;
    if (connection->Create(accepted, this) != 1 || connection->Read() != 1) End(connection);
  }
  int End(Conn* connection) override {
    delete connection;
    --open_;
    return 0;
  }

  KAsyncAcceptSocketBase acceptor_;
  std::atomic<bool> accept_ended_{false};
  const bool inlined_;
  const bool lean_;
  const bool growing_;
};

class WirekitReuseEcho : public EchoSession<KAsyncReadWriteSocketBaseEx> {
 public:
  // More objects than the load client ever has connections at once.
  static const int kPool = 128;

  explicit WirekitReuseEcho(bool zeroReceive)
      : zero_receive_(zeroReceive), acceptor_(this), posted_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
  ~WirekitReuseEcho() override { CloseHandle(posted_); }

  using KAsyncSessionBase::HandleAccept;

  const char* Name() const override { return zero_receive_ ? "wirekit reuse, receive buffer 0" : "wirekit reuse"; }
  bool Start(unsigned threads) override {
    if (!Listen(acceptor_, threads)) return false;
    const DWORD options =
        kEchoOptions | KAsyncReadWriteSocketBase::kOptionTransmit |
        (zero_receive_ ? static_cast<DWORD>(KAsyncReadWriteSocketBase::kOptionZeroReceiveBuffer) : 0u);
    for (int i = 0; i < kPool; ++i) {
      pool_.emplace_back(new Conn(this, options));
      if (!Post(pool_.back().get(), true)) return false;
    }
    return true;
  }
  // Close ends every accept still posted; their completions come back failed while the workers
  // run, and only then do the workers stop and the objects go.
  void Stop() override {
    stopping_ = true;
    acceptor_.Close();
    if (posted_count_ > 0) WaitForSingleObject(posted_, 5000);
    this->Host().Stop();
    pool_.clear();
  }

  int HandleAccept(KAsyncAcceptResultImplEx& result) override {
    Conn* connection = static_cast<Conn*>(result.GetClientSocket());
    // A handle that the port knows already is not associated again: the port refuses that.
    const bool accepted = result.ok && !stopping_ &&
                          connection->OnBeforeConnect(&acceptor_, connection->associated_ ? nullptr : this) == 1;
    if (accepted) {
      connection->associated_ = true;
      NoDelay(connection->GetSocket());
      ++open_;
      if (connection->Read() != 1) End(connection);
    } else if (!stopping_) {
      Post(connection, true);
    }
    if (--posted_count_ == 0 && stopping_) SetEvent(posted_);
    return 0;
  }
  int HandleAccept(KAsyncAcceptResultImpl&) override { return 0; }
  int HandleDisconnect(KAsyncDisconnectResultImpl& result) override {
    Conn* connection = Conn::Of(result.key);
    --open_;
    if (!stopping_) Post(connection, !result.ok);
    return 0;
  }

 private:
  // An object whose handle cannot be reused gets a fresh one.
  bool Post(Conn* connection, bool freshHandle) {
    if (freshHandle) {
      connection->Close();
      connection->SetSocket(CreateSocket(AF_INET, SOCK_STREAM));
      connection->associated_ = false;
    }
    ++posted_count_;
    if (acceptor_.Accept(connection) == 1) return true;
    --posted_count_;
    return false;
  }
  int End(Conn* connection) override {
    if (connection->Disconnect(&acceptor_) == 1) return 0;
    --open_;
    if (!stopping_) Post(connection, true);
    return 0;
  }

  bool zero_receive_;
  KAsyncAcceptSocketBaseEx acceptor_;
  std::vector<std::unique_ptr<Conn>> pool_;
  std::atomic<long> posted_count_{0};
  HANDLE posted_;
};

}  // namespace

EchoServer* NewWirekitEcho(bool inlined, bool lean, bool growing) { return new WirekitEcho(inlined, lean, growing); }
EchoServer* NewWirekitReuseEcho(bool zeroReceive) { return new WirekitReuseEcho(zeroReceive); }

}  // namespace echo_bench
