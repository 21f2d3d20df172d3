// The store in one SQLite database: WAL journal, every commit flushed to disk (synchronous FULL),
// and uploads committed in groups by one thread, so that a burst of uploads costs one flush.
// File databases get a second connection for reads, which WAL lets run beside a commit.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <mutex>

#include "commit_queue.h"
#include "score_schema.h"
#include "score_store.h"

namespace score_service {
namespace {

// Wall-clock milliseconds since the epoch. The system clock is used, not a steady one, because the
// values are stored in rows and compared again later, also by other connections and after a
// restart.
int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// One prepared statement, reset after each use.
class Statement {
 public:
  // A failed prepare leaves `statement_` null and its reason in the connection, so callers test
  // Ok() before they bind or step. Only the first statement of `sql` is compiled; scripts of
  // several go through Exec.
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr); }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool Ok() const { return statement_ != nullptr; }
  // Parameters count from 1, while the columns of TextAt and IntAt count from 0. The explicit
  // length keeps bytes after an embedded NUL, and SQLITE_TRANSIENT makes SQLite copy the text, so
  // the string may be gone before Step.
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
  // For statements that give no rows: a returned row counts as failure here, as an error does. The
  // result is taken before the reset, which leaves the statement ready for the next set of
  // bindings, as the insert loops need.
  bool Run() {
    const int rc = Step();
    Reset();
    return rc == SQLITE_DONE;
  }
  // Resetting ends the statement's hold on its read or write; the bindings survive that, so they
  // are cleared separately and go back to NULL.
  void Reset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  // The pointer belongs to SQLite and holds only until the next Step or Reset, hence the copy. The
  // size is asked for after the blob, since fetching the value may convert it and change its
  // length.
  std::string TextAt(int i) {
    const void* bytes = sqlite3_column_blob(statement_, i);
    return std::string(static_cast<const char*>(bytes), static_cast<size_t>(sqlite3_column_bytes(statement_, i)));
  }
  int64_t IntAt(int i) { return sqlite3_column_int64(statement_, i); }

 private:
  sqlite3_stmt* statement_ = nullptr;
};

bool Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Must be called before another call on `db`, which would replace the message. A null handle is
// what sqlite3_open_v2 leaves when it could not even allocate the connection.
std::string Reason(sqlite3* db, const std::string& what) {
  return what + ": " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory");
}

sqlite3* OpenConnection(const std::string& path, std::string* error) {
  sqlite3* db = nullptr;
  // A failed open usually still yields a handle, which carries the error message and has to be
  // closed once that is read.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr) !=
      SQLITE_OK) {
    *error = Reason(db, "cannot open " + path);
    sqlite3_close(db);
    return nullptr;
  }
  // Another connection's lock is waited for up to five seconds before a statement fails with
  // SQLITE_BUSY. The connections of one store are separate to SQLite, so they can meet each
  // other's locks too.
  sqlite3_busy_timeout(db, 5000);
  return db;
}

// Relies on the column order game, account, score, received_at; a query read through this must
// select those four first. Further columns may follow, as the place does in Board.
ScoreRecord RecordAt(Statement& s) {
  return {static_cast<int32_t>(s.IntAt(0)), s.TextAt(1), static_cast<int32_t>(s.IntAt(2)), s.IntAt(3)};
}

// Every row into `records`; false when the read stopped on an error (a damaged page reads as the
// end of the rows otherwise, and a table would look empty).
bool ReadScores(Statement& s, std::vector<ScoreRecord>* records) {
  // The last result is kept because both the end of the rows and an error leave the loop. Rows
  // read before an error stay in `records`.
  int rc;
  while ((rc = s.Step()) == SQLITE_ROW) records->push_back(RecordAt(s));
  s.Reset();
  return rc == SQLITE_DONE;
}

// Whether the database's pages hold together; `problem` gets SQLite's first findings.
bool Sound(sqlite3* db, StoreSettings::Check check, std::string* problem) {
  if (check == StoreSettings::Check::kNone) return true;
  Statement s(db, check == StoreSettings::Check::kFull ? "PRAGMA integrity_check(10)" : "PRAGMA quick_check(10)");
  if (!s.Ok()) {
    *problem = sqlite3_errmsg(db);
    return false;
  }
  int rc;
  // Findings are joined: rows "a" and "b" give "a; b", and an error that stops the check is added
  // at the end. So an "ok" followed by an error is no longer equal to "ok", and the database is
  // refused.
  std::string found;
  while ((rc = s.Step()) == SQLITE_ROW) found += (found.empty() ? "" : "; ") + s.TextAt(0);
  if (rc != SQLITE_DONE) found += (found.empty() ? "" : "; ") + std::string(sqlite3_errmsg(db));
  s.Reset();
  if (found == "ok") return true;
  *problem = found;
  return false;
}

// Open asks for a name only after Sound has failed, which it can't do for kNone, so two names are
// enough.
const char* CheckName(StoreSettings::Check check) {
  return check == StoreSettings::Check::kFull ? "integrity check" : "quick check";
}

// Up to four connections to one database, each guarded by its own mutex, which a method holds from
// its first statement to its last. That also keeps sqlite3_errmsg and the last row id from being
// replaced by another thread in between. Uploads alone take a detour: AppendScore queues them, and
// the queue hands groups to CommitScores. Open must succeed before any other method is called.
class SqliteStore : public ScoreStore {
 public:
  explicit SqliteStore(const StoreSettings& settings) : settings_(settings) {}
  ~SqliteStore() override;

  bool Open(std::string* error);

  bool PutAccount(const std::string& name, const std::string& passwordHash, const std::string& email) override;
  NewAccount AddAccount(const std::string& name, const std::string& passwordHash, const std::string& email) override;
  bool PasswordHash(const std::string& name, std::string* passwordHash) override;
  bool ReplacePasswordHash(const std::string& name, const std::string& from, const std::string& to) override;
  bool HasAccount(const std::string& name) override;
  void AppendScore(const ScoreRecord& record, Committed done) override;
  void Flush() override;
  CommitCounts Counts() override { return queue_->Counts(); }
  // Gives 0 for an empty table and -1 when the read fails. It sees committed rows only, not
  // uploads still in the queue. The statement is declared after the lock, so it is finalized while
  // the lock is still held.
  int64_t LastScoreId() override {
    std::lock_guard<std::mutex> lock(PageLock());
    Statement last(pager_, "SELECT coalesce(max(id), 0) FROM scores");
    return last.Ok() && last.Step() == SQLITE_ROW ? last.IntAt(0) : -1;
  }
  std::vector<ScoreRecord> Scores() override;
  bool Board(int64_t firstGame, int games, int players, BoardSlice* slice) override;
  bool ScoresOf(const std::string& account, int limit, std::vector<ScoreRecord>* scores) override;
  bool SetFrontEnds(const std::vector<FrontEndAddress>& list) override;
  std::vector<FrontEndAddress> FrontEnds() override;
  int64_t JoinFrontEnds(const FrontEndAddress& address) override;
  bool ReportFrontEnd(int64_t id, const FrontEndAddress& address, int64_t connections, int64_t forgetAfterMs) override;
  bool LeaveFrontEnds(int64_t id) override;
  std::vector<LiveFrontEnd> LiveFrontEnds(int64_t seenWithinMs) override;
  Claim ClaimLogin(const std::string& account, int64_t frontEnd, int64_t session, int64_t liveWithinMs) override;
  bool ReleaseLogins(int64_t frontEnd, int64_t session) override;

 private:
  bool Migrate(std::string* error);
  bool CommitScores(const std::vector<CommitQueue::Pending>& group);
  // A failed read or commit, into the journal with SQLite's reason.
  void Problem(sqlite3* db, const std::string& what);

  StoreSettings settings_;
  sqlite3* writer_ = nullptr;
  // Logins' reads and the score page's each have a connection of their own, so that building a
  // page never holds up a password check. Both are the writer itself for a database in memory.
  sqlite3* reader_ = nullptr;
  sqlite3* pager_ = nullptr;
  // Front-ends' reports and logins: rows that are worth nothing after a crash (a login of a
  // front-end that stopped reporting is free anyway), committed without waiting for the disk
  // (synchronous=NORMAL), so a login does not cost a flush. The writer for a database in memory.
  sqlite3* state_ = nullptr;
  // When connections are shared, their locks must be too: a statement run on `writer_` under
  // another mutex could slip into a transaction that a different thread has open there.
  std::mutex writeLock_, readLock_, pageLock_, stateLock_;
  // Reads share the writer's lock when they share its connection.
  std::mutex& ReadLock() { return reader_ == writer_ ? writeLock_ : readLock_; }
  std::mutex& PageLock() { return pager_ == writer_ ? writeLock_ : pageLock_; }
  std::mutex& StateLock() { return state_ == writer_ ? writeLock_ : stateLock_; }
  std::unique_ptr<CommitQueue> queue_;
};

// The order matters. The check runs before anything is written, the tables are brought up to date
// before other connections use them, and the queue starts last because its commits need the writer
// and the tables. A failure at any step may leave some connections open; the destructor closes
// them.
bool SqliteStore::Open(std::string* error) {
  writer_ = OpenConnection(settings_.path, error);
  if (writer_ == nullptr) return false;
  std::string problem;
  if (!Sound(writer_, settings_.check, &problem)) {
    *error = settings_.path + " is damaged (SQLite's " + CheckName(settings_.check) + ": " + problem +
             "); the service does not serve from it. Restore it from a backup (score_service --backup).";
    return false;
  }
  // WAL keeps readers off the writer's way; FULL flushes the log at every commit, so an
  // acknowledged upload outlives a crash of the process and of the machine.
  if (!Exec(writer_, "PRAGMA journal_mode=WAL") || !Exec(writer_, "PRAGMA synchronous=FULL")) {
    *error = Reason(writer_, "cannot set up " + settings_.path);
    return false;
  }
  if (!Migrate(error)) return false;
  if (settings_.path == ":memory:" || settings_.path.empty()) {
    // Each connection to such a path would get a private, empty database of its own, so all roles
    // share the one that Migrate has just filled.
    reader_ = pager_ = state_ = writer_;
  } else if ((reader_ = OpenConnection(settings_.path, error)) == nullptr ||
             (pager_ = OpenConnection(settings_.path, error)) == nullptr ||
             (state_ = OpenConnection(settings_.path, error)) == nullptr) {
    return false;
  } else if (!Exec(state_, "PRAGMA synchronous=NORMAL")) {
    *error = Reason(state_, "cannot set up " + settings_.path);
    return false;
  }
  queue_.reset(new CommitQueue(settings_.groupWindowMs,
                               [this](const std::vector<CommitQueue::Pending>& group) { return CommitScores(group); }));
  return true;
}

// A new database reports version 0 and so gets every step above 0. With kSchemaVersion at 3 and a
// file at 1, the steps numbered 2 and 3 are run. A version above the program's own is refused and
// the file's tables are left as they are.
bool SqliteStore::Migrate(std::string* error) {
  Statement version(writer_, "PRAGMA user_version");
  if (!version.Ok() || version.Step() != SQLITE_ROW) {
    *error = Reason(writer_, "cannot read the schema version of " + settings_.path);
    return false;
  }
  const int64_t found = version.IntAt(0);
  // Ends the read before the script opens its own transaction on the same connection.
  version.Reset();
  if (found == kSchemaVersion) return true;
  if (found > kSchemaVersion || found < 0) {
    *error = settings_.path + " has schema version " + std::to_string(found) + "; this program reads version " +
             std::to_string(kSchemaVersion);
    return false;
  }
  // The steps from the version found, and the new version, in one transaction: a database is at
  // one version or the next, never between.
  std::string steps = "BEGIN IMMEDIATE;";
  for (const SchemaStep& step : SchemaSteps())
    if (step.version > found) steps += step.sqlite;
  steps += "PRAGMA user_version=" + std::to_string(kSchemaVersion) + ";COMMIT;";
  if (!Exec(writer_, steps.c_str())) {
    *error = Reason(writer_,
                    "cannot bring the tables of " + settings_.path + " to version " + std::to_string(kSchemaVersion));
    // sqlite3_exec stops at the first statement that fails and leaves the transaction open. The
    // reason was taken first, since the rollback would replace it.
    Exec(writer_, "ROLLBACK");
    return false;
  }
  return true;
}

SqliteStore::~SqliteStore() {
  queue_.reset();  // its last commits use the connections
  // A shared connection is closed once, as the writer. After an Open that failed early these
  // pointers may be null, which sqlite3_close ignores.
  if (reader_ != writer_) sqlite3_close(reader_);
  if (pager_ != writer_) sqlite3_close(pager_);
  if (state_ != writer_) sqlite3_close(state_);
  sqlite3_close(writer_);
}

// Called with the lock of `db` held and before any ROLLBACK, so that the message is still that of
// the failed statement. Without a journal function the failure shows only in the caller's result.
void SqliteStore::Problem(sqlite3* db, const std::string& what) {
  if (settings_.journal)
    settings_.journal("store: " + what + " failed: " + sqlite3_errmsg(db) + " (" +
                      std::to_string(sqlite3_extended_errcode(db)) + ")");
}

// Creates the account or overwrites its hash and email. On an existing name `created_at` is not in
// the update, so the first creation time stays.
bool SqliteStore::PutAccount(const std::string& name, const std::string& passwordHash, const std::string& email) {
  std::lock_guard<std::mutex> lock(writeLock_);
  Statement put(writer_,
                "INSERT INTO accounts (name, password_hash, email, created_at) VALUES (?1, ?2, ?3, ?4) "
                "ON CONFLICT (name) DO UPDATE SET password_hash = ?2, email = ?3");
  if (put.Ok() && put.Text(1, name).Text(2, passwordHash).Text(3, email).Int(4, NowMs()).Run()) return true;
  Problem(writer_, "storing an account");
  return false;
}

NewAccount SqliteStore::AddAccount(const std::string& name, const std::string& passwordHash, const std::string& email) {
  std::lock_guard<std::mutex> lock(writeLock_);
  // IMMEDIATE takes the database's write lock before the check, so no other connection, not even
  // in another process, can insert the same name or email between the SELECT and the INSERT.
  if (!Exec(writer_, "BEGIN IMMEDIATE")) {
    Problem(writer_, "a registration's commit");
    return NewAccount::kFailed;
  }
  // An empty email matches nobody, so any number of accounts may go without one; a name that is
  // already there is always a conflict.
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
  // kAdded is provisional until the commit succeeds. Every other outcome, kTaken included, ends in
  // the rollback below, which also frees the write lock; a name that is taken is an ordinary
  // answer and is not journalled.
  if (result == NewAccount::kAdded && !Exec(writer_, "COMMIT")) result = NewAccount::kFailed;
  if (result == NewAccount::kFailed) Problem(writer_, "a registration's commit");
  if (result != NewAccount::kAdded) Exec(writer_, "ROLLBACK");
  return result;
}

// False means either no such account or a failed read; only the latter is journalled.
// `passwordHash` is written only on true.
bool SqliteStore::PasswordHash(const std::string& name, std::string* passwordHash) {
  std::lock_guard<std::mutex> lock(ReadLock());
  Statement find(reader_, "SELECT password_hash FROM accounts WHERE name = ?1");
  const int rc = find.Ok() ? find.Text(1, name).Step() : SQLITE_ERROR;
  if (rc == SQLITE_ROW) {
    *passwordHash = find.TextAt(0);
    return true;
  }
  if (rc != SQLITE_DONE) Problem(reader_, "reading an account");
  return false;
}

bool SqliteStore::ReplacePasswordHash(const std::string& name, const std::string& from, const std::string& to) {
  std::lock_guard<std::mutex> lock(writeLock_);
  // The old hash in the WHERE makes this a compare-and-swap: if the password was changed since
  // `from` was read, no row matches and the newer hash stays. That still returns true, which means
  // the statement ran, not that a row changed.
  Statement replace(writer_, "UPDATE accounts SET password_hash = ?3 WHERE name = ?1 AND password_hash = ?2");
  if (replace.Ok() && replace.Text(1, name).Text(2, from).Text(3, to).Run()) return true;
  Problem(writer_, "storing a stronger password hash");
  return false;
}

bool SqliteStore::HasAccount(const std::string& name) {
  std::string ignored;
  return PasswordHash(name, &ignored);
}

// The queue's callback: the whole group is committed or none of it, so one failed insert fails
// every upload of the group. It shares the writer's lock with account changes, which wait while a
// group is being written and flushed.
bool SqliteStore::CommitScores(const std::vector<CommitQueue::Pending>& group) {
  std::lock_guard<std::mutex> lock(writeLock_);
  bool ok = Exec(writer_, "BEGIN IMMEDIATE");
  Statement insert(writer_, "INSERT INTO scores (game, account, score, received_at) VALUES (?1, ?2, ?3, ?4)");
  ok = ok && insert.Ok();
  for (size_t i = 0; ok && i < group.size(); ++i) {
    const ScoreRecord& r = group[i].record;
    // Run resets the statement, so one prepared insert serves the whole group. The first failure
    // ends the loop through `ok`.
    ok = insert.Int(1, r.game).Text(2, r.account).Int(3, r.score).Int(4, r.receivedAt).Run();
  }
  // The COMMIT is where the log is flushed, once for however many rows the group has. Only after
  // it may the group be reported as stored.
  if (ok && Exec(writer_, "COMMIT")) return true;
  Problem(writer_, "the commit of " + std::to_string(group.size()) + " score(s)");
  Exec(writer_, "ROLLBACK");
  return false;
}

void SqliteStore::AppendScore(const ScoreRecord& record, Committed done) {
  CommitQueue::Pending pending{record, std::move(done)};
  // A time of 0 means not yet stamped. It is filled in before queueing, so the row carries the
  // time of the upload and not that of the later group commit.
  if (pending.record.receivedAt == 0) pending.record.receivedAt = NowMs();
  queue_->Append(std::move(pending));
}

void SqliteStore::Flush() { queue_->Flush(); }

// In order of insertion. After a failed read the result holds the rows read until then, possibly
// none, and the journal has the reason.
std::vector<ScoreRecord> SqliteStore::Scores() {
  std::lock_guard<std::mutex> lock(ReadLock());
  Statement all(reader_, "SELECT game, account, score, received_at FROM scores ORDER BY id");
  std::vector<ScoreRecord> records;
  if (!all.Ok() || !ReadScores(all, &records)) Problem(reader_, "reading the scores");
  return records;
}

// One read transaction, so that the count and the page agree with each other.
bool SqliteStore::Board(int64_t firstGame, int games, int players, BoardSlice* slice) {
  std::lock_guard<std::mutex> lock(PageLock());
  // `firstGame` is an offset into the distinct games in ascending order, not a game's number: 20
  // with `games` 10 gives the 21st to the 30th. `slice->games` counts all games, whatever the
  // page.
  slice->games = 0;
  slice->entries.clear();
  // The ranking, by example: a player with 70 (id 3), 90 (id 5) and 90 (id 9) enters once, with 90
  // and the time of id 5. If the best scores of three players are 90, 90 and 80, their places are
  // 1, 1 and 3, while `n` runs 1, 2, 3 with the earlier upload first. With `players` at 2 the
  // third is cut off, so a tie never makes the list longer.
  Statement count(pager_, "SELECT count(*) FROM (SELECT DISTINCT game FROM scores)");
  // Each player's best score per game, the earliest upload of it, then the players ranked.
  Statement board(pager_,
                  "WITH page AS (SELECT DISTINCT game FROM scores ORDER BY game LIMIT ?2 OFFSET ?1),"
                  " best AS (SELECT game, account, max(score) AS score FROM scores JOIN page USING (game)"
                  "          GROUP BY game, account),"
                  " first AS (SELECT b.game, b.account, b.score, min(s.id) AS id FROM best b JOIN scores s"
                  "           ON s.game = b.game AND s.account = b.account AND s.score = b.score"
                  "           GROUP BY b.game, b.account),"
                  " ranked AS (SELECT id, game, account, score,"
                  "            rank() OVER (PARTITION BY game ORDER BY score DESC) AS place,"
                  "            row_number() OVER (PARTITION BY game ORDER BY score DESC, id) AS n FROM first)"
                  " SELECT r.game, r.account, r.score, s.received_at, r.place FROM ranked r JOIN scores s"
                  " ON s.id = r.id WHERE r.n <= ?3 ORDER BY r.game, r.n");
  // A plain BEGIN takes no lock yet; the snapshot is fixed by the first read, the count, and the
  // open transaction keeps it for the board query even if scores are committed in between.
  bool ok = Exec(pager_, "BEGIN") && count.Ok() && board.Ok() && count.Step() == SQLITE_ROW;
  if (ok) slice->games = count.IntAt(0);
  count.Reset();
  int rc = SQLITE_DONE;
  if (ok) {
    board.Int(1, firstGame).Int(2, games).Int(3, players);
    while ((rc = board.Step()) == SQLITE_ROW) slice->entries.push_back({RecordAt(board), board.IntAt(4)});
    board.Reset();
    ok = rc == SQLITE_DONE;
  }
  if (!ok) Problem(pager_, "reading the board");
  // Run on failure too. There is nothing to write, but a transaction left open would make the next
  // BEGIN on this connection fail and would keep holding its old snapshot.
  Exec(pager_, "COMMIT");
  return ok;
}

// Newest first by id, that is by order of insertion and not by `received_at`. An account without
// scores gives true and an empty list; false is left for a failed read.
bool SqliteStore::ScoresOf(const std::string& account, int limit, std::vector<ScoreRecord>* scores) {
  std::lock_guard<std::mutex> lock(PageLock());
  scores->clear();
  Statement of(pager_,
               "SELECT game, account, score, received_at FROM scores WHERE account = ?1 ORDER BY id DESC LIMIT ?2");
  if (of.Ok() && ReadScores(of.Text(1, account).Int(2, limit), scores)) return true;
  Problem(pager_, "reading an account's scores");
  return false;
}

bool SqliteStore::SetFrontEnds(const std::vector<FrontEndAddress>& list) {
  std::lock_guard<std::mutex> lock(writeLock_);
  if (!Exec(writer_, "BEGIN IMMEDIATE")) return false;
  Statement add(writer_, "INSERT INTO front_ends (position, host, port) VALUES (?1, ?2, ?3)");
  // Delete and inserts share one transaction, so a reader sees the old list or the new one, never
  // a mixture. The index in `list` becomes the position by which FrontEnds sorts, and an empty
  // list simply empties the table.
  bool ok = Exec(writer_, "DELETE FROM front_ends") && add.Ok();
  for (size_t i = 0; ok && i < list.size(); ++i)
    ok = add.Int(1, static_cast<int64_t>(i)).Text(2, list[i].host).Int(3, list[i].port).Run();
  if (ok && Exec(writer_, "COMMIT")) return true;
  Problem(writer_, "storing the router's list");
  Exec(writer_, "ROLLBACK");
  return false;
}

std::vector<FrontEndAddress> SqliteStore::FrontEnds() {
  std::lock_guard<std::mutex> lock(ReadLock());
  Statement all(reader_, "SELECT host, port FROM front_ends ORDER BY position");
  std::vector<FrontEndAddress> list;
  // Starts as an error when the prepare failed, so the loop is skipped and the failure is
  // journalled instead of passing for an empty list.
  int rc = all.Ok() ? SQLITE_ROW : SQLITE_ERROR;
  while (all.Ok() && (rc = all.Step()) == SQLITE_ROW)
    list.push_back({all.TextAt(0), static_cast<uint16_t>(all.IntAt(1))});
  if (rc != SQLITE_DONE) Problem(reader_, "reading the router's list");
  return list;
}

int64_t SqliteStore::JoinFrontEnds(const FrontEndAddress& address) {
  std::lock_guard<std::mutex> lock(StateLock());
  Statement add(state_, "INSERT INTO live_front_ends (host, port, connections, seen_at) VALUES (?1, ?2, 0, ?3)");
  if (!add.Ok() || !add.Text(1, address.host).Int(2, address.port).Int(3, NowMs()).Run()) {
    Problem(state_, "joining the live front-ends");
    return 0;
  }
  // The last row id is kept per connection, so it is this insert's as long as the lock is held.
  // Ids that SQLite assigns in a table without negative ids start at 1, which leaves 0 free to
  // mean failure.
  return sqlite3_last_insert_rowid(state_);
}

bool SqliteStore::ReportFrontEnd(int64_t id, const FrontEndAddress& address, int64_t connections,
                                 int64_t forgetAfterMs) {
  std::lock_guard<std::mutex> lock(StateLock());
  const int64_t now = NowMs();
  if (!Exec(state_, "BEGIN IMMEDIATE")) return false;
  // An insert with the known id, not a plain update: a front-end whose row was forgotten after a
  // long silence comes back under the same id with its next report.
  Statement report(state_,
                   "INSERT INTO live_front_ends (id, host, port, connections, seen_at) VALUES (?1, ?2, ?3, ?4, ?5) "
                   "ON CONFLICT (id) DO UPDATE SET host = ?2, port = ?3, connections = ?4, seen_at = ?5");
  Statement forgetLogins(state_,
                         "DELETE FROM logins WHERE front_end IN (SELECT id FROM live_front_ends WHERE seen_at < ?1)");
  Statement forget(state_, "DELETE FROM live_front_ends WHERE seen_at < ?1");
  // The order counts. The own row is refreshed first, so with a positive `forgetAfterMs` it can't
  // be among the forgotten, and logins go before the rows through which their silent front-ends
  // are found. With `now` 100000 and `forgetAfterMs` 30000, a row last seen at 69999 goes and one
  // seen at 70000 stays.
  const bool ok = report.Ok() && forgetLogins.Ok() && forget.Ok() &&
                  report.Int(1, id).Text(2, address.host).Int(3, address.port).Int(4, connections).Int(5, now).Run() &&
                  forgetLogins.Int(1, now - forgetAfterMs).Run() && forget.Int(1, now - forgetAfterMs).Run();
  if (ok && Exec(state_, "COMMIT")) return true;
  Problem(state_, "this front-end's report");
  Exec(state_, "ROLLBACK");
  return false;
}

// The logins go in the same transaction as the front-end's row, so its accounts become free at
// once instead of after a timeout. An id that is no longer there is no error.
bool SqliteStore::LeaveFrontEnds(int64_t id) {
  std::lock_guard<std::mutex> lock(StateLock());
  if (!Exec(state_, "BEGIN IMMEDIATE")) return false;
  Statement logins(state_, "DELETE FROM logins WHERE front_end = ?1");
  Statement row(state_, "DELETE FROM live_front_ends WHERE id = ?1");
  if (logins.Ok() && row.Ok() && logins.Int(1, id).Run() && row.Int(1, id).Run() && Exec(state_, "COMMIT")) return true;
  Problem(state_, "leaving the live front-ends");
  Exec(state_, "ROLLBACK");
  return false;
}

std::vector<LiveFrontEnd> SqliteStore::LiveFrontEnds(int64_t seenWithinMs) {
  std::lock_guard<std::mutex> lock(StateLock());
  // Rows with port 0 are left out. The rest come with the fewest connections first, and equal
  // counts in the order of their ids.
  Statement live(state_,
                 "SELECT host, port, connections FROM live_front_ends WHERE port <> 0 AND seen_at >= ?1 "
                 "ORDER BY connections, id");
  std::vector<LiveFrontEnd> list;
  int rc = SQLITE_ERROR;
  if (live.Ok()) {
    live.Int(1, NowMs() - seenWithinMs);
    while ((rc = live.Step()) == SQLITE_ROW)
      list.push_back({{live.TextAt(0), static_cast<uint16_t>(live.IntAt(1))}, live.IntAt(2)});
  }
  if (rc != SQLITE_DONE) Problem(state_, "reading the live front-ends");
  return list;
}

// Claims in a single statement, so two front-ends asking at the same moment can't both win. Say
// front-end 4 holds the account with session 9: a claim by 4 and 9 succeeds again and renews
// `since`; one by 4 and 10 gets kElsewhere while 4 is reporting; once 4 was last seen before `now
// - liveWithinMs`, or has no row, anyone may take it.
Claim SqliteStore::ClaimLogin(const std::string& account, int64_t frontEnd, int64_t session, int64_t liveWithinMs) {
  std::lock_guard<std::mutex> lock(StateLock());
  const int64_t now = NowMs();
  // Taken over only from this very connection or from a front-end that stopped reporting.
  Statement claim(state_,
                  "INSERT INTO logins (account, front_end, session, since) VALUES (?1, ?2, ?3, ?4) "
                  "ON CONFLICT (account) DO UPDATE SET front_end = ?2, session = ?3, since = ?4 "
                  "WHERE (logins.front_end = ?2 AND logins.session = ?3) OR NOT EXISTS ("
                  "  SELECT 1 FROM live_front_ends f WHERE f.id = logins.front_end AND f.seen_at >= ?5) "
                  "RETURNING account");
  // RETURNING gives a row only if one was inserted or updated. When the WHERE refuses the
  // takeover, the statement finishes without a row and without an error, so SQLITE_DONE here means
  // the login is held elsewhere. One step is enough, since SQLite makes the changes before it
  // returns the first row.
  const int rc =
      claim.Ok() ? claim.Text(1, account).Int(2, frontEnd).Int(3, session).Int(4, now).Int(5, now - liveWithinMs).Step()
                 : SQLITE_ERROR;
  claim.Reset();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) Problem(state_, "a login's claim");
  return rc == SQLITE_ROW ? Claim::kHeld : rc == SQLITE_DONE ? Claim::kElsewhere : Claim::kFailed;
}

bool SqliteStore::ReleaseLogins(int64_t frontEnd, int64_t session) {
  std::lock_guard<std::mutex> lock(StateLock());
  // Both numbers must match, so a login that another connection has taken over in the meantime is
  // kept. Nothing to release is a success as well.
  Statement release(state_, "DELETE FROM logins WHERE front_end = ?1 AND session = ?2");
  if (release.Ok() && release.Int(1, frontEnd).Int(2, session).Run()) return true;
  Problem(state_, "releasing a connection's logins");
  return false;
}

}  // namespace

std::unique_ptr<ScoreStore> OpenSqliteStore(const StoreSettings& settings, std::string* error) {
  std::unique_ptr<SqliteStore> store(new SqliteStore(settings));
  // On failure the half-opened store is destroyed here, which closes whatever connections it had;
  // `error` has the reason.
  if (!store->Open(error)) return nullptr;
  return std::unique_ptr<ScoreStore>(std::move(store));
}

bool BackupSqliteDatabase(const std::string& from, const std::string& to, std::string* error) {
  // The refusal comes before anything is opened, because every failure further down deletes `to`.
  if (FILE* existing = std::fopen(to.c_str(), "rb")) {
    std::fclose(existing);
    *error = to + " exists already; a backup goes to a new file";
    return false;
  }
  sqlite3* source = nullptr;
  sqlite3* copy = nullptr;
  // Without SQLITE_OPEN_CREATE: a mistyped path is an error, not an empty database copied.
  if (sqlite3_open_v2(from.c_str(), &source, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    *error = Reason(source, "cannot open " + from);
  } else if (sqlite3_open_v2(to.c_str(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    *error = Reason(copy, "cannot create " + to);
  } else {
    sqlite3_busy_timeout(source, 5000);
    sqlite3_busy_timeout(copy, 5000);
    // All pages in one step: the copy reads one snapshot of the source, and commits made
    // meanwhile by the service's own connections do not restart it.
    sqlite3_backup* backup = sqlite3_backup_init(copy, "main", source, "main");
    // With -1 the step copies all remaining pages. If the backup could not start, its reason is in
    // the destination connection, as is that of a failed step, so the message is read from `copy`.
    const int rc = backup != nullptr ? sqlite3_backup_step(backup, -1) : SQLITE_ERROR;
    // Has to come before the check: the destination connection must not be used for anything else
    // while the backup is open.
    sqlite3_backup_finish(backup);
    std::string problem;
    if (rc != SQLITE_DONE)
      *error = Reason(copy, "the backup of " + from + " to " + to + " failed");
    else if (!Sound(copy, StoreSettings::Check::kFull, &problem))
      *error = "the backup " + to + " fails SQLite's integrity check: " + problem;
    else
      error->clear();
  }
  // Both are closed before the files are removed. By then the messages have been copied into
  // `error`, and closing a null handle does nothing.
  sqlite3_close(source);
  sqlite3_close(copy);
  // `error` doubles as the result: the one successful branch clears it, the others fill it. What a
  // failed backup left behind is deleted, its rollback journal included, so that no partial copy
  // is taken for a good one.
  if (error->empty()) return true;
  std::remove(to.c_str());
  std::remove((to + "-journal").c_str());
  return false;
}

}  // namespace score_service
