/*
 * Wraps one Winsock handle, from creation through transfer to closing, and passes most platform
 * results straight on. The methods share socket_, where INVALID_SOCKET means there is nothing to
 * close; the destructor closes whatever is still held. Bind and Connect resolve their host through
 * KAddressInfo first, so a failed lookup never reaches the socket.
 */
#include "wirekit/socket_base.h"

KSocketBase::KSocketBase() : socket_(INVALID_SOCKET), style_(0) {}

KSocketBase::KSocketBase(SOCKET socket) : socket_(socket), style_(0) {}

KSocketBase::~KSocketBase() { Close(); }

int KSocketBase::Create(int family, int type, int protocol) {
  socket_ = ::socket(family, type, protocol);
  return socket_ != INVALID_SOCKET ? 1 : 0;
}

int KSocketBase::CreateEx(int family, int type, int protocol, unsigned long flags) {
  socket_ = WSASocketA(family, type, protocol, nullptr, 0, flags);
  return socket_ != INVALID_SOCKET ? 1 : 0;
}

// A null host binds to all local interfaces, because TrySet resolves null to INADDR_ANY.
int KSocketBase::Bind(unsigned int port, const char* host) {
  KAddressInfo address;
  if (!address.TrySet(host, port)) return SOCKET_ERROR;
  return ::bind(socket_, address.SockAddr(), KAddressInfo::kLength);
}

int KSocketBase::Listen(int backlog) { return ::listen(socket_, backlog); }

int KSocketBase::Connect(const char* host, unsigned int port) {
  KAddressInfo address;
  if (!address.TrySet(host, port)) return -1;
  if (::connect(socket_, address.SockAddr(), KAddressInfo::kLength) == 0) return 1;
  // On a non-blocking socket the attempt is still under way at this point, so 1 means connected or
  // pending; the outcome arrives later as a connect event.
  return WSAGetLastError() == WSAEWOULDBLOCK ? 1 : -1;
}

int KSocketBase::Read(char* data, unsigned long size) { return ::recv(socket_, data, static_cast<int>(size), 0); }

int KSocketBase::Send(const char* data, unsigned long size) { return ::send(socket_, data, static_cast<int>(size), 0); }

int KSocketBase::Shutdown(int how) { return ::shutdown(socket_, how); }

int KSocketBase::Close() {
  if (socket_ == INVALID_SOCKET) return 0;
  ::closesocket(socket_);
  // Marks the handle as gone, so that a second Close, or the destructor after an explicit one,
  // returns 0 instead of closing a handle value that may have been reused.
  socket_ = INVALID_SOCKET;
  return 1;
}

int KSocketBase::IoCtl(unsigned int command, const char* argument) {
  return ::ioctlsocket(socket_, static_cast<long>(command), reinterpret_cast<u_long*>(const_cast<char*>(argument)));
}

// With both times 0 this polls and returns at once. An orderly close by the peer also counts as
// readable, and the following recv then gives 0.
int KSocketBase::IsReadable(unsigned long microseconds, unsigned long seconds) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(socket_, &readable);
  timeval timeout;
  timeout.tv_sec = static_cast<long>(seconds);
  timeout.tv_usec = static_cast<long>(microseconds);
  // Winsock ignores the first argument, which exists for compatibility with other socket
  // platforms.
  const int result = ::select(0, &readable, nullptr, nullptr, &timeout);
  if (result > 0 && FD_ISSET(socket_, &readable)) return 1;
  // A failed poll counts as readable so that the caller's read reports the error.
  if (result == SOCKET_ERROR && WSAGetLastError() != 0) return 1;
  return 0;
}

int KSocketBase::GetPeerName(KAddressInfo& address) {
  int length = KAddressInfo::kLength;
  return ::getpeername(socket_, address.SockAddr(), &length);
}

int KSocketBase::GetSockName(KAddressInfo& address) {
  int length = KAddressInfo::kLength;
  return ::getsockname(socket_, address.SockAddr(), &length);
}

unsigned long KSocketBase::GetStyle() const { return style_; }

unsigned long KSocketBase::SetStyle(unsigned long style) {
  const unsigned long old = style_;
  style_ = style;
  return old;
}

unsigned long KSocketBase::ModifyStyle(unsigned long add, unsigned long remove) {
  const unsigned long old = style_;
  // Removal wins over adding: style 5 with add 2 and remove 3 becomes 7, then 4.
  style_ = (old | add) & ~remove;
  return old;
}

SOCKET KSocketBase::GetSocket() const { return socket_; }

KSocketBase::operator SOCKET() const { return GetSocket(); }

// The former handle is neither closed nor returned; a caller that still needs it must fetch it
// with GetSocket first.
void KSocketBase::SetSocket(SOCKET socket) { socket_ = socket; }
