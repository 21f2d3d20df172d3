// A host session that keeps every delivery it gets, for tests of the completion-port layer.
#pragma once

#include <gtest/gtest.h>
#include <wirekit/accept_results.h>
#include <wirekit/completion_host.h>
#include <wirekit/read_write_results.h>
#include <wirekit/read_write_socket.h>
#include <wirekit/transmit_results.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "line_sink.h"
#include "loopback_pair.h"

namespace wirekit_test {

enum class Handler { Read, Write, WriteEx, Accept, AcceptEx, Transmit, TransmitEx, AutoPush, Disconnect, Bare };

struct Delivery {
  Handler handler;
  const KAsyncResultImpl* result;  // null for a bare packet
  DWORD bytes;
  const void* key;
  int ok;
  DWORD error;
  int poly;  // IsPolyPackets() of write results, else -1
};

class RecordingSession : public KHostedSessionBase {
 public:
  RecordingSession(KCompletionHostImpl& host, KApplicationBase* application);

  int HandleRead(KAsyncReadResultImpl& result) override;
  int HandleWrite(KAsyncWriteResultImplEx& result) override;
  int HandleWrite(KAsyncWriteResultImpl& result) override;
  int HandleAccept(KAsyncAcceptResultImplEx& result) override;
  int HandleAccept(KAsyncAcceptResultImpl& result) override;
  int HandleTransmitFile(KAsyncTransmitFileResultImplEx& result) override;
  int HandleTransmitFile(KAsyncTransmitFileResultImpl& result) override;
  int HandleAutoPush(KAutoPushResultImpl& result) override;
  int HandleDisconnect(KAsyncDisconnectResultImpl& result) override;
  int AssociateSocket(SOCKET socket, const void* key) override;

  void RecordBare(DWORD bytes, ULONG_PTR key);
  // Waits until at least count deliveries arrived; false after milliseconds.
  bool WaitFor(size_t count, DWORD milliseconds = 3000);
  std::vector<Delivery> Deliveries();

  bool fail_association = false;
  int associations = 0;

 private:
  int Record(Handler handler, KAsyncResultImpl& result, int poly = -1);
  void Add(const Delivery& delivery);

  std::mutex lock_;
  std::condition_variable arrived_;
  std::vector<Delivery> deliveries_;
};

// A socket that shows the fields a subclass works with.
class OpenSocket : public KAsyncReadWriteSocketBase {
 public:
  using KAsyncReadWriteSocketBase::KAsyncReadWriteSocketBase;
  using KAsyncReadWriteSocketBase::send_list_;
  using KAsyncReadWriteSocketBase::time_last_reading_;
  using KAsyncReadWriteSocketBase::time_last_transmitting_;
  using KAsyncReadWriteSocketBase::time_last_writing_;
  using KAsyncReadWriteSocketBase::transmit_file_;
};

// A started host with two workers, an application with line sinks and a recording session.
// Sockets made here outlive the host's drain: TearDown closes them, drains, stops, then frees.
class AsyncTest : public ::testing::Test {
 protected:
  AsyncTest();
  void TearDown() override;

  OpenSocket& NewSocket(DWORD options = KAsyncReadWriteSocketBase::kOptionRead |
                                        KAsyncReadWriteSocketBase::kOptionWrite);
  // A connected pair: the socket adopts the accepted end; the raw peer end is returned.
  SOCKET Connect(OpenSocket& socket);
  // Closes every socket, waits for their completions and stops the workers.
  void DrainAndStop();

  WinsockScope winsock_;
  HostApplication application_;
  KCompletionHostImpl host_;
  RecordingSession session_;
  std::vector<std::unique_ptr<OpenSocket>> sockets_;
  std::vector<SOCKET> peers_;
  SOCKET listener_ = INVALID_SOCKET;
  unsigned short port_ = 0;
};

std::string Text(const char* data, size_t length);

}  // namespace wirekit_test
