/*
 * Holds Winsock open for the lifetime of the application object and records whether it started.
 * The remaining handlers are empty defaults that return 0 or null where a value is due.
 */
#include "wirekit/comm_application.h"

KCommApplicationImpl::KCommApplicationImpl() : winsock_started_(false) {
  WSADATA data;
  // WSAStartup returns 0 on success; the flag keeps the result for WinsockInited and the
  // destructor.
  winsock_started_ = WSAStartup(MAKEWORD(2, 0), &data) == 0;
}

KCommApplicationImpl::~KCommApplicationImpl() {
  // Only a successful WSAStartup may be balanced by WSACleanup.
  if (winsock_started_) WSACleanup();
  winsock_started_ = false;
}

bool KCommApplicationImpl::WinsockInited() const { return winsock_started_; }

const char* KCommApplicationImpl::IPFromName(const char*) { return nullptr; }

void KCommApplicationImpl::OnTimer(unsigned int) {}

unsigned long KCommApplicationImpl::GetMinPacketSize() const { return 0; }

int KCommApplicationImpl::MoveSocketToAcceptor(SOCKET, unsigned long) { return 0; }

int KCommApplicationImpl::HandleServiceStatusInfo(const char*) { return 0; }

int KCommApplicationImpl::OnConnectionConnected(KSocketBase*, bool) { return 0; }

int KCommApplicationImpl::HandleRequest(const char*, const char*, unsigned long) { return 0; }

int KCommApplicationImpl::HandleFileResponse(const char*, const char*, unsigned long) { return 0; }

void KCommApplicationImpl::SendMessageA(unsigned int, long) {}
