// wirekit/transmit_results.h - results of file transmissions and of disconnects through
// TransmitFile.
//
//   KAsyncTransmitFileResultImpl   -> HandleTransmitFile(KAsyncTransmitFileResultImpl&): the
//                                     socket's own transmissions and its ReuseSocket
//   KAsyncTransmitFileResultImplEx -> HandleTransmitFile(KAsyncTransmitFileResultImplEx&):
//                                     caller-owned results, built without transmit buffers
//
// The OVERLAPPED Offset is the file position of the file part (OffsetHigh stays 0). The result
// owns its transmit buffers; it never closes the file by itself (Close does).
#pragma once

#include "wirekit/async_result.h"
#include "wirekit/async_session.h"
#include "wirekit/config.h"
#include "wirekit/transmit_buffers.h"

class WIREKIT_API KAsyncTransmitFileResultImpl : public KAsyncResultImpl {
 public:
  // With a transmit buffers object of its own; no file, total length 0.
  explicit KAsyncTransmitFileResultImpl(KAsyncSessionBase* session);
  ~KAsyncTransmitFileResultImpl() override;
  void Complete(DWORD bytes, const void* key, int ok, DWORD error) override;

  void* GetFile() { return file; }
  // Closes the file handle unless it is INVALID_HANDLE_VALUE, which it then becomes. Returns 1.
  int Close();

  KAsyncSessionBase* session;
  HANDLE file;
  DWORD total_length;
  KTransmitBuffers* buffers;

 protected:
  // For derived results: no session, no buffers, no file, total length 0.
  KAsyncTransmitFileResultImpl();
};

class WIREKIT_API KAsyncTransmitFileResultImplEx : public KAsyncTransmitFileResultImpl {
 public:
  // No transmit buffers, total length 0.
  explicit KAsyncTransmitFileResultImplEx(KAsyncSessionBase* session);
  ~KAsyncTransmitFileResultImplEx() override;
  void Complete(DWORD bytes, const void* key, int ok, DWORD error) override;
};
