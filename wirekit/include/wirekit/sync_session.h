// wirekit/sync_session.h - the interface of a session driven by readiness notifications.
//
// A session owns or knows one socket. KThreadImpl (event select, on its network thread) and
// KWindowImpl (async select, on the thread that owns its window) call the notification
// operations; each takes the socket handle and a Winsock error code (0 for none) and returns a
// value that the notifiers ignore. The handle is a SOCKET: unsigned 32-bit in the i686 build,
// 64-bit in the x86_64 build (see socket_base.h).
//
// Virtual operations in slot order: destructor, OnRead, OnWrite, OnConnect, OnClose, OnAccept,
// OnOutOfBand, OnError, OnTimer, OnIdle, GetSocket, SetSocket. All but the destructor are pure.
// The library never calls OnAccept, OnOutOfBand, OnError, OnIdle or SetSocket; they give every
// session the same vocabulary for what its own code dispatches:
//   OnAccept / OnOutOfBand - FD_ACCEPT and FD_OOB readiness, which the notifiers do not deliver
//                            (a listening or urgent-data session polls and calls them itself);
//   OnError                - a failure that the session's own code detected, with its code;
//   OnIdle                 - work the owner may run between notifications; non-zero when it did some;
//   SetSocket              - hands the session the socket that GetSocket then returns.
#pragma once

#include "wirekit/config.h"

class WIREKIT_API KSyncSessionBase {
 public:
  virtual ~KSyncSessionBase();
  KSyncSessionBase(const KSyncSessionBase&) = delete;
  KSyncSessionBase& operator=(const KSyncSessionBase&) = delete;

  virtual int OnRead(SOCKET socket, unsigned long error) = 0;
  virtual int OnWrite(SOCKET socket, unsigned long error) = 0;
  virtual int OnConnect(SOCKET socket, unsigned long error) = 0;
  virtual int OnClose(SOCKET socket, unsigned long error) = 0;
  virtual int OnAccept(SOCKET socket, unsigned long error) = 0;
  virtual int OnOutOfBand(SOCKET socket, unsigned long error) = 0;
  virtual int OnError(unsigned long error) = 0;
  // The identifier given to KWindowImpl::SetTimer.
  virtual void OnTimer(unsigned int timer) = 0;
  virtual int OnIdle() = 0;
  virtual SOCKET GetSocket() = 0;
  virtual void SetSocket(SOCKET socket) = 0;

 protected:
  KSyncSessionBase();
};
