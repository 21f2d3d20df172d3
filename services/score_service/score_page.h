// The score page, GET /Myhouse/Index.asp: the board (each game's best players, each player once
// with their best score and rank; ?page=N for the next games), or with ?account=<name> that
// account's latest scores. UTF-8 HTML without script; every text that comes from players is
// escaped, control characters shown as \xNN. A query that cannot be read gets a page that says
// why (400), a page past the last one 404, a store that cannot be read 503.
// Portable: no Windows headers; the conversion between the store's texts (the client's code
// page) and UTF-8 is handed in.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "score_store.h"

namespace score_service {

// Conversions between the store's texts and UTF-8; false when a text has no counterpart. The
// default passes bytes through unchanged.
struct TextCodec {
  std::function<bool(const std::string& stored, std::string* utf8)> toUtf8;
  std::function<bool(const std::string& utf8, std::string* stored)> fromUtf8;
};

// The bounds of the page: whatever the store holds, one page lists at most gamesPerPage x
// playersPerGame lines, or scoresPerAccount.
struct PageSettings {
  int playersPerGame = 10;    // lines per game on the board
  int gamesPerPage = 20;      // games per page of the board
  int scoresPerAccount = 50;  // an account's page: its latest scores
  // While commits come, a page of the board already built is served for this long before it is
  // built again from the store.
  unsigned refreshMs = 1000;
  // Requests waiting for the page thread; one more is answered 503 at once.
  unsigned queue = 64;
};

struct ScorePageSource {
  ScoreStore* store = nullptr;
  TextCodec codec;
  PageSettings settings;
};
// Names that the protocol can carry are shorter: a longer one is a malformed query.
constexpr size_t kMostNameBytes = 255;

// True when `target` (path and query of a request line) names the score page.
bool IsScorePage(const std::string& target);

struct PageQuery {
  bool ok = true;
  std::string problem;  // what is wrong with the query, for the page that says so
  bool forAccount = false;
  std::string account;  // UTF-8
  int64_t page = 1;     // of the board, from 1
};
PageQuery ParsePageQuery(const std::string& target);

struct PageReply {
  int status = 200;  // 200, 400, 404 or 503
  std::string html;
};
PageReply ScorePage(const PageQuery& query, const ScorePageSource& source);

std::string EscapeHtml(const std::string& text);
// A player's UTF-8 text with its control characters (C0, DEL and C1) spelled out as \xNN, so
// that a stored name cannot ring a bell or clear a terminal that shows the page's text.
std::string VisibleText(const std::string& utf8);
// UTC, "2026-12-24 03:40:00".
std::string FormatUtc(int64_t millisecondsSince1970);

}  // namespace score_service
