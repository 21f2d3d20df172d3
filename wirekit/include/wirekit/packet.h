// wirekit/packet.h - the base of a packet that holds sub-packets keyed by 16-bit identifiers.
//
// The count starts at 1 and is plain (not interlocked): a packet changed from several threads
// needs its owner's lock. Release() only reports the count; the library never destroys a
// packet by count, its creator deletes it. The session is not owned.
//
// Virtual operations in slot order:
//   0 destructor   1 OnTimer   2 AddPacket   3 RemovePacket   4 FindPacket
//   5 SetSession   6 GetSession
#pragma once

#include "wirekit/config.h"

class KSessionImplBase;
class KSubPacketImplBase;

class WIREKIT_API KPacketImplBase {
 public:
  explicit KPacketImplBase(KSessionImplBase* session);
  virtual ~KPacketImplBase();

  long AddRef();
  long Release();

  virtual void OnTimer(unsigned int timer);
  virtual int AddPacket(KSubPacketImplBase* packet, unsigned short id);
  virtual int RemovePacket(unsigned short id);
  // Leaves the reference unchanged by default.
  virtual int FindPacket(unsigned short id, KSubPacketImplBase*& packet);
  virtual void SetSession(KSessionImplBase* session);
  virtual void GetSession(KSessionImplBase*& session);

 protected:
  KSessionImplBase* session_;
  long references_;
};
