/*
 * Writes and reads the upload journal, reads the stored rows, and reconciles the two. Both readers
 * split lines through ReadFields and convert numbers with ToInt, giving up at the first malformed
 * line. Compare then matches records by game, account and score, checking first from the rows to
 * the journal and then back.
 */
#include "journal.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>

namespace load_test {
namespace {

using Key = std::tuple<int32_t, std::string, int32_t>;

// The acknowledgement is left out, since a stored row does not carry one; uploads alike in these
// three values count as the same.
Key KeyOf(const UploadRecord& r) { return Key(r.game, r.account, r.score); }

std::string Text(const Key& k) {
  return "game " + std::to_string(std::get<0>(k)) + ", account '" + std::get<1>(k) + "', score " +
         std::to_string(std::get<2>(k));
}

// Blank lines are skipped. An account containing the separator makes a field too many and fails
// the read; an empty last field is not produced by getline, so "31|bob|" has two fields and fails
// as well.
bool ReadFields(const std::string& path, char separator, size_t count, std::vector<std::vector<std::string>>* lines) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string f; std::getline(split, f, separator);) fields.push_back(f);
    if (fields.size() != count) return false;
    lines->push_back(fields);
  }
  return true;
}

// The whole text must be a number: "12x" and "" are both refused.
bool ToInt(const std::string& text, long long* value) {
  char* end = nullptr;
  *value = std::strtoll(text.c_str(), &end, 10);
  return !text.empty() && *end == '\0';
}

}  // namespace

bool WriteJournal(const std::string& path, const std::vector<UploadRecord>& uploads) {
  std::ofstream out(path, std::ios::trunc);
  // The code is widened to unsigned because a byte-sized integer would be written as a character,
  // not as digits.
  for (const UploadRecord& u : uploads)
    out << u.game << '\t' << u.account << '\t' << u.score << '\t' << unsigned(u.code) << '\n';
  // Flushing here brings out write errors that buffering would hide until the file closes.
  return bool(out.flush());
}

bool ReadJournal(const std::string& path, std::vector<UploadRecord>* uploads) {
  std::vector<std::vector<std::string>> lines;
  if (!ReadFields(path, '\t', 4, &lines)) return false;
  for (const auto& f : lines) {
    long long game, score, code;
    if (!ToInt(f[0], &game) || !ToInt(f[2], &score) || !ToInt(f[3], &code)) return false;
    uploads->push_back({int32_t(game), f[1], int32_t(score), uint8_t(code)});
  }
  return true;
}

bool ReadRows(const std::string& path, std::vector<UploadRecord>* rows) {
  std::vector<std::vector<std::string>> lines;
  if (!ReadFields(path, '|', 3, &lines)) return false;
  for (const auto& f : lines) {
    long long game, score;
    if (!ToInt(f[0], &game) || !ToInt(f[2], &score)) return false;
    // The 0 only fills the field; Compare does not look at a row's code.
    rows->push_back({int32_t(game), f[1], int32_t(score), 0});
  }
  return true;
}

Verdict Compare(const std::vector<UploadRecord>& journal, const std::vector<UploadRecord>& rows) {
  Verdict v;
  std::map<Key, uint8_t> sent;
  for (const UploadRecord& u : journal) {
    // If a key was sent more than once, the last code stands, while the counters below take in
    // each record.
    sent[KeyOf(u)] = u.code;
    if (u.code == 1) ++v.acknowledged;
    if (u.code == 0) ++v.inFlight;
  }
  std::map<Key, int> stored;
  for (const UploadRecord& r : rows) ++stored[KeyOf(r)];
  v.rows = static_cast<long>(rows.size());
  for (const auto& s : stored) {
    auto it = sent.find(s.first);
    if (it == sent.end())
      v.faults.push_back("stored but never sent: " + Text(s.first));
    else if (it->second != 1 && it->second != 0)
      v.faults.push_back("stored although refused with " + std::to_string(it->second) + ": " + Text(s.first));
    if (s.second > 1) v.faults.push_back("stored " + std::to_string(s.second) + " times: " + Text(s.first));
  }
  // The reverse pass finds lost uploads. One in flight (code 0) may be stored or not, so its
  // absence is no fault.
  for (const auto& s : sent)
    if (s.second == 1 && stored.find(s.first) == stored.end())
      v.faults.push_back("acknowledged but not stored: " + Text(s.first));
  return v;
}

}  // namespace load_test
