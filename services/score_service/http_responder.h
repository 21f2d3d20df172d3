// The web server: "GET /adsystem/score_<game>.html" gives that game's configuration file,
// "GET /Myhouse/Index.asp" the score page (when the server has a page thread), "GET /metrics" the
// service's metrics (when it has them), anything else an HTML error page. Portable: no Windows
// headers.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "front_end_session.h"
#include "page_server.h"
#include "service_metrics.h"

namespace score_service {

// The game of a path of the form "/adsystem/score_<signed decimal>.html"; false otherwise.
bool GameOfPath(const std::string& path, int32_t* game);

class HttpExchange {
 public:
  // `wake` is called, from the page thread, once the score page asked for is ready; the
  // transport then calls Resume. It is never called for any other answer.
  HttpExchange(const std::map<int32_t, std::string>& pages, const Journal& journal, PageServer* scores = nullptr,
               ServiceMetrics* metrics = nullptr, std::function<void()> wake = std::function<void()>())
      : pages_(pages), journal_(journal), scores_(scores), metrics_(metrics), wake_(std::move(wake)) {}
  // Answers once the request head is complete, then closes (one request per connection); the
  // score page's answer comes later, through Resume.
  SessionOutput Receive(const std::string& bytes);
  // The score page once it is ready; nothing before.
  SessionOutput Resume();
  bool Waiting() const { return waiting_ != nullptr; }
  // The request's head is complete (and answered, or waiting for the score page).
  bool Answered() const { return answered_; }

 private:
  // The score page asked for, shared with the page thread's callback (which may come after the
  // exchange is gone).
  struct Asked {
    std::mutex lock;
    PageServer::Response response;
    std::function<void()> wake;
  };
  SessionOutput Respond(const std::string& head);
  void Note(const std::string& method, const std::string& path, const std::string& status);

  const std::map<int32_t, std::string>& pages_;
  const Journal& journal_;
  PageServer* scores_;
  ServiceMetrics* metrics_;
  std::function<void()> wake_;
  std::string head_;
  std::string path_;  // of the score page asked for
  bool answered_ = false;
  std::shared_ptr<Asked> waiting_;
};

}  // namespace score_service
