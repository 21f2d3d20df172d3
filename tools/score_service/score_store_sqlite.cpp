// The store in one SQLite database: WAL journal, every commit flushed to disk (synchronous FULL),
// and uploads committed in groups by one thread, so that a burst of uploads costs one flush.
// File databases get a second connection for reads, which WAL lets run beside a commit.
#include <sqlite3.h>

#include <chrono>
#include <mutex>

#include "commit_queue.h"
#include "score_schema.h"
#include "score_store.h"

namespace score_service {
namespace {

// Wall-clock time in milliseconds, used for created_at and for scores that arrive without a time.
int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// One prepared statement, reset after each use.
class Statement {
 public:
  // The -1 reads the SQL up to its NUL. If preparing fails, the statement stays null, so callers
  // test Ok() before they bind or step.
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr); }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool Ok() const { return statement_ != nullptr; }
  // Parameters count from 1, while the columns of TextAt and IntAt count from 0. SQLITE_TRANSIENT
  // makes SQLite copy the bytes, so the caller's string may go away before the step.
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
  // For statements that yield no rows: a row counts as failure, just as an error does. The reset
  // comes before the return either way, so the same statement can be bound again in a loop.
  bool Run() {
    const int rc = Step();
    Reset();
    return rc == SQLITE_DONE;
  }
  void Reset() {
    // sqlite3_reset alone keeps the old bindings; clearing them stops a value from leaking into
    // the next use.
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  std::string TextAt(int i) {
    // The blob pointer is fetched before the byte count, the order SQLite asks for. Taking the
    // length from SQLite keeps text with embedded NULs whole.
    const void* bytes = sqlite3_column_blob(statement_, i);
    return std::string(static_cast<const char*>(bytes), static_cast<size_t>(sqlite3_column_bytes(statement_, i)));
  }
  int64_t IntAt(int i) { return sqlite3_column_int64(statement_, i); }

 private:
  sqlite3_stmt* statement_ = nullptr;
};

// Runs several statements separated by semicolons and stops at the first that fails, which can
// leave a transaction open; callers then roll back.
bool Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Must be called before the next call on the connection, which may replace the message. A null
// handle means SQLite could not even allocate the connection.
std::string Reason(sqlite3* db, const std::string& what) {
  return what + ": " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory");
}

sqlite3* OpenConnection(const std::string& path, std::string* error) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr) !=
      SQLITE_OK) {
    *error = Reason(db, "cannot open " + path);
    // A failed open usually still yields a handle, which holds the message read above and has to
    // be closed; closing null does nothing.
    sqlite3_close(db);
    return nullptr;
  }
  // Waits up to 5000 ms for a lock held by another connection or process before a statement fails
  // as busy.
  sqlite3_busy_timeout(db, 5000);
  return db;
}

// The query must select game, account, score and received_at in this order, since columns are read
// by position. Parameters are bound by the caller beforehand.
std::vector<ScoreRecord> ReadScores(Statement& s) {
  std::vector<ScoreRecord> records;
  while (s.Step() == SQLITE_ROW)
    records.push_back({static_cast<int32_t>(s.IntAt(0)), s.TextAt(1), static_cast<int32_t>(s.IntAt(2)), s.IntAt(3)});
  s.Reset();
  return records;
}

// Writes go through writer_ under writeLock_, reads through reader_ under ReadLock(). Scores take
// a detour: AppendScore only queues them, and the queue calls CommitScores with a group. Every
// method but the destructor relies on a successful Open, which creates the queue last.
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
  CommitCounts Counts() override { return queue_->Counts(); }
  std::vector<ScoreRecord> Scores() override;
  std::vector<ScoreRecord> BestScores(int perGame) override;
  std::vector<ScoreRecord> ScoresOf(const std::string& account, int limit) override;
  bool SetFrontEnds(const std::vector<FrontEndAddress>& list) override;
  std::vector<FrontEndAddress> FrontEnds() override;

 private:
  bool Migrate(std::string* error);
  bool CommitScores(const std::vector<CommitQueue::Pending>& group);

  StoreSettings settings_;
  sqlite3* writer_ = nullptr;
  sqlite3* reader_ = nullptr;  // the writer itself for a database in memory
  // A transaction belongs to the connection, not to a thread, so writeLock_ is held from BEGIN to
  // COMMIT or ROLLBACK; otherwise another thread's statement would land inside it.
  std::mutex writeLock_, readLock_;
  // Reads share the writer's lock when they share its connection.
  std::mutex& ReadLock() { return reader_ == writer_ ? writeLock_ : readLock_; }
  std::unique_ptr<CommitQueue> queue_;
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
  // The tables are brought up to date before the reader opens and before the queue can commit
  // anything.
  if (!Migrate(error)) return false;
  // Each connection to ":memory:" or to an empty path gets a private database, so a second one
  // would see no tables; reads share the writer instead.
  if (settings_.path == ":memory:" || settings_.path.empty()) {
    reader_ = writer_;
  } else if ((reader_ = OpenConnection(settings_.path, error)) == nullptr) {
    return false;
  }
  // The callback keeps a bare this, so the queue must end before the store's connections and locks
  // do.
  queue_.reset(new CommitQueue(settings_.groupWindowMs,
                               [this](const std::vector<CommitQueue::Pending>& group) { return CommitScores(group); }));
  return true;
}

bool SqliteStore::Migrate(std::string* error) {
  Statement version(writer_, "PRAGMA user_version");
  if (!version.Ok() || version.Step() != SQLITE_ROW) {
    *error = Reason(writer_, "cannot read the schema version of " + settings_.path);
    return false;
  }
  const int64_t found = version.IntAt(0);
  // Ends the read before the upgrade's transaction begins on the same connection.
  version.Reset();
  if (found == kSchemaVersion) return true;
  // A newer database is refused rather than altered, since its tables may not fit the statements
  // here.
  if (found > kSchemaVersion || found < 0) {
    *error = settings_.path + " has schema version " + std::to_string(found) + "; this program reads version " +
             std::to_string(kSchemaVersion);
    return false;
  }
  // The steps from the version found, and the new version, in one transaction: a database is at
  // one version or the next, never between.
  std::string steps = "BEGIN IMMEDIATE;";
  // A new database reports version 0 and takes each step numbered above that; one at version 1,
  // with 3 current, takes steps 2 and 3. Steps are appended in list order, so the list must
  // ascend.
  for (const SchemaStep& step : SchemaSteps())
    if (step.version > found) steps += step.sqlite;
  steps += "PRAGMA user_version=" + std::to_string(kSchemaVersion) + ";COMMIT;";
  if (!Exec(writer_, steps.c_str())) {
    *error = Reason(writer_,
                    "cannot bring the tables of " + settings_.path + " to version " + std::to_string(kSchemaVersion));
    // The reason is taken first, because the rollback would overwrite the connection's error
    // message.
    Exec(writer_, "ROLLBACK");
    return false;
  }
  return true;
}

SqliteStore::~SqliteStore() {
  queue_.reset();  // its last commits use the connections
  // Also runs after a failed Open: the queue may be null, and a reader that never opened is null,
  // which sqlite3_close accepts.
  if (reader_ != writer_) sqlite3_close(reader_);
  sqlite3_close(writer_);
}

// Inserts the account or, when the name exists, replaces its hash and email; created_at keeps its
// first value.
bool SqliteStore::PutAccount(const std::string& name, const std::string& passwordHash, const std::string& email) {
  std::lock_guard<std::mutex> lock(writeLock_);
  Statement put(writer_,
                "INSERT INTO accounts (name, password_hash, email, created_at) VALUES (?1, ?2, ?3, ?4) "
                "ON CONFLICT (name) DO UPDATE SET password_hash = ?2, email = ?3");
  return put.Ok() && put.Text(1, name).Text(2, passwordHash).Text(3, email).Int(4, NowMs()).Run();
}

NewAccount SqliteStore::AddAccount(const std::string& name, const std::string& passwordHash, const std::string& email) {
  std::lock_guard<std::mutex> lock(writeLock_);
  // IMMEDIATE takes the write lock before the lookup, so no other process can add the same name or
  // email between the check and the insert.
  if (!Exec(writer_, "BEGIN IMMEDIATE")) return NewAccount::kFailed;
  // An empty email matches nobody, so many accounts may go without one, while a filled one must be
  // unique.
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
  // Only a finished COMMIT counts as added. A failed one becomes kFailed and is rolled back below,
  // so the connection is free for the next transaction.
  if (result == NewAccount::kAdded && !Exec(writer_, "COMMIT")) result = NewAccount::kFailed;
  if (result != NewAccount::kAdded) Exec(writer_, "ROLLBACK");
  return result;
}

bool SqliteStore::PasswordHash(const std::string& name, std::string* passwordHash) {
  // Declared before the statement, so the statement is finalized while the lock is still held. The
  // output is left untouched when the name is unknown.
  std::lock_guard<std::mutex> lock(ReadLock());
  Statement find(reader_, "SELECT password_hash FROM accounts WHERE name = ?1");
  if (!find.Ok() || find.Text(1, name).Step() != SQLITE_ROW) return false;
  *passwordHash = find.TextAt(0);
  return true;
}

bool SqliteStore::HasAccount(const std::string& name) {
  std::string ignored;
  // Takes no lock here: PasswordHash takes it, and a std::mutex must not be locked twice by one
  // thread.
  return PasswordHash(name, &ignored);
}

// Stores the whole group or nothing: one failed insert rolls back the others too, and the result
// goes back to the queue for the group.
bool SqliteStore::CommitScores(const std::vector<CommitQueue::Pending>& group) {
  std::lock_guard<std::mutex> lock(writeLock_);
  if (!Exec(writer_, "BEGIN IMMEDIATE")) return false;
  Statement insert(writer_, "INSERT INTO scores (game, account, score, received_at) VALUES (?1, ?2, ?3, ?4)");
  bool ok = insert.Ok();
  for (size_t i = 0; ok && i < group.size(); ++i) {
    const ScoreRecord& r = group[i].record;
    ok = insert.Int(1, r.game).Text(2, r.account).Int(3, r.score).Int(4, r.receivedAt).Run();
  }
  if (ok && Exec(writer_, "COMMIT")) return true;
  Exec(writer_, "ROLLBACK");
  return false;
}

void SqliteStore::AppendScore(const ScoreRecord& record, Committed done) {
  CommitQueue::Pending pending{record, std::move(done)};
  // Stamped on arrival, not at commit, so waiting for a group does not shift the time. A nonzero
  // time from the caller is kept.
  if (pending.record.receivedAt == 0) pending.record.receivedAt = NowMs();
  queue_->Append(std::move(pending));
}

void SqliteStore::Flush() { queue_->Flush(); }

std::vector<ScoreRecord> SqliteStore::Scores() {
  std::lock_guard<std::mutex> lock(ReadLock());
  Statement all(reader_, "SELECT game, account, score, received_at FROM scores ORDER BY id");
  return all.Ok() ? ReadScores(all) : std::vector<ScoreRecord>();
}

std::vector<ScoreRecord> SqliteStore::BestScores(int perGame) {
  std::lock_guard<std::mutex> lock(ReadLock());
  // Ranks scores within each game, with ties going to the lower id. With perGame 2 and scores 70
  // (id 2), 90 (id 3) and 70 (id 5), ids 3 and 2 come back in that order.
  Statement best(reader_,
                 "SELECT game, account, score, received_at FROM ("
                 "  SELECT *, row_number() OVER (PARTITION BY game ORDER BY score DESC, id) AS place FROM scores)"
                 " WHERE place <= ?1 ORDER BY game, place");
  return best.Ok() ? ReadScores(best.Int(1, perGame)) : std::vector<ScoreRecord>();
}

std::vector<ScoreRecord> SqliteStore::ScoresOf(const std::string& account, int limit) {
  std::lock_guard<std::mutex> lock(ReadLock());
  // Highest id first. SQLite treats a negative limit as no limit, and 0 gives an empty list.
  Statement of(reader_,
               "SELECT game, account, score, received_at FROM scores WHERE account = ?1 ORDER BY id DESC LIMIT ?2");
  return of.Ok() ? ReadScores(of.Text(1, account).Int(2, limit)) : std::vector<ScoreRecord>();
}

// Replaces the whole list in one transaction, so readers see the old list or the new one. The
// index is stored as position, which FrontEnds sorts by; an empty list just clears the table.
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

// On failure the store is destroyed on return, which closes whatever Open had opened, and error
// holds the reason.
std::unique_ptr<ScoreStore> OpenSqliteStore(const StoreSettings& settings, std::string* error) {
  std::unique_ptr<SqliteStore> store(new SqliteStore(settings));
  if (!store->Open(error)) return nullptr;
  return std::unique_ptr<ScoreStore>(std::move(store));
}

}  // namespace score_service
