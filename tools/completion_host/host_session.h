// The session interface as a completion-port host implements it: handles are made overlapped
// and associated with the host's port; log lines go to the given application. Every handler
// does nothing and returns 0 until a program overrides it.
//
// Inline on purpose: it derives from a class that wirekit exports, so it compiles in the
// program that includes it, against wirekit.dll or the static core, whichever that one links.
#pragma once

#include <wirekit/async_session.h>

#include "completion_host.h"

namespace wirekit_host {

// For a session that owns its host: as a base listed before HostSession, the host is made before
// the session that is handed it and ends after it.
struct OwnedHost {
  CompletionHost owned_host_;
};

class HostSession : public KAsyncSessionBase {
 public:
  HostSession(CompletionHost& host, KApplicationBase* application) : host_(host), application_(application) {}
  ~HostSession() override {}

  using KAsyncSessionBase::HandleAccept;

  int HandleRead(KAsyncReadResultImpl&) override { return 0; }
  int HandleWrite(KAsyncWriteResultImplEx&) override { return 0; }
  int HandleWrite(KAsyncWriteResultImpl&) override { return 0; }
  int HandleAccept(KAsyncAcceptResultImpl&) override { return 0; }
  int HandleTransmitFile(KAsyncTransmitFileResultImplEx&) override { return 0; }
  int HandleTransmitFile(KAsyncTransmitFileResultImpl&) override { return 0; }
  int HandleAutoPush(KAutoPushResultImpl&) override { return 0; }
  int AssociateSocket(SOCKET socket, const void* key) override { return host_.Associate(socket, key); }
  SOCKET CreateSocket(int family, int type) override {
    return WSASocketA(family, type, 0, nullptr, 0, WSA_FLAG_OVERLAPPED);
  }
  int OnAcceptorCreated(KAsyncAcceptSocketBase*, DWORD) override { return 0; }
  KApplicationBase* GetApplication() override { return application_; }

  CompletionHost& Host() { return host_; }

 private:
  CompletionHost& host_;
  KApplicationBase* application_;
};

}  // namespace wirekit_host
