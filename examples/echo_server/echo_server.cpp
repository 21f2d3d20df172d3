// echo_server [port]: an echo server on wirekit's completion-port layer. Listens on
// 127.0.0.1:port (0: any free port), sends every byte it receives back, and shuts down cleanly
// when a line (or the end of input) arrives on stdin.
//
// The layer owns no completion port and no thread: this program's session derives from
// KHostedSessionBase, whose completion host (a port and its worker threads) hands every
// completion back to its wirekit result, which calls the matching handler of EchoServer on that
// worker. The host counts every request the server issues, so that Stop can wait until the last
// one has been delivered.
#include <wirekit/accept_results.h>
#include <wirekit/accept_socket.h>
#include <wirekit/completion_host.h>
#include <wirekit/read_write_results.h>
#include <wirekit/read_write_socket.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

// One client: wirekit's socket with its read buffer, from which the echo is written. It has at
// most one request outstanding at a time, so it can be freed as soon as a request fails. Lean
// idle reads and growing reads keep an idle client at no buffer and a busy one at about its
// messages; neither costs a busy connection a request.
struct Connection : KAsyncReadWriteSocketBase {
  explicit Connection(KAsyncSessionBase* server)
      : KAsyncReadWriteSocketBase(server, kDefaultBufferSize, kDefaultBufferSize,
                                  kOptionRead | kOptionWrite | kOptionLeanIdle | kOptionGrowingRead) {}
  DWORD received = 0;  // bytes of the last read
  DWORD sent = 0;      // how many of them went back
};

class EchoServer : public KHostedSessionBase {
 public:
  EchoServer() : KHostedSessionBase(nullptr), acceptor_(this) {}  // no log sinks: lines dropped
  ~EchoServer() override { Host().Stop(); }                       // the workers call this class's handlers

  // The port listened on, or 0 when the server could not start.
  unsigned short Start(unsigned short port, unsigned workers) {
    // The listen queue holds the system's most: with the default of 200, a crowd that connects at
    // once has SYNs dropped and resent a second later.
    acceptor_.SetBacklog(SOMAXCONN);
    if (!Host().Start(workers) || acceptor_.SetListenAddress("127.0.0.1") != 1 || acceptor_.Create(port, this) != 1)
      return 0;
    KAddressInfo own;
    return Host().Issued(acceptor_.Accept(this)) == 1 && acceptor_.GetSockName(own) == 0 ? own.Port() : 0;
  }

  // The safe order: no new request, every pending one ended, every completion delivered (the
  // host's Stop drains, then ends its workers); only then may sockets and results be freed.
  // False when the drain or the workers' end ran out of time.
  bool Stop() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stopping_ = true;
      // A cancelled request completes with an error; the connection's handler then frees it.
      for (Connection* c : connections_) CancelIoEx(reinterpret_cast<HANDLE>(c->GetSocket()), nullptr);
    }
    acceptor_.Close();  // the pending accept completes with an error
    return Host().Stop();
  }

  int HandleAccept(KAsyncAcceptResultImpl& result) override {
    SOCKET client = result.ClientSocket();  // ours to close, whether the accept succeeded or not
    Connection* connection = result.ok ? Track(new Connection(this)) : nullptr;
    if (connection == nullptr) {  // failed, or stopping: no accept is pending any more
      closesocket(client);
      return 0;
    }
    // Create adopts the handle and associates it with the host's port; then the first read.
    if (connection->Create(client, this) != 1 || !Next(connection)) End(connection);
    std::lock_guard<std::mutex> hold(lock_);
    if (!stopping_) Host().Issued(acceptor_.Accept(this));
    return 0;
  }
  int HandleRead(KAsyncReadResultImpl& result) override {
    Connection* connection = Of(result.key);
    if (!result.ok || result.bytes == 0) return End(connection);  // error, or the peer closed
    connection->received = result.bytes;
    connection->sent = 0;
    return Next(connection) ? 0 : End(connection);
  }
  int HandleWrite(KAsyncWriteResultImpl& result) override {
    Connection* connection = Of(result.key);
    if (!result.ok || result.bytes == 0) return End(connection);
    connection->sent += result.bytes;
    return Next(connection) ? 0 : End(connection);
  }
  using KHostedSessionBase::HandleWrite;  // the other completions: nothing to do

 private:
  // The key of every completion is the socket object that issued the request.
  static Connection* Of(const void* key) {
    return static_cast<Connection*>(const_cast<KSocketBase*>(static_cast<const KSocketBase*>(key)));
  }
  Connection* Track(Connection* connection) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!stopping_) return *connections_.insert(connection).first;
    delete connection;
    return nullptr;
  }
  // Writes the rest of the last read back, or reads again, and counts the request. Under the
  // lock, so that Stop's cancel cannot fall between the check and the request.
  bool Next(Connection* c) {
    std::lock_guard<std::mutex> hold(lock_);
    if (stopping_) return false;
    if (c->sent == c->received) return Host().Issued(c->Read()) == 1;
    WSABUF rest = {c->received - c->sent, static_cast<char*>(c->GetBufferToRead()) + c->sent};
    return Host().Issued(c->Send(&rest, 1)) == 1;
  }
  int End(Connection* connection) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      connections_.erase(connection);
    }
    delete connection;  // closes its handle
    return 0;
  }

  KAsyncAcceptSocketBase acceptor_;
  std::mutex lock_;
  std::set<Connection*> connections_;
  bool stopping_ = false;
};

int main(int argc, char** argv) {
  WSADATA winsock;
  if (WSAStartup(MAKEWORD(2, 2), &winsock) != 0) return 1;
  EchoServer server;
  unsigned short port = server.Start(static_cast<unsigned short>(argc > 1 ? std::atoi(argv[1]) : 0), 2);
  if (port == 0) {
    std::printf("cannot listen (error %d)\n", WSAGetLastError());
    return 1;
  }
  std::printf("echo server on 127.0.0.1:%u; press Enter to stop\n", port);
  std::fflush(stdout);
  std::getchar();
  bool clean = server.Stop();
  std::printf(clean ? "stopped cleanly\n" : "stop timed out\n");
  std::fflush(stdout);
  // Requests may still be pending after a timed-out stop: freeing their memory would be unsafe.
  if (!clean) std::_Exit(1);
  return 0;
}
