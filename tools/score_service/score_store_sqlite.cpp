// The store in one SQLite database: WAL journal, every commit flushed to disk (synchronous FULL),
// and uploads committed in groups by one thread, so that a burst of uploads costs one flush.
// File databases get a second connection for reads, which WAL lets run beside a commit.
#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "score_store.h"

namespace score_service {
namespace {

// Uploads waiting beyond this many go into the next commit.
constexpr size_t kMostPerCommit = 1000;

const char kSchema[] =
    "CREATE TABLE accounts ("
    "  name TEXT PRIMARY KEY NOT NULL,"  // GBK bytes, as the client sends them
    "  password_hash TEXT NOT NULL,"     // pbkdf2-sha256$iterations$salt$key
    "  email TEXT NOT NULL,"
    "  created_at INTEGER NOT NULL);"  // milliseconds since 1970, UTC
    "CREATE INDEX accounts_by_email ON accounts (email);"
    "CREATE TABLE scores ("
    "  id INTEGER PRIMARY KEY,"  // order of arrival
    "  game INTEGER NOT NULL,"
    "  account TEXT NOT NULL,"
    "  score INTEGER NOT NULL,"
    "  received_at INTEGER NOT NULL);"
    "CREATE INDEX scores_by_game ON scores (game, score DESC, id);"
    "CREATE INDEX scores_by_account ON scores (account, id);"
    "CREATE TABLE front_ends ("
    "  position INTEGER PRIMARY KEY NOT NULL,"  // the router lists them in this order
    "  host TEXT NOT NULL,"
    "  port INTEGER NOT NULL);";  // 0: the service's own front-end

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// One prepared statement, reset after each use.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr); }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool Ok() const { return statement_ != nullptr; }
  Statement& Text(int i, const std::string& text) {
    sqlite3_bind_text(statement_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& Int(int i, int64_t value) {
    sqlite3_bind_int64(statement_, i, value);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error.
  int Step() { return sqlite3_step(statement_); }
  bool Run() {
    const int rc = Step();
    Reset();
    return rc == SQLITE_DONE;
  }
  void Reset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  std::string TextAt(int i) {
    const void* bytes = sqlite3_column_blob(statement_, i);
    return std::string(static_cast<const char*>(bytes), static_cast<size_t>(sqlite3_column_bytes(statement_, i)));
  }
  int64_t IntAt(int i) { return sqlite3_column_int64(statement_, i); }

 private:
  sqlite3_stmt* statement_ = nullptr;
};

bool Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

std::string Reason(sqlite3* db, const std::string& what) {
  return what + ": " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory");
}

sqlite3* OpenConnection(const std::string& path, std::string* error) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr) !=
      SQLITE_OK) {
    *error = Reason(db, "cannot open " + path);
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, 5000);
  return db;
}

std::vector<ScoreRecord> ReadScores(Statement& s) {
  std::vector<ScoreRecord> records;
  while (s.Step() == SQLITE_ROW)
    records.push_back({static_cast<int32_t>(s.IntAt(0)), s.TextAt(1), static_cast<int32_t>(s.IntAt(2)), s.IntAt(3)});
  s.Reset();
  return records;
}

class SqliteStore : public ScoreStore {
 public:
  explicit SqliteStore(const StoreSettings& settings) : settings_(settings) {}
  ~SqliteStore() override;

  bool Open(std::string* error);

  bool PutAccount(const std::string& name, const std::string& passwordHash, const std::string& email) override;
  NewAccount AddAccount(const std::string& name, const std::string& passwordHash, const std::string& email) override;
  bool PasswordHash(const std::string& name, std::string* passwordHash) override;
  bool HasAccount(const std::string& name) override;
  void AppendScore(const ScoreRecord& record, Committed done) override;
  void Flush() override;
  CommitCounts Counts() override {
    std::lock_guard<std::mutex> lock(writeLock_);
    return counts_;
  }
  std::vector<ScoreRecord> Scores() override;
  std::vector<ScoreRecord> BestScores(int perGame) override;
  std::vector<ScoreRecord> ScoresOf(const std::string& account, int limit) override;
  bool SetFrontEnds(const std::vector<FrontEndAddress>& list) override;
  std::vector<FrontEndAddress> FrontEnds() override;

 private:
  struct Pending {
    ScoreRecord record;
    Committed done;
  };
  bool Migrate(std::string* error);
  bool CommitScores(const std::vector<Pending>& batch);
  void CommitLoop();

  StoreSettings settings_;
  sqlite3* writer_ = nullptr;
  sqlite3* reader_ = nullptr;  // the writer itself for a database in memory
  std::mutex writeLock_, readLock_;
  // Reads share the writer's lock when they share its connection.
  std::mutex& ReadLock() { return reader_ == writer_ ? writeLock_ : readLock_; }

  std::mutex queueLock_;
  std::condition_variable queued_, drained_;
  std::deque<Pending> queue_;
  bool committing_ = false, stopping_ = false;
  std::thread committer_;
  CommitCounts counts_;  // under writeLock_
};

bool SqliteStore::Open(std::string* error) {
  writer_ = OpenConnection(settings_.path, error);
  if (writer_ == nullptr) return false;
  // WAL keeps readers off the writer's way; FULL flushes the log at every commit, so an
  // acknowledged upload outlives a crash of the process and of the machine.
  if (!Exec(writer_, "PRAGMA journal_mode=WAL") || !Exec(writer_, "PRAGMA synchronous=FULL")) {
    *error = Reason(writer_, "cannot set up " + settings_.path);
    return false;
  }
  if (!Migrate(error)) return false;
  if (settings_.path == ":memory:" || settings_.path.empty()) {
    reader_ = writer_;
  } else if ((reader_ = OpenConnection(settings_.path, error)) == nullptr) {
    return false;
  }
  if (settings_.groupWindowMs >= 0) committer_ = std::thread([this] { CommitLoop(); });
  return true;
}

bool SqliteStore::Migrate(std::string* error) {
  Statement version(writer_, "PRAGMA user_version");
  if (!version.Ok() || version.Step() != SQLITE_ROW) {
    *error = Reason(writer_, "cannot read the schema version of " + settings_.path);
    return false;
  }
  const int64_t found = version.IntAt(0);
  version.Reset();
  if (found == kSchemaVersion) return true;
  if (found != 0) {
    *error = settings_.path + " has schema version " + std::to_string(found) + "; this program reads version " +
             std::to_string(kSchemaVersion);
    return false;
  }
  const std::string create =
      std::string("BEGIN IMMEDIATE;") + kSchema + "PRAGMA user_version=" + std::to_string(kSchemaVersion) + ";COMMIT;";
  if (!Exec(writer_, create.c_str())) {
    *error = Reason(writer_, "cannot create the tables of " + settings_.path);
    Exec(writer_, "ROLLBACK");
    return false;
  }
  return true;
}

SqliteStore::~SqliteStore() {
  {
    std::lock_guard<std::mutex> lock(queueLock_);
    stopping_ = true;
  }
  queued_.notify_all();
  if (committer_.joinable()) committer_.join();
  if (reader_ != writer_) sqlite3_close(reader_);
  sqlite3_close(writer_);
}

bool SqliteStore::PutAccount(const std::string& name, const std::string& passwordHash, const std::string& email) {
  std::lock_guard<std::mutex> lock(writeLock_);
  Statement put(writer_,
                "INSERT INTO accounts (name, password_hash, email, created_at) VALUES (?1, ?2, ?3, ?4) "
                "ON CONFLICT (name) DO UPDATE SET password_hash = ?2, email = ?3");
  return put.Ok() && put.Text(1, name).Text(2, passwordHash).Text(3, email).Int(4, NowMs()).Run();
}

NewAccount SqliteStore::AddAccount(const std::string& name, const std::string& passwordHash, const std::string& email) {
  std::lock_guard<std::mutex> lock(writeLock_);
  if (!Exec(writer_, "BEGIN IMMEDIATE")) return NewAccount::kFailed;
  Statement taken(writer_, "SELECT 1 FROM accounts WHERE name = ?1 OR (?2 <> '' AND email = ?2)");
  Statement add(writer_, "INSERT INTO accounts (name, password_hash, email, created_at) VALUES (?1, ?2, ?3, ?4)");
  NewAccount result = NewAccount::kFailed;
  if (taken.Ok() && add.Ok()) {
    const int found = taken.Text(1, name).Text(2, email).Step();
    taken.Reset();
    if (found == SQLITE_ROW)
      result = NewAccount::kTaken;
    else if (found == SQLITE_DONE && add.Text(1, name).Text(2, passwordHash).Text(3, email).Int(4, NowMs()).Run())
      result = NewAccount::kAdded;
  }
  if (result == NewAccount::kAdded && !Exec(writer_, "COMMIT")) result = NewAccount::kFailed;
  if (result != NewAccount::kAdded) Exec(writer_, "ROLLBACK");
  return result;
}

bool SqliteStore::PasswordHash(const std::string& name, std::string* passwordHash) {
  std::lock_guard<std::mutex> lock(ReadLock());
  Statement find(reader_, "SELECT password_hash FROM accounts WHERE name = ?1");
  if (!find.Ok() || find.Text(1, name).Step() != SQLITE_ROW) return false;
  *passwordHash = find.TextAt(0);
  return true;
}

bool SqliteStore::HasAccount(const std::string& name) {
  std::string ignored;
  return PasswordHash(name, &ignored);
}

bool SqliteStore::CommitScores(const std::vector<Pending>& batch) {
  std::lock_guard<std::mutex> lock(writeLock_);
  if (!Exec(writer_, "BEGIN IMMEDIATE")) return false;
  Statement insert(writer_, "INSERT INTO scores (game, account, score, received_at) VALUES (?1, ?2, ?3, ?4)");
  bool ok = insert.Ok();
  for (size_t i = 0; ok && i < batch.size(); ++i) {
    const ScoreRecord& r = batch[i].record;
    ok = insert.Int(1, r.game).Text(2, r.account).Int(3, r.score).Int(4, r.receivedAt).Run();
  }
  if (ok && Exec(writer_, "COMMIT")) {
    ++counts_.commits;
    counts_.scores += batch.size();
    return true;
  }
  Exec(writer_, "ROLLBACK");
  return false;
}

void SqliteStore::AppendScore(const ScoreRecord& record, Committed done) {
  Pending pending{record, std::move(done)};
  if (pending.record.receivedAt == 0) pending.record.receivedAt = NowMs();
  if (!committer_.joinable()) {
    const bool durable = CommitScores({pending});
    if (pending.done) pending.done(durable);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(queueLock_);
    queue_.push_back(std::move(pending));
  }
  queued_.notify_one();
}

void SqliteStore::CommitLoop() {
  std::unique_lock<std::mutex> lock(queueLock_);
  for (;;) {
    queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, and nothing left to commit
    // Uploads that arrive while the first one waits, and while a commit runs, share the next.
    if (!stopping_ && settings_.groupWindowMs > 0)
      queued_.wait_for(lock, std::chrono::milliseconds(settings_.groupWindowMs),
                       [this] { return stopping_ || queue_.size() >= kMostPerCommit; });
    std::vector<Pending> batch;
    while (!queue_.empty() && batch.size() < kMostPerCommit) {
      batch.push_back(std::move(queue_.front()));
      queue_.pop_front();
    }
    committing_ = true;
    lock.unlock();
    const bool durable = CommitScores(batch);
    for (Pending& p : batch)
      if (p.done) p.done(durable);
    lock.lock();
    committing_ = false;
    drained_.notify_all();
  }
}

void SqliteStore::Flush() {
  if (!committer_.joinable()) return;
  std::unique_lock<std::mutex> lock(queueLock_);
  drained_.wait(lock, [this] { return queue_.empty() && !committing_; });
}

std::vector<ScoreRecord> SqliteStore::Scores() {
  std::lock_guard<std::mutex> lock(ReadLock());
  Statement all(reader_, "SELECT game, account, score, received_at FROM scores ORDER BY id");
  return all.Ok() ? ReadScores(all) : std::vector<ScoreRecord>();
}

std::vector<ScoreRecord> SqliteStore::BestScores(int perGame) {
  std::lock_guard<std::mutex> lock(ReadLock());
  Statement best(reader_,
                 "SELECT game, account, score, received_at FROM ("
                 "  SELECT *, row_number() OVER (PARTITION BY game ORDER BY score DESC, id) AS place FROM scores)"
                 " WHERE place <= ?1 ORDER BY game, place");
  return best.Ok() ? ReadScores(best.Int(1, perGame)) : std::vector<ScoreRecord>();
}

std::vector<ScoreRecord> SqliteStore::ScoresOf(const std::string& account, int limit) {
  std::lock_guard<std::mutex> lock(ReadLock());
  Statement of(reader_,
               "SELECT game, account, score, received_at FROM scores WHERE account = ?1 ORDER BY id DESC LIMIT ?2");
  return of.Ok() ? ReadScores(of.Text(1, account).Int(2, limit)) : std::vector<ScoreRecord>();
}

bool SqliteStore::SetFrontEnds(const std::vector<FrontEndAddress>& list) {
  std::lock_guard<std::mutex> lock(writeLock_);
  if (!Exec(writer_, "BEGIN IMMEDIATE")) return false;
  Statement add(writer_, "INSERT INTO front_ends (position, host, port) VALUES (?1, ?2, ?3)");
  bool ok = Exec(writer_, "DELETE FROM front_ends") && add.Ok();
  for (size_t i = 0; ok && i < list.size(); ++i)
    ok = add.Int(1, static_cast<int64_t>(i)).Text(2, list[i].host).Int(3, list[i].port).Run();
  if (ok && Exec(writer_, "COMMIT")) return true;
  Exec(writer_, "ROLLBACK");
  return false;
}

std::vector<FrontEndAddress> SqliteStore::FrontEnds() {
  std::lock_guard<std::mutex> lock(ReadLock());
  Statement all(reader_, "SELECT host, port FROM front_ends ORDER BY position");
  std::vector<FrontEndAddress> list;
  while (all.Ok() && all.Step() == SQLITE_ROW) list.push_back({all.TextAt(0), static_cast<uint16_t>(all.IntAt(1))});
  return list;
}

}  // namespace

std::unique_ptr<ScoreStore> OpenSqliteStore(const StoreSettings& settings, std::string* error) {
  std::unique_ptr<SqliteStore> store(new SqliteStore(settings));
  if (!store->Open(error)) return nullptr;
  return std::unique_ptr<ScoreStore>(std::move(store));
}

}  // namespace score_service
