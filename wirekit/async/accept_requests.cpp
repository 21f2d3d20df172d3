// Accepts into bare handles and into reusable connection objects, and the peer address of an
// accepted connection.
#include "wirekit/accept_socket.h"
#include "wirekit/read_write_socket.h"

namespace {

int Refuse(int error) {
  WSASetLastError(error);
  return 0;
}

// With both sizes at 0 Winsock works on the caller's buffers instead of copying through its own.
// The receive size is not tried if the send size fails.
bool ZeroSystemBuffers(SOCKET socket) {
  const int zero = 0;
  const char* value = reinterpret_cast<const char*>(&zero);
  return setsockopt(socket, SOL_SOCKET, SO_SNDBUF, value, sizeof(zero)) != SOCKET_ERROR &&
         setsockopt(socket, SOL_SOCKET, SO_RCVBUF, value, sizeof(zero)) != SOCKET_ERROR;
}

// closesocket can replace the thread's last error, so the error of the step that failed is saved
// and put back for the caller.
void CloseHandleOf(SOCKET socket) {
  const int error = WSAGetLastError();
  closesocket(socket);
  WSASetLastError(error);
}

}  // namespace

int KAsyncAcceptSocketBase::Accept(SOCKET client, KAsyncSessionBase*) {
  if (accept_ == nullptr) return Refuse(WSAENOTSOCK);
  return accept_->AcceptImpl(client, this);
}

int KAsyncAcceptSocketBase::Accept(KAsyncSessionBase* session) {
  if (session == nullptr) return Refuse(WSAEINVAL);
  const SOCKET client = session->CreateSocket(AF_INET, SOCK_STREAM);
  if (client == INVALID_SOCKET) return 0;
  // The handle was made here, so it is closed here when either step fails.
  if (!ZeroSystemBuffers(client) || Accept(client, session) == 0) {
    CloseHandleOf(client);
    return 0;
  }
  return 1;
}

int KAsyncAcceptSocketBase::AcceptEx(KAsyncSessionBase* session) {
  if (session == nullptr) return Refuse(WSAEINVAL);
  if (accept_ == nullptr) return Refuse(WSAENOTSOCK);
  const SOCKET client = session->CreateSocket(AF_INET, SOCK_STREAM);
  if (client == INVALID_SOCKET) return 0;
  return accept_->AcceptImpl(client, this);
}

int KAsyncAcceptSocketBase::Accept(SOCKET client, OVERLAPPED* request) {
  if (accept_ex_ == nullptr) return Refuse(WSAENOTSOCK);
  DWORD received = 0;
  // With data_available_ set, AcceptEx also waits for the client's first bytes: 960 bytes for
  // data, then 32 for each address, make up the 1024 bytes of buffer_. Without it the address
  // blocks start at offset 0.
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
  // The sizes must equal those given to AcceptEx, since they locate the address blocks: with data
  // the local one begins at offset 960 and the remote at 992, without data at 0 and 32.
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
  if (accept_ == nullptr) return Refuse(WSAENOTSOCK);
  // Set before posting, because the completion may reach the session before AcceptImpl returns.
  client->GetAcceptResult()->acceptor = this;
  return accept_->AcceptImpl(this, client->GetAcceptResult());
}
