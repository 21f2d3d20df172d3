/*
 * Holds a sub-packet's 16-bit id, a plain pointer to its owning packet and a count that starts at
 * 1; nothing here deletes the owner or the object itself.
 */
#include "wirekit/sub_packet.h"

KSubPacketImplBase::KSubPacketImplBase() : KSubPacketImplBase(0) {}

KSubPacketImplBase::KSubPacketImplBase(unsigned short id) : id_(id), owner_(nullptr), references_(1) {}

KSubPacketImplBase::~KSubPacketImplBase() {}

unsigned short KSubPacketImplBase::ID() const { return id_; }

void KSubPacketImplBase::ID(unsigned short id) { id_ = id; }

KSubPacketImplBase::operator unsigned short() const { return id_; }

KPacketImplBase* KSubPacketImplBase::GetOwner() const { return owner_; }

// Takes no reference on the owner, which must outlive this pointer's use.
void KSubPacketImplBase::SetOwner(KPacketImplBase* owner) { owner_ = owner; }

long KSubPacketImplBase::AddRef() { return ++references_; }

// Reports the count only, as for packets.
long KSubPacketImplBase::Release() { return references_; }

void KSubPacketImplBase::OnTimer(unsigned int) {}
