// The score page, GET /Myhouse/Index.asp: the best scores of every game, or with
// ?account=<name> that account's latest scores. UTF-8 HTML without script; every text that comes
// from players is escaped. A query that cannot be read gets a page that says why (400).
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

struct ScorePageSource {
  ScoreStore* store = nullptr;
  TextCodec codec;
};

constexpr int kBestPerGame = 10;
constexpr int kScoresPerAccount = 50;
// Names that the protocol can carry are shorter: a longer one is a malformed query.
constexpr size_t kMostNameBytes = 255;

// True when `target` (path and query of a request line) names the score page.
bool IsScorePage(const std::string& target);

struct PageQuery {
  bool ok = true;
  std::string problem;  // what is wrong with the query, for the page that says so
  bool forAccount = false;
  std::string account;  // UTF-8
};
PageQuery ParsePageQuery(const std::string& target);

struct PageReply {
  int status = 200;  // 200 or 400
  std::string html;
};
PageReply ScorePage(const PageQuery& query, const ScorePageSource& source);

std::string EscapeHtml(const std::string& text);
// UTC, "2026-12-24 03:40:00".
std::string FormatUtc(int64_t millisecondsSince1970);

}  // namespace score_service
