#include "score_schema.h"

namespace score_service {

const std::vector<SchemaStep>& SchemaSteps() {
  // Names and e-mails are the client's GBK bytes: SQLite keeps them as they come, PostgreSQL
  // (whose text must be valid in the database's encoding) as bytea. Times are milliseconds since
  // 1970, UTC.
  static const std::vector<SchemaStep> steps = {
      {1,
       "CREATE TABLE accounts ("
       "  name TEXT PRIMARY KEY NOT NULL,"
       "  password_hash TEXT NOT NULL,"  // pbkdf2-sha256$iterations$salt$key
       "  email TEXT NOT NULL,"
       "  created_at INTEGER NOT NULL);"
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
       "  port INTEGER NOT NULL);",  // 0: the service's own front-end
       // A taken e-mail is a unique index here: front-ends of several machines register at once,
       // where SQLite's single writer checks it inside the adding transaction.
       "CREATE TABLE accounts ("
       "  name bytea PRIMARY KEY,"
       "  password_hash text NOT NULL,"
       "  email bytea NOT NULL,"
       "  created_at bigint NOT NULL);"
       "CREATE UNIQUE INDEX accounts_by_email ON accounts (email) WHERE email <> '';"
       "CREATE TABLE scores ("
       "  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
       "  game integer NOT NULL,"
       "  account bytea NOT NULL,"
       "  score integer NOT NULL,"
       "  received_at bigint NOT NULL);"
       "CREATE INDEX scores_by_game ON scores (game, score DESC, id);"
       "CREATE INDEX scores_by_account ON scores (account, id);"
       "CREATE TABLE front_ends ("
       "  position integer PRIMARY KEY,"
       "  host text NOT NULL,"
       "  port integer NOT NULL);"},
  };
  return steps;
}

}  // namespace score_service
