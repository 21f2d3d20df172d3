// The store's tables and how they grew, for both databases in one place: each version's step
// in SQLite's and PostgreSQL's words, applied in order from the version a database has.
#pragma once

#include <vector>

namespace score_service {

struct SchemaStep {
  int version;           // what the database is at once the step is applied
  const char* sqlite;    // SQLite's statements
  const char* postgres;  // PostgreSQL's statements
};

// In ascending order of version, starting at 1.
const std::vector<SchemaStep>& SchemaSteps();

// The schema version this program writes and reads: the last step's.
constexpr int kSchemaVersion = 2;

}  // namespace score_service
