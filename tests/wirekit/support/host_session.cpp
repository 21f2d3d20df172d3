/*
 * Connects the session interface to a CompletionHost: creating and associating sockets do real
 * work, while the completion handlers are stubs for a program to override. The host is held by
 * reference and the application by plain pointer, and neither is deleted here, so both must
 * outlive the session.
 */
#include "host_session.h"

namespace wirekit_host {

HostSession::HostSession(CompletionHost& host, KApplicationBase* application)
    : host_(host), application_(application) {}

HostSession::~HostSession() {}

int HostSession::HandleRead(KAsyncReadResultImpl&) { return 0; }

int HostSession::HandleWrite(KAsyncWriteResultImplEx&) { return 0; }

int HostSession::HandleWrite(KAsyncWriteResultImpl&) { return 0; }

int HostSession::HandleAccept(KAsyncAcceptResultImpl&) { return 0; }

int HostSession::HandleTransmitFile(KAsyncTransmitFileResultImplEx&) { return 0; }

int HostSession::HandleTransmitFile(KAsyncTransmitFileResultImpl&) { return 0; }

int HostSession::HandleAutoPush(KAutoPushResultImpl&) { return 0; }

int HostSession::AssociateSocket(SOCKET socket, const void* key) { return host_.Associate(socket, key); }

SOCKET HostSession::CreateSocket(int family, int type) {
  // Without WSA_FLAG_OVERLAPPED the socket could not take overlapped requests, and no packets
  // would reach the port. A failure comes back as INVALID_SOCKET.
  return WSASocketA(family, type, 0, nullptr, 0, WSA_FLAG_OVERLAPPED);
}

int HostSession::OnAcceptorCreated(KAsyncAcceptSocketBase*, DWORD) { return 0; }

KApplicationBase* HostSession::GetApplication() { return application_; }

}  // namespace wirekit_host
