// The score service's store in a real SQLite file: what a restart keeps, how passwords are
// kept, acknowledgements only after the commit, commits shared by uploads, the schema version,
// and the front-end's replies waiting in order for their scores' commits.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "front_end_session.h"
#include "password_hash.h"
#include "score_book.h"
#include "score_store.h"
#include "wire_format.h"

using namespace score_service;

namespace {

// A database file of its own beside the test, gone (with its log and index) before and after.
class StoreFile : public ::testing::Test {
 protected:
  // The file is named after the running test, so no two tests share a database. Remove runs here
  // too because a run that was killed never reached TearDown.
  void SetUp() override {
    path_ = std::string("store_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".db";
    Remove();
  }
  void TearDown() override { Remove(); }
  // WAL mode keeps a log and an index beside the database, and both must go with it. A file that
  // does not exist just makes DeleteFileA fail, which is ignored. Windows also refuses to delete
  // an open file, so a test's books must be closed by the time TearDown runs; as locals of the
  // test body they are.
  void Remove() {
    for (const char* suffix : {"", "-wal", "-shm"}) DeleteFileA((path_ + suffix).c_str());
  }
  // Tests that depend on uploads overlapping pass a longer window than the default 2 ms. The
  // iteration count shows up in the stored hash text, so the password test's "$1000$" has to
  // change with it.
  StoreSettings Settings(int windowMs = 2) {
    StoreSettings settings;
    settings.path = path_;
    settings.groupWindowMs = windowMs;
    settings.hashIterations = 1000;  // slow enough to be real, quick enough for tests
    return settings;
  }
  // A missing file reads as an empty string, so asking for "-wal" is fine after SQLite has removed
  // it.
  std::string FileBytes(const std::string& suffix) {
    std::ifstream in(path_ + suffix, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string path_;
};

// Waits (bounded) until `count` acknowledgements came in.
struct Acks {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<uint8_t> codes;
  // The callback keeps a pointer to this object and may run on another thread, so the Acks must
  // outlive every acknowledgement still due.
  ScoreBook::Acknowledge Take() {
    return [this](uint8_t code) {
      std::lock_guard<std::mutex> hold(lock);
      codes.push_back(code);
      changed.notify_all();
    };
  }
  // The predicate is tested before sleeping, so acknowledgements that came in earlier count.
  // Returns false after 5 s without enough of them.
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, std::chrono::seconds(5), [&] { return codes.size() >= count; });
  }
};

}  // namespace

TEST_F(StoreFile, ARestartKeepsAccountsScoresAndTheFrontEndList) {
  Acks acks;
  {
    // The inner scope closes this book, so the one opened below has only the file to read from.
    ScoreBook book(Settings());
    ASSERT_TRUE(book.Opened());
    ASSERT_TRUE(book.AddAccount("alice", "secret-a", "a@example.com"));
    EXPECT_EQ(kAckOk, book.Register("bob", "secret-b", "b@example.com", 7));
    ASSERT_TRUE(book.Data()->SetFrontEnds({{"127.0.0.1", 0}, {"127.0.0.2", 7002}}));
    // Upload returns 0 here and delivers the outcome through the callback.
    EXPECT_EQ(0, book.Upload(31, "bob", 500, 7, acks.Take()));
    book.Store({32, "alice", -3}, acks.Take());
    ASSERT_TRUE(acks.WaitFor(2));
  }
  EXPECT_EQ(acks.codes, (std::vector<uint8_t>{kAckOk, kAckOk}));

  ScoreBook again(Settings());
  ASSERT_TRUE(again.Opened());
  EXPECT_EQ(kAckOk, again.Login("alice", "secret-a", 1));
  EXPECT_EQ(kAckOk, again.Login("bob", "secret-b", 2));
  // This is alice's password, so each account must have kept its own hash.
  EXPECT_EQ(kAckRefused, again.Login("bob", "secret-a", 3));
  EXPECT_EQ(again.Records(), (std::vector<ScoreRecord>{{31, "bob", 500}, {32, "alice", -3}}));
  // The expected records above name no receive time, so it is checked separately. A time in
  // seconds, about ten digits long, would fail this bound.
  EXPECT_GT(again.Records()[0].receivedAt, 1600000000000LL) << "milliseconds since 1970";
  std::vector<FrontEndAddress> list = again.Data()->FrontEnds();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].host, "127.0.0.2");
  EXPECT_EQ(list[1].port, 7002);
  EXPECT_EQ(kAckRefused, again.Register("alice", "x", "new@example.com", 4)) << "a taken name";
  EXPECT_EQ(kAckRefused, again.Register("carol", "x", "b@example.com", 4)) << "a taken e-mail";
  // The two scores read back from the file do not count as stored by this book.
  EXPECT_EQ(0, again.Stored()) << "counted since this book was opened";
}

TEST_F(StoreFile, PasswordsAreSaltedSlowHashesNeverTheText) {
  {
    // Both ways of creating an account are covered, AddAccount and Register. The scope closes the
    // book before the raw files are read.
    ScoreBook book(Settings());
    ASSERT_TRUE(book.AddAccount("alice", "PlainPassword1"));
    ASSERT_EQ(kAckOk, book.Register("bob", "PlainPassword2", "b@example.com", 1));
    std::string alice, bob;
    ASSERT_TRUE(book.Data()->PasswordHash("alice", &alice));
    ASSERT_TRUE(book.Data()->PasswordHash("bob", &bob));
    EXPECT_EQ(alice.rfind("pbkdf2-sha256$1000$", 0), 0u) << alice;
    // The prefix is 19 characters, then 32 for the salt, one '$' and 64 for the key: 116 in all.
    EXPECT_EQ(alice.size(), std::string("pbkdf2-sha256$1000$").size() + 32 + 1 + 64);
  }
  // Neither the database nor what is left of its log holds a password.
  const std::string stored = FileBytes("") + FileBytes("-wal");
  // Finding the account name proves the bytes were really read; otherwise the next check would
  // pass on an empty string.
  ASSERT_NE(stored.find("alice"), std::string::npos);
  EXPECT_EQ(stored.find("PlainPassword"), std::string::npos);

  const std::string one = HashPassword("same", 1000), two = HashPassword("same", 1000);
  EXPECT_NE(one, two) << "each hash has a salt of its own";
  EXPECT_TRUE(CheckPassword("same", one));
  EXPECT_TRUE(CheckPassword("", HashPassword("", 1000)));
  // The first '$' is at index 13, so searching from 14 finds the one after "1000", at index 18.
  // The text kept starts with that '$', ready to follow another algorithm name or count.
  const std::string salt_and_key = one.substr(one.find('$', 14));
  // In order: plain text, nothing, a count of zero, a count that is not a number, another
  // algorithm, a key one character short, and a key ending in characters that are not hex digits.
  // Each must be refused even though the password is right.
  for (const std::string& bad :
       {std::string("same"), std::string(""), "pbkdf2-sha256$0" + salt_and_key, "pbkdf2-sha256$x1000" + salt_and_key,
        "pbkdf2-md5$1000" + salt_and_key, one.substr(0, one.size() - 1), one.substr(0, one.size() - 2) + "zz"}) {
    EXPECT_FALSE(CheckPassword("same", bad)) << bad;
  }
  EXPECT_FALSE(CheckPassword("Same", one));
}

TEST_F(StoreFile, AnUploadIsAcknowledgedOnlyOnceItsRowIsCommittedAndUploadsShareCommits) {
  ScoreBook book(Settings(20));
  ASSERT_TRUE(book.Opened());
  // The account gets a placeholder instead of a hash, and Admit puts it on connection 1 without a
  // password check, so no hashing delays the uploads.
  ASSERT_TRUE(book.Data()->PutAccount("p", "-", ""));
  book.Admit("p", 1);
  // Every acknowledgement looks for its row through a connection of its own.
  sqlite3* other = nullptr;
  // A separate connection sees only committed rows, whereas the book's own could also see rows of
  // a transaction still open.
  ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(path_.c_str(), &other, SQLITE_OPEN_READONLY, nullptr));
  std::atomic<int> seen{0}, missing{0};
  Acks acks;
  const int kUploads = 60;
  std::vector<std::thread> players;
  for (int t = 0; t < 3; ++t) {
    players.emplace_back([&, t] {
      for (int i = 0; i < kUploads / 3; ++i) {
        // The threads use 0 to 19, 1000 to 1019 and 2000 to 2019. Every score is distinct, so a
        // committed upload matches exactly one row.
        const int score = t * 1000 + i;
        // The score is captured by value because the loop has moved on by the time the callback
        // runs.
        book.Upload(31, "p", score, 1, [&, score](uint8_t code) {
          sqlite3_stmt* row = nullptr;
          sqlite3_prepare_v2(other, "SELECT count(*) FROM scores WHERE score = ?1", -1, &row, nullptr);
          sqlite3_bind_int(row, 1, score);
          (sqlite3_step(row) == SQLITE_ROW && sqlite3_column_int(row, 0) == 1 ? seen : missing)++;
          sqlite3_finalize(row);
          // Reported last, so once WaitFor has seen all 60, both counters are final and no
          // statement is still open on the connection closed below.
          acks.Take()(code);
        });
      }
    });
  }
  // Joining only ends the Upload calls; their acknowledgements may still be outstanding.
  for (std::thread& p : players) p.join();
  ASSERT_TRUE(acks.WaitFor(kUploads));
  sqlite3_close(other);
  EXPECT_EQ(seen, kUploads);
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(book.Stored(), kUploads);
  const CommitCounts counts = book.Data()->Counts();
  EXPECT_EQ(counts.scores, static_cast<uint64_t>(kUploads));
  // 60 scores in at most 10 commits means at least six per commit on average.
  EXPECT_LE(counts.commits, 10u) << "uploads that arrive within the window share one commit";
  EXPECT_EQ(book.Records().size(), static_cast<size_t>(kUploads));
}

TEST_F(StoreFile, TheDatabaseIsVersionedAndInWalModeAndANewerOneIsRefused) {
  { ScoreBook book(Settings()); }
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(path_.c_str(), &db));
  // Gives the first column of the first row as text, or an empty string when there is no row.
  auto one = [db](const char* sql) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    std::string value = sqlite3_step(s) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(s, 0)) : "";
    sqlite3_finalize(s);
    return value;
  };
  EXPECT_EQ(one("PRAGMA user_version"), std::to_string(kSchemaVersion));
  // WAL mode is recorded in the database file, so a connection that never asked for it reports it
  // too.
  EXPECT_EQ(one("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(one("SELECT group_concat(name) FROM (SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name)"),
            "accounts,front_ends,scores");
  sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr);
  sqlite3_close(db);

  ScoreBook newer(Settings());
  std::string error;
  EXPECT_FALSE(newer.Opened(&error));
  EXPECT_NE(error.find("schema version 99"), std::string::npos) << error;
  // A book that failed to open can still be called, and answers with a server error instead of a
  // refused login.
  EXPECT_EQ(kAckServerError, newer.Login("alice", "x", 1));
}

TEST_F(StoreFile, RepliesBehindAPasswordCheckOrAScoreWaitAndLeaveInOrder) {
  ScoreBook book(Settings(50));
  ServiceScript script;
  Journal journal;
  ASSERT_TRUE(book.AddAccount("alice", "pw"));
  Acks woken;
  // Only the number of entries matters here: each wake adds one, and the 0 is a filler.
  FrontEndSession session(book, script, journal, 1, [&] { woken.Take()(0); });
  const std::string login = LoginPacket({7, 31, "alice", "pw"});
  const std::string upload = UploadPacket({31, 9, "alice"});
  // The login's password check runs on the book's threads, each score waits for its commit:
  // nothing of the three is answered before its turn, and each turn wakes the transport once.
  std::string replies = session.Receive(login + upload + upload).send;
  EXPECT_TRUE(session.Waiting());
  // Wakes are counted from the start, so round n needs n in total, and one that arrived before its
  // wait is not lost.
  for (size_t round = 1; session.Waiting(); ++round) {
    ASSERT_TRUE(woken.WaitFor(round)) << "round " << round;
    replies += session.Resume().send;
  }
  EXPECT_EQ(replies, AckReply(kLoginType, 1) + AckReply(kUploadType, 1) + AckReply(kUploadType, 1));
  EXPECT_EQ(book.Records().size(), 2u);
  EXPECT_EQ(session.Resume().send, "") << "nothing left to answer";
}

TEST_F(StoreFile, ALoginCheckedAfterItsConnectionEndedHoldsNothing) {
  ScoreBook book(Settings());
  ASSERT_TRUE(book.AddAccount("alice", "pw"));
  Acks acks;
  book.Begin(1);
  book.Logout(1);  // the connection is gone before its password is checked
  book.Login("alice", "pw", 1, acks.Take());
  ASSERT_TRUE(acks.WaitFor(1));
  EXPECT_EQ(acks.codes[0], kAckOk);
  // The first login was acknowledged as correct, yet it must not have tied alice to connection 1,
  // or this one would not be accepted.
  EXPECT_EQ(kAckOk, book.Login("alice", "pw", 2)) << "not held by the ended connection";
}
