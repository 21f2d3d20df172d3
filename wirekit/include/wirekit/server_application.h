// wirekit/server_application.h - the base of a server program's application object.
//
// Router services and front-end servers ("fronters") derive from it; every hook answers 0
// (false for IsRouterService) until overridden. No data of its own.
//
// Virtual operations in slot order (0-10 as KCommApplicationImpl):
//  11 IsRouterService
//  12 OnConnectionEstablished(host, port, two numbers)
//  13 OnConnectionEstablished(two numbers)
//  14 OnConnectionClosed     15 OnHandleLogin         16 HandleOldRequest
//  17 KillTimer              18 SetTimer              19 GetBestServiceInfo
//  20 SendSocketToFronter
#pragma once

#include "wirekit/comm_application.h"
#include "wirekit/config.h"

class WIREKIT_API KServerApplicationImplBase : public KCommApplicationImpl {
 public:
  KServerApplicationImplBase();
  ~KServerApplicationImplBase() override;

  virtual bool IsRouterService() const;
  virtual int OnConnectionEstablished(const char* host, unsigned int port, unsigned long first, unsigned long second);
  virtual int OnConnectionEstablished(unsigned long first, unsigned long second);
  virtual int OnConnectionClosed(unsigned long connection);
  virtual int OnHandleLogin(const char* name, const char* data, unsigned long size);
  virtual int HandleOldRequest(const char* data, unsigned long size, unsigned long context);
  virtual int KillTimer(unsigned int timer);
  // Creates no timer by default.
  virtual int SetTimer(unsigned int timer, unsigned int milliseconds);
  // Leaves both references unchanged by default.
  virtual int GetBestServiceInfo(char*& info, unsigned long& size);
  virtual int SendSocketToFronter(SOCKET socket);
};
