/*
 * Plays a prepared list of steps against one loopback connection on a worker thread. The step
 * methods append to script_ without a lock, so they belong before Start, which launches Run; Run
 * accepts the client and hands the steps to Play until one returns false. The test thread follows
 * progress through the accepted_ and done_ events and the mutex-guarded received_, and the
 * destructor ends the worker through stop_.
 */
#include "test_peer.h"

namespace testing_support {
namespace {
constexpr DWORD kStepLimitMs = 10000;
}  // namespace

void StartWinsock() {
  static bool started = [] {
    WSADATA wsa;
    return WSAStartup(MAKEWORD(2, 2), &wsa) == 0;
  }();
  (void)started;
}

TestPeer::TestPeer()
    : stop_(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
      accepted_(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
      done_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
  StartWinsock();
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  // From here the system queues connections itself, so a client can connect before the worker
  // reaches accept.
  listen(listener_, 4);
  int length = sizeof address;
  // The address was bound with port 0, so the port the system picked has to be read back.
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
}

TestPeer::~TestPeer() {
  // The worker uses the sockets and events until it ends, so it is stopped and joined before they
  // are closed.
  SetEvent(stop_);
  if (thread_.joinable()) thread_.join();
  if (peer_ != INVALID_SOCKET) closesocket(peer_);
  if (listener_ != INVALID_SOCKET) closesocket(listener_);
  CloseHandle(stop_);
  CloseHandle(accepted_);
  CloseHandle(done_);
}

TestPeer& TestPeer::Receive(size_t count) {
  script_.push_back({Step::kReceive, "", count, 0});
  return *this;
}
TestPeer& TestPeer::Send(const std::string& bytes) {
  script_.push_back({Step::kSend, bytes, 0, 0});
  return *this;
}
TestPeer& TestPeer::Pause(DWORD ms) {
  script_.push_back({Step::kPause, "", 0, ms});
  return *this;
}
TestPeer& TestPeer::CloseConnection() {
  script_.push_back({Step::kClose, "", 0, 0});
  return *this;
}
TestPeer& TestPeer::Hold() {
  script_.push_back({Step::kHold, "", 0, 0});
  return *this;
}
TestPeer& TestPeer::SendPieces(const std::string& bytes, const std::vector<size_t>& cuts, DWORD ms) {
  // Cuts are ascending offsets from the start of the bytes, not lengths: "abcdef" with cuts 2 and
  // 5 goes out as "ab", "cde" and "f".
  size_t from = 0;
  for (size_t cut : cuts) {
    Send(bytes.substr(from, cut - from)).Pause(ms);
    from = cut;
  }
  return Send(bytes.substr(from));
}
TestPeer& TestPeer::Trickle(const std::string& bytes, DWORD ms) {
  script_.push_back({Step::kTrickle, bytes, 0, ms});
  return *this;
}

void TestPeer::Start() {
  // Call once per peer: assigning over a thread that is still joinable terminates the process.
  thread_ = std::thread([this] { Run(); });
}

bool TestPeer::WaitScriptDone(DWORD ms) { return WaitForSingleObject(done_, ms) == WAIT_OBJECT_0; }
bool TestPeer::WaitAccepted(DWORD ms) { return WaitForSingleObject(accepted_, ms) == WAIT_OBJECT_0; }

std::string TestPeer::Received() {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

void TestPeer::Run() {
  // The accept waits on select so that destroying an unused peer ends the thread promptly.
  for (DWORD waited = 0; peer_ == INVALID_SOCKET && waited < kStepLimitMs; waited += 20) {
    if (WaitForSingleObject(stop_, 0) == WAIT_OBJECT_0) return;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(listener_, &readable);
    timeval step = {0, 20000};
    if (select(0, &readable, nullptr, nullptr, &step) == 1) peer_ = accept(listener_, nullptr, nullptr);
  }
  if (peer_ == INVALID_SOCKET) return;
  // One connection only: a later connect to this port is refused, as by a server that went away.
  closesocket(listener_);
  // Keeps the destructor from closing the same handle twice.
  listener_ = INVALID_SOCKET;
  SetEvent(accepted_);
  // A running total over all receive steps: Receive(4) then Receive(6) wait for 4 and 10 bytes, so
  // bytes that arrived early count for the later step.
  size_t expected = 0;
  for (const Step& step : script_)
    if (!Play(step, expected)) return;
  // Not reached when a step fails, so WaitScriptDone then returns false after its full bound.
  SetEvent(done_);
}

bool TestPeer::ReceiveUntil(size_t total) {
  for (DWORD waited = 0; waited < kStepLimitMs; waited += 20) {
    if (Received().size() >= total) return true;
    if (WaitForSingleObject(stop_, 0) == WAIT_OBJECT_0) return false;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(peer_, &readable);
    timeval step = {0, 20000};
    if (select(0, &readable, nullptr, nullptr, &step) != 1) continue;
    char buffer[4096];
    int n = recv(peer_, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    // Taken only for the append, since Received locks the same non-recursive mutex at the top of
    // the loop.
    std::lock_guard<std::mutex> lock(mutex_);
    received_.append(buffer, n);
  }
  return false;
}

bool TestPeer::Play(const Step& step, size_t& expected) {
  switch (step.kind) {
    case Step::kReceive:
      expected += step.count;
      return ReceiveUntil(expected);
    case Step::kSend:
      return send(peer_, step.bytes.data(), static_cast<int>(step.bytes.size()), 0) ==
             static_cast<int>(step.bytes.size());
    case Step::kPause:
      // Waiting on stop_ instead of sleeping lets the destructor cut a long pause short; only a
      // pause that ran its full time continues the script.
      return WaitForSingleObject(stop_, step.ms) == WAIT_TIMEOUT;
    case Step::kClose:
      closesocket(peer_);
      peer_ = INVALID_SOCKET;
      return true;
    case Step::kHold:
      // Signalled before blocking, so that WaitScriptDone succeeds while the connection is still
      // open; steps after a hold are not played.
      SetEvent(done_);
      WaitForSingleObject(stop_, INFINITE);
      return false;
    case Step::kTrickle:
      for (char byte : step.bytes) {
        if (send(peer_, &byte, 1, 0) != 1) return false;
        if (WaitForSingleObject(stop_, step.ms) != WAIT_TIMEOUT) return false;
      }
      return true;
  }
  return false;
}

}  // namespace testing_support
