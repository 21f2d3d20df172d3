// The score page served over real loopback connections from a real store: the board lists each
// player once with their best score and rank, within its bounds and paged; commits refresh it;
// an account's page keeps its history; names with control bytes are refused at registration and
// shown escaped when stored already; the metrics page counts what was answered; and a flood of
// page requests against a big store leaves a login its usual latency.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "score_service.h"
#include "service_sockets.h"
#include "protocol/server_codec.h"

using namespace score_service;
using namespace scorelink;
using namespace testing_support;

namespace {

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The table of one game on a page of the board.
std::string GameTable(const std::string& page, int game) {
  const size_t from = page.find("data-game=\"" + std::to_string(game) + "\"");
  if (from == std::string::npos) return "";
  return page.substr(from, page.find("</table>", from) - from);
}

// Scores handed to the book, and a bounded wait for their commits.
class Filler {
 public:
  explicit Filler(ScoreBook& book) : book_(book) {}
  void Keep(int32_t game, const std::string& account, int32_t score) {
    ScoreRecord r;
    r.game = game, r.account = account, r.score = score;
    ++handed_;
    book_.Store(r, [this](uint8_t) {
      std::lock_guard<std::mutex> hold(lock_);
      ++done_;
      changed_.notify_all();
    });
  }
  bool Wait() {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::seconds(20), [this] { return done_ == handed_; });
  }

 private:
  ScoreBook& book_;
  std::mutex lock_;
  std::condition_variable changed_;
  int handed_ = 0, done_ = 0;
};

class PageOverSockets : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
  }
  void TearDown() override {
    for (SOCKET s : sockets_) closesocket(s);
    WSACleanup();
  }
  SOCKET Open(uint16_t port) {
    SOCKET s = Connect(port);
    if (s != INVALID_SOCKET) sockets_.push_back(s);
    return s;
  }
  // A login on a connection of its own; its reply's code (0 for none within the wait) and how
  // long it took.
  uint8_t LogIn(uint16_t port, const std::string& name, const std::string& password, double* seconds = nullptr) {
    SOCKET s = Open(port);
    const auto start = std::chrono::steady_clock::now();
    if (s == INVALID_SOCKET || !SendAll(s, LoginRequest(1, 31, name, password))) return 0;
    const std::string reply = Receive(s, 6);
    if (seconds) *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return reply.size() == 6 ? static_cast<uint8_t>(reply[5]) : 0;
  }
  std::vector<SOCKET> sockets_;
};

StoreSettings QuickHashes() {
  StoreSettings store;
  store.passwords = {64, 1};  // Argon2id of 64 KiB and 1 pass: real, and quick
  return store;
}

}  // namespace

TEST_F(PageOverSockets, TheBoardListsEachPlayerOnceWithinItsBoundsAndCommitsRefreshIt) {
  PageSettings bounds;
  bounds.playersPerGame = 3;
  bounds.gamesPerPage = 2;
  bounds.scoresPerAccount = 3;
  bounds.refreshMs = 0;  // every commit makes the next request build the page again
  ScoreService service(
      ServiceConfig(), [](const std::string&) {}, QuickHashes(), TransportSettings(), bounds);
  ASSERT_TRUE(service.Book().AddAccount("alice", "pw"));
  ASSERT_TRUE(service.Start());
  Filler fill(service.Book());
  for (int score : {10, 30, 20}) fill.Keep(1, "alice", score);
  fill.Keep(1, "bob", 30);  // as high as alice's best, later: same rank, below her
  fill.Keep(1, "carol", 25);
  fill.Keep(1, "dave", 1);  // fourth: beyond the board's three
  for (int game = 2; game <= 5; ++game) fill.Keep(game, "alice", game);
  ASSERT_TRUE(fill.Wait());
  const uint16_t http = service.HttpPort();

  const std::string first = Get(http, "/Myhouse/Index.asp");
  EXPECT_EQ(StatusLine(first), "HTTP/1.0 200 OK");
  const std::string one = GameTable(first, 1);
  EXPECT_EQ(Count(one, ">alice<"), 1u) << "each player once";
  EXPECT_EQ(Count(one, "<tr><td>"), 3u) << "three players per game";
  EXPECT_NE(one.find("<tr><td>1</td><td><a href=\"Index.asp?account=alice\">alice</a></td><td class=\"score\">30<"),
            std::string::npos)
      << one;
  EXPECT_NE(one.find("<tr><td>1</td><td><a href=\"Index.asp?account=bob\">bob</a></td><td class=\"score\">30<"),
            std::string::npos);
  EXPECT_NE(one.find("<tr><td>3</td><td><a href=\"Index.asp?account=carol\">carol</a>"), std::string::npos);
  EXPECT_LT(one.find(">alice<"), one.find(">bob<"));
  EXPECT_EQ(one.find(">dave<"), std::string::npos);
  EXPECT_NE(GameTable(first, 2), "");
  EXPECT_EQ(GameTable(first, 3), "") << "two games per page";
  EXPECT_NE(first.find("第 1 / 3 页"), std::string::npos);
  EXPECT_NE(first.find("href=\"Index.asp?page=2\" rel=\"next\""), std::string::npos);
  const std::string last = Get(http, "/Myhouse/Index.asp?page=3");
  EXPECT_NE(GameTable(last, 5), "");
  EXPECT_NE(last.find("rel=\"prev\""), std::string::npos);
  EXPECT_EQ(last.find("rel=\"next\""), std::string::npos);
  EXPECT_EQ(StatusLine(Get(http, "/Myhouse/Index.asp?page=4")), "HTTP/1.0 404 Not Found");
  EXPECT_EQ(StatusLine(Get(http, "/Myhouse/Index.asp?page=0")), "HTTP/1.0 400 Bad Request");

  // An account's page keeps its history, latest first, as far as its bound.
  const std::string alice = Body(Get(http, "/Myhouse/Index.asp?account=alice"));
  EXPECT_EQ(Count(alice, "<td class=\"score\">"), 3u);
  EXPECT_LT(alice.find(">5<"), alice.find(">4<"));

  // A commit, and the board shows it at the next request.
  SOCKET player = Open(service.FrontEndPort());
  ASSERT_TRUE(SendAll(player, LoginRequest(1, 31, "alice", "pw") + UploadRequest(1, 99, "alice")));
  ASSERT_EQ(Receive(player, 12), AckPacket(kLoginPacket, 1) + AckPacket(kUploadPacket, 1));
  const std::string after = GameTable(Get(http, "/Myhouse/Index.asp"), 1);
  EXPECT_NE(after.find(">alice</a></td><td class=\"score\">99<"), std::string::npos) << after;
  EXPECT_EQ(Count(after, ">alice<"), 1u);
}

TEST_F(PageOverSockets, NamesWithControlBytesAreRefusedAtRegistrationAndShownEscapedWhenStored) {
  ScoreService service(
      ServiceConfig(), [](const std::string&) {}, QuickHashes());
  ASSERT_TRUE(service.Start());
  const std::string evil = "x\x1B[2J\a\r\n";
  SOCKET s = Open(service.FrontEndPort());
  ASSERT_TRUE(SendAll(s, RegistrationRequest(1, 31, evil, "pw", "evil@example.com") +
                             RegistrationRequest(1, 31, "plain", "pw", "plain@example.com")));
  EXPECT_EQ(Receive(s, 12), AckPacket(kRegistrationPacket, 3) + AckPacket(kRegistrationPacket, 1));
  EXPECT_FALSE(service.Book().HasAccount(evil));

  // One stored before names were checked is shown with its control bytes spelled out.
  Filler fill(service.Book());
  fill.Keep(31, evil, 7);
  ASSERT_TRUE(fill.Wait());
  const std::string board = Body(Get(service.HttpPort(), "/Myhouse/Index.asp"));
  EXPECT_NE(board.find(">x\\x1B[2J\\x07\\x0D\\x0A</a>"), std::string::npos) << board;
  EXPECT_NE(board.find("account=x%1B%5B2J%07%0D%0A\""), std::string::npos) << "its link still finds it";
  const std::string own = Body(Get(service.HttpPort(), "/Myhouse/Index.asp?account=x%1B%5B2J%07%0D%0A"));
  EXPECT_NE(own.find("<span class=\"account\">x\\x1B[2J\\x07\\x0D\\x0A</span>"), std::string::npos);
  EXPECT_EQ(Count(own, "<td class=\"score\">"), 1u);
  for (const std::string& page : {board, own})
    EXPECT_EQ(page.find_first_of(std::string("\x1B\a\r", 3)), std::string::npos);
}

TEST_F(PageOverSockets, TheMetricsPageCountsAnswersRefusalsAndLatencies) {
  StoreSettings store = QuickHashes();
  store.lowestGame = 0;  // negative games refused, for the count of refusals
  ScoreService service(
      ServiceConfig(), [](const std::string&) {}, store);
  ASSERT_TRUE(service.Book().AddAccount("alice", "pw"));
  ASSERT_TRUE(service.Start());
  SOCKET s = Open(service.FrontEndPort());
  ASSERT_TRUE(SendAll(s, LoginRequest(1, 31, "alice", "bad") + LoginRequest(1, 31, "alice", "pw") +
                             UploadRequest(31, 5, "alice") + UploadRequest(-1, 5, "alice")));
  EXPECT_EQ(Receive(s, 24), AckPacket(kLoginPacket, 2) + AckPacket(kLoginPacket, 1) + AckPacket(kUploadPacket, 1) +
                                AckPacket(kUploadPacket, 2));
  EXPECT_EQ(StatusLine(Get(service.HttpPort(), "/Myhouse/Index.asp")), "HTTP/1.0 200 OK");

  const std::string metrics = Get(service.HttpPort(), "/metrics");
  EXPECT_EQ(StatusLine(metrics), "HTTP/1.0 200 OK");
  EXPECT_NE(metrics.find("Content-Type: text/plain; version=0.0.4; charset=utf-8\r\n"), std::string::npos);
  for (const char* line : {
           "score_connections_open{listener=\"frontend\"} 1\n",
           "score_logins_total{outcome=\"ok\"} 1\n",
           "score_logins_total{outcome=\"refused\"} 1\n",
           "score_uploads_total{outcome=\"ok\"} 1\n",
           "score_uploads_total{outcome=\"refused\"} 1\n",
           "score_refusals_total{limit=\"game_id\"} 1\n",
           "score_refusals_total{limit=\"connections_per_address\"} 0\n",
           "score_commit_seconds_count 1\n",
           "score_commit_seconds_bucket{le=\"+Inf\"} 1\n",
           "score_page_seconds_count 1\n",
           "# TYPE score_page_seconds histogram\n",
       })
    EXPECT_NE(metrics.find(line), std::string::npos) << line << metrics;
  EXPECT_EQ(service.Book().Records().size(), 1u) << "the refused game's score is not kept";
}

TEST_F(PageOverSockets, AFloodOfPageRequestsOnABigStoreLeavesLoginsAndUploadsTheirLatency) {
  const std::string path = "page_flood.db";
  for (const char* suffix : {"", "-wal", "-shm"}) DeleteFileA((path + suffix).c_str());
  StoreSettings store;  // the product's hashes: a login costs what it costs a player
  store.path = path;
  {
    ScoreService service(
        ServiceConfig(), [](const std::string&) {}, store);
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(service.Book().AddAccount("player" + std::to_string(i), "pw"));
    ASSERT_TRUE(service.Start());
    // 30,000 scores under as many games, as the attack that made the old page 8 MiB.
    Filler fill(service.Book());
    for (int i = 0; i < 30000; ++i) fill.Keep(i, "player" + std::to_string(i % 20), i);
    ASSERT_TRUE(fill.Wait());
    const uint16_t frontEnd = service.FrontEndPort(), http = service.HttpPort();
    // What the check at start costs on this store, for the operator's notes.
    double opening[2];
    for (int i = 0; i < 2; ++i) {
      StoreSettings again = store;
      again.check = i == 0 ? StoreSettings::Check::kNone : StoreSettings::Check::kQuick;
      again.hashThreads = -1;
      const auto start = std::chrono::steady_clock::now();
      ScoreBook reopened(again);
      opening[i] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      ASSERT_TRUE(reopened.Opened());
    }

    // Logins on connections of their own, and uploads of one player logged in all along.
    std::vector<double> quiet(5), loaded(5), quietUploads(5), loadedUploads(5);
    SOCKET uploader = Open(frontEnd);
    ASSERT_TRUE(SendAll(uploader, LoginRequest(1, 31, "player19", "pw")));
    ASSERT_EQ(Receive(uploader, 6), AckPacket(kLoginPacket, 1));
    auto upload = [&](double* seconds) {
      const auto start = std::chrono::steady_clock::now();
      const bool acknowledged =
          SendAll(uploader, UploadRequest(7, 1, "player19")) && Receive(uploader, 6) == AckPacket(kUploadPacket, 1);
      *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      return acknowledged;
    };
    for (int i = 0; i < 5; ++i) {
      ASSERT_EQ(LogIn(frontEnd, "player" + std::to_string(i), "pw", &quiet[i]), 1);
      ASSERT_TRUE(upload(&quietUploads[i]));
    }

    // Requests for pages of the board that are all built anew and for accounts' pages, not one
    // of them read: 90 at first, then more, one connection after the other, for as long as the
    // logins last. The page thread has work all along, the players' threads none of it.
    auto target = [](int i) {
      return i % 3 != 2 ? "/Myhouse/Index.asp?page=" + std::to_string(2 + i % 1499)
                        : "/Myhouse/Index.asp?account=player" + std::to_string(i % 20);
    };
    const std::string first = Get(http, "/Myhouse/Index.asp");
    for (int i = 0; i < 90; ++i) {
      SOCKET s = Open(http);
      ASSERT_NE(s, INVALID_SOCKET);
      ASSERT_TRUE(SendAll(s, "GET " + target(i) + " HTTP/1.0\r\n\r\n"));
    }
    std::atomic<bool> logging{true};
    std::atomic<int> asked{90};
    std::thread hammer([&] {
      while (logging) {
        SOCKET s = Connect(http);
        if (s == INVALID_SOCKET) break;
        SendAll(s, "GET " + target(asked++) + " HTTP/1.0\r\n\r\n");
        closesocket(s);
      }
    });
    const uint64_t builtBefore = service.Book().Metrics().pages.Count();
    for (int i = 0; i < 5; ++i) {
      // A reply within the receive's wait (5 s): the old page, built on the completion threads,
      // kept a login 14.8 s.
      EXPECT_EQ(LogIn(frontEnd, "player" + std::to_string(5 + i), "pw", &loaded[i]), 1) << i;
      EXPECT_TRUE(upload(&loadedUploads[i])) << i;
    }
    const uint64_t built = service.Book().Metrics().pages.Count() - builtBefore;
    logging = false;
    hammer.join();
    for (std::vector<double>* figures : {&quiet, &loaded, &quietUploads, &loadedUploads})
      std::sort(figures->begin(), figures->end());

    EXPECT_EQ(StatusLine(first), "HTTP/1.0 200 OK");
    EXPECT_EQ(Count(first, "<table class=\"game\""), 20u);
    EXPECT_NE(first.find("第 1 / 1500 页"), std::string::npos);
    EXPECT_LT(first.size(), 32u * 1024) << "bounded whatever the store holds";
    std::printf(
        "page of the board: %u bytes; login alone %.1f ms (median of 5), %.1f ms at most; "
        "with the page hammered (%d requests, %u pages built during the logins, %u refused with 503) "
        "%.1f ms (median), %.1f ms at most; an upload alone %.1f ms (median), %.1f ms with the page hammered; "
        "store opened in %.1f ms, %.1f ms with its quick check\n",
        static_cast<unsigned>(first.size()), quiet[2] * 1e3, quiet[4] * 1e3, asked.load(), static_cast<unsigned>(built),
        static_cast<unsigned>(service.Book().Metrics().Refusals(Limit::kPageQueue)), loaded[2] * 1e3, loaded[4] * 1e3,
        quietUploads[2] * 1e3, loadedUploads[2] * 1e3, opening[0] * 1e3, opening[1] * 1e3);
  }
  for (const char* suffix : {"", "-wal", "-shm"}) DeleteFileA((path + suffix).c_str());
}
