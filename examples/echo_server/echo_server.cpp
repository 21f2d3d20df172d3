// echo_server [port]: an echo server on wirekit's completion-port layer. Listens on
// 127.0.0.1:port (0: any free port), sends every byte it receives back, and shuts down cleanly
// when a line (or the end of input) arrives on stdin.
//
// The layer owns no completion port and no thread. This program creates the port and the worker
// threads; each worker hands every completion back to its wirekit result (FromOverlapped, then
// Complete), which calls the matching handler of EchoServer on that worker.
#include <wirekit/accept_results.h>
#include <wirekit/accept_socket.h>
#include <wirekit/async_session.h>
#include <wirekit/read_write_results.h>
#include <wirekit/read_write_socket.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <vector>

// One client: wirekit's socket with its read buffer, from which the echo is written. It has at
// most one request outstanding at a time, so it can be freed as soon as a request fails.
struct Connection : KAsyncReadWriteSocketBase {
  explicit Connection(KAsyncSessionBase* server) : KAsyncReadWriteSocketBase(server) {}
  DWORD received = 0;  // bytes of the last read
  DWORD sent = 0;      // how many of them went back
};

class EchoServer : public KAsyncSessionBase {
 public:
  EchoServer() : acceptor_(this) {}
  ~EchoServer() override {
    for (HANDLE handle : workers_) CloseHandle(handle);
    CloseHandle(drained_);
    if (port_ != nullptr) CloseHandle(port_);
  }

  // The port listened on, or 0 when the server could not start.
  unsigned short Start(unsigned short port, int workers) {
    port_ = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 0);
    if (port_ == nullptr || acceptor_.SetListenAddress("127.0.0.1") != 1 || acceptor_.Create(port, this) != 1) return 0;
    for (int i = 0; i < workers; ++i) workers_.push_back(CreateThread(nullptr, 0, Work, this, 0, nullptr));
    KAddressInfo own;
    return acceptor_.Accept(this) == 1 && acceptor_.GetSockName(own) == 0 ? own.Port() : 0;
  }

  // The safe order: no accept and no connection left, so no request pending; only then may the
  // workers end and the sockets and results be freed. False when a step ran out of time.
  bool Stop() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stopping_ = true;
      // A cancelled request completes with an error; the connection's handler then frees it.
      for (Connection* c : connections_) CancelIoEx(reinterpret_cast<HANDLE>(c->GetSocket()), nullptr);
    }
    acceptor_.Close();  // the pending accept completes with an error
    if (WaitForSingleObject(drained_, 5000) != WAIT_OBJECT_0) return false;
    // Closing the port would not wake a waiting worker: an empty packet does.
    for (size_t i = 0; i < workers_.size(); ++i) PostQueuedCompletionStatus(port_, 0, 0, nullptr);
    const DWORD count = static_cast<DWORD>(workers_.size());
    return WaitForMultipleObjects(count, workers_.data(), TRUE, 5000) < WAIT_OBJECT_0 + count;
  }

  int HandleAccept(KAsyncAcceptResultImpl& result) override {
    SOCKET client = result.ClientSocket();  // ours to close, whether the accept succeeded or not
    Connection* connection = result.ok ? Track(new Connection(this)) : nullptr;
    if (connection == nullptr) {  // failed, or stopping: no accept is pending any more
      closesocket(client);
      return Release();
    }
    // Create adopts the handle and associates it with our port; then the first read.
    if (connection->Create(client, this) != 1 || !Next(connection)) End(connection);
    return acceptor_.Accept(this) == 1 ? 0 : Release();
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
  // Completions of requests this server never makes.
  int HandleWrite(KAsyncWriteResultImplEx&) override { return 0; }
  int HandleTransmitFile(KAsyncTransmitFileResultImplEx&) override { return 0; }
  int HandleTransmitFile(KAsyncTransmitFileResultImpl&) override { return 0; }
  int HandleAutoPush(KAutoPushResultImpl&) override { return 0; }

  // What the layer asks of its host.
  int AssociateSocket(SOCKET s, const void* key) override {
    return CreateIoCompletionPort(reinterpret_cast<HANDLE>(s), port_, reinterpret_cast<ULONG_PTR>(key), 0) != nullptr;
  }
  SOCKET CreateSocket(int family, int type) override {
    return WSASocketA(family, type, 0, nullptr, 0, WSA_FLAG_OVERLAPPED);
  }
  int OnAcceptorCreated(KAsyncAcceptSocketBase*, DWORD) override { return 0; }
  KApplicationBase* GetApplication() override { return nullptr; }  // no log sinks: lines dropped

 private:
  static DWORD WINAPI Work(void* self) {
    DWORD bytes;
    ULONG_PTR key;
    OVERLAPPED* request;
    for (HANDLE port = static_cast<EchoServer*>(self)->port_;;) {
      BOOL ok = GetQueuedCompletionStatus(port, &bytes, &key, &request, INFINITE);
      if (request == nullptr) return 0;  // the stop packet
      auto result = KAsyncResultImpl::FromOverlapped(request);
      result->Complete(bytes, reinterpret_cast<const void*>(key), ok, ok ? 0 : GetLastError());
    }
  }
  // The key of every completion is the socket object that issued the request.
  static Connection* Of(const void* key) {
    return static_cast<Connection*>(const_cast<KSocketBase*>(static_cast<const KSocketBase*>(key)));
  }
  Connection* Track(Connection* connection) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!stopping_) return ++pending_, *connections_.insert(connection).first;
    delete connection;
    return nullptr;
  }
  // Writes the rest of the last read back, or reads again. Under the lock, so that Stop's
  // cancel cannot fall between the check and the request.
  bool Next(Connection* c) {
    std::lock_guard<std::mutex> hold(lock_);
    if (stopping_) return false;
    if (c->sent == c->received) return c->Read() == 1;
    WSABUF rest = {c->received - c->sent, static_cast<char*>(c->GetBufferToRead()) + c->sent};
    return c->Send(&rest, 1) == 1;
  }
  int End(Connection* connection) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      connections_.erase(connection);
    }
    delete connection;  // closes its handle
    return Release();
  }
  // One fewer of the accept and the connections; the last one lets Stop go on.
  int Release() {
    std::lock_guard<std::mutex> hold(lock_);
    if (--pending_ == 0) SetEvent(drained_);
    return 0;
  }

  KAsyncAcceptSocketBase acceptor_;
  HANDLE port_ = nullptr;
  HANDLE drained_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::vector<HANDLE> workers_;
  std::mutex lock_;
  std::set<Connection*> connections_;
  int pending_ = 1;  // the accept, and one per connection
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
