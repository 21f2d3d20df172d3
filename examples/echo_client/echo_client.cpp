// echo_client HOST PORT TEXT: sends TEXT to an echo server and waits until it has come back.
// Event-driven: wirekit's network thread (KThreadImpl) waits for the socket's events and calls
// the session's OnConnect, OnRead and OnClose on that thread; main only starts and stops.
// Exit code 0 when the echo matched.
#include <wirekit/tcp_socket.h>
#include <wirekit/thread_impl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

class EchoClient : public KSyncSessionBase {
 public:
  explicit EchoClient(const char* text) : socket_(this), text_(text) {}
  ~EchoClient() override { CloseHandle(done_); }

  KTCPSocketBase& Socket() { return socket_; }
  // Waits (bounded) for the end; true when the echo came back whole.
  bool Wait(DWORD milliseconds) { return WaitForSingleObject(done_, milliseconds) == WAIT_OBJECT_0 && ok_; }
  const std::string& Failure() const { return failure_; }

  // On the network thread: the connection is made (or failed).
  int OnConnect(SOCKET, unsigned long error) override {
    if (error != 0) return Finish("cannot connect", error);
    // A short text goes out in one piece; a longer one would wait for OnWrite for the rest.
    if (socket_.Send(text_.data(), static_cast<unsigned long>(text_.size())) != static_cast<int>(text_.size()))
      return Finish("cannot send", WSAGetLastError());
    return 0;
  }
  // On the network thread: bytes arrived. Read() appends behind those read before.
  int OnRead(SOCKET, unsigned long error) override {
    if (error != 0 || socket_.Read() != 1) return Finish("cannot read", error ? error : WSAGetLastError());
    std::string echoed(static_cast<char*>(socket_.GetBufferToRead()), socket_.GetBytesRead());
    if (echoed.size() < text_.size()) return 0;  // more to come
    return echoed == text_ ? Finish(nullptr, 0) : Finish("the echo differs", 0);
  }
  int OnClose(SOCKET, unsigned long error) override { return Finish("closed before the echo", error); }

  // Events this session does not ask for.
  int OnWrite(SOCKET, unsigned long) override { return 0; }
  int OnAccept(SOCKET, unsigned long) override { return 0; }
  int OnOutOfBand(SOCKET, unsigned long) override { return 0; }
  int OnError(unsigned long) override { return 0; }
  void OnTimer(unsigned int) override {}
  int OnIdle() override { return 0; }
  // The network thread serves the socket that the session names here.
  SOCKET GetSocket() override { return socket_.GetSocket(); }
  void SetSocket(SOCKET socket) override { socket_.SetSocket(socket); }

 private:
  int Finish(const char* failure, unsigned long error) {
    if (WaitForSingleObject(done_, 0) == WAIT_OBJECT_0) return 0;  // only the first end counts
    ok_ = failure == nullptr;
    if (failure) failure_ = std::string(failure) + " (error " + std::to_string(error) + ")";
    SetEvent(done_);
    return 0;
  }

  KTCPSocketBase socket_;
  std::string text_;
  std::string failure_;
  bool ok_ = false;
  HANDLE done_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
};

int main(int argc, char** argv) {
  if (argc != 4) {
    std::printf("usage: echo_client HOST PORT TEXT\n");
    return 2;
  }
  WSADATA winsock;
  if (WSAStartup(MAKEWORD(2, 2), &winsock) != 0) return 1;
  EchoClient client(argv[3]);
  bool echoed = false;
  if (client.Socket().Create(AF_INET, SOCK_STREAM, 0) == 1) {
    // The thread starts once this statement has ended; it serves client.GetSocket().
    KThreadImpl network(&client);
    // Register makes the socket non-blocking: Connect returns at once, OnConnect follows.
    if (network.Register(client.GetSocket(), FD_CONNECT | FD_READ | FD_CLOSE) == 1 &&
        client.Socket().Connect(argv[1], std::atoi(argv[2])) == 1)
      echoed = client.Wait(5000);
    // Stop the thread before the session goes: the thread calls the session's handlers.
    network.Stop();
  }
  if (echoed)
    std::printf("echoed: %s\n", argv[3]);
  else
    std::printf("no echo: %s\n", client.Failure().empty() ? "timed out" : client.Failure().c_str());
  client.Socket().Close();
  WSACleanup();
  return echoed ? 0 : 1;
}
