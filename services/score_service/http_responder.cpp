/*
 * Answers one HTTP request per connection, gathering bytes until the blank line that ends the
 * head. Receive passes the head to Respond, which replies at once with metrics, a game's file or
 * an error. A score page is queued with the page server instead: its callback fills the shared
 * Asked under its lock and calls wake, and Resume then takes the response out. Each output that
 * carries a reply also tells the transport to close.
 */
#include "http_responder.h"

#include <cstdint>

#include "printable_text.h"

namespace score_service {
namespace {

constexpr size_t kMaxHead = 8192;
const char kPrefix[] = "/adsystem/score_";
const char kSuffix[] = ".html";

const char kMetricsPath[] = "/metrics";

std::string ErrorPage(const char* status) {
  return HttpResponse(status, std::string("<html><head><title>") + status + "</title></head><body><h1>" + status +
                                  "</h1></body></html>\n");
}

}  // namespace

bool GameOfPath(const std::string& path, int32_t* game) {
  const size_t prefix = sizeof kPrefix - 1, suffix = sizeof kSuffix - 1;
  // A path no longer than both parts together has no number; past this test number[0] exists.
  if (path.size() <= prefix + suffix || path.compare(0, prefix, kPrefix) != 0 ||
      path.compare(path.size() - suffix, suffix, kSuffix) != 0)
    return false;
  std::string number = path.substr(prefix, path.size() - prefix - suffix);
  size_t digits = number[0] == '-' ? 1 : 0;
  // Ten digits at most keep std::stoll from overflowing and throwing; 2147483648 gets through here
  // and is refused by the range check.
  if (number.size() == digits || number.size() - digits > 10) return false;
  for (size_t i = digits; i < number.size(); ++i)
    if (number[i] < '0' || number[i] > '9') return false;
  long long value = std::stoll(number);
  if (value < INT32_MIN || value > INT32_MAX) return false;
  *game = static_cast<int32_t>(value);
  return true;
}

SessionOutput HttpExchange::Receive(const std::string& bytes) {
  SessionOutput out;
  if (answered_) return out;
  head_ += bytes;
  size_t end = head_.find("\r\n\r\n");
  // The limit counts only while the blank line is missing: a longer head that arrives with its end
  // is still answered.
  if (end == std::string::npos && head_.size() <= kMaxHead) return out;
  answered_ = true;
  if (end == std::string::npos) {
    out.send = ErrorPage("400 Bad Request");
    out.close = true;
    return out;
  }
  return Respond(head_.substr(0, end));
}

SessionOutput HttpExchange::Resume() {
  SessionOutput out;
  if (!waiting_) return out;
  {
    std::lock_guard<std::mutex> hold(waiting_->lock);
    if (!waiting_->response) return out;
    out.shared = waiting_->response;
  }
  // The lock must be released before this reset, which may destroy the mutex along with Asked.
  waiting_.reset();
  out.close = true;
  // For the journal, "HTTP/1.1 200 OK" gives "200 OK": the space is at 8 and the line end at 15,
  // so six characters from 9.
  const size_t space = out.shared->find(' '), end = out.shared->find("\r\n");
  Note("GET", path_, out.shared->substr(space + 1, end - space - 1));
  return out;
}

// The path as the journal prints it: a request line may hold any byte.
void HttpExchange::Note(const std::string& method, const std::string& path, const std::string& status) {
  if (journal_) journal_("http: " + PrintableText(method) + " " + PrintableText(path) + " -> " + status);
}

SessionOutput HttpExchange::Respond(const std::string& head) {
  SessionOutput out;
  out.close = true;
  std::string line = head.substr(0, head.find("\r\n"));
  size_t space = line.find(' '), second = line.find(' ', space + 1);
  std::string method = line.substr(0, space);
  // Without a second space the length runs past the end and substr stops there, so "GET /metrics"
  // still gives "/metrics".
  std::string path = space == std::string::npos ? "" : line.substr(space + 1, second - space - 1);
  int32_t game = 0;
  const char* status = "200 OK";
  if (method == "GET" && scores_ != nullptr && IsScorePage(path)) {
    std::shared_ptr<Asked> asked = std::make_shared<Asked>();
    asked->wake = wake_;
    const bool queued = scores_->Ask(path, [asked](PageServer::Response response) {
      std::function<void()> wake;
      {
        std::lock_guard<std::mutex> hold(asked->lock);
        asked->response = std::move(response);
        // Moved out: the transport's wake may hold the connection, which holds this.
        wake = std::move(asked->wake);
      }
      if (wake) wake();
    });
    if (queued) {
      waiting_ = asked;
      path_ = path;
      // Overrides the close set at the top: the connection must stay open for Resume to deliver
      // the page.
      out.close = false;
      return out;
    }
    // The page thread has more waiting than it may: this one is told to come back.
    if (metrics_) metrics_->Refused(Limit::kPageQueue);
    status = "503 Service Unavailable";
    Note(method, path, status);
    out.send = ErrorPage(status);
    return out;
  }
  if (method == "GET" && metrics_ != nullptr && path == kMetricsPath) {
    Note(method, path, status);
    out.send = HttpResponse(status, metrics_->Text(), kMetricsContentType);
    return out;
  }
  if (method != "GET") {
    status = "405 Method Not Allowed";
  } else if (!GameOfPath(path, &game) || !pages_.count(game)) {
    status = "404 Not Found";
  }
  Note(method, path, status);
  // A status still starting with 2 means that pages_ holds the game, so at() cannot throw.
  out.send = status[0] == '2' ? HttpResponse(status, pages_.at(game)) : ErrorPage(status);
  return out;
}

}  // namespace score_service
