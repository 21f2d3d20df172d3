// A damaged store is refused, never served: one page of the scores table overwritten in a real
// SQLite file stops the service at its start with a message that says so; with the check off,
// the failed reads and commits are journaled and the page answers an error instead of an empty
// board. And the online backup, taken while players upload, holds every acknowledged score.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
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

class StoreOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    path_ = std::string("damage_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".db";
    copy_ = path_ + ".backup";
    Remove();
  }
  void TearDown() override {
    Remove();
    WSACleanup();
  }
  void Remove() {
    for (const std::string& file : {path_, copy_})
      for (const char* suffix : {"", "-wal", "-shm", "-journal"}) DeleteFileA((file + suffix).c_str());
  }
  StoreSettings Settings(const std::string& path) {
    StoreSettings settings;
    settings.path = path;
    settings.passwords = {64, 1};  // Argon2id of 64 KiB and 1 pass: real, and quick
    return settings;
  }
  // 400 scores committed, and the store closed (its log folded into the file).
  void Fill() {
    ScoreBook book(Settings(path_));
    ASSERT_TRUE(book.Opened());
    for (int i = 0; i < 400; ++i) {
      ScoreRecord r;
      r.game = 31, r.account = "player" + std::to_string(i % 7), r.score = i;
      book.Store(r, [](uint8_t) {});
    }
    book.Flush();
    ASSERT_EQ(book.Records().size(), 400u);
  }
  // Overwrites the scores table's first page, as a failing disk or a stray write would.
  void Damage() {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT rootpage, (SELECT page_size FROM pragma_page_size) FROM sqlite_master "
                       "WHERE name = 'scores'",
                       -1, &s, nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    const long long page = sqlite3_column_int64(s, 0), size = sqlite3_column_int64(s, 1);
    sqlite3_finalize(s);
    sqlite3_close(db);
    std::fstream file(path_, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp((page - 1) * size);
    file.write(std::string(static_cast<size_t>(size), '\x5A').data(), size);
    ASSERT_TRUE(file.good());
  }
  std::string path_, copy_;
};

// The journal's lines, kept for the test to read.
struct Lines {
  std::mutex lock;
  std::vector<std::string> lines;
  Journal Sink() {
    return [this](const std::string& line) {
      std::lock_guard<std::mutex> hold(lock);
      lines.push_back(line);
    };
  }
  bool Has(const std::string& part) {
    std::lock_guard<std::mutex> hold(lock);
    for (const std::string& line : lines)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
};

}  // namespace

TEST_F(StoreOnDisk, ADamagedStoreIsRefusedAtStartWithAMessageThatSaysSo) {
  Fill();
  Damage();
  for (StoreSettings::Check check : {StoreSettings::Check::kQuick, StoreSettings::Check::kFull}) {
    StoreSettings settings = Settings(path_);
    settings.check = check;
    ScoreService service(
        ServiceConfig(), [](const std::string&) {}, settings);
    std::string error;
    EXPECT_FALSE(service.Book().Opened(&error));
    EXPECT_NE(error.find(path_ + " is damaged"), std::string::npos) << error;
    EXPECT_NE(error.find("backup"), std::string::npos) << "it says what to do";
    EXPECT_FALSE(service.Start());
  }
}

TEST_F(StoreOnDisk, UncheckedAFailedReadOrCommitIsJournaledAndThePageAnswersAnError) {
  Fill();
  Damage();
  StoreSettings settings = Settings(path_);
  settings.check = StoreSettings::Check::kNone;
  Lines journal;
  ScoreService service(ServiceConfig(), journal.Sink(), settings);
  ASSERT_TRUE(service.Book().AddAccount("alice", "pw"));
  ASSERT_TRUE(service.Start());

  const std::string board = Get(service.HttpPort(), "/Myhouse/Index.asp");
  EXPECT_EQ(StatusLine(board), "HTTP/1.0 503 Service Unavailable");
  EXPECT_EQ(board.find("class=\"empty\""), std::string::npos) << "not an empty board";
  EXPECT_NE(board.find("成绩暂时无法读取"), std::string::npos);
  EXPECT_EQ(StatusLine(Get(service.HttpPort(), "/Myhouse/Index.asp?account=player1")),
            "HTTP/1.0 503 Service Unavailable");
  EXPECT_TRUE(journal.Has("store: reading the board failed: database disk image is malformed"));

  SOCKET s = Connect(service.FrontEndPort());
  ASSERT_NE(s, INVALID_SOCKET);
  ASSERT_TRUE(SendAll(s, LoginRequest(1, 31, "alice", "pw") + UploadRequest(31, 1, "alice")));
  EXPECT_EQ(Receive(s, 12), AckPacket(kLoginPacket, 1) + AckPacket(kUploadPacket, 3));
  closesocket(s);
  service.Stop();
  EXPECT_TRUE(journal.Has("store: the commit of 1 score(s) failed"));
}

TEST_F(StoreOnDisk, TheOnlineBackupHoldsEveryAcknowledgedScoreWhilePlayersGoOnUploading) {
  ScoreService service(
      ServiceConfig(), [](const std::string&) {}, Settings(path_));
  ASSERT_TRUE(service.Book().AddAccount("alice", "pw"));
  ASSERT_TRUE(service.Start());
  SOCKET s = Connect(service.FrontEndPort());
  ASSERT_NE(s, INVALID_SOCKET);
  ASSERT_TRUE(SendAll(s, LoginRequest(1, 31, "alice", "pw")));
  ASSERT_EQ(Receive(s, 6), AckPacket(kLoginPacket, 1));

  // One player uploads without a pause, one score after the other's acknowledgement.
  std::atomic<int> acknowledged{0};
  std::atomic<bool> done{false};
  std::mutex lock;
  std::condition_variable counted;
  std::thread player([&] {
    for (int i = 0; !done; ++i) {
      if (!SendAll(s, UploadRequest(31, i, "alice")) || Receive(s, 6) != AckPacket(kUploadPacket, 1)) break;
      std::lock_guard<std::mutex> hold(lock);
      ++acknowledged;
      counted.notify_all();
    }
  });
  auto reach = [&](int n) {
    std::unique_lock<std::mutex> hold(lock);
    return counted.wait_for(hold, std::chrono::seconds(5), [&] { return acknowledged >= n; });
  };
  EXPECT_TRUE(reach(20));
  const int before = acknowledged;
  std::string error;
  EXPECT_TRUE(BackupSqliteDatabase(path_, copy_, &error)) << error;
  EXPECT_TRUE(reach(before + 20)) << "the service served on";
  done = true;
  player.join();
  closesocket(s);
  EXPECT_FALSE(BackupSqliteDatabase(path_, copy_, &error)) << "an existing file is never overwritten";
  EXPECT_NE(error.find("exists"), std::string::npos) << error;
  EXPECT_FALSE(BackupSqliteDatabase("no_such.db", copy_ + "2", &error));

  // Restored, the copy serves: every score acknowledged before the backup began is there.
  ScoreBook restored(Settings(copy_));
  ASSERT_TRUE(restored.Opened(&error)) << error;
  EXPECT_GE(restored.Records().size(), static_cast<size_t>(before));
  EXPECT_TRUE(restored.HasAccount("alice"));
}
