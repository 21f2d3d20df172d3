// wirekit/async_operations.h - the operation objects through which sockets issue requests.
//
// Each operation holds one result by value and passes the session it was built with to that
// result; the result lives and dies with the operation. A socket owns its operations; results
// handed in by a caller stay the caller's and must outlive the delivery of their completion.
// Every operation returns the result of the socket call it issues: 1 when the request succeeded
// or is pending, 0 when it failed (reason in WSAGetLastError).
//
// Operations are passive: the sockets issue their own requests with an operation's result, and
// the entry points below only forward to the socket's request step with that result. Nothing
// here is called back by a socket.
#pragma once

#include "wirekit/accept_results.h"
#include "wirekit/async_session.h"
#include "wirekit/config.h"
#include "wirekit/read_write_results.h"
#include "wirekit/transmit_results.h"

class KAsyncReadWriteSocketBase;
class KAsyncAcceptSocketBase;

// Virtual operations: the destructor only.
class WIREKIT_API KAsyncImplBase {
 public:
  virtual ~KAsyncImplBase();
  KAsyncImplBase(const KAsyncImplBase&) = delete;
  KAsyncImplBase& operator=(const KAsyncImplBase&) = delete;

 protected:
  KAsyncImplBase();
};

class WIREKIT_API KAsyncReadImpl : public KAsyncImplBase {
 public:
  explicit KAsyncReadImpl(KAsyncSessionBase* session);
  ~KAsyncReadImpl() override;

  // The socket's WSARecv of the buffers with this operation's result.
  int ReadImpl(WSABUF* buffers, DWORD count, KAsyncReadWriteSocketBase* socket);
  KAsyncReadResultImpl* Result() { return &result_; }

 private:
  KAsyncReadResultImpl result_;
};

class WIREKIT_API KAsyncWriteImpl : public KAsyncImplBase {
 public:
  explicit KAsyncWriteImpl(KAsyncSessionBase* session);
  ~KAsyncWriteImpl() override;

  // Both mark the result carrying the request as poly-packets when count is above 1, then issue
  // the socket's WSASend. The second carries the caller's result and leaves the own one alone,
  // so several such writes may be outstanding, one per caller result.
  int WriteImpl(WSABUF* buffers, DWORD count, KAsyncReadWriteSocketBase* socket);
  int WriteImpl(WSABUF* buffers, DWORD count, KAsyncReadWriteSocketBase* socket, KAsyncWriteResultImplEx* result);
  KAsyncWriteResultImpl* Result() { return &result_; }

 private:
  KAsyncWriteResultImpl result_;
};

class WIREKIT_API KAsyncTransmitFileImpl : public KAsyncImplBase {
 public:
  explicit KAsyncTransmitFileImpl(KAsyncSessionBase* session);
  ~KAsyncTransmitFileImpl() override;

  // Sets buffers' length to send to length (the caller's object changes), copies buffers into
  // the own result, which then carries file, offset and the total of head, file part and tail,
  // and issues the socket's TransmitFile. buffers is free again once the call returns. A length
  // of 0 with a file (the rest of the file) goes into the result as the count of those bytes.
  int TransmitFileImpl(void* file, KTransmitBuffers* buffers, DWORD length, DWORD offset,
                       KAsyncReadWriteSocketBase* socket);
  KAsyncTransmitFileResultImpl* Result() { return &result_; }

 private:
  KAsyncTransmitFileResultImpl result_;
};

// Destroying the operation while its own accept is still pending closes the client handle
// abortively and cancels the request on the listening handle, then waits for the system to
// report the request finished, for a bounded time (2000 ms). Requests posted on a
// caller's result are the caller's to drain.
class WIREKIT_API KAsyncAcceptImpl : public KAsyncImplBase {
 public:
  explicit KAsyncAcceptImpl(KAsyncSessionBase* session);
  ~KAsyncAcceptImpl() override;

  // Accept into client with the own result (error cleared) or with the caller's result (error
  // kept); both record client and the acceptor's listening handle in the result.
  int AcceptImpl(SOCKET client, KAsyncAcceptSocketBase* acceptor);
  int AcceptImpl(SOCKET client, KAsyncAcceptSocketBase* acceptor, KAsyncAcceptResultImpl* result);
  // Accept into the current handle of result's client object; the handle fields stay unwritten.
  int AcceptImpl(KAsyncAcceptSocketBase* acceptor, KAsyncAcceptResultImplEx* result);
  KAsyncAcceptResultImpl* Result() { return &result_; }

 protected:
  bool IsPending() const;

  KAsyncAcceptResultImpl result_;

 private:
  void AbortClient();
};
