// The worker threads of a completion port, as a server program that hosts wirekit's layer (or
// a hand-written one) runs them: dequeue, hand the packet on, stop on a posted stop packet.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <functional>
#include <thread>
#include <vector>

namespace echo_bench {

class CompletionLoop {
 public:
  using Deliver = std::function<void(DWORD bytes, ULONG_PTR key, OVERLAPPED* request, BOOL ok, DWORD error)>;

  explicit CompletionLoop(Deliver deliver)
      : port_(CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 0)), deliver_(deliver) {}
  ~CompletionLoop() {
    Stop();
    CloseHandle(port_);
  }

  HANDLE Port() const { return port_; }
  bool Associate(SOCKET s, ULONG_PTR key) {
    return CreateIoCompletionPort(reinterpret_cast<HANDLE>(s), port_, key, 0) != nullptr;
  }
  void Start(unsigned threads) {
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
  }
  // Closing the port does not wake a waiting thread everywhere: every worker gets a packet.
  void Stop() {
    for (size_t i = 0; i < threads_.size(); ++i) PostQueuedCompletionStatus(port_, 0, kStopKey, nullptr);
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

 private:
  static constexpr ULONG_PTR kStopKey = ~static_cast<ULONG_PTR>(0);

  void Work() {
    for (;;) {
      DWORD bytes = 0;
      ULONG_PTR key = 0;
      OVERLAPPED* request = nullptr;
      const BOOL ok = GetQueuedCompletionStatus(port_, &bytes, &key, &request, INFINITE);
      const DWORD error = ok ? 0 : GetLastError();
      if (request == nullptr) {
        if (!ok || key == kStopKey) return;
        continue;
      }
      deliver_(bytes, key, request, ok, error);
    }
  }

  HANDLE port_;
  Deliver deliver_;
  std::vector<std::thread> threads_;
};

}  // namespace echo_bench
