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
// Accept and AcceptEx on KAsyncAcceptSocketBase carry the acceptor's one result, so one of them
// is outstanding at a time: from the call that returned 1 until its completion reaches
// HandleAccept (which may post the next). One more while it is outstanding returns 0 with
// WSAEALREADY, posts nothing, makes no handle and writes an error line. For several pending
// accepts use KAsyncAcceptSocketBaseEx, one KAsyncReadWriteSocketBaseEx per pending accept.
//
// Shutting down with accepts pending is safe in this order, and only in this one:
//   1. Close(). It closes the listening handle, which ends every accept pending on it, and
//      returns at once. Their completions come through the port afterwards, failed with error
//      995 (ERROR_OPERATION_ABORTED): one for every accept call that returned 1 and has not
//      completed yet. For an accept into a bare handle, ClientSocket() is still the handle made
//      for it; the handler closes it, as after any failed accept. Accepts refuse after Close.
//   2. Let the host's threads deliver every one of those completions. A host that counts the
//      accepts it posted (and delivers each completion once) needs no result address for this.
//   3. Destroy the acceptor, and then the connection objects whose accepts were pending.
// Until step 3 the memory that those completions point into stays alive: the acceptor's accept
// operation with its result and its accept buffer, and the connection objects' accept results.
// An acceptor destroyed before step 2 is over hands the host freed memory; its destructor only
// waits (2000 ms at most) until the system has finished writing into the own result.
//
// Where Create listens: every interface on the given port, with a listen queue of 200 (the
// class's published default, kept so), unless SetListenAddress and SetBacklog chose otherwise
// before Create. A server that may see a crowd connect at once asks for the system's maximum,
// SetBacklog(SOMAXCONN), as the examples do: connections beyond the queue have their SYNs
// dropped and resent a second or more later (1000 at once overflow 200).
//
// Virtual operations in slot order:
//   KAsyncAcceptSocketBase:   0 destructor, 1 Create, 2 Close, 3 Accept(SOCKET, session)
//   KAsyncAcceptSocketBaseEx: 0 destructor, 1 Create, 2 Close, 3 Accept(SOCKET, session),
//                             4 Accept(session), 5 Accept(KAsyncReadWriteSocketBaseEx*)
#pragma once

#include <memory>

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
  // The accept operation's entry points forward to AcceptWith; the acceptor never calls back
  // into the operation, it only hands the operation's result to the system.
  friend class KAsyncAcceptImpl;

  // The AcceptEx call itself.
  int Accept(SOCKET client, OVERLAPPED* request);
  // An accept into client carried by result, which records client and the listening handle.
  int AcceptWith(SOCKET client, KAsyncAcceptResultImpl* result);
  // An accept into the current handle of result's client object (handle fields left alone).
  int AcceptWith(KAsyncAcceptResultImplEx* result);
  // 0 with WSAEALREADY and an error line: the own result's accept is still outstanding.
  int RefuseSecondAccept();

  bool data_available_;
  KBufferImpl buffer_;
  unsigned short port_;
  std::unique_ptr<KAsyncAcceptImpl> accept_;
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
