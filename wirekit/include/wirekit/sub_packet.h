// wirekit/sub_packet.h - the base of a sub-packet, identified by a 16-bit number.
//
// Counted like KPacketImplBase: starts at 1, plain, Release() only reports. The owner is not
// owned. Virtual operations in slot order: 0 destructor, 1 OnTimer.
#pragma once

#include "wirekit/config.h"

class KPacketImplBase;

class WIREKIT_API KSubPacketImplBase {
 public:
  KSubPacketImplBase();
  explicit KSubPacketImplBase(unsigned short id);
  virtual ~KSubPacketImplBase();

  unsigned short ID() const;
  void ID(unsigned short id);
  operator unsigned short() const;
  KPacketImplBase* GetOwner() const;
  void SetOwner(KPacketImplBase* owner);

  long AddRef();
  long Release();

  virtual void OnTimer(unsigned int timer);

 protected:
  unsigned short id_;
  KPacketImplBase* owner_;
  long references_;
};
