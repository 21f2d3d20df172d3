// The store in a PostgreSQL database through libpq, for front-ends of several machines sharing
// one store. The same tables and rules as SQLite's (score_schema.cpp): uploads committed in
// groups by one thread, each acknowledged only once its commit is durable (the server's
// synchronous_commit, on by default); a taken name or e-mail refused by the unique constraints,
// which hold between front-ends too. Every statement is sent with its values as parameters.
// One connection writes and one reads, each under a lock of its own; a connection the server
// dropped is opened again at its next use.
#include <libpq-fe.h>

#include <chrono>
#include <cstdlib>
#include <mutex>

#include "commit_queue.h"
#include "score_schema.h"
#include "score_store.h"

namespace score_service {
namespace {

// Any number of the same program at once may find a database without tables: the one that
// holds this advisory lock brings the tables to this program's version, the others then find
// them there.
constexpr long long kSchemaLockKey = 0x5C0E5C0E;

// The server's clock, in milliseconds since 1970: front-ends on several machines are compared by
// one clock.
#define SERVER_NOW_MS "(extract(epoch FROM clock_timestamp()) * 1000)::bigint"

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// A statement's value: bytea goes as its bytes (binary), everything else as text.
struct Param {
  std::string bytes;
  bool binary;
};
Param Bytes(const std::string& bytes) { return {bytes, true}; }
Param Text(const std::string& text) { return {text, false}; }
Param Int(int64_t value) { return {std::to_string(value), false}; }

// A statement's result, in binary form (integers in network order, bytea and text as bytes).
class Result {
 public:
  explicit Result(PGresult* result) : result_(result) {}
  ~Result() { PQclear(result_); }
  Result(Result&& other) noexcept : result_(other.result_) { other.result_ = nullptr; }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;

  bool Ok() const {
    const ExecStatusType status = PQresultStatus(result_);
    return result_ != nullptr && (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK);
  }
  int Rows() const { return Ok() ? PQntuples(result_) : 0; }
  // Rows inserted, updated or deleted.
  long Changed() const { return Ok() ? std::atol(PQcmdTuples(result_)) : 0; }
  std::string BytesAt(int row, int column) const {
    return std::string(PQgetvalue(result_, row, column), static_cast<size_t>(PQgetlength(result_, row, column)));
  }
  int64_t IntAt(int row, int column) const {
    const auto* bytes = reinterpret_cast<const unsigned char*>(PQgetvalue(result_, row, column));
    const int size = PQgetlength(result_, row, column);
    uint64_t value = 0;
    for (int i = 0; i < size; ++i) value = value << 8 | bytes[i];
    // Sign-extends a 2- or 4-byte integer.
    if (size > 0 && size < 8 && (bytes[0] & 0x80) != 0) value |= ~uint64_t(0) << (8 * size);
    return static_cast<int64_t>(value);
  }

 private:
  PGresult* result_;
};

class Connection {
 public:
  ~Connection() { PQfinish(connection_); }

  // `url` is never repeated in `error`: it may hold a password.
  bool Open(const std::string& url, std::string* error, const char* options = "-c statement_timeout=30000") {
    // Bounds for a server that does not answer, given first so that the URL's own win: a connect
    // gives up after 10 s, a connection whose server went silent is found dead by TCP keep-alive
    // within about a minute, and no statement runs longer than 30 s.
    const char* keys[] = {"connect_timeout",     "keepalives",       "keepalives_idle",
                          "keepalives_interval", "keepalives_count", "options",
                          "application_name",    "dbname",           nullptr};
    const char* values[] = {"10",        "1",    "30", "10", "3", "-c statement_timeout=30000", "score_service",
                            url.c_str(), nullptr};
    connection_ = PQconnectdbParams(keys, values, 1);
    if (PQstatus(connection_) != CONNECTION_OK) {
      *error = std::string("cannot connect to the PostgreSQL database: ") + Error();
      return false;
    }
    return true;
  }
  std::string Error() const {
    std::string text = connection_ != nullptr ? PQerrorMessage(connection_) : "out of memory";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
  }
  // One statement with its values as parameters.
  Result Run(const std::string& sql, const std::vector<Param>& params = {}) {
    Reconnect();
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    for (const Param& p : params) {
      values.push_back(p.bytes.data());
      lengths.push_back(static_cast<int>(p.bytes.size()));
      formats.push_back(p.binary ? 1 : 0);
    }
    return Result(PQexecParams(connection_, sql.c_str(), static_cast<int>(params.size()), nullptr, values.data(),
                               lengths.data(), formats.data(), 1));
  }
  // Statements of this program's own text, without values.
  bool Exec(const char* sql) {
    Reconnect();
    return Result(PQexec(connection_, sql)).Ok();
  }

 private:
  // A statement that fails because the server went is not sent again (it may have been done);
  // the connection is opened again for the next.
  void Reconnect() {
    if (PQstatus(connection_) == CONNECTION_BAD) PQreset(connection_);
  }
  PGconn* connection_ = nullptr;
};

std::vector<ScoreRecord> ReadScores(const Result& r) {
  std::vector<ScoreRecord> records;
  for (int i = 0; i < r.Rows(); ++i)
    records.push_back(
        {static_cast<int32_t>(r.IntAt(i, 0)), r.BytesAt(i, 1), static_cast<int32_t>(r.IntAt(i, 2)), r.IntAt(i, 3)});
  return records;
}

class PostgresStore : public ScoreStore {
 public:
  explicit PostgresStore(const StoreSettings& settings) : settings_(settings) {}
  ~PostgresStore() override { queue_.reset(); }  // its last commits use the writer

  bool Open(std::string* error);

  bool PutAccount(const std::string& name, const std::string& passwordHash, const std::string& email) override;
  NewAccount AddAccount(const std::string& name, const std::string& passwordHash, const std::string& email) override;
  bool PasswordHash(const std::string& name, std::string* passwordHash) override;
  bool ReplacePasswordHash(const std::string& name, const std::string& from, const std::string& to) override;
  bool HasAccount(const std::string& name) override;
  void AppendScore(const ScoreRecord& record, Committed done) override;
  void Flush() override { queue_->Flush(); }
  CommitCounts Counts() override { return queue_->Counts(); }
  int64_t LastScoreId() override {
    std::lock_guard<std::mutex> lock(pageLock_);
    Result last = pager_.Run("SELECT coalesce(max(id), 0) FROM scores");
    return last.Rows() == 1 ? last.IntAt(0, 0) : -1;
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
  // A failed read or commit, into the journal with the server's reason.
  void Problem(const Connection& connection, const std::string& what);

  StoreSettings settings_;
  // The score page reads on a connection of its own: building a page never holds up a login.
  Connection writer_, reader_, pager_;
  // Front-ends' reports and logins, committed without waiting for the server's disk
  // (synchronous_commit off for this connection): worth nothing after a crash, since a login of
  // a front-end that stopped reporting is free anyway.
  Connection state_;
  std::mutex writeLock_, readLock_, pageLock_, stateLock_;
  std::unique_ptr<CommitQueue> queue_;
};

bool PostgresStore::Open(std::string* error) {
  if (!writer_.Open(settings_.path, error) || !Migrate(error) || !reader_.Open(settings_.path, error) ||
      !pager_.Open(settings_.path, error) ||
      !state_.Open(settings_.path, error, "-c statement_timeout=30000 -c synchronous_commit=off"))
    return false;
  queue_.reset(new CommitQueue(settings_.groupWindowMs,
                               [this](const std::vector<CommitQueue::Pending>& group) { return CommitScores(group); }));
  return true;
}

bool PostgresStore::Migrate(std::string* error) {
  auto fail = [&](const std::string& what) {
    *error = what + ": " + writer_.Error();
    writer_.Exec("ROLLBACK");
    return false;
  };
  if (!writer_.Exec("BEGIN") || !writer_.Run("SELECT pg_advisory_xact_lock($1)", {Int(kSchemaLockKey)}).Ok() ||
      !writer_.Exec("CREATE TABLE IF NOT EXISTS schema_version (version integer NOT NULL)"))
    return fail("cannot read the schema version of the PostgreSQL database");
  Result version = writer_.Run("SELECT version FROM schema_version");
  if (!version.Ok()) return fail("cannot read the schema version of the PostgreSQL database");
  const int64_t found = version.Rows() > 0 ? version.IntAt(0, 0) : 0;
  if (found > kSchemaVersion || found < 0) {
    writer_.Exec("ROLLBACK");
    *error = "the PostgreSQL database has schema version " + std::to_string(found) + "; this program reads version " +
             std::to_string(kSchemaVersion);
    return false;
  }
  // The steps and the new version in one transaction, as in SQLite.
  for (const SchemaStep& step : SchemaSteps())
    if (step.version > found && !writer_.Exec(step.postgres))
      return fail("cannot bring the tables of the PostgreSQL database to version " + std::to_string(step.version));
  if (!writer_.Exec("DELETE FROM schema_version") ||
      !writer_.Run("INSERT INTO schema_version (version) VALUES ($1)", {Int(kSchemaVersion)}).Ok() ||
      !writer_.Exec("COMMIT"))
    return fail("cannot record the schema version of the PostgreSQL database");
  return true;
}

void PostgresStore::Problem(const Connection& connection, const std::string& what) {
  if (settings_.journal) settings_.journal("store: " + what + " failed: " + connection.Error());
}

bool PostgresStore::PutAccount(const std::string& name, const std::string& passwordHash, const std::string& email) {
  std::lock_guard<std::mutex> lock(writeLock_);
  if (writer_
          .Run("INSERT INTO accounts (name, password_hash, email, created_at) VALUES ($1, $2, $3, $4) "
               "ON CONFLICT (name) DO UPDATE SET password_hash = excluded.password_hash, email = excluded.email",
               {Bytes(name), Text(passwordHash), Bytes(email), Int(NowMs())})
          .Ok())
    return true;
  Problem(writer_, "storing an account");
  return false;
}

NewAccount PostgresStore::AddAccount(const std::string& name, const std::string& passwordHash,
                                     const std::string& email) {
  std::lock_guard<std::mutex> lock(writeLock_);
  // Both the name's key and the e-mail's unique index count as taken.
  Result added = writer_.Run(
      "INSERT INTO accounts (name, password_hash, email, created_at) VALUES ($1, $2, $3, $4) ON CONFLICT DO NOTHING",
      {Bytes(name), Text(passwordHash), Bytes(email), Int(NowMs())});
  if (!added.Ok()) {
    Problem(writer_, "a registration's commit");
    return NewAccount::kFailed;
  }
  return added.Changed() == 1 ? NewAccount::kAdded : NewAccount::kTaken;
}

bool PostgresStore::PasswordHash(const std::string& name, std::string* passwordHash) {
  std::lock_guard<std::mutex> lock(readLock_);
  Result found = reader_.Run("SELECT password_hash FROM accounts WHERE name = $1", {Bytes(name)});
  if (!found.Ok()) Problem(reader_, "reading an account");
  if (found.Rows() != 1) return false;
  *passwordHash = found.BytesAt(0, 0);
  return true;
}

bool PostgresStore::ReplacePasswordHash(const std::string& name, const std::string& from, const std::string& to) {
  std::lock_guard<std::mutex> lock(writeLock_);
  if (writer_
          .Run("UPDATE accounts SET password_hash = $3 WHERE name = $1 AND password_hash = $2",
               {Bytes(name), Text(from), Text(to)})
          .Ok())
    return true;
  Problem(writer_, "storing a stronger password hash");
  return false;
}

bool PostgresStore::HasAccount(const std::string& name) {
  std::string ignored;
  return PasswordHash(name, &ignored);
}

bool PostgresStore::CommitScores(const std::vector<CommitQueue::Pending>& group) {
  // One statement for the whole group: one round trip, one transaction, one flush of the log.
  std::string sql = "INSERT INTO scores (game, account, score, received_at) VALUES ";
  std::vector<Param> params;
  params.reserve(group.size() * 4);
  for (size_t i = 0; i < group.size(); ++i) {
    const ScoreRecord& r = group[i].record;
    sql += (i == 0 ? "($" : ", ($") + std::to_string(4 * i + 1) + ", $" + std::to_string(4 * i + 2) + ", $" +
           std::to_string(4 * i + 3) + ", $" + std::to_string(4 * i + 4) + ")";
    params.push_back(Int(r.game));
    params.push_back(Bytes(r.account));
    params.push_back(Int(r.score));
    params.push_back(Int(r.receivedAt));
  }
  std::lock_guard<std::mutex> lock(writeLock_);
  if (writer_.Run(sql, params).Changed() == static_cast<long>(group.size())) return true;
  Problem(writer_, "the commit of " + std::to_string(group.size()) + " score(s)");
  return false;
}

void PostgresStore::AppendScore(const ScoreRecord& record, Committed done) {
  CommitQueue::Pending pending{record, std::move(done)};
  if (pending.record.receivedAt == 0) pending.record.receivedAt = NowMs();
  queue_->Append(std::move(pending));
}

std::vector<ScoreRecord> PostgresStore::Scores() {
  std::lock_guard<std::mutex> lock(readLock_);
  Result all = reader_.Run("SELECT game, account, score, received_at FROM scores ORDER BY id");
  if (!all.Ok()) Problem(reader_, "reading the scores");
  return ReadScores(all);
}

// The count and the page from one snapshot of the database.
bool PostgresStore::Board(int64_t firstGame, int games, int players, BoardSlice* slice) {
  std::lock_guard<std::mutex> lock(pageLock_);
  slice->games = 0;
  slice->entries.clear();
  bool ok = pager_.Exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
  Result count = pager_.Run("SELECT count(DISTINCT game) FROM scores");
  // Each player's best score per game, the earliest upload of it, then the players ranked.
  Result board = pager_.Run(
      "WITH page AS (SELECT DISTINCT game FROM scores ORDER BY game LIMIT $2 OFFSET $1),"
      " best AS (SELECT DISTINCT ON (game, account) id, game, account, score, received_at"
      "          FROM scores JOIN page USING (game) ORDER BY game, account, score DESC, id),"
      " ranked AS (SELECT *, rank() OVER (PARTITION BY game ORDER BY score DESC) AS place,"
      "            row_number() OVER (PARTITION BY game ORDER BY score DESC, id) AS n FROM best)"
      " SELECT game, account, score, received_at, place FROM ranked WHERE n <= $3 ORDER BY game, n",
      {Int(firstGame), Int(games), Int(players)});
  ok = ok && count.Ok() && count.Rows() == 1 && board.Ok();
  if (ok) {
    slice->games = count.IntAt(0, 0);
    for (int i = 0; i < board.Rows(); ++i)
      slice->entries.push_back({{static_cast<int32_t>(board.IntAt(i, 0)), board.BytesAt(i, 1),
                                 static_cast<int32_t>(board.IntAt(i, 2)), board.IntAt(i, 3)},
                                board.IntAt(i, 4)});
  } else {
    Problem(pager_, "reading the board");
  }
  pager_.Exec("COMMIT");
  return ok;
}

bool PostgresStore::ScoresOf(const std::string& account, int limit, std::vector<ScoreRecord>* scores) {
  std::lock_guard<std::mutex> lock(pageLock_);
  Result of =
      pager_.Run("SELECT game, account, score, received_at FROM scores WHERE account = $1 ORDER BY id DESC LIMIT $2",
                 {Bytes(account), Int(limit)});
  *scores = ReadScores(of);
  if (of.Ok()) return true;
  Problem(pager_, "reading an account's scores");
  return false;
}

bool PostgresStore::SetFrontEnds(const std::vector<FrontEndAddress>& list) {
  std::lock_guard<std::mutex> lock(writeLock_);
  bool ok = writer_.Exec("BEGIN") && writer_.Exec("DELETE FROM front_ends");
  for (size_t i = 0; ok && i < list.size(); ++i)
    ok = writer_
             .Run("INSERT INTO front_ends (position, host, port) VALUES ($1, $2, $3)",
                  {Int(static_cast<int64_t>(i)), Text(list[i].host), Int(list[i].port)})
             .Ok();
  if (ok && writer_.Exec("COMMIT")) return true;
  Problem(writer_, "storing the router's list");
  writer_.Exec("ROLLBACK");
  return false;
}

std::vector<FrontEndAddress> PostgresStore::FrontEnds() {
  std::lock_guard<std::mutex> lock(readLock_);
  Result all = reader_.Run("SELECT host, port FROM front_ends ORDER BY position");
  if (!all.Ok()) Problem(reader_, "reading the router's list");
  std::vector<FrontEndAddress> list;
  for (int i = 0; i < all.Rows(); ++i) list.push_back({all.BytesAt(i, 0), static_cast<uint16_t>(all.IntAt(i, 1))});
  return list;
}

int64_t PostgresStore::JoinFrontEnds(const FrontEndAddress& address) {
  std::lock_guard<std::mutex> lock(stateLock_);
  Result added = state_.Run(
      "INSERT INTO live_front_ends (host, port, connections, seen_at) "
      "VALUES ($1, $2, 0, " SERVER_NOW_MS ") RETURNING id",
      {Text(address.host), Int(address.port)});
  if (added.Rows() == 1) return added.IntAt(0, 0);
  Problem(state_, "joining the live front-ends");
  return 0;
}

bool PostgresStore::ReportFrontEnd(int64_t id, const FrontEndAddress& address, int64_t connections,
                                   int64_t forgetAfterMs) {
  std::lock_guard<std::mutex> lock(stateLock_);
  bool ok = state_.Exec("BEGIN") &&
            state_
                .Run(
                    "INSERT INTO live_front_ends (id, host, port, connections, seen_at) "
                    "VALUES ($1, $2, $3, $4, " SERVER_NOW_MS
                    ") ON CONFLICT (id) DO UPDATE SET host = excluded.host, "
                    "port = excluded.port, connections = excluded.connections, seen_at = excluded.seen_at",
                    {Int(id), Text(address.host), Int(address.port), Int(connections)})
                .Ok() &&
            state_
                .Run(
                    "DELETE FROM logins WHERE front_end IN ("
                    "  SELECT id FROM live_front_ends WHERE seen_at < " SERVER_NOW_MS " - $1)",
                    {Int(forgetAfterMs)})
                .Ok() &&
            state_.Run("DELETE FROM live_front_ends WHERE seen_at < " SERVER_NOW_MS " - $1", {Int(forgetAfterMs)}).Ok();
  if (ok && state_.Exec("COMMIT")) return true;
  Problem(state_, "this front-end's report");
  state_.Exec("ROLLBACK");
  return false;
}

bool PostgresStore::LeaveFrontEnds(int64_t id) {
  std::lock_guard<std::mutex> lock(stateLock_);
  bool ok = state_.Exec("BEGIN") && state_.Run("DELETE FROM logins WHERE front_end = $1", {Int(id)}).Ok() &&
            state_.Run("DELETE FROM live_front_ends WHERE id = $1", {Int(id)}).Ok();
  if (ok && state_.Exec("COMMIT")) return true;
  Problem(state_, "leaving the live front-ends");
  state_.Exec("ROLLBACK");
  return false;
}

std::vector<LiveFrontEnd> PostgresStore::LiveFrontEnds(int64_t seenWithinMs) {
  std::lock_guard<std::mutex> lock(stateLock_);
  Result live =
      state_.Run("SELECT host, port, connections FROM live_front_ends WHERE port <> 0 AND seen_at >= " SERVER_NOW_MS
                 " - $1 ORDER BY connections, id",
                 {Int(seenWithinMs)});
  if (!live.Ok()) Problem(state_, "reading the live front-ends");
  std::vector<LiveFrontEnd> list;
  for (int i = 0; i < live.Rows(); ++i)
    list.push_back({{live.BytesAt(i, 0), static_cast<uint16_t>(live.IntAt(i, 1))}, live.IntAt(i, 2)});
  return list;
}

Claim PostgresStore::ClaimLogin(const std::string& account, int64_t frontEnd, int64_t session, int64_t liveWithinMs) {
  std::lock_guard<std::mutex> lock(stateLock_);
  // Taken over only from this very connection or from a front-end that stopped reporting. Two
  // front-ends claiming at once: the second waits for the first's row, then decides on it.
  Result claim = state_.Run(
      "INSERT INTO logins (account, front_end, session, since) VALUES ($1, $2, $3, " SERVER_NOW_MS
      ") "
      "ON CONFLICT (account) DO UPDATE SET front_end = excluded.front_end, session = excluded.session, "
      "since = excluded.since WHERE (logins.front_end = excluded.front_end AND logins.session = excluded.session) "
      "OR NOT EXISTS (SELECT 1 FROM live_front_ends f WHERE f.id = logins.front_end AND f.seen_at >= " SERVER_NOW_MS
      " - $4) RETURNING account",
      {Bytes(account), Int(frontEnd), Int(session), Int(liveWithinMs)});
  if (!claim.Ok()) {
    Problem(state_, "a login's claim");
    return Claim::kFailed;
  }
  return claim.Rows() == 1 ? Claim::kHeld : Claim::kElsewhere;
}

bool PostgresStore::ReleaseLogins(int64_t frontEnd, int64_t session) {
  std::lock_guard<std::mutex> lock(stateLock_);
  if (state_.Run("DELETE FROM logins WHERE front_end = $1 AND session = $2", {Int(frontEnd), Int(session)}).Ok())
    return true;
  Problem(state_, "releasing a connection's logins");
  return false;
}

}  // namespace

std::unique_ptr<ScoreStore> OpenPostgresStore(const StoreSettings& settings, std::string* error) {
  std::unique_ptr<PostgresStore> store(new PostgresStore(settings));
  if (!store->Open(error)) return nullptr;
  return std::unique_ptr<ScoreStore>(std::move(store));
}

bool IsPostgresUrl(const std::string& path) {
  return path.rfind("postgresql://", 0) == 0 || path.rfind("postgres://", 0) == 0;
}

std::unique_ptr<ScoreStore> OpenStore(const StoreSettings& settings, std::string* error) {
  return IsPostgresUrl(settings.path) ? OpenPostgresStore(settings, error) : OpenSqliteStore(settings, error);
}

}  // namespace score_service
