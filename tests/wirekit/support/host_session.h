// The session interface as a completion-port host implements it: handles are made overlapped
// and associated with the host's port; log lines go to the given application. Every handler
// does nothing and returns 0 until a program overrides it.
#pragma once

#include <wirekit/async_session.h>

#include "completion_host.h"

namespace wirekit_host {

class HostSession : public KAsyncSessionBase {
 public:
  HostSession(CompletionHost& host, KApplicationBase* application);
  ~HostSession() override;

  using KAsyncSessionBase::HandleAccept;

  int HandleRead(KAsyncReadResultImpl& result) override;
  int HandleWrite(KAsyncWriteResultImplEx& result) override;
  int HandleWrite(KAsyncWriteResultImpl& result) override;
  int HandleAccept(KAsyncAcceptResultImpl& result) override;
  int HandleTransmitFile(KAsyncTransmitFileResultImplEx& result) override;
  int HandleTransmitFile(KAsyncTransmitFileResultImpl& result) override;
  int HandleAutoPush(KAutoPushResultImpl& result) override;
  int AssociateSocket(SOCKET socket, const void* key) override;
  SOCKET CreateSocket(int family, int type) override;
  int OnAcceptorCreated(KAsyncAcceptSocketBase* acceptor, DWORD reserved) override;
  KApplicationBase* GetApplication() override;

  CompletionHost& Host() { return host_; }

 private:
  CompletionHost& host_;
  KApplicationBase* application_;
};

}  // namespace wirekit_host
