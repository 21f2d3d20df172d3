// wirekit/socket_base.h - owner of one Winsock socket handle, root of every wirekit socket.
//
// Each operation is one Winsock call. "Platform result" below is that call's own return value
// (SOCKET_ERROR on failure, reason in WSAGetLastError). The style word carries flags for
// subclasses; this class gives no bit a meaning (the completion-port read/write socket reads
// 0x1000). Virtual operations in slot order: destructor. Not copyable; not thread-aware.
//
// Handles are SOCKET everywhere in wirekit: unsigned 32-bit in the i686 build (the layout and the
// exported names of the 32-bit DLL), 64-bit in the x86_64 build. A handle kept in an unsigned int
// loses its upper half there and never equals INVALID_SOCKET.
#pragma once

#include "wirekit/address_info.h"
#include "wirekit/config.h"

class WIREKIT_API KSocketBase {
 public:
  KSocketBase();
  // Adopts the handle; the object closes it.
  explicit KSocketBase(SOCKET socket);
  virtual ~KSocketBase();
  KSocketBase(const KSocketBase&) = delete;
  KSocketBase& operator=(const KSocketBase&) = delete;

  // Store the new handle whatever it is, without closing one held before. 1 if valid, else 0.
  int Create(int family, int type, int protocol);
  int CreateEx(int family, int type, int protocol, unsigned long flags);

  // Platform result. A host text that does not resolve fails at once (SOCKET_ERROR, WSAEINVAL)
  // rather than binding to any address.
  int Bind(unsigned int port, const char* host);
  int Listen(int backlog);
  // 1 when connected or, on a non-blocking socket, while the connection is being made
  // (WSAEWOULDBLOCK); otherwise -1. A host text that does not resolve gives -1 with WSAEINVAL.
  int Connect(const char* host, unsigned int port);
  int Read(char* data, unsigned long size);  // platform result; 0 once the peer has closed
  int Send(const char* data, unsigned long size);
  int Shutdown(int how);
  // 0 without a handle; otherwise closes it and returns 1.
  int Close();
  // ioctlsocket; argument points at the command's 32-bit value.
  int IoCtl(unsigned int command, const char* argument);
  // Polls for readability with the time-out given as microseconds, then seconds. 1 when
  // readable or when select fails with an error code (a read will then report it), else 0.
  int IsReadable(unsigned long microseconds, unsigned long seconds);
  int GetPeerName(KAddressInfo& address);
  int GetSockName(KAddressInfo& address);

  unsigned long GetStyle() const;
  // Both return the old word.
  unsigned long SetStyle(unsigned long style);
  unsigned long ModifyStyle(unsigned long add, unsigned long remove);

  SOCKET GetSocket() const;
  operator SOCKET() const;
  // Replaces the handle without closing the old one: the caller owns that one again.
  void SetSocket(SOCKET socket);

 protected:
  SOCKET socket_;
  unsigned long style_;
};
