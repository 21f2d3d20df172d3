// The web server: "GET /adsystem/score_<game>.html" gives that game's configuration file,
// "GET /Myhouse/Index.asp" the score page (when the server has a store), anything else an HTML
// error page. Portable: no Windows headers.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "front_end_session.h"
#include "score_page.h"

namespace score_service {

// The game of a path of the form "/adsystem/score_<signed decimal>.html"; false otherwise.
bool GameOfPath(const std::string& path, int32_t* game);

class HttpExchange {
 public:
  HttpExchange(const std::map<int32_t, std::string>& pages, const Journal& journal,
               const ScorePageSource* scores = nullptr)
      : pages_(pages), journal_(journal), scores_(scores) {}
  // Answers once the request head is complete, then closes (one request per connection).
  SessionOutput Receive(const std::string& bytes);

 private:
  std::string Respond(const std::string& head);

  const std::map<int32_t, std::string>& pages_;
  const Journal& journal_;
  const ScorePageSource* scores_;
  std::string head_;
  bool answered_ = false;
};

}  // namespace score_service
