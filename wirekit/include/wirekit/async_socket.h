// wirekit/async_socket.h - root of the completion-port sockets: a socket handle with the session
// that creates and associates handles for it and receives its completions.
//
// Virtual operations: the destructor, which closes the handle as KSocketBase does.
#pragma once

#include "wirekit/async_session.h"
#include "wirekit/config.h"
#include "wirekit/socket_base.h"

class WIREKIT_API KAsyncSocketBase : public KSocketBase {
 public:
  explicit KAsyncSocketBase(KAsyncSessionBase* session);
  ~KAsyncSocketBase() override;

  // WSADuplicateSocketA of the own handle for the target process: 1, or 0 on SOCKET_ERROR.
  int Duplicate(DWORD processId, WSAPROTOCOL_INFOA* info);
  // WSADuplicateSocketA of the given handle. No handle exists in this process for the copy, so
  // the given handle comes back when info was filled, INVALID_SOCKET when it was not.
  static SOCKET Duplicate(SOCKET socket, DWORD processId, WSAPROTOCOL_INFOA* info);
  // Asynchronous sockets have no synchronous read: always -1.
  int ReadEx(char* buffer, DWORD length);

  KAsyncSessionBase* GetSession() const { return session_; }

 protected:
  KAsyncSessionBase* session_;
};
