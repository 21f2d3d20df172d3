// The listening handle of an acceptor: making it, and shutting it with the accept operation.
#include "wirekit/accept_socket.h"

#include "async/async_log.h"
#include "async/extension_function.h"

namespace {

const int kBacklog = 200;

template <typename Entry>
bool Load(SOCKET socket, GUID id, Entry& entry) {
  void* loaded = nullptr;
  if (!wirekit_async::LoadExtensionFunction(socket, id, &loaded)) return false;
  entry = reinterpret_cast<Entry>(loaded);
  return true;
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
      get_accept_ex_sockaddrs_(nullptr) {}

KAsyncAcceptSocketBase::~KAsyncAcceptSocketBase() {
  KAsyncAcceptSocketBase::Close();
  // An acceptor that never got a handle still holds its accept operation.
  delete accept_;
  accept_ = nullptr;
  buffer_.Free();
}

int KAsyncAcceptSocketBase::Create(UINT port, KAsyncSessionBase* session) {
  try {
    wirekit_async::TraceLine(session_, 8, "%s, ( Port: %d ) ...", "KAsyncAcceptSocketBase::Create", port);
    if (session == nullptr) return 0;
    socket_ = session->CreateSocket(AF_INET, SOCK_STREAM);
    if (socket_ == INVALID_SOCKET) return 0;
    session->OnAcceptorCreated(this, 0);
    if (Bind(port, nullptr) == SOCKET_ERROR) return 0;
    if (session->AssociateSocket(socket_, static_cast<const KSocketBase*>(this)) == 0) return 0;
    port_ = static_cast<unsigned short>(port);
    if (!Load(socket_, WSAID_ACCEPTEX, accept_ex_)) return 0;
    if (!Load(socket_, WSAID_GETACCEPTEXSOCKADDRS, get_accept_ex_sockaddrs_)) return 0;
    return listen(socket_, kBacklog) == SOCKET_ERROR ? 0 : 1;
  } catch (...) {
    return 0;
  }
}

int KAsyncAcceptSocketBase::Close() {
  if (socket_ == INVALID_SOCKET) return 1;
  try {
    wirekit_async::TraceLine(session_, 1, "KAsyncAcceptSocketBase::Close ...");
  } catch (...) {
  }
  accept_ex_ = nullptr;
  get_accept_ex_sockaddrs_ = nullptr;
  // Its destructor waits while its own accept is pending: the system writes into that result.
  delete accept_;
  accept_ = nullptr;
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
