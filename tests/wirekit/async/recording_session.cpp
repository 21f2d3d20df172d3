/*
 * Turns each completion that the host's workers deliver into a plain record, and supplies the
 * fixture that sets up and takes down the host around it. The handlers, the bare-packet hook and
 * the tests' own calls to Complete all end in Add, which appends under a lock and wakes any
 * waiting test. Tests wait for a number of deliveries and then inspect a copy. The fixture keeps
 * every socket it made until the host has drained, because completions carry pointers to them.
 */
#include "recording_session.h"

#include <chrono>

namespace wirekit_test {

RecordingSession::RecordingSession(KCompletionHostImpl& host, KApplicationBase* application)
    : KHostedSessionBase(host, application) {}

int RecordingSession::HandleRead(KAsyncReadResultImpl& r) { return Record(Handler::Read, r); }
int RecordingSession::HandleWrite(KAsyncWriteResultImplEx& r) { return Record(Handler::WriteEx, r, r.IsPolyPackets()); }
int RecordingSession::HandleWrite(KAsyncWriteResultImpl& r) { return Record(Handler::Write, r, r.IsPolyPackets()); }
int RecordingSession::HandleAccept(KAsyncAcceptResultImplEx& r) { return Record(Handler::AcceptEx, r); }
int RecordingSession::HandleAccept(KAsyncAcceptResultImpl& r) { return Record(Handler::Accept, r); }
int RecordingSession::HandleTransmitFile(KAsyncTransmitFileResultImplEx& r) { return Record(Handler::TransmitEx, r); }
int RecordingSession::HandleTransmitFile(KAsyncTransmitFileResultImpl& r) { return Record(Handler::Transmit, r); }
int RecordingSession::HandleAutoPush(KAutoPushResultImpl& r) { return Record(Handler::AutoPush, r, r.IsPolyPackets()); }
int RecordingSession::HandleDisconnect(KAsyncDisconnectResultImpl& r) { return Record(Handler::Disconnect, r); }

int RecordingSession::AssociateSocket(SOCKET socket, const void* key) {
  // Counted before the simulated failure, so refused attempts show up in the count too.
  ++associations;
  if (fail_association) {
    // A failing association is expected to leave an error code behind, so the simulated one sets
    // it as well.
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return KHostedSessionBase::AssociateSocket(socket, key);
}

int RecordingSession::Record(Handler handler, KAsyncResultImpl& result, int poly) {
  // The outcome is copied out now, since a result object may be reused or freed after its handler
  // returns.
  Add({handler, &result, result.bytes, result.key, result.ok, result.error, poly});
  return 0;
}

void RecordingSession::RecordBare(DWORD bytes, ULONG_PTR key) {
  Add({Handler::Bare, nullptr, bytes, reinterpret_cast<const void*>(key), 1, 0, -1});
}

void RecordingSession::Add(const Delivery& delivery) {
  std::lock_guard<std::mutex> hold(lock_);
  deliveries_.push_back(delivery);
  arrived_.notify_all();
}

bool RecordingSession::WaitFor(size_t count, DWORD milliseconds) {
  std::unique_lock<std::mutex> hold(lock_);
  // The condition is tested before sleeping, so deliveries that came earlier count at once.
  return arrived_.wait_for(hold, std::chrono::milliseconds(milliseconds), [&] { return deliveries_.size() >= count; });
}

std::vector<Delivery> RecordingSession::Deliveries() {
  std::lock_guard<std::mutex> hold(lock_);
  return deliveries_;
}

AsyncTest::AsyncTest() : session_(host_, &application_) {
  // The hook is in place before the workers start, so no packet can miss it.
  host_.on_bare_packet = [this](DWORD bytes, ULONG_PTR key) { session_.RecordBare(bytes, key); };
  host_.Start(2);
}

OpenSocket& AsyncTest::NewSocket(DWORD options) {
  // The vector holds pointers, so references returned earlier stay valid when it grows.
  sockets_.emplace_back(new OpenSocket(&session_, KAsyncReadWriteSocketBase::kDefaultBufferSize,
                                       KAsyncReadWriteSocketBase::kDefaultBufferSize, options));
  return *sockets_.back();
}

SOCKET AsyncTest::Connect(OpenSocket& socket) {
  if (listener_ == INVALID_SOCKET) listener_ = ListenOnLoopback(port_);
  SOCKET peer = ConnectToLoopback(port_);
  // The peer's connect has already finished through the listener's backlog, so one thread can do
  // both ends.
  SOCKET accepted = AcceptWithin(listener_, 2000);
  peers_.push_back(peer);
  EXPECT_NE(INVALID_SOCKET, accepted);
  EXPECT_EQ(1, socket.Create(accepted, &session_));
  socket.GetPeerName(socket.GetAddressInfo());
  return peer;
}

void AsyncTest::DrainAndStop() {
  // Closing comes first because a pending read would otherwise never complete and the drain would
  // time out.
  for (auto& socket : sockets_) socket->Close();
  EXPECT_TRUE(host_.Drain(3000)) << host_.Outstanding() << " completions never arrived";
  EXPECT_TRUE(host_.Stop());
}

void AsyncTest::TearDown() {
  DrainAndStop();
  // The sockets are freed only after the workers have stopped, when no handler can still use a
  // key.
  sockets_.clear();
  for (SOCKET peer : peers_) closesocket(peer);
  if (listener_ != INVALID_SOCKET) closesocket(listener_);
}

std::string Text(const char* data, size_t length) { return std::string(data, length); }

}  // namespace wirekit_test
