/*
 * Builds score pages on one thread and passes each response to the callback its request came with.
 * Ask queues a request, Loop takes them in order, and Serve answers from board_ or builds the page
 * anew. lock_ covers the queue and the stop flag; board_ does without it as long as Serve runs on
 * the page thread alone.
 */
#include "page_server.h"

namespace score_service {
namespace {

const char* StatusLine(int status) {
  switch (status) {
    case 200:
      return "200 OK";
    case 400:
      return "400 Bad Request";
    case 404:
      return "404 Not Found";
    default:
      return "503 Service Unavailable";
  }
}

}  // namespace

std::string HttpResponse(const char* status, const std::string& body, const char* type) {
  return std::string("HTTP/1.0 ") + status + "\r\nContent-Type: " + type +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

PageServer::PageServer(const ScorePageSource& source, std::function<int64_t()> generation, ServiceMetrics* metrics)
    : source_(source), generation_(std::move(generation)), metrics_(metrics) {
  thread_ = std::thread([this] { Loop(); });
}

PageServer::~PageServer() { Stop(); }

bool PageServer::Ask(const std::string& target, Done done) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (stopping_ || queue_.size() >= source_.settings.queue) return false;
    queue_.push_back({target, std::move(done), Clock::now()});
  }
  queued_.notify_one();
  return true;
}

void PageServer::Stop() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
    queue_.clear();
  }
  queued_.notify_all();
  // Waits for a build in progress, so Stop must not be called from a `done`: the thread would join
  // itself. A second call finds nothing to join.
  if (thread_.joinable()) thread_.join();
}

void PageServer::Loop() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    queued_.wait(hold, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    Request request = std::move(queue_.front());
    queue_.pop_front();
    // Released for the build and the callback, so Ask does not block meanwhile and `done` may
    // itself call Ask.
    hold.unlock();
    Response response = Serve(request.target);
    if (metrics_) metrics_->pages.Observe(std::chrono::duration<double>(Clock::now() - request.taken).count());
    request.done(std::move(response));
    hold.lock();
  }
}

PageServer::Response PageServer::Serve(const std::string& target) {
  const PageQuery query = ParsePageQuery(target);
  const bool board = query.ok && !query.forAccount;
  // Read before the build: a commit during it leaves the page stale for the next request.
  const int64_t generation = generation_ ? generation_() : 0;
  const Clock::time_point now = Clock::now();
  if (board) {
    auto kept = board_.find(query.page);
    // At the same generation a kept page serves at any age; at another, only until refreshMs after
    // its build began, which limits rebuilding while commits keep coming.
    if (kept != board_.end() && (kept->second.generation == generation ||
                                 now - kept->second.at < std::chrono::milliseconds(source_.settings.refreshMs)))
      return kept->second.response;
  }
  const PageReply page = ScorePage(query, source_);
  Response response =
      std::make_shared<const std::string>(HttpResponse(StatusLine(page.status), page.html, "text/html; charset=utf-8"));
  // An error page is not kept, so the next request tries again.
  if (board && page.status == 200) {
    // Rebuilding a kept page replaces its own entry; only a new page number pushes out the one
    // built longest ago.
    if (board_.size() >= kKeptPages && !board_.count(query.page)) {
      auto oldest = board_.begin();
      for (auto it = board_.begin(); it != board_.end(); ++it)
        if (it->second.at < oldest->second.at) oldest = it;
      board_.erase(oldest);
    }
    board_[query.page] = {response, generation, now};
  }
  return response;
}

}  // namespace score_service
