// A thin owner of one Winsock handle: every call keeps the Winsock error of a failure in the
// object and reports success or failure. The virtual operations are declared in slot order.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <string>
#include <vector>

namespace scorelink {

using ByteVector = std::vector<char>;

// 16-byte IPv4 address of `host` (dotted text or a name; nullptr = any address) and `port`.
bool MakeAddress(const char* host, unsigned short port, sockaddr_in* address);
// Dotted text of the address into `text` (it must be shorter than `size`) and its port.
bool FormatAddress(const sockaddr_in& address, char* text, size_t size, unsigned short* port);

class ClientSocket {
 public:
  // Last error after the peer closed the connection.
  static constexpr int kPeerClosed = -2;
  static constexpr DWORD kDefaultConnectWaitMs = 5000;
  // Receives through a byte vector or into a host text go through buffers of these sizes.
  static constexpr int kVectorReceiveSize = 1000;
  static constexpr size_t kAddressTextSize = 128;

  ClientSocket() = default;
  virtual ~ClientSocket();  // does not close the handle: the owner closes it first
  ClientSocket(const ClientSocket&) = delete;
  ClientSocket& operator=(const ClientSocket&) = delete;

  virtual bool Create(int type = SOCK_STREAM, int protocol = 0, int family = AF_INET);
  virtual bool Bind(unsigned short port, const std::string& host);
  virtual bool Bind(const sockaddr* address, int length);
  virtual bool Bind(unsigned short port, const char* host = nullptr);
  virtual bool Listen(int backlog = SOMAXCONN);
  virtual bool Accept(ClientSocket& target, std::string& host, unsigned short& port);
  virtual bool Accept(ClientSocket& target, sockaddr* address, int* length);
  // Connects a non-blocking socket and waits up to ConnectWaitMs() for the outcome.
  virtual bool ConnectWait(const std::string& host, unsigned short port);
  virtual bool Connect(const sockaddr* address, int length);
  virtual bool Connect(const char* host, unsigned short port);
  virtual int Send(const ByteVector& bytes, int flags = 0);
  virtual int Send(const char* bytes, int length, int flags = 0);
  virtual int SendTo(const ByteVector& bytes, const sockaddr* address, int length, int flags = 0);
  virtual int SendTo(const ByteVector& bytes, const std::string& host, unsigned short port, int flags = 0);
  virtual int SendTo(const char* bytes, int length, const sockaddr* address, int addressLength, int flags = 0);
  virtual int SendTo(const char* bytes, int length, const char* host, unsigned short port, int flags = 0);
  virtual int Recv(ByteVector& bytes, int flags = 0);
  // n > 0: bytes received; 0: nothing yet (would block); -2: the connection is gone (the peer
  // closed it, or a reset-like error, kept as the last error); -1: any other failure.
  virtual int Recv(char* bytes, int length, int flags = 0);
  virtual int RecvFrom(ByteVector& bytes, std::string& host, unsigned short& port, int flags = 0);
  virtual int RecvFrom(ByteVector& bytes, sockaddr* address, int* length, int flags = 0);
  virtual int RecvFrom(char* bytes, int length, std::string& host, unsigned short& port, int flags = 0);
  virtual int RecvFrom(char* bytes, int length, sockaddr* address, int* addressLength, int flags = 0);
  virtual bool GetPeerName(sockaddr* address, int* length);
  virtual bool GetPeerName(std::string& host, unsigned short& port);
  virtual bool GetSockName(sockaddr* address, int* length);
  virtual bool GetSockName(std::string& host, unsigned short& port);
  virtual bool GetSockOpt(int level, int option, char* value, int* length);
  virtual bool SetSockOpt(int level, int option, const char* value, int length);
  virtual int Reserved(int, int);  // keeps its slot; always -1
  virtual bool IOCtl(long command, u_long* argument);
  virtual bool Close();
  // Shuts both directions down and parks the handle for closing 30 s later.
  virtual bool DeferredClose();
  virtual bool Shutdown(int how);
  virtual int GetLastError() const;

  SOCKET Handle() const { return handle_; }
  bool IsOpen() const { return handle_ != INVALID_SOCKET; }
  DWORD ConnectWaitMs() const { return connectWaitMs_; }
  void SetConnectWaitMs(DWORD ms) { connectWaitMs_ = ms; }

 private:
  bool Fail();           // stores WSAGetLastError(); false
  int FailCount();       // stores WSAGetLastError(); SOCKET_ERROR
  bool WaitConnected();  // the select step of ConnectWait
  // The address that `query` (the address form of GetPeerName or GetSockName) gives, as text.
  bool AddressText(bool (ClientSocket::*query)(sockaddr*, int*), std::string& host, unsigned short& port);

  SOCKET handle_ = INVALID_SOCKET;
  int lastError_ = 0;
  DWORD connectWaitMs_ = kDefaultConnectWaitMs;
};

}  // namespace scorelink
