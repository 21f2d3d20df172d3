// The score page's own thread: the completion threads that serve logins and uploads only hand a
// request over and later write the answer; reading the store and building the page happen here.
// Pages of the board are kept as whole HTTP responses, shared by every connection that asks
// for them until commits make them stale (and the refresh interval has passed): a crowd asking
// for the board costs one build and one copy of the page, however many connections hold it.
// Portable: no Windows headers.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "score_page.h"
#include "service_metrics.h"

namespace score_service {

// A whole HTTP/1.0 response that closes its connection.
std::string HttpResponse(const char* status, const std::string& body, const char* type = "text/html");

class PageServer {
 public:
  using Response = std::shared_ptr<const std::string>;
  using Done = std::function<void(Response response)>;

  // `generation` tells the scores committed so far (by every process sharing the store): a page
  // built at another generation is stale.
  PageServer(const ScorePageSource& source, std::function<int64_t()> generation, ServiceMetrics* metrics);
  ~PageServer();
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  // Queues the page of `target` (path and query of the request line); `done` gets the response
  // on the page thread. False when the queue is full: nothing is queued, `done` is not called.
  bool Ask(const std::string& target, Done done);
  // Ends the thread once the request it builds is done; the requests still queued are dropped
  // and their `done` never called.
  void Stop();

 private:
  using Clock = std::chrono::steady_clock;
  struct Request {
    std::string target;
    Done done;
    Clock::time_point taken;
  };
  struct Built {
    Response response;
    int64_t generation = 0;
    Clock::time_point at;
  };
  // Pages of the board kept at most (the first ones are asked for most).
  static constexpr size_t kKeptPages = 16;

  void Loop();
  Response Serve(const std::string& target);

  ScorePageSource source_;
  std::function<int64_t()> generation_;
  ServiceMetrics* metrics_;
  std::map<int64_t, Built> board_;  // by page number; the page thread's only

  std::mutex lock_;
  std::condition_variable queued_;
  std::deque<Request> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace score_service
