// The score page without a browser: which queries it reads and which it refuses, what it lists
// from the store, that players' texts never become markup, and the page thread's queue bound.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "http_responder.h"
#include "page_server.h"
#include "score_book.h"
#include "score_page.h"

using namespace score_service;

namespace {

// The search resumes one character past the last hit, not past its end, so overlapping matches
// count separately: "aaa" holds "aa" twice.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(ScorePageQuery, ReadsTheAccountAndRefusesWhatItCannotRead) {
  // The path is compared without regard to case and without its query. The match covers the whole
  // path, so ".aspx" fails even though it begins with ".asp".
  EXPECT_TRUE(IsScorePage("/Myhouse/Index.asp"));
  EXPECT_TRUE(IsScorePage("/myhouse/index.ASP?account=x"));
  EXPECT_FALSE(IsScorePage("/Myhouse/Index.aspx"));
  EXPECT_FALSE(IsScorePage("/Myhouse/"));
  // A row gives the target and what must come out of it. In "x=1&account=a+b%26c&y" the split at
  // '&' comes before decoding, so "%26" becomes a literal '&' inside the name, '+' becomes a
  // space, and the unknown "x" and the bare "y" are passed over. Names must decode to valid UTF-8
  // without a zero byte; an empty, repeated or 256-byte account is refused. Page numbers run from
  // 1 to 999999999.
  struct Case {
    std::string target;
    bool ok;
    bool forAccount;
    std::string account;
    // Rows that leave this out expect page 1, which is therefore also what a query without "page"
    // must yield.
    int64_t page = 1;
  } cases[] = {
      {"/Myhouse/Index.asp", true, false, ""},
      {"/Myhouse/Index.asp?", true, false, ""},
      {"/Myhouse/Index.asp?account=alice", true, true, "alice"},
      {"/Myhouse/Index.asp?x=1&account=a+b%26c&y", true, true, "a b&c"},
      {"/Myhouse/Index.asp?account=%E7%8E%A9%E5%AE%B6", true, true, "\xE7\x8E\xA9\xE5\xAE\xB6"},
      {"/Myhouse/Index.asp?account=%zz", false, false, ""},
      {"/Myhouse/Index.asp?account=abc%4", false, false, ""},
      {"/Myhouse/Index.asp?account=", false, false, ""},
      {"/Myhouse/Index.asp?account=a&account=b", false, false, ""},
      {"/Myhouse/Index.asp?account=%C0%AF", false, false, ""},  // overlong form of '/'
      {"/Myhouse/Index.asp?account=%FF", false, false, ""},
      {"/Myhouse/Index.asp?account=a%00b", false, false, ""},
      {"/Myhouse/Index.asp?account=" + std::string(256, 'a'), false, false, ""},
      {"/Myhouse/Index.asp?page=2", true, false, "", 2},
      {"/Myhouse/Index.asp?page=999999999", true, false, "", 999999999},
      {"/Myhouse/Index.asp?page=0", false, false, ""},
      {"/Myhouse/Index.asp?page=-1", false, false, ""},
      {"/Myhouse/Index.asp?page=1000000000", false, false, ""},
      {"/Myhouse/Index.asp?page=", false, false, ""},
  };
  for (const Case& c : cases) {
    const PageQuery q = ParsePageQuery(c.target);
    EXPECT_EQ(q.ok, c.ok) << c.target;
    // A refusal has to carry a text and an accepted query must not, so the two fields cannot
    // disagree.
    EXPECT_EQ(q.problem.empty(), c.ok) << c.target;
    if (!c.ok) continue;
    EXPECT_EQ(q.forAccount, c.forAccount) << c.target;
    EXPECT_EQ(q.account, c.account) << c.target;
    EXPECT_EQ(q.page, c.page) << c.target;
  }
}

TEST(ScorePage, BestPlayersPerGameAnAccountsScoresAndEscapedNames) {
  // The book writes and the page source reads the same store through Data(). The test reads right
  // after keep() returns, without waiting, so it relies on a store that has finished its work by
  // then.
  ScoreBook book(InlineMemoryStore());
  ScorePageSource source;
  source.store = book.Data();
  // The name holds the five characters that matter in HTML text and attributes: < > & " and '.
  const std::string evil = "<script>alert(1)</script>&\"'";
  auto keep = [&](int32_t game, const std::string& account, int32_t score, int64_t at) {
    ScoreRecord r;
    r.game = game, r.account = account, r.score = score, r.receivedAt = at;
    book.Store(r, [](uint8_t) {});
  };
  keep(31, "alice", 100, 0);
  keep(31, evil, 900, 1000);
  keep(31, "bob", 100, 2000);  // equal to alice's, later: the same rank, below her
  keep(7, "alice", -5, 3000);
  // Scores 0 to 11 for one player in one game, so the board has to pick 11 out of twelve records.
  for (int i = 0; i < 12; ++i) keep(8, "many", i, 4000 + i);

  const PageReply best = ScorePage(PageQuery(), source);
  EXPECT_EQ(best.status, 200);
  EXPECT_EQ(best.html.find("<script"), std::string::npos) << "no script, and no player's markup";
  // Each special character is escaped exactly once; escaping '&' after '<' would give "&amp;lt;"
  // and fail here.
  EXPECT_NE(best.html.find("&lt;script&gt;alert(1)&lt;/script&gt;&amp;&quot;&#39;"), std::string::npos);
  EXPECT_NE(best.html.find("account=%3Cscript%3Ealert%281%29%3C%2Fscript%3E%26%22%27"), std::string::npos)
      << "the link carries the name encoded";
  // Games are ordered by number. Ordered as text, "31" would come before "7".
  EXPECT_LT(best.html.find("data-game=\"7\""), best.html.find("data-game=\"8\""));
  EXPECT_LT(best.html.find("data-game=\"8\""), best.html.find("data-game=\"31\""));
  // Alice also appears under game 7, so the searches below start at game 31. As it is the last
  // game listed, no other game's rows can answer them.
  const std::string game31 = best.html.substr(best.html.find("data-game=\"31\""));
  EXPECT_LT(game31.find("900"), game31.find(">alice<"));
  EXPECT_LT(game31.find(">alice<"), game31.find(">bob<"));
  // 900 has rank 1, and the two scores of 100 share rank 2, so bob's row shows 2 and not 3.
  EXPECT_NE(game31.find("<tr><td>2</td><td><a href=\"Index.asp?account=bob\">"), std::string::npos) << game31;
  // The angle brackets limit the count to the name as shown and leave out the "account=many" in
  // its link.
  EXPECT_EQ(Count(best.html, ">many<"), 1u) << "a player once per game, with the best score";
  EXPECT_NE(best.html.find(">many</a></td><td class=\"score\">11<"), std::string::npos);
  EXPECT_NE(best.html.find("<meta charset=\"utf-8\">"), std::string::npos);

  PageQuery forAlice;
  forAlice.forAccount = true;
  forAlice.account = "alice";
  const PageReply alice = ScorePage(forAlice, source);
  // Her scores from both games appear: 100 in game 31 and -5 in game 7. The -5 was received at
  // 3000 and the 100 at 0, hence the order checked next.
  EXPECT_EQ(Count(alice.html, "<td class=\"score\">"), 2u);
  EXPECT_LT(alice.html.find(">-5<"), alice.html.find(">100<")) << "latest first";
  forAlice.account = evil;
  const PageReply none = ScorePage(forAlice, source);
  EXPECT_EQ(none.html.find("<script"), std::string::npos);
  EXPECT_NE(none.html.find("class=\"account-scores\""), std::string::npos);
  forAlice.account = "nobody";
  EXPECT_NE(ScorePage(forAlice, source).html.find("class=\"empty\""), std::string::npos);

  // The failed query goes straight to ScorePage, which turns it into the 400 page itself, so a
  // caller need not test q.ok first.
  const PageReply refused = ScorePage(ParsePageQuery("/Myhouse/Index.asp?account=%zz"), source);
  EXPECT_EQ(refused.status, 400);
  EXPECT_NE(refused.html.find("class=\"problem\""), std::string::npos);
}

TEST(ScorePage, TimesAreUtc) {
  // -1 ms has to round down to the second before 1970; plain integer division by 1000 would give 0
  // and show 00:00:00. The row ending in 999 ms checks that the fraction is dropped and not
  // rounded up.
  struct Case {
    int64_t ms;
    const char* text;
  } cases[] = {{0, "1970-01-01 00:00:00"},
               {951782400000LL, "2000-02-29 00:00:00"},
               {1798514399999LL, "2026-12-29 03:19:59"},
               {-1, "1969-12-31 23:59:59"}};
  for (const Case& c : cases) EXPECT_EQ(FormatUtc(c.ms), c.text) << c.ms;
}

TEST(PageThread, RequestsBeyondItsQueueAreAnswered503AtOnce) {
  ScoreBook book(InlineMemoryStore());
  ScorePageSource source;
  source.store = book.Data();
  source.settings.queue = 1;
  // The page thread's first build waits until the test lets it go on.
  std::mutex lock;
  std::condition_variable changed;
  bool building = false, release = false;
  std::vector<PageServer::Response> answered;
  PageServer pages(
      source,
      [&]() -> int64_t {
        // wait_for gives up the lock while it waits, so the test can go on meanwhile. Once release
        // is true, later builds pass straight through. The five seconds keep a failed test from
        // hanging.
        std::unique_lock<std::mutex> hold(lock);
        building = true;
        changed.notify_all();
        changed.wait_for(hold, std::chrono::seconds(5), [&] { return release; });
        return 0;
      },
      &book.Metrics());
  auto take = [&](PageServer::Response response) {
    std::lock_guard<std::mutex> hold(lock);
    answered.push_back(response);
    changed.notify_all();
  };
  ASSERT_TRUE(pages.Ask("/Myhouse/Index.asp", take));
  {
    std::unique_lock<std::mutex> hold(lock);
    // The first request must have left the queue before the second is sent. Otherwise it might
    // still fill the single place, and the second would be refused instead of waiting.
    ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(5), [&] { return building; }));
  }
  ASSERT_TRUE(pages.Ask("/Myhouse/Index.asp?page=1", take)) << "one may wait";
  EXPECT_FALSE(pages.Ask("/Myhouse/Index.asp", take)) << "the next is refused";

  std::map<int32_t, std::string> files;
  Journal journal;
  HttpExchange exchange(files, journal, &pages, &book.Metrics());
  // Sent while the first build is still held and the second request fills the queue, so the
  // exchange cannot get a place and has to answer by itself.
  const SessionOutput out = exchange.Receive("GET /Myhouse/Index.asp HTTP/1.0\r\n\r\n");
  EXPECT_EQ(out.send.substr(0, out.send.find("\r\n")), "HTTP/1.0 503 Service Unavailable");
  EXPECT_TRUE(out.close);
  EXPECT_FALSE(exchange.Waiting());
  // Two requests were refused by now, the direct Ask and the exchange's, yet just one of them is
  // counted.
  EXPECT_EQ(book.Metrics().Refusals(Limit::kPageQueue), 1u);

  std::unique_lock<std::mutex> hold(lock);
  release = true;
  changed.notify_all();
  // Two answers, not three: a refused Ask does not call its callback. The lock is still held when
  // the answers are read below, and it is released before the page server is destroyed, since
  // locals go in reverse order.
  ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(5), [&] { return answered.size() == 2; }));
  for (const PageServer::Response& r : answered) EXPECT_EQ(r->substr(0, 15), "HTTP/1.0 200 OK");
}
