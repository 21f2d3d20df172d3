// wirekit/comm_application.h - an application that starts Winsock for itself.
//
// Winsock 2.0 is started once at construction and cleaned up once at destruction if that start
// succeeded (WinsockInited()); a failed start leaves the application usable. Every hook answers
// 0 (not handled) or does nothing until a subclass overrides it.
//
// Virtual operations in slot order (0-2 as KApplicationBase):
//   3 OnTimer              4 GetMinPacketSize        5 MoveSocketToAcceptor
//   6 HandleServiceStatusInfo                        7 OnConnectionConnected
//   8 HandleRequest        9 HandleFileResponse     10 SendMessageA
#pragma once

#include "wirekit/application_base.h"
#include "wirekit/config.h"
#include "wirekit/socket_base.h"

class WIREKIT_API KCommApplicationImpl : public KApplicationBase {
 public:
  KCommApplicationImpl();
  ~KCommApplicationImpl() override;

  bool WinsockInited() const;

  virtual void OnTimer(unsigned int timer);
  virtual unsigned long GetMinPacketSize() const;
  virtual int MoveSocketToAcceptor(SOCKET socket, unsigned long context);
  virtual int HandleServiceStatusInfo(const char* info);
  virtual int OnConnectionConnected(KSocketBase* socket, bool connected);
  virtual int HandleRequest(const char* name, const char* data, unsigned long size);
  virtual int HandleFileResponse(const char* name, const char* data, unsigned long size);
  virtual void SendMessageA(unsigned int message, long parameter);

 protected:
  // Makes no name lookup: always null.
  static const char* IPFromName(const char* name);

 private:
  bool winsock_started_;
};
