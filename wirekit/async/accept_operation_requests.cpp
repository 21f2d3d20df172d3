// Posting accepts: the accept operation prepares the result that travels with the request and
// hands it to the acceptor's AcceptEx call.
#include "wirekit/accept_socket.h"
#include "wirekit/async_operations.h"
#include "wirekit/read_write_socket.h"

namespace {

// Clears what an earlier use left; hEvent keeps its value.
void ClearRequest(OVERLAPPED& request) {
  request.Internal = 0;
  request.InternalHigh = 0;
  request.Offset = 0;
  request.OffsetHigh = 0;
}

int Refuse() {
  WSASetLastError(WSAEINVAL);
  return 0;
}

}  // namespace

int KAsyncAcceptImpl::AcceptImpl(SOCKET client, KAsyncAcceptSocketBase* acceptor) {
  result_.error = 0;
  return AcceptImpl(client, acceptor, &result_);
}

// The null checks come before the first write, so a refused call leaves the result as it was. Both
// handles are stored before posting, because the completion can arrive before Accept returns and
// the operation's destructor cancels through listen_socket.
int KAsyncAcceptImpl::AcceptImpl(SOCKET client, KAsyncAcceptSocketBase* acceptor, KAsyncAcceptResultImpl* result) {
  if (acceptor == nullptr || result == nullptr) return Refuse();
  ClearRequest(*result);
  result->client_socket = client;
  result->listen_socket = acceptor->GetSocket();
  return acceptor->Accept(client, static_cast<OVERLAPPED*>(result));
}

// The client handle comes from the connection object in the result; client_socket and
// listen_socket are not set on this path.
int KAsyncAcceptImpl::AcceptImpl(KAsyncAcceptSocketBase* acceptor, KAsyncAcceptResultImplEx* result) {
  if (acceptor == nullptr || result == nullptr || result->client == nullptr) return Refuse();
  ClearRequest(*result);
  return acceptor->Accept(result->client->GetSocket(), static_cast<OVERLAPPED*>(result));
}
