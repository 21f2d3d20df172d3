/*
 * Wraps one Winsock socket and remembers the error of failed calls for GetLastError. Overloads
 * taking a host name or a byte vector convert their arguments and end in the same system calls as
 * the raw ones. A socket comes from Create or from being the target of Accept, and Close gives it
 * back. The boolean methods report failure as false, while the transfer methods return counts or
 * special values whose meaning differs between overloads, so check the one being called.
 */
#include "net/client_socket.h"

#include <cstring>

namespace scorelink {
namespace {

bool IsConnectionGone(int error) {
  switch (error) {
    case WSAEINPROGRESS:
    case WSAENETDOWN:
    case WSAENETRESET:
    case WSAECONNRESET:
    case WSAENOTCONN:
    case WSAESHUTDOWN:
    case WSAETIMEDOUT:
    case WSANOTINITIALISED:
      return true;
    default:
      return false;
  }
}

const sockaddr* AsSockaddr(const sockaddr_in& address) { return reinterpret_cast<const sockaddr*>(&address); }

}  // namespace

ClientSocket::~ClientSocket() = default;

// Returns false so that "call == 0 || Fail()" records the error and yields the result in one
// expression. It has to run straight after the failing call, because another Winsock call may
// replace the thread's error.
bool ClientSocket::Fail() {
  lastError_ = WSAGetLastError();
  return false;
}

// The counterpart of Fail for methods that return a byte count.
int ClientSocket::FailCount() {
  lastError_ = WSAGetLastError();
  return SOCKET_ERROR;
}

bool ClientSocket::Create(int type, int protocol, int family) {
  handle_ = socket(family, type, protocol);
  if (handle_ == INVALID_SOCKET) return Fail();
  lastError_ = 0;
  return true;
}

bool ClientSocket::Bind(unsigned short port, const std::string& host) { return Bind(port, host.c_str()); }

bool ClientSocket::Bind(const sockaddr* address, int length) { return bind(handle_, address, length) == 0 || Fail(); }

// The string overload ends here, and this one passes the built address to the sockaddr overload,
// where the system call is made.
bool ClientSocket::Bind(unsigned short port, const char* host) {
  sockaddr_in address;
  if (!MakeAddress(host, port, &address)) return Fail();
  return Bind(AsSockaddr(address), sizeof address);
}

bool ClientSocket::Listen(int backlog) { return listen(handle_, backlog) == 0 || Fail(); }

bool ClientSocket::Accept(ClientSocket& target, std::string& host, unsigned short& port) {
  sockaddr_in peer = {};
  // The system reads this as the buffer's capacity and overwrites it with the address length, so
  // it must be set before the call.
  int length = sizeof peer;
  if (!Accept(target, reinterpret_cast<sockaddr*>(&peer), &length)) return false;
  char text[kAddressTextSize];
  if (!FormatAddress(peer, text, sizeof text, &port)) return Fail();
  host = text;
  return true;
}

bool ClientSocket::Accept(ClientSocket& target, sockaddr* address, int* length) {
  SOCKET accepted = accept(handle_, address, length);
  if (accepted == INVALID_SOCKET) return Fail();
  // The target's previous handle is overwritten, not closed, so pass an object that holds no open
  // socket.
  target.handle_ = accepted;
  return true;
}

// On a blocking socket connect gives the final answer itself. On a non-blocking one it reports
// WSAEWOULDBLOCK, and WaitConnected then waits for the outcome, at most connectWaitMs_.
bool ClientSocket::ConnectWait(const std::string& host, unsigned short port) {
  lastError_ = 0;
  sockaddr_in address;
  if (!MakeAddress(host.c_str(), port, &address)) return Fail();
  if (connect(handle_, AsSockaddr(address), sizeof address) == 0) return true;
  lastError_ = WSAGetLastError();
  if (lastError_ == WSAEWOULDBLOCK && WaitConnected()) {
    lastError_ = 0;
    return true;
  }
  // Guarantees a non-zero error after every failure past this point's connect, even if the system
  // reported none. A plain time-out keeps the WSAEWOULDBLOCK stored above.
  if (lastError_ == 0) lastError_ = 1;
  return false;
}

// A refused connect never shows on the write set, only on the except set: watching both ends
// the wait at once with the real error instead of after the whole time-out.
bool ClientSocket::WaitConnected() {
  fd_set writable, failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(handle_, &writable);
  FD_SET(handle_, &failed);
  // Splits milliseconds into seconds and microseconds: 1500 becomes 1 s and 500000 us.
  timeval wait = {static_cast<long>(connectWaitMs_ / 1000), static_cast<long>(connectWaitMs_ % 1000) * 1000};
  // Winsock ignores the first argument, so 64 sets no limit on handle values.
  int ready = select(64, nullptr, &writable, &failed, &wait);
  if (ready == SOCKET_ERROR) return Fail();
  // The except set is tested first, so a failed connect is never taken for a writable socket.
  if (ready > 0 && FD_ISSET(handle_, &failed)) {
    int error = 0;
    int size = sizeof error;
    // The pending socket error says why the connect failed; if it cannot be read or is 0, the
    // earlier lastError_ stays.
    if (getsockopt(handle_, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) == 0 && error != 0)
      lastError_ = error;
    return false;
  }
  return ready > 0 && FD_ISSET(handle_, &writable);
}

// Unlike ConnectWait, this does not wait: on a non-blocking socket a connect still in progress
// returns false with WSAEWOULDBLOCK.
bool ClientSocket::Connect(const sockaddr* address, int length) {
  lastError_ = 0;
  return connect(handle_, address, length) == 0 || Fail();
}

bool ClientSocket::Connect(const char* host, unsigned short port) {
  lastError_ = 0;
  sockaddr_in address;
  if (!MakeAddress(host, port, &address)) return Fail();
  return Connect(AsSockaddr(address), sizeof address);
}

int ClientSocket::Send(const ByteVector& bytes, int flags) {
  ByteVector copy(bytes);
  return Send(copy.data(), static_cast<int>(copy.size()), flags);
}

int ClientSocket::Send(const char* bytes, int length, int flags) {
  int sent = send(handle_, bytes, length, flags);
  if (sent == SOCKET_ERROR) {
    int error = WSAGetLastError();
    // A full send buffer is a temporary state, so it is not recorded: the caller gets SOCKET_ERROR
    // while lastError_ keeps its old value. On success the count may be below length on a
    // non-blocking socket, and sending the rest is up to the caller.
    if (error != WSAEWOULDBLOCK) lastError_ = error;
  }
  return sent;
}

int ClientSocket::SendTo(const ByteVector& bytes, const sockaddr* address, int length, int flags) {
  ByteVector copy(bytes);
  return SendTo(copy.data(), static_cast<int>(copy.size()), address, length, flags);
}

int ClientSocket::SendTo(const ByteVector& bytes, const std::string& host, unsigned short port, int flags) {
  sockaddr_in address;
  if (!MakeAddress(host.c_str(), port, &address)) return FailCount();
  return SendTo(bytes, AsSockaddr(address), sizeof address, flags);
}

int ClientSocket::SendTo(const char* bytes, int length, const sockaddr* address, int addressLength, int flags) {
  int sent = sendto(handle_, bytes, length, flags, address, addressLength);
  return sent == SOCKET_ERROR ? FailCount() : sent;
}

int ClientSocket::SendTo(const char* bytes, int length, const char* host, unsigned short port, int flags) {
  sockaddr_in address;
  // An address that cannot be built gives 0 here, whereas the byte-vector overload with a host
  // returns SOCKET_ERROR.
  if (!MakeAddress(host, port, &address)) return 0;
  int sent = sendto(handle_, bytes, length, flags, AsSockaddr(address), sizeof address);
  lastError_ = WSAGetLastError();
  return sent;
}

// Keeps the system's convention: 0 means the peer closed the connection and leaves bytes empty,
// and a non-blocking socket without data gives SOCKET_ERROR with WSAEWOULDBLOCK recorded.
int ClientSocket::Recv(ByteVector& bytes, int flags) {
  char buffer[kVectorReceiveSize];
  int received = recv(handle_, buffer, sizeof buffer, flags);
  if (received == SOCKET_ERROR) return FailCount();
  bytes.assign(buffer, buffer + received);
  return received;
}

// Translates the system's results: a positive count is data, 0 means nothing has arrived yet, and
// kPeerClosed means the connection is over, by an orderly close or by an error listed in
// IsConnectionGone. Other errors return SOCKET_ERROR without changing lastError_.
int ClientSocket::Recv(char* bytes, int length, int flags) {
  int received = recv(handle_, bytes, length, flags);
  if (received > 0) return received;
  if (received == 0) {
    lastError_ = kPeerClosed;
    return kPeerClosed;
  }
  int error = WSAGetLastError();
  if (error == WSAEWOULDBLOCK) return 0;
  if (IsConnectionGone(error)) {
    lastError_ = error;
    return kPeerClosed;
  }
  return SOCKET_ERROR;
}

int ClientSocket::RecvFrom(ByteVector& bytes, std::string& host, unsigned short& port, int flags) {
  char buffer[kVectorReceiveSize];
  int received = RecvFrom(buffer, sizeof buffer, host, port, flags);
  // On failure bytes keeps its old contents. A datagram larger than the buffer is such a failure,
  // since Winsock reports it as WSAEMSGSIZE.
  if (received != SOCKET_ERROR) bytes.assign(buffer, buffer + received);
  return received;
}

int ClientSocket::RecvFrom(ByteVector& bytes, sockaddr* address, int* length, int flags) {
  char buffer[kVectorReceiveSize];
  int received = RecvFrom(buffer, sizeof buffer, address, length, flags);
  if (received != SOCKET_ERROR) bytes.assign(buffer, buffer + received);
  return received;
}

int ClientSocket::RecvFrom(char* bytes, int length, std::string& host, unsigned short& port, int flags) {
  sockaddr_in sender = {};
  int size = sizeof sender;
  int received = RecvFrom(bytes, length, reinterpret_cast<sockaddr*>(&sender), &size, flags);
  if (received == SOCKET_ERROR) return received;
  char text[kAddressTextSize];
  // The datagram has already been taken from the socket at this point, so a failure here does not
  // leave it for another call.
  if (!FormatAddress(sender, text, sizeof text, &port)) return FailCount();
  host = text;
  return received;
}

int ClientSocket::RecvFrom(char* bytes, int length, sockaddr* address, int* addressLength, int flags) {
  int received = recvfrom(handle_, bytes, length, flags, address, addressLength);
  return received == SOCKET_ERROR ? FailCount() : received;
}

bool ClientSocket::GetPeerName(sockaddr* address, int* length) {
  return getpeername(handle_, address, length) == 0 || Fail();
}

bool ClientSocket::GetPeerName(std::string& host, unsigned short& port) {
  // The parameter type of AddressText selects the sockaddr overload of GetPeerName, so this does
  // not call itself.
  return AddressText(&ClientSocket::GetPeerName, host, port);
}

bool ClientSocket::GetSockName(sockaddr* address, int* length) {
  return getsockname(handle_, address, length) == 0 || Fail();
}

bool ClientSocket::GetSockName(std::string& host, unsigned short& port) {
  return AddressText(&ClientSocket::GetSockName, host, port);
}

// Shared by both name queries: runs the given member function on this object and turns its result
// into text. The host is assigned only when both steps succeed.
bool ClientSocket::AddressText(bool (ClientSocket::*query)(sockaddr*, int*), std::string& host, unsigned short& port) {
  sockaddr_in address = {};
  int length = sizeof address;
  if (!(this->*query)(reinterpret_cast<sockaddr*>(&address), &length)) return false;
  char text[kAddressTextSize];
  if (!FormatAddress(address, text, sizeof text, &port)) return Fail();
  host = text;
  return true;
}

bool ClientSocket::GetSockOpt(int level, int option, char* value, int* length) {
  return getsockopt(handle_, level, option, value, length) == 0 || Fail();
}

bool ClientSocket::SetSockOpt(int level, int option, const char* value, int length) {
  return setsockopt(handle_, level, option, value, length) == 0 || Fail();
}

int ClientSocket::Reserved(int, int) { return -1; }

bool ClientSocket::IOCtl(long command, u_long* argument) {
  return ioctlsocket(handle_, command, argument) == 0 || Fail();
}

bool ClientSocket::Close() {
  if (handle_ == INVALID_SOCKET) return true;
  bool closed = closesocket(handle_) == 0 || Fail();
  // The handle is cleared even when closing failed, so a second Close returns true without
  // touching a handle value the system may have reused.
  handle_ = INVALID_SOCKET;
  return closed;
}

bool ClientSocket::Shutdown(int how) { return shutdown(handle_, how) == 0 || Fail(); }

int ClientSocket::GetLastError() const { return lastError_; }

}  // namespace scorelink
