// What the players saw, written down, and held against what the service stored.
#pragma once

#include <string>
#include <vector>

#include "players.h"

namespace load_test {

// One line per upload sent: game, account, score and the acknowledgement (0: none came),
// separated by tabs.
bool WriteJournal(const std::string& path, const std::vector<UploadRecord>& uploads);
bool ReadJournal(const std::string& path, std::vector<UploadRecord>* uploads);

// Rows as the sqlite3 shell lists them: "game|account|score" per line.
bool ReadRows(const std::string& path, std::vector<UploadRecord>* rows);

struct Verdict {
  long acknowledged = 0, inFlight = 0, rows = 0;
  std::vector<std::string> faults;  // empty when nothing was lost and nothing invented
};
// Every upload acknowledged with 1 is exactly one row; every other row is an upload that was in
// flight (sent, no acknowledgement), at most once. A refused upload must not be a row.
Verdict Compare(const std::vector<UploadRecord>& journal, const std::vector<UploadRecord>& rows);

}  // namespace load_test
