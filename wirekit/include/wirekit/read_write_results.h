// wirekit/read_write_results.h - results of reads, writes and pushes of a connection socket.
//
// Each class dispatches to its own handler of KAsyncSessionBase: a derived result does not
// inherit its base's dispatch.
//   KAsyncReadResultImpl     -> HandleRead
//   KAsyncWriteResultImpl    -> HandleWrite(KAsyncWriteResultImpl&)
//   KAsyncWriteResultImplEx  -> HandleWrite(KAsyncWriteResultImplEx&)   (caller-owned results)
//   KAutoPushResultImpl      -> HandleAutoPush                           (caller-owned results)
#pragma once

#include "wirekit/async_result.h"
#include "wirekit/async_session.h"
#include "wirekit/config.h"

class WIREKIT_API KAsyncReadResultImpl : public KAsyncResultImpl {
 public:
  explicit KAsyncReadResultImpl(KAsyncSessionBase* session);
  ~KAsyncReadResultImpl() override;
  void Complete(DWORD bytes, const void* key, int ok, DWORD error) override;

  KAsyncSessionBase* session;
};

class WIREKIT_API KAsyncWriteResultImpl : public KAsyncResultImpl {
 public:
  explicit KAsyncWriteResultImpl(KAsyncSessionBase* session);
  ~KAsyncWriteResultImpl() override;
  void Complete(DWORD bytes, const void* key, int ok, DWORD error) override;

  // 1 when the request gathered more than one buffer.
  int IsPolyPackets() const { return poly_packets; }

  int poly_packets;
  KAsyncSessionBase* session;
};

class WIREKIT_API KAsyncWriteResultImplEx : public KAsyncWriteResultImpl {
 public:
  explicit KAsyncWriteResultImplEx(KAsyncSessionBase* session);
  ~KAsyncWriteResultImplEx() override;
  void Complete(DWORD bytes, const void* key, int ok, DWORD error) override;
};

class WIREKIT_API KAutoPushResultImpl : public KAsyncWriteResultImpl {
 public:
  explicit KAutoPushResultImpl(KAsyncSessionBase* session);
  ~KAutoPushResultImpl() override;
  void Complete(DWORD bytes, const void* key, int ok, DWORD error) override;
};
