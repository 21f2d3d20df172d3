// A scripted server on 127.0.0.1 inside the test process: it accepts one connection (and stops
// listening then), records every byte it receives and plays its script (receive, send, pause,
// close, hold) on a thread.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class TestPeer {
 public:
  TestPeer();   // listens on an ephemeral port
  ~TestPeer();  // ends the script and the connection

  unsigned short Port() const { return port_; }

  // Script steps, played in order once Start() is called.
  TestPeer& Receive(size_t count);  // until `count` more bytes have arrived (at most 10 s)
  TestPeer& Send(const std::string& bytes);
  TestPeer& Pause(DWORD ms);
  TestPeer& CloseConnection();
  TestPeer& Hold();  // keeps the connection open, silent, until the peer is destroyed
  // Sends `bytes` in pieces cut at the given offsets, pausing `ms` between them.
  TestPeer& SendPieces(const std::string& bytes, const std::vector<size_t>& cuts, DWORD ms = 5);
  // One byte every `ms`, for as long as the connection stands.
  TestPeer& Trickle(const std::string& bytes, DWORD ms);

  void Start();
  bool WaitScriptDone(DWORD ms = 5000);  // true when every step has been played
  bool WaitAccepted(DWORD ms = 5000);
  std::string Received();

 private:
  struct Step {
    enum Kind { kReceive, kSend, kPause, kClose, kHold, kTrickle } kind;
    std::string bytes;
    size_t count;
    DWORD ms;
  };
  void Run();
  bool ReceiveUntil(size_t total);
  bool Play(const Step& step, size_t& expected);

  SOCKET listener_ = INVALID_SOCKET;
  SOCKET peer_ = INVALID_SOCKET;
  unsigned short port_ = 0;
  std::vector<Step> script_;
  std::thread thread_;
  HANDLE stop_;
  HANDLE accepted_;
  HANDLE done_;
  std::mutex mutex_;
  std::string received_;
};

// Starts Winsock for the test process once.
void StartWinsock();

}  // namespace testing_support
