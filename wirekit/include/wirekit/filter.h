// wirekit/filter.h - the interface of a connection filter that a server program supplies.
//
// The library never calls a filter; the five operations are for the program's sessions:
//   0 destructor
//   1 Accept(peer)      - non-zero to let a connection from that endpoint in
//   2 Attach(session)   - the filter starts serving a session; non-zero on success
//   3 Detach(session)   - the session is going away
//   4 Incoming(bytes)   - inspects or rewrites received bytes in place; non-zero to keep them
//   5 Outgoing(bytes)   - the same for bytes about to be sent
#pragma once

#include "wirekit/address_info.h"
#include "wirekit/buffer.h"
#include "wirekit/config.h"

class KSessionImplBase;

class WIREKIT_API KFilterImplBase {
 public:
  KFilterImplBase();
  virtual ~KFilterImplBase();

  virtual int Accept(const KAddressInfo& peer) = 0;
  virtual int Attach(KSessionImplBase* session) = 0;
  virtual void Detach(KSessionImplBase* session) = 0;
  virtual int Incoming(KBufferImpl& bytes) = 0;
  virtual int Outgoing(KBufferImpl& bytes) = 0;
};
