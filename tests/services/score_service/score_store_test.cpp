// The score service's store, each case once in a real SQLite file and once in a real PostgreSQL
// database (a server the suite starts; see service.cmake): what a restart keeps, how passwords
// are kept, acknowledgements only after the commit, commits shared by uploads, names kept byte
// for byte, taken names between two front-ends, the schema version, and the front-end's replies
// waiting in order for their scores' commits.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <windows.h>

#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "front_end_session.h"
#include "password_hash.h"
#include "score_book.h"
#include "score_service.h"
#include "score_store.h"
#include "protocol/server_codec.h"

using namespace score_service;
using namespace scorelink;

namespace {

enum class Kind { kSqlite, kPostgres };
void PrintTo(Kind kind, std::ostream* out) { *out << (kind == Kind::kSqlite ? "SQLite" : "PostgreSQL"); }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The suite's server, as its superuser: the URL is in the file SCORE_TEST_POSTGRES names.
std::string ServerUrl() {
  const char* file = std::getenv("SCORE_TEST_POSTGRES");
  if (file == nullptr) return "";
  std::string url = ReadFile(file[0] == '/' ? std::string("Z:") + file : std::string(file));
  while (!url.empty() && std::isspace(static_cast<unsigned char>(url.back()))) url.pop_back();
  return url;
}

// One statement on a PostgreSQL database; its first value as text.
std::string PostgresValue(const std::string& url, const std::string& sql) {
  PGconn* c = PQconnectdb(url.c_str());
  PGresult* r = PQexec(c, sql.c_str());
  std::string value = PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : PQresultErrorMessage(r);
  PQclear(r);
  PQfinish(c);
  return value;
}

// A database of its own for each case: an SQLite file beside the test (gone, with its log and
// index, before and after) or a PostgreSQL database made afresh on the suite's server.
class Store : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? std::tolower(c) : '_';
    if (GetParam() == Kind::kSqlite) {
      path_ = "store_" + name + ".db";
      Remove();
      return;
    }
    const std::string server = ServerUrl();
    ASSERT_FALSE(server.empty()) << "SCORE_TEST_POSTGRES names no server's URL (the suite starts one)";
    const std::string db = "t_" + name.substr(0, 60);
    PostgresValue(server, "DROP DATABASE IF EXISTS " + db);
    PostgresValue(server, "CREATE DATABASE " + db);
    path_ = server.substr(0, server.rfind('/') + 1) + db;
  }
  void TearDown() override {
    if (GetParam() == Kind::kSqlite) Remove();
  }
  void Remove() {
    for (const char* suffix : {"", "-wal", "-shm"}) DeleteFileA((path_ + suffix).c_str());
  }
  StoreSettings Settings(int windowMs = 2) {
    StoreSettings settings;
    settings.path = path_;
    settings.groupWindowMs = windowMs;
    settings.passwords = {64, 1};  // Argon2id of 64 KiB and 1 pass: real, and quick for tests
    return settings;
  }
  std::string path_;
};

// Waits (bounded) until `count` acknowledgements came in.
struct Acks {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<uint8_t> codes;
  ScoreBook::Acknowledge Take() {
    return [this](uint8_t code) {
      std::lock_guard<std::mutex> hold(lock);
      codes.push_back(code);
      changed.notify_all();
    };
  }
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, std::chrono::seconds(5), [&] { return codes.size() >= count; });
  }
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(BothStores, Store, ::testing::Values(Kind::kSqlite, Kind::kPostgres),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                           return info.param == Kind::kSqlite ? "Sqlite" : "Postgres";
                         });

TEST_P(Store, ARestartKeepsAccountsScoresAndTheFrontEndList) {
  Acks acks;
  {
    ScoreBook book(Settings());
    std::string error;
    ASSERT_TRUE(book.Opened(&error)) << error;
    ASSERT_TRUE(book.AddAccount("alice", "secret-a", "a@example.com"));
    EXPECT_EQ(kAckOk, book.Register("bob", "secret-b", "b@example.com", 7));
    ASSERT_TRUE(book.Data()->SetFrontEnds({{"127.0.0.1", 0}, {"127.0.0.2", 7002}}));
    EXPECT_EQ(0, book.Upload(31, "bob", 500, 7, acks.Take()));
    book.Store({32, "alice", -3}, acks.Take());
    ASSERT_TRUE(acks.WaitFor(2));
  }
  EXPECT_EQ(acks.codes, (std::vector<uint8_t>{kAckOk, kAckOk}));

  ScoreBook again(Settings());
  ASSERT_TRUE(again.Opened());
  EXPECT_EQ(kAckOk, again.Login("alice", "secret-a", 1));
  EXPECT_EQ(kAckOk, again.Login("bob", "secret-b", 2));
  EXPECT_EQ(kAckRefused, again.Login("bob", "secret-a", 3));
  EXPECT_EQ(again.Records(), (std::vector<ScoreRecord>{{31, "bob", 500}, {32, "alice", -3}}));
  EXPECT_GT(again.Records()[0].receivedAt, 1600000000000LL) << "milliseconds since 1970";
  std::vector<FrontEndAddress> list = again.Data()->FrontEnds();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].host, "127.0.0.2");
  EXPECT_EQ(list[1].port, 7002);
  EXPECT_EQ(kAckRefused, again.Register("alice", "x", "new@example.com", 4)) << "a taken name";
  EXPECT_EQ(kAckRefused, again.Register("carol", "x", "b@example.com", 4)) << "a taken e-mail";
  EXPECT_EQ(0, again.Stored()) << "counted since this book was opened";
}

TEST_P(Store, PasswordsAreSaltedSlowHashesNeverTheText) {
  {
    ScoreBook book(Settings());
    ASSERT_TRUE(book.AddAccount("alice", "PlainPassword1"));
    ASSERT_EQ(kAckOk, book.Register("bob", "PlainPassword2", "b@example.com", 1));
    std::string alice, bob;
    ASSERT_TRUE(book.Data()->PasswordHash("alice", &alice));
    ASSERT_TRUE(book.Data()->PasswordHash("bob", &bob));
    // The standard encoded form: a 16-byte salt and a 32-byte hash in unpadded base64.
    const std::string head = "$argon2id$v=19$m=64,t=1,p=1$";
    EXPECT_EQ(alice.rfind(head, 0), 0u) << alice;
    EXPECT_EQ(alice.size(), head.size() + 22 + 1 + 43) << alice;
    EXPECT_NE(alice.substr(head.size(), 22), bob.substr(head.size(), 22)) << "each account has a salt of its own";
  }
  if (GetParam() == Kind::kSqlite) {
    // Neither the database nor what is left of its log holds a password.
    const std::string stored = ReadFile(path_) + ReadFile(path_ + "-wal");
    ASSERT_NE(stored.find("alice"), std::string::npos);
    EXPECT_EQ(stored.find("PlainPassword"), std::string::npos);
  } else {
    EXPECT_EQ(PostgresValue(path_,
                            "SELECT count(*) FROM accounts WHERE password_hash LIKE '%PlainPassword%' OR "
                            "position('PlainPassword'::bytea in email) > 0"),
              "0");
  }

  // The former scheme, still made on request and read.
  PasswordPolicy pbkdf2;
  pbkdf2.pbkdf2Iterations = 1000;
  const std::string one = HashPassword("same", pbkdf2), two = HashPassword("same", pbkdf2);
  EXPECT_EQ(one.rfind("pbkdf2-sha256$1000$", 0), 0u) << one;
  EXPECT_EQ(one.size(), std::string("pbkdf2-sha256$1000$").size() + 32 + 1 + 64);
  EXPECT_NE(one, two) << "each hash has a salt of its own";
  EXPECT_TRUE(CheckPassword("same", one));
  EXPECT_TRUE(CheckPassword("", HashPassword("", pbkdf2)));
  const std::string salt_and_key = one.substr(one.find('$', 14));
  for (const std::string& bad :
       {std::string("same"), std::string(""), "pbkdf2-sha256$0" + salt_and_key, "pbkdf2-sha256$x1000" + salt_and_key,
        "pbkdf2-md5$1000" + salt_and_key, one.substr(0, one.size() - 1), one.substr(0, one.size() - 2) + "zz"}) {
    EXPECT_FALSE(CheckPassword("same", bad)) << bad;
  }
  EXPECT_FALSE(CheckPassword("Same", one));
  const std::string argon = HashPassword("same", Settings().passwords);
  EXPECT_TRUE(CheckPassword("same", argon));
  EXPECT_FALSE(CheckPassword("Same", argon));
  EXPECT_NE(argon, HashPassword("same", Settings().passwords)) << "each hash has a salt of its own";
}

// Accounts stored with hashes weaker than the policy, each with a password of its own: the right
// password stores a new hash at today's cost (after the answer, on the asynchronous path too);
// a wrong one, or a hash as strong as the policy, leaves the row as it was.
TEST_P(Store, AWeakerHashIsMadeAnewAtTheNextGoodLoginAndAWrongPasswordRewritesNothing) {
  StoreSettings settings = Settings();
  settings.passwords = {64, 2};
  const struct {
    const char* name;
    PasswordPolicy made;
    bool weaker;
  } accounts[] = {{"pbkdf2", {64, 2, 1000}, true}, {"less-memory", {32, 2}, true},
                  {"fewer-passes", {64, 1}, true}, {"more-memory-fewer-passes", {128, 1}, true},
                  {"as-strong", {64, 2}, false},   {"stronger", {128, 3}, false}};
  ScoreBook book(settings);
  ASSERT_TRUE(book.Opened());
  std::map<std::string, std::string> before;
  for (const auto& a : accounts) {
    ASSERT_TRUE(book.Data()->PutAccount(a.name, HashPassword(std::string("pw-") + a.name, a.made), ""));
    ASSERT_TRUE(book.Data()->PasswordHash(a.name, &before[a.name]));
    EXPECT_EQ(NeedsRehash(before[a.name], settings.passwords), a.weaker) << a.name;
  }
  Acks acks;
  int session = 1;
  for (const auto& a : accounts) {
    book.Login(a.name, "wrong", session++, acks.Take());
    EXPECT_EQ(kAckRefused, book.Login(a.name, std::string("pw-") + a.name + "!", session++)) << a.name;
  }
  ASSERT_TRUE(acks.WaitFor(std::size(accounts)));
  book.Flush();
  for (const auto& a : accounts) {
    std::string now;
    ASSERT_TRUE(book.Data()->PasswordHash(a.name, &now));
    EXPECT_EQ(now, before[a.name]) << a.name << ": a wrong password rewrites nothing";
  }
  EXPECT_EQ(book.Metrics().PasswordsStrengthened(), 0u);

  // Half the accounts log in through the hash threads, half on the caller's thread.
  for (size_t i = 0; i < std::size(accounts); ++i) {
    const std::string password = std::string("pw-") + accounts[i].name;
    if (i % 2 == 0)
      book.Login(accounts[i].name, password, session++, acks.Take());
    else
      EXPECT_EQ(kAckOk, book.Login(accounts[i].name, password, session++)) << accounts[i].name;
  }
  ASSERT_TRUE(acks.WaitFor(std::size(accounts) + (std::size(accounts) + 1) / 2));
  book.Flush();
  for (size_t i = std::size(accounts); i < acks.codes.size(); ++i) EXPECT_EQ(acks.codes[i], kAckOk);
  int strengthened = 0;
  for (const auto& a : accounts) {
    std::string now;
    ASSERT_TRUE(book.Data()->PasswordHash(a.name, &now));
    EXPECT_TRUE(CheckPassword(std::string("pw-") + a.name, now)) << a.name;
    if (!a.weaker) {
      EXPECT_EQ(now, before[a.name]) << a.name;
      continue;
    }
    ++strengthened;
    EXPECT_EQ(now.rfind("$argon2id$v=19$m=64,t=2,p=1$", 0), 0u) << a.name << ": " << now;
    EXPECT_FALSE(NeedsRehash(now, settings.passwords)) << a.name;
  }
  EXPECT_EQ(book.Metrics().PasswordsStrengthened(), static_cast<uint64_t>(strengthened));

  // The hash is replaced only while it is the one that was checked: a reset meanwhile stays.
  std::string reset;
  ASSERT_TRUE(book.Data()->PasswordHash("stronger", &reset));
  EXPECT_TRUE(book.Data()->ReplacePasswordHash("stronger", before["pbkdf2"], "not-a-hash"));
  std::string after;
  ASSERT_TRUE(book.Data()->PasswordHash("stronger", &after));
  EXPECT_EQ(after, reset);
}

// A store that refuses the new hash: the login is answered 1 all the same, the old hash stays
// and still works, and the refusal is journaled.
TEST_P(Store, ANewHashTheStoreRefusesLeavesTheLoginAndTheOldHash) {
  StoreSettings settings = Settings();
  std::mutex lock;
  std::vector<std::string> journal;
  settings.journal = [&](const std::string& line) {
    std::lock_guard<std::mutex> hold(lock);
    journal.push_back(line);
  };
  ScoreBook book(settings);
  ASSERT_TRUE(book.Opened());
  PasswordPolicy old;
  old.pbkdf2Iterations = 1000;
  ASSERT_TRUE(book.Data()->PutAccount("old", HashPassword("pw", old), ""));
  std::string before;
  ASSERT_TRUE(book.Data()->PasswordHash("old", &before));
  // Every change of an account is refused from now on, as by a database turned read-only for it.
  if (GetParam() == Kind::kSqlite) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(
        sqlite3_exec(db, "CREATE TRIGGER refuse BEFORE UPDATE ON accounts BEGIN SELECT RAISE(ABORT, 'refused'); END",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
  } else {
    PostgresValue(path_,
                  "CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'refused'; END $$ "
                  "LANGUAGE plpgsql");
    PostgresValue(path_, "CREATE TRIGGER refuse BEFORE UPDATE ON accounts FOR EACH ROW EXECUTE FUNCTION refuse()");
  }
  EXPECT_EQ(kAckOk, book.Login("old", "pw", 1));
  book.Logout(1);
  Acks acks;
  book.Login("old", "pw", 2, acks.Take());
  ASSERT_TRUE(acks.WaitFor(1));
  book.Flush();
  EXPECT_EQ(acks.codes, std::vector<uint8_t>{kAckOk});
  std::string now;
  ASSERT_TRUE(book.Data()->PasswordHash("old", &now));
  EXPECT_EQ(now, before);
  EXPECT_EQ(book.Metrics().PasswordsStrengthened(), 0u);
  std::lock_guard<std::mutex> hold(lock);
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_NE(journal[0].find("storing a stronger password hash failed"), std::string::npos) << journal[0];
}

TEST_P(Store, AnUploadIsAcknowledgedOnlyOnceItsRowIsCommittedAndUploadsShareCommits) {
  ScoreBook book(Settings(20));
  ASSERT_TRUE(book.Opened());
  ASSERT_TRUE(book.Data()->PutAccount("p", "-", ""));
  book.Admit("p", 1);
  // Every acknowledgement looks for its row through a store of its own, as another front-end
  // would.
  std::string error;
  std::unique_ptr<ScoreStore> other = OpenStore(Settings(-1), &error);
  ASSERT_NE(other, nullptr) << error;
  std::atomic<int> seen{0}, missing{0};
  Acks acks;
  const int kUploads = 60;
  std::vector<std::thread> players;
  for (int t = 0; t < 3; ++t) {
    players.emplace_back([&, t] {
      for (int i = 0; i < kUploads / 3; ++i) {
        const int score = t * 1000 + i;
        book.Upload(31, "p", score, 1, [&, score](uint8_t code) {
          bool found = false;
          std::vector<ScoreRecord> scores;
          other->ScoresOf("p", kUploads, &scores);
          for (const ScoreRecord& r : scores) found = found || r.score == score;
          (found ? seen : missing)++;
          acks.Take()(code);
        });
      }
    });
  }
  for (std::thread& p : players) p.join();
  ASSERT_TRUE(acks.WaitFor(kUploads));
  EXPECT_EQ(seen, kUploads);
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(book.Stored(), kUploads);
  const CommitCounts counts = book.Data()->Counts();
  EXPECT_EQ(counts.scores, static_cast<uint64_t>(kUploads));
  EXPECT_LE(counts.commits, 10u) << "uploads that arrive within the window share one commit";
  EXPECT_EQ(book.Records().size(), static_cast<size_t>(kUploads));
}

TEST_P(Store, NamesAndEmailsAreKeptByteForByte) {
  // GBK as the client sends it, bytes that are no text in any encoding, and SQL's own signs.
  const std::vector<std::string> names = {"\xD5\xC5\xC8\xFD", std::string("a\x80\xFF\xA0z"),
                                          "o'brien\"; DROP TABLE scores; --", "%_\\"};
  ScoreBook book(Settings());
  ASSERT_TRUE(book.Opened());
  Acks acks;
  for (size_t i = 0; i < names.size(); ++i) {
    ASSERT_EQ(kAckOk, book.Register(names[i], "pw", names[i] + "@x", static_cast<int>(i))) << i;
    ASSERT_EQ(0, book.Upload(7, names[i], static_cast<int32_t>(i), static_cast<int>(i), acks.Take()));
  }
  ASSERT_TRUE(acks.WaitFor(names.size()));
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_TRUE(book.HasAccount(names[i])) << i;
    std::vector<ScoreRecord> scores;
    ASSERT_TRUE(book.Data()->ScoresOf(names[i], 5, &scores));
    ASSERT_EQ(scores.size(), 1u) << i;
    EXPECT_EQ(scores[0].account, names[i]);
    EXPECT_EQ(kAckRefused, book.Register("other" + std::to_string(i), "pw", names[i] + "@x", 9)) << "e-mail " << i;
  }
  EXPECT_FALSE(book.HasAccount("%")) << "no pattern matching";
  EXPECT_EQ(book.Records().size(), names.size());
}

TEST_P(Store, OfTwoFrontEndsRegisteringOneNameAtOnceOneGetsIt) {
  ScoreBook first(Settings()), second(Settings());
  ASSERT_TRUE(first.Opened());
  ASSERT_TRUE(second.Opened());
  for (int round = 0; round < 8; ++round) {
    const std::string name = "racer" + std::to_string(round);
    std::atomic<int> added{0}, taken{0};
    auto attempt = [&](ScoreBook& book, const std::string& email) {
      const uint8_t code = book.Register(name, "pw", email, 1);
      (code == kAckOk ? added : taken)++;
    };
    // The same name with different e-mails, and different names with one e-mail.
    std::thread a(attempt, std::ref(first), name + "@a"), b(attempt, std::ref(second), name + "@b");
    a.join();
    b.join();
    EXPECT_EQ(added, 1) << name;
    EXPECT_EQ(taken, 1) << name;
  }
  std::atomic<int> added{0};
  std::thread a([&] { added += first.Register("mail-a", "pw", "same@x", 2) == kAckOk; });
  std::thread b([&] { added += second.Register("mail-b", "pw", "same@x", 2) == kAckOk; });
  a.join();
  b.join();
  EXPECT_EQ(added, 1) << "one e-mail, one account";
}

TEST_P(Store, TheDatabaseIsVersionedAndANewerOneIsRefused) {
  { ScoreBook book(Settings()); }
  if (GetParam() == Kind::kSqlite) {
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path_.c_str(), &db));
    auto one = [db](const char* sql) {
      sqlite3_stmt* s = nullptr;
      sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
      std::string value = sqlite3_step(s) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(s, 0)) : "";
      sqlite3_finalize(s);
      return value;
    };
    EXPECT_EQ(one("PRAGMA user_version"), std::to_string(kSchemaVersion));
    EXPECT_EQ(one("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(one("SELECT group_concat(name) FROM (SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name)"),
              "accounts,front_ends,live_front_ends,logins,scores");
    sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  } else {
    EXPECT_EQ(PostgresValue(path_, "SELECT version FROM schema_version"), std::to_string(kSchemaVersion));
    EXPECT_EQ(PostgresValue(path_,
                            "SELECT string_agg(tablename, ',' ORDER BY tablename) FROM pg_tables "
                            "WHERE schemaname = 'public'"),
              "accounts,front_ends,live_front_ends,logins,schema_version,scores");
    EXPECT_EQ(PostgresValue(path_, "SHOW synchronous_commit"), "on") << "an acknowledged commit is on disk";
    PostgresValue(path_, "UPDATE schema_version SET version = 99");
  }

  ScoreBook newer(Settings());
  std::string error;
  EXPECT_FALSE(newer.Opened(&error));
  EXPECT_NE(error.find("schema version 99"), std::string::npos) << error;
  EXPECT_EQ(kAckServerError, newer.Login("alice", "x", 1));
}

TEST_P(Store, RepliesBehindAPasswordCheckOrAScoreWaitAndLeaveInOrder) {
  ScoreBook book(Settings(50));
  Journal journal;
  ASSERT_TRUE(book.AddAccount("alice", "pw"));
  Acks woken;
  FrontEndSession session(book, nullptr, journal, 1, [&] { woken.Take()(0); });
  const std::string login = LoginRequest(7, 31, "alice", "pw");
  const std::string upload = UploadRequest(31, 9, "alice");
  // The login's password check runs on the book's threads, each score waits for its commit:
  // nothing of the three is answered before its turn, and each turn wakes the transport once.
  std::string replies = session.Receive(login + upload + upload).send;
  EXPECT_TRUE(session.Waiting());
  for (size_t round = 1; session.Waiting(); ++round) {
    ASSERT_TRUE(woken.WaitFor(round)) << "round " << round;
    replies += session.Resume().send;
  }
  EXPECT_EQ(replies, AckPacket(kLoginPacket, 1) + AckPacket(kUploadPacket, 1) + AckPacket(kUploadPacket, 1));
  EXPECT_EQ(book.Records().size(), 2u);
  EXPECT_EQ(session.Resume().send, "") << "nothing left to answer";
}

TEST_P(Store, ALoginCheckedAfterItsConnectionEndedHoldsNothing) {
  ScoreBook book(Settings());
  ASSERT_TRUE(book.AddAccount("alice", "pw"));
  Acks acks;
  book.Begin(1);
  book.Logout(1);  // the connection is gone before its password is checked
  book.Login("alice", "pw", 1, acks.Take());
  ASSERT_TRUE(acks.WaitFor(1));
  EXPECT_EQ(acks.codes[0], kAckOk);
  EXPECT_EQ(kAckOk, book.Login("alice", "pw", 2)) << "not held by the ended connection";
}

TEST_P(Store, TheBoardRanksEachPlayerOnceAndPagesItsGames) {
  ScoreBook book(Settings());
  ASSERT_TRUE(book.Opened());
  Acks acks;
  const struct {
    int32_t game;
    const char* account;
    int32_t score;
  } uploads[] = {{5, "alice", 10}, {5, "alice", 30}, {5, "bob", 30},  {5, "carol", 25}, {5, "alice", 30},
                 {5, "dave", 1},   {-2, "bob", 7},   {9, "carol", 3}, {12, "dave", 4}};
  for (const auto& u : uploads) {
    ScoreRecord r;
    r.game = u.game, r.account = u.account, r.score = u.score, r.receivedAt = 1000 + u.score;
    book.Store(r, acks.Take());
  }
  ASSERT_TRUE(acks.WaitFor(sizeof uploads / sizeof uploads[0]));
  auto lines = [](const BoardSlice& slice) {
    std::string text;
    for (const BoardEntry& e : slice.entries)
      text += std::to_string(e.best.game) + ":" + e.best.account + "=" + std::to_string(e.best.score) + "#" +
              std::to_string(e.rank) + " ";
    return text;
  };
  BoardSlice slice;
  ASSERT_TRUE(book.Data()->Board(0, 2, 3, &slice));
  EXPECT_EQ(slice.games, 4);
  EXPECT_EQ(lines(slice), "-2:bob=7#1 5:alice=30#1 5:bob=30#1 5:carol=25#3 ")
      << "alice's first 30 came before bob's; dave is fourth";
  ASSERT_TRUE(book.Data()->Board(2, 2, 3, &slice));
  EXPECT_EQ(lines(slice), "9:carol=3#1 12:dave=4#1 ");
  ASSERT_TRUE(book.Data()->Board(4, 2, 3, &slice));
  EXPECT_EQ(slice.games, 4);
  EXPECT_TRUE(slice.entries.empty());

  std::vector<ScoreRecord> alice;
  ASSERT_TRUE(book.Data()->ScoresOf("alice", 2, &alice));
  ASSERT_EQ(alice.size(), 2u);
  EXPECT_EQ(alice[0].score, 30);
  EXPECT_EQ(alice[1].score, 30) << "latest first, as many as asked";
}

TEST(PostgresStore, AnUnreachableServerIsAReasonNotAHangAndTheUrlsPasswordIsNotRepeated) {
  StoreSettings settings;
  settings.path = "postgresql://someone:Secret123@127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/x";
  std::string error;
  EXPECT_EQ(OpenStore(settings, &error), nullptr);
  EXPECT_NE(error.find("cannot connect to the PostgreSQL database"), std::string::npos) << error;
  EXPECT_EQ(error.find("Secret123"), std::string::npos) << error;
}

TEST_P(Store, ALoginIsHeldOnceAmongFrontEndsUntilItsConnectionEndsOrItsFrontEndStopsReporting) {
  std::string error;
  std::unique_ptr<ScoreStore> a = OpenStore(Settings(-1), &error), b = OpenStore(Settings(-1), &error);
  ASSERT_NE(a, nullptr) << error;
  ASSERT_NE(b, nullptr) << error;
  const int64_t one = a->JoinFrontEnds({"10.0.0.1", 7001}), two = b->JoinFrontEnds({"10.0.0.2", 7002});
  ASSERT_NE(one, 0);
  ASSERT_NE(two, 0);
  ASSERT_NE(one, two);
  const int64_t live = 60000;
  // -1 ms: no report is that recent, so every holder counts as a front-end that stopped.
  const int64_t stopped = -1;
  struct Case {
    const char* what;
    ScoreStore* store;
    int64_t frontEnd, session, bound;
    Claim expected;
  } cases[] = {
      {"a first login", a.get(), one, 1, live, Claim::kHeld},
      {"the same connection again", a.get(), one, 1, live, Claim::kHeld},
      {"another connection of the same front-end", a.get(), one, 2, live, Claim::kElsewhere},
      {"a connection of another live front-end", b.get(), two, 1, live, Claim::kElsewhere},
      {"taken over once the holder's front-end stopped reporting", b.get(), two, 1, stopped, Claim::kHeld},
      {"now held there", a.get(), one, 1, live, Claim::kElsewhere},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.store->ClaimLogin("alice", c.frontEnd, c.session, c.bound), c.expected) << c.what;

  ASSERT_TRUE(b->ReleaseLogins(two, 1));
  EXPECT_EQ(a->ClaimLogin("alice", one, 2, live), Claim::kHeld) << "free once its connection ended";
  ASSERT_TRUE(a->LeaveFrontEnds(one));
  EXPECT_EQ(b->ClaimLogin("alice", two, 3, live), Claim::kHeld) << "free once its front-end left";
}

TEST_P(Store, CodeSixIsDecidedAmongFrontEndsAndAFrontEndThatStopsReleasesItsLoginsAtOnce) {
  ScoreBook second(Settings());
  ASSERT_TRUE(second.AddAccount("alice", "pw"));
  {
    ScoreBook first(Settings());
    ASSERT_EQ(kAckOk, first.Login("alice", "pw", 1));
    EXPECT_EQ(kAckLoggedElsewhere, second.Login("alice", "pw", 1)) << "the same session number, another front-end";
    first.Logout(1);
    EXPECT_EQ(kAckOk, second.Login("alice", "pw", 1)) << "released when its connection ended";
    second.Logout(1);
    ASSERT_EQ(kAckOk, first.Login("alice", "pw", 2));
    EXPECT_EQ(kAckLoggedElsewhere, second.Login("alice", "pw", 5));
  }
  EXPECT_EQ(kAckOk, second.Login("alice", "pw", 5)) << "released when its front-end stopped";
}

TEST_P(Store, TheRouterListsLiveFrontEndsLeastLoadedFirstAndSpreadsACrowdBetweenReads) {
  std::string error;
  std::unique_ptr<ScoreStore> store = OpenStore(Settings(-1), &error);
  ASSERT_NE(store, nullptr) << error;
  const FrontEndAddress busy{"10.0.0.1", 7001}, idle{"10.0.0.2", 7002}, some{"10.0.0.3", 7003}, router{"", 0};
  for (const auto& f : std::vector<std::pair<FrontEndAddress, int>>{{busy, 50}, {idle, 1}, {some, 20}, {router, 0}})
    ASSERT_TRUE(store->ReportFrontEnd(store->JoinFrontEnds(f.first), f.first, f.second, 60000));
  std::vector<LiveFrontEnd> live = store->LiveFrontEnds(60000);
  ASSERT_EQ(live.size(), 3u) << "a process that serves no front-end is not listed";
  EXPECT_EQ(live[0].address.port, 7002);
  EXPECT_EQ(live[1].address.port, 7003);
  EXPECT_EQ(live[2].address.port, 7001);
  EXPECT_EQ(live[0].connections, 1);
  EXPECT_TRUE(store->LiveFrontEnds(-1).empty()) << "none seen within the bound";
}

TEST_P(Store, ACrowdArrivingBetweenTwoReadsAlternatesBetweenEquallyLoadedFrontEnds) {
  StoreSettings settings = Settings();
  settings.reportIntervalMs = 0;  // reports only when the presence is set
  ScoreBook first(settings), second(settings);
  ASSERT_TRUE(first.Opened());
  ASSERT_TRUE(second.Opened());
  second.SetPresence({"10.0.1.2", 8002}, [] { return 3L; });
  first.SetPresence({"10.0.1.1", 8001}, [] { return 3L; });
  std::vector<uint16_t> firsts;
  for (int i = 0; i < 4; ++i) {
    std::vector<FrontEndAddress> list = first.RouterList();
    ASSERT_GE(list.size(), 2u);
    firsts.push_back(list[0].port);
  }
  EXPECT_NE(firsts[0], firsts[1]);
  EXPECT_EQ(firsts[0], firsts[2]);
  EXPECT_EQ(firsts[1], firsts[3]);
  EXPECT_EQ(first.RouterList()[0].host.substr(0, 7), "10.0.1.") << "the public addresses";
}

TEST_P(Store, ADatabaseOfAnEarlierVersionIsBroughtUpToDateKeepingItsRows) {
  // Version 1's tables as an earlier program made them, with an account and a score.
  const SchemaStep& first = SchemaSteps().front();
  ASSERT_EQ(first.version, 1);
  if (GetParam() == Kind::kSqlite) {
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path_.c_str(), &db));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, first.sqlite, nullptr, nullptr, nullptr));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(db,
                                      "INSERT INTO accounts VALUES ('old', 'x', '', 1);"
                                      "INSERT INTO scores (game, account, score, received_at) VALUES (5, 'old', 77, 1);"
                                      "PRAGMA user_version = 1;",
                                      nullptr, nullptr, nullptr));
    sqlite3_close(db);
  } else {
    PostgresValue(path_, first.postgres);
    PostgresValue(path_,
                  "CREATE TABLE schema_version (version integer NOT NULL); INSERT INTO schema_version VALUES (1);"
                  "INSERT INTO accounts VALUES ('old', 'x', '', 1);"
                  "INSERT INTO scores (game, account, score, received_at) VALUES (5, 'old', 77, 1);");
  }
  ScoreBook book(Settings());
  std::string error;
  ASSERT_TRUE(book.Opened(&error)) << error;
  EXPECT_TRUE(book.HasAccount("old"));
  EXPECT_EQ(book.Records(), (std::vector<ScoreRecord>{{5, "old", 77}}));
  EXPECT_EQ(book.Data()->ClaimLogin("old", book.FrontEndId(), 1, 60000), Claim::kHeld) << "the new tables are there";
}

TEST_P(Store, TheLatestScoreIdFollowsCommitsOfEveryProcessSharingTheStore) {
  ScoreBook first(Settings()), second(Settings());
  ASSERT_TRUE(first.Opened());
  ASSERT_TRUE(second.Opened());
  EXPECT_EQ(first.Data()->LastScoreId(), 0);
  Acks acks;
  second.Store({7, "bob", 3}, acks.Take());
  ASSERT_TRUE(acks.WaitFor(1));
  const int64_t one = first.Data()->LastScoreId();
  EXPECT_GT(one, 0) << "a page kept by the first front-end is stale after the second's commit";
  first.Store({7, "alice", 4}, acks.Take());
  ASSERT_TRUE(acks.WaitFor(2));
  EXPECT_GT(second.Data()->LastScoreId(), one);
}
