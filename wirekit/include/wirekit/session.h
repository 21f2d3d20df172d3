// wirekit/session.h - the base of a server's session implementations.
//
// Virtual operations in slot order:
//   0 destructor   1 GetPacket   2 SetPacket   3 HandleClose   4 GetMinPacketSize
//   5 OnTimerImpl (protected)
#pragma once

#include "wirekit/config.h"

class KPacketImplBase;

class WIREKIT_API KSessionImplBase {
 public:
  KSessionImplBase();
  virtual ~KSessionImplBase();

  // Leaves the reference unchanged by default.
  virtual int GetPacket(KPacketImplBase*& packet);
  virtual int SetPacket(KPacketImplBase* packet);
  virtual void HandleClose(SOCKET socket, unsigned long reason);
  virtual unsigned long GetMinPacketSize() const;

 protected:
  virtual void OnTimerImpl(unsigned int timer);
  // The smallest packet length: 4.
  static unsigned long LowestPacketLength();
};
