// Where accounts, scores and the router's front-end list are kept. The service talks to this
// narrow interface only: SQLite (score_store_sqlite.cpp) embedded, the default, or PostgreSQL
// (score_store_postgres.cpp) when front-ends of several machines share one store.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "password_hash.h"
#include "protocol/router_reply.h"
#include "score_schema.h"

namespace score_service {

// An entry of the router's list as the protocol carries it.
using FrontEndAddress = scorelink::FrontEndEntry;

struct ScoreRecord {
  int32_t game = 0;
  std::string account;
  int32_t score = 0;
  int64_t receivedAt = 0;  // milliseconds since 1970 (UTC) when the service took the upload
  // The upload's content; when it arrived does not take part.
  bool operator==(const ScoreRecord& o) const { return game == o.game && account == o.account && score == o.score; }
};

struct StoreSettings {
  // A file, ":memory:" for a store that ends with the process, or a PostgreSQL URL
  // (postgresql://...).
  std::string path = ":memory:";
  // How long the first upload of a commit waits for others to join it beyond the time the commit
  // before it takes (the uploads that arrive meanwhile always share the next one). Measured
  // under Wine, any wait costs a lone player more than a millisecond per upload and a crowd
  // nothing it does not group anyway, hence 0. Negative: each upload is committed at once, on
  // the thread that appends it.
  int groupWindowMs = 0;
  // How new password hashes are made; a login with the right password replaces a weaker one.
  PasswordPolicy passwords;
  // How often a process reports itself and its open connections to the store (and the router
  // reads the live front-ends again), and how long a front-end that stopped reporting still
  // counts as live: after that the router leaves it out and its logins are free. An interval of
  // 0 reports only when the process's presence is set.
  int reportIntervalMs = 5000;
  int liveWithinMs = 15000;
  // Threads that check and make password hashes for logins and registrations: 0 one per
  // processor, at most kDefaultHashThreadsCap (each holds the Argon2id memory while it checks:
  // 8 of them, 152 MiB at the default cost, leave a 32-bit process room on a machine of many
  // processors), negative none (each runs on the thread that asks). Work beyond them waits in
  // order of arrival.
  int hashThreads = 0;
  // A login or registration that has waited longer than this since it arrived (a throttle's
  // delay included) when a hash thread takes it is answered 3 without being checked: its
  // player's client, which waits 60 s for a reply, would otherwise be answered after it gave
  // up, and the crowd behind it later still. 40 s leave the check itself and the way back
  // their time. 0: no bound.
  unsigned long hashWaitMs = 40000;
  // What the store checks when it opens: SQLite's quick check (every page's structure, not
  // whether indexes match their tables), its full integrity check, or nothing. A damaged
  // store is refused, never served.
  enum class Check { kQuick, kFull, kNone } check = Check::kQuick;
  // The games whose uploads are taken; others are refused (code 2). By default every game
  // identifier the protocol carries: the client starts a session under a negative one too.
  int32_t lowestGame = INT32_MIN;
  int32_t highestGame = INT32_MAX;
  // Where failed reads and commits are reported, one line each (may be called on any thread).
  std::function<void(const std::string& line)> journal;
};

// A player's line on the board: their best score in one game and their rank there (players
// with equal best scores share a rank, and the next rank counts them all: 1, 2, 2, 4).
struct BoardEntry {
  ScoreRecord best;  // the earliest upload of the best score
  int64_t rank = 0;
};

struct BoardSlice {
  int64_t games = 0;                // games that have scores, in all
  std::vector<BoardEntry> entries;  // by game (ascending), then rank
};

enum class NewAccount { kAdded, kTaken, kFailed };

enum class Claim {
  kHeld,       // the login is this connection's now (or was already)
  kElsewhere,  // another connection of a live front-end holds it
  kFailed,     // the store could not be asked
};

// A front-end as the router lists it.
struct LiveFrontEnd {
  FrontEndAddress address;
  int64_t connections = 0;
};

// Commits of scores made so far and the scores they held: their ratio is the grouping.
struct CommitCounts {
  uint64_t commits = 0;
  uint64_t scores = 0;
};

class ScoreStore {
 public:
  // Called once per appended score: true when its row is committed durably, false when the
  // commit failed (nothing of it is kept). Called on the store's own thread unless commits are
  // made at once; never with a lock of the store held.
  using Committed = std::function<void(bool durable)>;

  virtual ~ScoreStore() = default;  // commits what was appended first

  // Adds the account or replaces its password and e-mail.
  virtual bool PutAccount(const std::string& name, const std::string& passwordHash, const std::string& email) = 0;
  // Refused (kTaken) when the name, or a non-empty e-mail, belongs to an account already.
  virtual NewAccount AddAccount(const std::string& name, const std::string& passwordHash, const std::string& email) = 0;
  // False when there is no such account.
  virtual bool PasswordHash(const std::string& name, std::string* passwordHash) = 0;
  // Replaces the account's hash `from` with `to`, only while `from` is still the one stored (a
  // password reset meanwhile stays). False when the store could not be written.
  virtual bool ReplacePasswordHash(const std::string& name, const std::string& from, const std::string& to) = 0;
  virtual bool HasAccount(const std::string& name) = 0;

  virtual void AppendScore(const ScoreRecord& record, Committed done) = 0;
  // Returns once every score appended before has been committed (or has failed) and reported.
  virtual void Flush() = 0;
  virtual CommitCounts Counts() = 0;
  // The arrival number of the latest score committed by any process sharing the store (0 for
  // none, -1 when it cannot be read): what the score page's kept pages are checked against.
  virtual int64_t LastScoreId() = 0;

  virtual std::vector<ScoreRecord> Scores() = 0;  // every row, in the order they were taken
  // One page of the board: of the games that have scores, in ascending order, those from the
  // `firstGame`-th (from 0) on, at most `games` of them; per game its best `players` players,
  // each once with their best score (the earliest of equal ones) and rank. False when the store
  // cannot be read.
  virtual bool Board(int64_t firstGame, int games, int players, BoardSlice* slice) = 0;
  // The account's latest `limit` scores, latest first. False when the store cannot be read.
  virtual bool ScoresOf(const std::string& account, int limit, std::vector<ScoreRecord>* scores) = 0;

  // The router's list, in order; port 0 stands for the service's own front-end.
  virtual bool SetFrontEnds(const std::vector<FrontEndAddress>& list) = 0;
  virtual std::vector<FrontEndAddress> FrontEnds() = 0;

  // The processes sharing this store. Join gives this process its row (0 when it could not be
  // made); Report refreshes it with the public address (port 0: no front-end served) and the
  // open connections, and forgets the rows (and logins) of front-ends not seen for
  // `forgetAfterMs`; Leave removes it with its logins.
  virtual int64_t JoinFrontEnds(const FrontEndAddress& address) = 0;
  virtual bool ReportFrontEnd(int64_t id, const FrontEndAddress& address, int64_t connections,
                              int64_t forgetAfterMs) = 0;
  virtual bool LeaveFrontEnds(int64_t id) = 0;
  // Front-ends that serve players and were seen within `seenWithinMs`, least loaded first.
  virtual std::vector<LiveFrontEnd> LiveFrontEnds(int64_t seenWithinMs) = 0;

  // Logs `account` in on the connection `session` of the front-end `frontEnd`, unless another
  // connection holds it on a front-end seen within `liveWithinMs`.
  virtual Claim ClaimLogin(const std::string& account, int64_t frontEnd, int64_t session, int64_t liveWithinMs) = 0;
  virtual bool ReleaseLogins(int64_t frontEnd, int64_t session) = 0;
};

// Opens (and creates or upgrades) the SQLite database of `settings.path`. Null with a reason in
// `error` when it cannot.
std::unique_ptr<ScoreStore> OpenSqliteStore(const StoreSettings& settings, std::string* error);
// The same for the PostgreSQL database that the URL `settings.path` names.
std::unique_ptr<ScoreStore> OpenPostgresStore(const StoreSettings& settings, std::string* error);
// PostgreSQL for a postgresql:// or postgres:// URL, SQLite for anything else.
bool IsPostgresUrl(const std::string& path);
std::unique_ptr<ScoreStore> OpenStore(const StoreSettings& settings, std::string* error);

// Copies the SQLite database of `from` into a new file `to` through SQLite's online backup, on a
// connection of its own: a service serving from `from` goes on meanwhile (WAL lets its commits
// run beside the copy's read). The copy holds every commit made before it began and passes the
// full integrity check. False, with the reason, when `to` exists or the copy fails (nothing is
// left at `to` then).
bool BackupSqliteDatabase(const std::string& from, const std::string& to, std::string* error);

}  // namespace score_service
