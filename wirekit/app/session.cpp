/*
 * Supplies neutral session defaults that hold no packet and ignore closes and timers.
 */
#include "wirekit/session.h"

KSessionImplBase::KSessionImplBase() {}

KSessionImplBase::~KSessionImplBase() {}

// The reference is left as the caller passed it.
int KSessionImplBase::GetPacket(KPacketImplBase*&) { return 0; }

int KSessionImplBase::SetPacket(KPacketImplBase*) { return 0; }

void KSessionImplBase::HandleClose(SOCKET, unsigned long) {}

unsigned long KSessionImplBase::GetMinPacketSize() const { return 0; }

void KSessionImplBase::OnTimerImpl(unsigned int) {}

unsigned long KSessionImplBase::LowestPacketLength() { return 4; }
