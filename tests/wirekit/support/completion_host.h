// A completion port with worker threads that deliver its packets to the completion-port layer:
// every packet with an OVERLAPPED goes to its result's Complete (bytes, key, the dequeue's
// success flag and, on failure, the system error).
//
// Shutdown is orderly only in this order: close the sockets (their pending requests then
// complete with errors), Drain until every counted request has been delivered, Stop, and only
// then free sockets and results. A request counts when the call that issued it returned 1 and
// a packet will follow (Issued / Expect); Send() with nothing to send returns 1 and issues
// nothing, so it is not counted.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <functional>
#include <vector>

namespace wirekit_host {

class CompletionHost {
 public:
  static constexpr DWORD kStopWaitMs = 5000;

  CompletionHost();
  ~CompletionHost();  // Stop, then the port is closed
  CompletionHost(const CompletionHost&) = delete;
  CompletionHost& operator=(const CompletionHost&) = delete;

  bool Start(unsigned workers);
  HANDLE Port() const { return port_; }
  // Non-zero on success, else the thread's last error says why.
  int Associate(SOCKET socket, const void* key);

  // Counts one outstanding packet when result is 1; returns result.
  int Issued(int result);
  void Expect(unsigned packets);
  // True once every counted packet was delivered, false when milliseconds passed first.
  bool Drain(DWORD milliseconds);
  long Outstanding() const { return outstanding_; }

  // Wakes every worker with a packet only they recognise (closing the port does not wake a
  // waiting thread everywhere) and waits for them to end.
  bool Stop();

  // Packets posted without an OVERLAPPED (other than the stop packet) come here.
  std::function<void(DWORD bytes, ULONG_PTR key)> on_bare_packet;

 private:
  static DWORD WINAPI WorkerMain(void* host);
  void Work();
  void Delivered();

  HANDLE port_;
  HANDLE delivered_;  // auto-reset, set after every delivery
  std::vector<HANDLE> workers_;
  volatile long outstanding_;
};

}  // namespace wirekit_host
