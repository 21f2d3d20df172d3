/*
 * Turns the target of a web request into a finished HTML page. ParsePageQuery splits and checks
 * the query, and ScorePage then builds the board, one account's page or a page naming the problem.
 * Stored names pass through the codec, a UTF-8 check and VisibleText on their way out, and
 * EscapeHtml comes last, where the text enters the markup. Nothing is kept between calls: the
 * store, codec and bounds come in with ScorePageSource, whose store must be set before a readable
 * query is answered.
 */
#include "score_page.h"

#include <cstdio>

namespace score_service {
namespace {

// Must stay in lower case: IsScorePage compares it with a lowered path, so a capital here would
// match nothing.
const char kPagePath[] = "/myhouse/index.asp";

// Changes ASCII letters only, whatever the locale, and leaves other bytes as they are.
std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Form decoding: '+' is a space, %XX a byte. False for a '%' without two hex digits.
bool Unescape(const std::string& text, std::string* out) {
  out->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      *out += ' ';
    } else if (text[i] != '%') {
      *out += text[i];
    } else {
      // The bounds are checked before each digit is read, so a text ending in "%" or "%4" gives -1
      // and is refused. "%4A" gives 4 * 16 + 10 = 74, the letter J.
      const int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
      const int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
      if (high < 0 || low < 0) return false;
      *out += static_cast<char>(high * 16 + low);
      // Skips the two digits; the loop's own step passes the '%'.
      i += 2;
    }
  }
  return true;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF, no NUL.
bool ValidUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    size_t extra;
    uint32_t value;
    if (c == 0) return false;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, value = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, value = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, value = c & 0x07;
    } else {
      // A continuation byte without a lead byte (80 to BF), or F8 and above, which start no
      // sequence.
      return false;
    }
    // The last byte of the sequence is at i + extra and must lie inside the text; this keeps the
    // loop below from reading past a name cut off in mid-character.
    if (i + extra >= text.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      value = (value << 6) | (next & 0x3F);
    }
    // The smallest value that needs 1, 2 or 3 extra bytes, indexed by `extra`. C0 80 decodes to 0,
    // which is below 0x80, so this overlong form is refused.
    static const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (value < least[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

// The counterpart of Unescape: '+' is written as %2B and a space as %20, so a name comes back byte
// for byte. The loop variable is unsigned because c >> 4 indexes `digits`; a negative char would
// index outside it.
std::string EscapeUrl(const std::string& text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

// A stored name as readable text, or "?" when the codec refuses it or the result is not valid
// UTF-8. The result is not yet escaped for HTML; the caller does that.
std::string Shown(const ScorePageSource& source, const std::string& stored) {
  std::string utf8;
  if (source.codec.toUtf8) {
    if (!source.codec.toUtf8(stored, &utf8)) return "?";
  } else {
    utf8 = stored;
  }
  return ValidUtf8(utf8) ? VisibleText(utf8) : "?";
}

// Takes the title as plain text and escapes it itself, so callers must not escape it first. It
// leaves the body open, and each page has to end with kFoot.
std::string Head(const std::string& title) {
  return "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + EscapeHtml(title) +
         "</title>\n<style>\n"
         "body { font-family: sans-serif; margin: 24px; color: #222; background: #fff; }\n"
         "h1 { font-size: 22px; } h2 { font-size: 17px; margin: 20px 0 6px; }\n"
         "table { border-collapse: collapse; min-width: 420px; }\n"
         "th, td { border: 1px solid #bbb; padding: 4px 12px; text-align: left; }\n"
         "th { background: #eee; } td.score { text-align: right; }\n"
         "</style>\n</head>\n<body>\n";
}

const char kFoot[] = "</body>\n</html>\n";
const char kBack[] = "<p><a href=\"Index.asp\">返回成绩榜</a></p>\n";

// Inserts `html` unchanged, since cells may hold links; text from players has to be escaped before
// it gets here.
std::string Cell(const std::string& html, const char* cls = nullptr) {
  return cls ? std::string("<td class=\"") + cls + "\">" + html + "</td>" : "<td>" + html + "</td>";
}

PageReply Problem(int status, const std::string& title, const std::string& text) {
  PageReply reply;
  reply.status = status;
  reply.html = Head(title) + "<h1>" + EscapeHtml(title) + "</h1>\n<p class=\"problem\">" + EscapeHtml(text) + "</p>\n" +
               kBack + kFoot;
  return reply;
}

PageReply Unreadable() { return Problem(503, "成绩暂时无法读取", "服务读不出存储的成绩，请稍后再试。"); }

std::string PageLink(int64_t page, const char* rel, const char* text) {
  return std::string("<a href=\"Index.asp?page=") + std::to_string(page) + "\" rel=\"" + rel + "\">" + text + "</a>";
}

// Where this page lies among all, with links to its neighbours.
std::string Pager(int64_t page, int64_t pages) {
  std::string html = "<p class=\"pager\">第 " + std::to_string(page) + " / " + std::to_string(pages) + " 页";
  if (page > 1) html += " " + PageLink(page - 1, "prev", "上一页");
  if (page < pages) html += " " + PageLink(page + 1, "next", "下一页");
  return html + "</p>\n";
}

PageReply BoardPage(const ScorePageSource& source, int64_t page) {
  const PageSettings& bounds = source.settings;
  BoardSlice slice;
  // The first argument counts games, not lines: page 3 with 20 games per page starts after 40
  // games. `page` is 64 bits wide, so even the largest page that ParsePageQuery lets through does
  // not overflow the product.
  if (!source.store->Board((page - 1) * bounds.gamesPerPage, bounds.gamesPerPage, bounds.playersPerGame, &slice))
    return Unreadable();
  // Rounds up: 41 games at 20 per page give (41 + 19) / 20 = 3 pages. An empty board still has
  // page 1, so it is answered as a page and not as 404. gamesPerPage must not be 0.
  const int64_t pages = slice.games == 0 ? 1 : (slice.games + bounds.gamesPerPage - 1) / bounds.gamesPerPage;
  if (page > pages) return Problem(404, "没有这一页", "成绩榜只有 " + std::to_string(pages) + " 页。");
  PageReply reply;
  std::string& html = reply.html;
  html = Head("成绩榜") + "<h1>成绩榜</h1>\n<p>每个游戏的最高成绩，每位玩家一行。点击帐号查看该帐号的成绩。</p>\n";
  if (slice.games == 0) html += "<p class=\"empty\">还没有成绩。</p>\n";
  const std::vector<BoardEntry>& entries = slice.entries;
  // One table per run of entries with the same game. The inner loop advances `i` and takes at
  // least one entry each time, so the outer loop needs no step; entries of a game must be
  // adjacent, or it would get a second table.
  for (size_t i = 0; i < entries.size();) {
    const int32_t game = entries[i].best.game;
    html += "<h2>游戏 " + std::to_string(game) + "</h2>\n<table class=\"game\" data-game=\"" + std::to_string(game) +
            "\">\n<tr><th>名次</th><th>帐号</th><th>最高成绩</th><th>时间 (UTC)</th></tr>\n";
    for (; i < entries.size() && entries[i].best.game == game; ++i) {
      const ScoreRecord& best = entries[i].best;
      const std::string name = Shown(source, best.account);
      // The link carries the stored name itself, so that its page is found whatever it holds.
      std::string utf8 = best.account;
      if (source.codec.toUtf8 && !source.codec.toUtf8(best.account, &utf8)) utf8.clear();
      html += "<tr>" + Cell(std::to_string(entries[i].rank)) +
              Cell("<a href=\"Index.asp?account=" + EscapeHtml(EscapeUrl(utf8)) + "\">" + EscapeHtml(name) + "</a>") +
              Cell(std::to_string(best.score), "score") + Cell(FormatUtc(best.receivedAt)) + "</tr>\n";
    }
    html += "</table>\n";
  }
  if (pages > 1) html += Pager(page, pages);
  html += kFoot;
  return reply;
}

PageReply AccountPage(const ScorePageSource& source, const std::string& accountUtf8) {
  const std::string shown = VisibleText(accountUtf8);
  PageReply reply;
  std::string stored = accountUtf8;
  // Without a codec the name is looked up as it was given. A name that has no form in the store's
  // texts cannot have scores there, so the store is not asked and the page says that there are
  // none.
  const bool known = !source.codec.fromUtf8 || source.codec.fromUtf8(accountUtf8, &stored);
  std::vector<ScoreRecord> scores;
  if (known && !source.store->ScoresOf(stored, source.settings.scoresPerAccount, &scores)) return Unreadable();
  std::string& html = reply.html;
  html = Head("帐号 " + shown + " 的成绩") + "<h1>帐号 <span class=\"account\">" + EscapeHtml(shown) +
         "</span> 的成绩</h1>\n" + kBack;
  if (scores.empty()) {
    html += std::string("<p class=\"empty\">该帐号还没有成绩。</p>\n") + kFoot;
    return reply;
  }
  html += "<p>最近 " + std::to_string(scores.size()) + " 次成绩，最新的在前（最多列出 " +
          std::to_string(source.settings.scoresPerAccount) + " 次）。</p>\n";
  html += "<table class=\"account-scores\">\n<tr><th>游戏</th><th>成绩</th><th>时间 (UTC)</th></tr>\n";
  for (const ScoreRecord& r : scores)
    html += "<tr>" + Cell(std::to_string(r.game)) + Cell(std::to_string(r.score), "score") +
            Cell(FormatUtc(r.receivedAt)) + "</tr>\n";
  html += std::string("</table>\n") + kFoot;
  return reply;
}

}  // namespace

// Works byte by byte, which suits UTF-8 because bytes of multi-byte characters are never one of
// these five. Both quotes are replaced too, so the result can stand in a quoted attribute. Apply
// it once only: a second pass would turn "&lt;" into "&amp;lt;".
std::string EscapeHtml(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string VisibleText(const std::string& utf8) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    unsigned c = static_cast<unsigned char>(utf8[i]);
    // C1 controls are U+0080 to U+009F: C2 80 to C2 9F in UTF-8.
    const unsigned next = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0;
    // The C2 is dropped and the second byte spelled out, so C2 85 becomes \x85. C2 A9, a printable
    // character, fails this test and both its bytes are copied.
    if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
      c = static_cast<unsigned char>(utf8[++i]);
    } else if (c >= 0x20 && c != 0x7F) {
      out += static_cast<char>(c);
      continue;
    }
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

std::string FormatUtc(int64_t ms) {
  // Days since 1970 to a civil date, proleptic Gregorian (H. Hinnant's algorithm).
  int64_t seconds = ms / 1000;
  // Division truncates toward zero, so times before 1970 are rounded down here: -1 ms becomes
  // second -1, shown as 1969-12-31 23:59:59, while -1000 ms is already exact.
  if (ms < 0 && ms % 1000 != 0) --seconds;
  int64_t days = seconds / 86400, rest = seconds % 86400;
  if (rest < 0) rest += 86400, --days;
  // Counts days from 0000-03-01 instead of 1970-01-01. With years starting in March the leap day
  // comes last and does not shift the months before it.
  days += 719468;
  // An era is 400 years, always 146097 days; the subtraction makes the division round down for
  // negative days.
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t doe = days - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months counted from March as 0. For ms = 0, doe is 135080, yoe 369 and doy 306, so mp is 10,
  // which gives day 1 and month 1.
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the March-based year before, hence the 1 added: 369 + 4 * 400 +
  // 1 = 1970.
  const int64_t year = yoe + era * 400 + (month <= 2);
  char text[40];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", static_cast<long long>(year),
                static_cast<long long>(month), static_cast<long long>(day), static_cast<long long>(rest / 3600),
                static_cast<long long>(rest / 60 % 60), static_cast<long long>(rest % 60));
  return text;
}

// Without a '?' the whole target is compared. Letter case is ignored, but percent codes in the
// path are not decoded.
bool IsScorePage(const std::string& target) { return Lower(target.substr(0, target.find('?'))) == kPagePath; }

PageQuery ParsePageQuery(const std::string& target) {
  PageQuery query;
  const size_t mark = target.find('?');
  if (mark == std::string::npos) return query;
  // The added '&' ends the last pair as well, so the loop needs no special case for it; the empty
  // pairs this can produce are skipped.
  const std::string pairs = target.substr(mark + 1) + "&";
  for (size_t from = 0, amp; (amp = pairs.find('&', from)) != std::string::npos; from = amp + 1) {
    const std::string pair = pairs.substr(from, amp - from);
    if (pair.empty()) continue;
    // The pair is split before it is decoded, so a name holding %26 or %3D keeps its '&' or '='. A
    // key without '=' gets an empty value.
    const size_t eq = pair.find('=');
    std::string key, value;
    if (!Unescape(pair.substr(0, eq), &key) ||
        !Unescape(eq == std::string::npos ? std::string() : pair.substr(eq + 1), &value)) {
      query.ok = false;
      query.problem = "查询中有不完整的百分号编码（%XX）。";
      return query;
    }
    if (key == "page") {
      // The order matters: at most nine digits and nothing else reach std::stol, which therefore
      // neither throws nor overflows a 32-bit long. "0" passes those tests and is refused by the
      // last one. When `page` is repeated, the last one counts.
      if (value.empty() || value.size() > 9 || value.find_first_not_of("0123456789") != std::string::npos ||
          std::stol(value) < 1) {
        query.ok = false, query.problem = "页码应是 1 到 999999999 之间的数。";
        return query;
      }
      query.page = std::stol(value);
      continue;
    }
    if (key != "account") continue;  // other parameters mean nothing here
    // A second account is refused even when it equals the first. The length is measured in decoded
    // bytes, not characters.
    if (query.forAccount) {
      query.ok = false, query.problem = "帐号只能给一个。";
    } else if (value.empty()) {
      query.ok = false, query.problem = "帐号是空的。";
    } else if (value.size() > kMostNameBytes) {
      query.ok = false, query.problem = "帐号太长。";
    } else if (!ValidUtf8(value)) {
      query.ok = false, query.problem = "帐号不是有效的 UTF-8 文本。";
    }
    if (!query.ok) return query;
    query.forAccount = true;
    query.account = value;
  }
  return query;
}

// A query with a problem is answered without touching the store. When both an account and a page
// are given, the account wins and the page number is ignored.
PageReply ScorePage(const PageQuery& query, const ScorePageSource& source) {
  if (!query.ok) {
    PageReply reply;
    reply.status = 400;
    reply.html = Head("无法读取查询") + "<h1>无法读取查询</h1>\n<p class=\"problem\">" + EscapeHtml(query.problem) +
                 "</p>\n<p>查看某个帐号的成绩：<code>Index.asp?account=帐号</code>。</p>\n" + kBack + kFoot;
    return reply;
  }
  return query.forAccount ? AccountPage(source, query.account) : BoardPage(source, query.page);
}

}  // namespace score_service
