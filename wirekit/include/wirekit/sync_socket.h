// wirekit/sync_socket.h - base of the sockets that a synchronous session serves.
//
// The session pointer is accepted for the subclasses' constructors and not kept, so only the
// session class's name is needed here. Virtual operations in slot order: destructor.
#pragma once

#include "wirekit/config.h"
#include "wirekit/socket_base.h"

class KSyncSessionBase;

class WIREKIT_API KSyncSocketBase : public KSocketBase {
 public:
  explicit KSyncSocketBase(KSyncSessionBase* session = nullptr);
  ~KSyncSocketBase() override;
};
