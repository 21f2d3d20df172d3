// The listening handle of an acceptor: making it, shutting it with the accept operation, the
// accepts into bare handles and into reusable connection objects, and the peer address of an
// accepted connection.
#include "wirekit/accept_socket.h"

#include <cstring>

#include "async/async_log.h"
#include "async/winsock_steps.h"
#include "wirekit/read_write_socket.h"

using wirekit::detail::ClearRequest;
using wirekit::detail::LoadExtensionFunction;
using wirekit::detail::Refuse;

namespace {

// The acceptor's own result carries one accept at a time: a second accept posted on it would
// overwrite the client handle of the first, and both completions would then name the second
// handle. While an accept is outstanding, the result's key holds the result's own address, which
// no delivery leaves there (Complete stores the completion key, the acceptor); from the delivery
// on, the handler may post the next one.
void MarkOutstanding(KAsyncAcceptResultImpl& result) { result.key = &result; }
void MarkNotPosted(KAsyncAcceptResultImpl& result) { result.key = nullptr; }
bool IsOutstanding(const KAsyncAcceptResultImpl& result) { return result.key == &result; }

bool ZeroSystemBuffers(SOCKET socket) {
  const int zero = 0;
  const char* value = reinterpret_cast<const char*>(&zero);
  return setsockopt(socket, SOL_SOCKET, SO_SNDBUF, value, sizeof(zero)) != SOCKET_ERROR &&
         setsockopt(socket, SOL_SOCKET, SO_RCVBUF, value, sizeof(zero)) != SOCKET_ERROR;
}

}  // namespace

DWORD KAsyncAcceptSocketBase::AddressSize() { return 32; }

DWORD KAsyncAcceptSocketBase::BufferSize() { return 960; }

KAsyncAcceptSocketBase::KAsyncAcceptSocketBase(KAsyncSessionBase* session)
    : KAsyncSocketBase(session),
      data_available_(false),
      buffer_(BufferSize() + 2 * AddressSize()),
      port_(0),
      accept_(new KAsyncAcceptImpl(session)),
      accept_ex_(nullptr),
      get_accept_ex_sockaddrs_(nullptr),
      listen_address_(),
      backlog_(kDefaultBacklog) {}

int KAsyncAcceptSocketBase::SetListenAddress(const char* address) {
  if (address == nullptr || *address == '\0') {
    listen_address_[0] = '\0';
    return 1;
  }
  // Only a numeric address: a name would need a lookup, and Bind takes names too.
  if (std::strlen(address) >= sizeof listen_address_ || inet_addr(address) == INADDR_NONE) return 0;
  std::strcpy(listen_address_, address);
  return 1;
}

// By now the host has delivered the completions of the accepts that Close ended (the order the
// header gives), so nothing in the port points into the accept operation any more. Destroyed
// out of that order, the operation still waits until the system has finished with its result.
KAsyncAcceptSocketBase::~KAsyncAcceptSocketBase() {
  KAsyncAcceptSocketBase::Close();
  accept_.reset();
  buffer_.Free();
}

// The session's steps are the host's code: whatever they throw ends here as a failed Create.
int KAsyncAcceptSocketBase::Create(UINT port, KAsyncSessionBase* session) {
  try {
    if (!wirekit::detail::TraceLine(session_, 8, "%s, ( Port: %d ) ...", "KAsyncAcceptSocketBase::Create", port))
      return 0;
    if (session == nullptr) return 0;
    socket_ = session->CreateSocket(AF_INET, SOCK_STREAM);
    if (socket_ == INVALID_SOCKET) return 0;
    session->OnAcceptorCreated(this, 0);
    if (Bind(port, listen_address_[0] ? listen_address_ : nullptr) == SOCKET_ERROR) return 0;
    if (session->AssociateSocket(socket_, static_cast<const KSocketBase*>(this)) == 0) return 0;
    port_ = static_cast<unsigned short>(port);
    if (!LoadExtensionFunction(socket_, WSAID_ACCEPTEX, accept_ex_)) return 0;
    if (!LoadExtensionFunction(socket_, WSAID_GETACCEPTEXSOCKADDRS, get_accept_ex_sockaddrs_)) return 0;
    return listen(socket_, backlog_) == SOCKET_ERROR ? 0 : 1;
  } catch (...) {
    return 0;
  }
}

int KAsyncAcceptSocketBase::Close() {
  if (socket_ == INVALID_SOCKET) return 1;
  wirekit::detail::TraceLine(session_, 1, "KAsyncAcceptSocketBase::Close ...");
  accept_ex_ = nullptr;
  get_accept_ex_sockaddrs_ = nullptr;
  // Closing the listening handle ends every accept pending on it. Their completions still come
  // through the port and point into the accept operation's result or a connection object's, so
  // the operation stays until the destructor.
  closesocket(socket_);
  socket_ = INVALID_SOCKET;
  return 1;
}

KAsyncAcceptSocketBaseEx::KAsyncAcceptSocketBaseEx(KAsyncSessionBase* session) : KAsyncAcceptSocketBase(session) {
  InitializeCriticalSection(&lock_);
}

KAsyncAcceptSocketBaseEx::~KAsyncAcceptSocketBaseEx() {
  KAsyncAcceptSocketBase::Close();
  DeleteCriticalSection(&lock_);
}

int KAsyncAcceptSocketBaseEx::Close() { return KAsyncAcceptSocketBase::Close(); }

int KAsyncAcceptSocketBase::Accept(SOCKET client, KAsyncSessionBase*) {
  if (accept_ == nullptr) return Refuse(WSAENOTSOCK);
  accept_->Result()->error = 0;
  return AcceptWith(client, accept_->Result());
}

int KAsyncAcceptSocketBase::Accept(KAsyncSessionBase* session) {
  if (session == nullptr) return Refuse(WSAEINVAL);
  if (accept_ != nullptr && socket_ != INVALID_SOCKET && IsOutstanding(*accept_->Result())) return RefuseSecondAccept();
  const SOCKET client = session->CreateSocket(AF_INET, SOCK_STREAM);
  if (client == INVALID_SOCKET) return 0;
  if (!ZeroSystemBuffers(client) || Accept(client, session) == 0) {
    wirekit::detail::CloseKeepingError(client);
    return 0;
  }
  return 1;
}

int KAsyncAcceptSocketBase::AcceptEx(KAsyncSessionBase* session) {
  if (session == nullptr) return Refuse(WSAEINVAL);
  if (accept_ == nullptr) return Refuse(WSAENOTSOCK);
  if (socket_ != INVALID_SOCKET && IsOutstanding(*accept_->Result())) return RefuseSecondAccept();
  const SOCKET client = session->CreateSocket(AF_INET, SOCK_STREAM);
  if (client == INVALID_SOCKET) return 0;
  accept_->Result()->error = 0;
  return AcceptWith(client, accept_->Result());
}

// A closed acceptor refuses before the result is touched: the completion of the accept that
// Close ended may still be on its way to the handler with that result.
int KAsyncAcceptSocketBase::AcceptWith(SOCKET client, KAsyncAcceptResultImpl* result) {
  if (result == nullptr) return Refuse();
  if (socket_ == INVALID_SOCKET) return Refuse(WSAENOTSOCK);
  const bool own = accept_ != nullptr && result == accept_->Result();
  if (own && IsOutstanding(*result)) return RefuseSecondAccept();
  ClearRequest(*result);
  result->client_socket = client;
  result->listen_socket = socket_;
  if (own) MarkOutstanding(*result);
  const int posted = Accept(client, static_cast<OVERLAPPED*>(result));
  if (own && posted == 0) {
    const int error = WSAGetLastError();
    MarkNotPosted(*result);
    WSASetLastError(error);
  }
  return posted;
}

// One accept at a time with the acceptor's own result; several need the Ex acceptor and one
// connection object (with its own result) per pending accept.
int KAsyncAcceptSocketBase::RefuseSecondAccept() {
  wirekit::detail::ErrorLine(session_,
                             "%s: an accept of this acceptor is still outstanding; refused (for several at once, "
                             "accept into KAsyncReadWriteSocketBaseEx objects through KAsyncAcceptSocketBaseEx)",
                             "KAsyncAcceptSocketBase::Accept");
  return Refuse(WSAEALREADY);
}

int KAsyncAcceptSocketBase::AcceptWith(KAsyncAcceptResultImplEx* result) {
  if (result == nullptr || result->client == nullptr) return Refuse();
  if (socket_ == INVALID_SOCKET) return Refuse(WSAENOTSOCK);
  ClearRequest(*result);
  return Accept(result->client->GetSocket(), static_cast<OVERLAPPED*>(result));
}

int KAsyncAcceptSocketBase::Accept(SOCKET client, OVERLAPPED* request) {
  if (accept_ex_ == nullptr) return Refuse(WSAENOTSOCK);
  DWORD received = 0;
  const DWORD first_data = data_available_ ? BufferSize() : 0;
  if (accept_ex_(socket_, client, static_cast<char*>(buffer_), first_data, AddressSize(), AddressSize(), &received,
                 request))
    return 1;
  // No completion follows any other immediate failure, so none may read as a pending request.
  return WSAGetLastError() == WSA_IO_PENDING ? 1 : 0;
}

int KAsyncAcceptSocketBase::ParseAddress(KAddressInfo& address) {
  if (get_accept_ex_sockaddrs_ == nullptr) return Refuse(WSAENOTSOCK);
  sockaddr* local = nullptr;
  sockaddr* remote = nullptr;
  int local_length = 0;
  int remote_length = 0;
  get_accept_ex_sockaddrs_(static_cast<char*>(buffer_), data_available_ ? BufferSize() : 0, AddressSize(),
                           AddressSize(), &local, &local_length, &remote, &remote_length);
  if (remote == nullptr || remote_length != KAddressInfo::kLength) return 0;
  address = *reinterpret_cast<const sockaddr_in*>(remote);
  return 1;
}

int KAsyncAcceptSocketBaseEx::Accept(SOCKET, KAsyncSessionBase*) { return Refuse(WSAEOPNOTSUPP); }

int KAsyncAcceptSocketBaseEx::Accept(KAsyncSessionBase* session) { return KAsyncAcceptSocketBase::Accept(session); }

int KAsyncAcceptSocketBaseEx::Accept(KAsyncReadWriteSocketBaseEx* client) {
  if (client == nullptr || client->GetAcceptResult() == nullptr) return Refuse(WSAEINVAL);
  // Closed: the client's result may still carry the completion of the accept that Close ended.
  if (accept_ == nullptr || socket_ == INVALID_SOCKET) return Refuse(WSAENOTSOCK);
  client->GetAcceptResult()->acceptor = this;
  return AcceptWith(client->GetAcceptResult());
}
