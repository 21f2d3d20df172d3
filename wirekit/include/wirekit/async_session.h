// wirekit/async_session.h - what the completion-port layer needs from the program that hosts it.
//
// The layer owns no completion port and no thread. The hosting program implements this
// interface: it creates and associates socket handles with its own port, dequeues completions on
// its own threads and, for every packet with an OVERLAPPED, turns it back into its result
// (KAsyncResultImpl::FromOverlapped) and calls the result's Complete with the bytes, the key, the
// dequeue call's success flag and, when that flag is 0, the system error code. Complete then calls
// the handler of its result class below on that same thread.
//
// Virtual operations in slot order:
//   0 destructor (protected)
//   1 HandleRead(KAsyncReadResultImpl&)                  pure
//   2 HandleWrite(KAsyncWriteResultImplEx&)              pure
//   3 HandleWrite(KAsyncWriteResultImpl&)                pure
//   4 HandleAccept(KAsyncAcceptResultImplEx&)            returns 0
//   5 HandleAccept(KAsyncAcceptResultImpl&)              pure
//   6 HandleTransmitFile(KAsyncTransmitFileResultImplEx&) pure
//   7 HandleTransmitFile(KAsyncTransmitFileResultImpl&)   pure
//   8 HandleAutoPush(KAutoPushResultImpl&)               pure
//   9 HandleDisconnect(KAsyncDisconnectResultImpl&)      returns 0
//  10-14 ReservedSlot10..14   returns 0; the layer never calls them
//  15 AssociateSocket(socket, key): associate with the port under key; non-zero on success,
//     otherwise the thread's last error says why. The layer passes the socket object as key.
//  16 CreateSocket(family, type): a handle usable for overlapped requests, or INVALID_SOCKET.
//     The layer asks for AF_INET and SOCK_STREAM only.
//  17 ReservedSlot17          returns 0; never called
//  18 OnAcceptorCreated(acceptor, 0): right after a listening handle is made, before bind
//  19 GetApplication(): whose trace and error sinks get the layer's lines; asked anew per line
//
// Handlers may run at the same time on different threads for different requests of one socket;
// they serialise whatever they share. Handler results are discarded.
#pragma once

#include "wirekit/config.h"

class KApplicationBase;
class KAsyncAcceptSocketBase;
class KAsyncReadResultImpl;
class KAsyncWriteResultImpl;
class KAsyncWriteResultImplEx;
class KAutoPushResultImpl;
class KAsyncAcceptResultImpl;
class KAsyncAcceptResultImplEx;
class KAsyncTransmitFileResultImpl;
class KAsyncTransmitFileResultImplEx;
class KAsyncDisconnectResultImpl;

class WIREKIT_API KAsyncSessionBase {
 protected:
  virtual ~KAsyncSessionBase();

 public:
  KAsyncSessionBase(const KAsyncSessionBase&) = delete;
  KAsyncSessionBase& operator=(const KAsyncSessionBase&) = delete;

  virtual int HandleRead(KAsyncReadResultImpl& result) = 0;
  virtual int HandleWrite(KAsyncWriteResultImplEx& result) = 0;
  virtual int HandleWrite(KAsyncWriteResultImpl& result) = 0;
  virtual int HandleAccept(KAsyncAcceptResultImplEx& result);
  virtual int HandleAccept(KAsyncAcceptResultImpl& result) = 0;
  virtual int HandleTransmitFile(KAsyncTransmitFileResultImplEx& result) = 0;
  virtual int HandleTransmitFile(KAsyncTransmitFileResultImpl& result) = 0;
  virtual int HandleAutoPush(KAutoPushResultImpl& result) = 0;
  virtual int HandleDisconnect(KAsyncDisconnectResultImpl& result);
  // Kept so that the slots after them stay where programs built against them expect them.
  virtual int ReservedSlot10();
  virtual int ReservedSlot11();
  virtual int ReservedSlot12();
  virtual int ReservedSlot13();
  virtual int ReservedSlot14();
  virtual int AssociateSocket(SOCKET socket, const void* key) = 0;
  virtual SOCKET CreateSocket(int family, int type) = 0;
  virtual int ReservedSlot17();
  virtual int OnAcceptorCreated(KAsyncAcceptSocketBase* acceptor, DWORD reserved) = 0;
  virtual KApplicationBase* GetApplication() = 0;

 protected:
  KAsyncSessionBase();
};
