// wirekit/accept_results.h - results of accepts and of disconnects for reuse.
//
//   KAsyncAcceptResultImpl     -> HandleAccept(KAsyncAcceptResultImpl&): an accept into a bare
//                                 handle, ClientSocket() being the new connection
//   KAsyncAcceptResultImplEx   -> HandleAccept(KAsyncAcceptResultImplEx&): an accept into a
//                                 reusable connection object, GetClientSocket() being that object
//   KAsyncDisconnectResultImpl -> HandleDisconnect; GetAcceptor() names the acceptor that may
//                                 accept into the connection again
#pragma once

#include "wirekit/async_result.h"
#include "wirekit/async_session.h"
#include "wirekit/config.h"

class KAsyncReadWriteSocketBase;
class KAsyncAcceptSocketBaseEx;

class WIREKIT_API KAsyncAcceptResultImpl : public KAsyncResultImpl {
 public:
  // Both handles INVALID_SOCKET.
  explicit KAsyncAcceptResultImpl(KAsyncSessionBase* session);
  ~KAsyncAcceptResultImpl() override;
  void Complete(DWORD bytes, const void* key, int ok, DWORD error) override;

  SOCKET ClientSocket() { return client_socket; }

  SOCKET client_socket;
  SOCKET listen_socket;
  KAsyncSessionBase* session;
};

class WIREKIT_API KAsyncAcceptResultImplEx : public KAsyncAcceptResultImpl {
 public:
  // No client object, no acceptor.
  explicit KAsyncAcceptResultImplEx(KAsyncSessionBase* session);
  ~KAsyncAcceptResultImplEx() override;
  void Complete(DWORD bytes, const void* key, int ok, DWORD error) override;

  KAsyncReadWriteSocketBase* GetClientSocket() const { return client; }
  KAsyncAcceptSocketBaseEx* GetAcceptor() const { return acceptor; }

  KAsyncReadWriteSocketBase* client;
  KAsyncAcceptSocketBaseEx* acceptor;
};

class WIREKIT_API KAsyncDisconnectResultImpl : public KAsyncResultImpl {
 public:
  explicit KAsyncDisconnectResultImpl(KAsyncSessionBase* session);
  ~KAsyncDisconnectResultImpl() override;
  void Complete(DWORD bytes, const void* key, int ok, DWORD error) override;

  KAsyncAcceptSocketBase* GetAcceptor() { return acceptor; }

  KAsyncSessionBase* session;
  KAsyncAcceptSocketBase* acceptor;
};
