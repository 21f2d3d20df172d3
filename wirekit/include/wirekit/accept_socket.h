// wirekit/accept_socket.h - listening sockets that accept through AcceptEx and the completion
// port.
//
// KAsyncAcceptSocketBase accepts into bare handles; KAsyncAcceptSocketBaseEx accepts into
// reusable connection objects (KAsyncReadWriteSocketBaseEx), one outstanding accept per object.
// The accept buffer holds 960 bytes of first data and two 32-byte address areas; all accepts of
// one acceptor share it, so its first data and ParseAddress belong to the latest accept only. A
// server that keeps several accepts outstanding on one acceptor reads each peer's address from
// the accepted handle instead (KSocketBase::GetPeerName after OnBeforeConnect).
//
// Accepts return 1 when the request is pending (a completion follows) and 0 when it was refused
// or failed at once (none follows; reason in WSAGetLastError), also after Close.
//
// Shutting down: Close() the acceptor, let the host's threads deliver the completions of the
// accepts that were pending (they finish with an error once the listening handle is closed),
// and only then destroy it. The accept operation's destructor waits for a pending request to
// finish, but the completion packet it leaves in the port still points into the operation.
//
// Where Create listens: every interface on the given port, with a listen queue of 200, unless
// SetListenAddress and SetBacklog chose otherwise before Create. A server that may see a crowd
// connect at once asks for the system's maximum (SOMAXCONN): connections beyond the queue have
// their SYNs dropped and resent, seconds later.
//
// Virtual operations in slot order:
//   KAsyncAcceptSocketBase:   0 destructor, 1 Create, 2 Close, 3 Accept(SOCKET, session)
//   KAsyncAcceptSocketBaseEx: 0 destructor, 1 Create, 2 Close, 3 Accept(SOCKET, session),
//                             4 Accept(session), 5 Accept(KAsyncReadWriteSocketBaseEx*)
#ifndef WIREKIT_ACCEPT_SOCKET_H
#define WIREKIT_ACCEPT_SOCKET_H

#include "wirekit/address_info.h"
#include "wirekit/async_operations.h"
#include "wirekit/async_socket.h"
#include "wirekit/buffer.h"
#include "wirekit/config.h"

class KAsyncReadWriteSocketBaseEx;

class WIREKIT_API KAsyncAcceptSocketBase : public KAsyncSocketBase {
 public:
  explicit KAsyncAcceptSocketBase(KAsyncSessionBase* session);
  ~KAsyncAcceptSocketBase() override;

  virtual int Create(UINT port, KAsyncSessionBase* session);
  virtual int Close();
  virtual int Accept(SOCKET client, KAsyncSessionBase* session);
  int Accept(KAsyncSessionBase* session);
  int AcceptEx(KAsyncSessionBase* session);
  int ParseAddress(KAddressInfo& address);

  bool GetDataAvailableConnectingFlags() const { return data_available_; }
  void SetDataAvailableConnectingFlags(bool available) { data_available_ = available; }
  KBufferImpl& GetBuffer() { return buffer_; }
  unsigned short GetPort() const { return port_; }

  // A dotted IPv4 address, or NULL / "" for every interface. 0 for any other text (the address
  // chosen before stays).
  int SetListenAddress(const char* address);
  const char* GetListenAddress() const { return listen_address_; }
  void SetBacklog(int backlog) { backlog_ = backlog; }
  int GetBacklog() const { return backlog_; }
  enum { kDefaultBacklog = 200 };

 protected:
  friend class KAsyncAcceptImpl;

  // The AcceptEx call itself.
  int Accept(SOCKET client, OVERLAPPED* request);

  bool data_available_;
  KBufferImpl buffer_;
  unsigned short port_;
  KAsyncAcceptImpl* accept_;
  LPFN_ACCEPTEX accept_ex_;
  LPFN_GETACCEPTEXSOCKADDRS get_accept_ex_sockaddrs_;
  char listen_address_[16];  // empty: every interface
  int backlog_;

 private:
  static DWORD AddressSize();
  static DWORD BufferSize();
};

class WIREKIT_API KAsyncAcceptSocketBaseEx : public KAsyncAcceptSocketBase {
 public:
  explicit KAsyncAcceptSocketBaseEx(KAsyncSessionBase* session);
  ~KAsyncAcceptSocketBaseEx() override;

  int Close() override;
  int Accept(SOCKET client, KAsyncSessionBase* session) override;
  virtual int Accept(KAsyncSessionBase* session);
  virtual int Accept(KAsyncReadWriteSocketBaseEx* client);

 private:
  CRITICAL_SECTION lock_;
};

#endif  // WIREKIT_ACCEPT_SOCKET_H
