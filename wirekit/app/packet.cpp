/*
 * Gives a packet its session link, which is stored but not owned, and a reference count that
 * starts at 1 and only rises.
 */
#include "wirekit/packet.h"

KPacketImplBase::KPacketImplBase(KSessionImplBase* session) : session_(session), references_(1) {}

KPacketImplBase::~KPacketImplBase() { session_ = nullptr; }

long KPacketImplBase::AddRef() { return ++references_; }

// Reports the count only: whoever created the packet decides when it is deleted.
long KPacketImplBase::Release() { return references_; }

void KPacketImplBase::OnTimer(unsigned int) {}

int KPacketImplBase::AddPacket(KSubPacketImplBase*, unsigned short) { return 0; }

int KPacketImplBase::RemovePacket(unsigned short) { return 0; }

// The out reference is not written, so a caller must not read a packet from it after this 0.
int KPacketImplBase::FindPacket(unsigned short, KSubPacketImplBase*&) { return 0; }

void KPacketImplBase::SetSession(KSessionImplBase* session) { session_ = session; }

void KPacketImplBase::GetSession(KSessionImplBase*& session) { session = session_; }
