/*
 * Answers one HTTP request per connection. Receive gathers bytes until the request head ends,
 * Respond picks the score page, a configuration file or an error page, and the output then asks
 * the transport to close. GameOfPath turns a path into the key of the page map.
 */
#include "http_responder.h"

#include <cstdint>

namespace score_service {
namespace {

constexpr size_t kMaxHead = 8192;
const char kPrefix[] = "/adsystem/score_";
const char kSuffix[] = ".html";

std::string Response(const char* status, const std::string& body, const char* type = "text/html") {
  return std::string("HTTP/1.0 ") + status + "\r\nContent-Type: " + type +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

std::string ErrorPage(const char* status) {
  return Response(status, std::string("<html><head><title>") + status + "</title></head><body><h1>" + status +
                              "</h1></body></html>\n");
}

}  // namespace

bool GameOfPath(const std::string& path, int32_t* game) {
  const size_t prefix = sizeof kPrefix - 1, suffix = sizeof kSuffix - 1;
  // At least one character must remain between prefix and suffix, which makes number[0] below
  // valid.
  if (path.size() <= prefix + suffix || path.compare(0, prefix, kPrefix) != 0 ||
      path.compare(path.size() - suffix, suffix, kSuffix) != 0)
    return false;
  std::string number = path.substr(prefix, path.size() - prefix - suffix);
  size_t digits = number[0] == '-' ? 1 : 0;
  // A lone minus has no digits. At most ten digits keep stoll from throwing; the range check then
  // turns away 2147483648, which has ten digits but does not fit.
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
  // The limit counts only while the blank line is missing: a head that is complete gets its answer
  // whatever its size.
  if (end == std::string::npos && head_.size() <= kMaxHead) return out;
  answered_ = true;
  out.send = end == std::string::npos ? ErrorPage("400 Bad Request") : Respond(head_.substr(0, end));
  out.close = true;
  return out;
}

std::string HttpExchange::Respond(const std::string& head) {
  std::string line = head.substr(0, head.find("\r\n"));
  size_t space = line.find(' '), second = line.find(' ', space + 1);
  std::string method = line.substr(0, space);
  // In "GET /a HTTP/1.0" the spaces are at 3 and 6, so the length is 2. Without a second space the
  // length is huge and substr stops at the end of the line.
  std::string path = space == std::string::npos ? "" : line.substr(space + 1, second - space - 1);
  int32_t game = 0;
  const char* status = "200 OK";
  if (method == "GET" && scores_ != nullptr && scores_->store != nullptr && IsScorePage(path)) {
    const PageReply page = ScorePage(ParsePageQuery(path), *scores_);
    status = page.status == 200 ? "200 OK" : "400 Bad Request";
    if (journal_) journal_("http: " + method + " " + path + " -> " + status);
    return Response(status, page.html, "text/html; charset=utf-8");
  }
  if (method != "GET") {
    status = "405 Method Not Allowed";
  } else if (!GameOfPath(path, &game) || !pages_.count(game)) {
    status = "404 Not Found";
  }
  if (journal_) journal_("http: " + method + " " + path + " -> " + status);
  // The status is still 200 only when the page was found above, so at() cannot throw.
  return status[0] == '2' ? Response(status, pages_.at(game)) : ErrorPage(status);
}

}  // namespace score_service
