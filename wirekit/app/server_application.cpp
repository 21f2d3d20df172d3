/*
 * Supplies neutral defaults for connection, login, timer and service hooks: they ignore their
 * arguments, change no state and answer 0, or false for the router question.
 */
#include "wirekit/server_application.h"

KServerApplicationImplBase::KServerApplicationImplBase() {}

KServerApplicationImplBase::~KServerApplicationImplBase() {}

bool KServerApplicationImplBase::IsRouterService() const { return false; }

int KServerApplicationImplBase::OnConnectionEstablished(const char*, unsigned int, unsigned long, unsigned long) {
  return 0;
}

int KServerApplicationImplBase::OnConnectionEstablished(unsigned long, unsigned long) { return 0; }

int KServerApplicationImplBase::OnConnectionClosed(unsigned long) { return 0; }

int KServerApplicationImplBase::OnHandleLogin(const char*, const char*, unsigned long) { return 0; }

int KServerApplicationImplBase::HandleOldRequest(const char*, unsigned long, unsigned long) { return 0; }

int KServerApplicationImplBase::KillTimer(unsigned int) { return 0; }

// No timer is started, and 0 comes back whatever the arguments.
int KServerApplicationImplBase::SetTimer(unsigned int, unsigned int) { return 0; }

// Neither out parameter is written, so a caller that reads them afterwards must set both
// beforehand.
int KServerApplicationImplBase::GetBestServiceInfo(char*&, unsigned long&) { return 0; }

int KServerApplicationImplBase::SendSocketToFronter(SOCKET) { return 0; }
