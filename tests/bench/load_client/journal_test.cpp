// The verdict of the load test: what the players were told against the rows the service kept.
#include "journal.h"

#include <gtest/gtest.h>

namespace load_test {
namespace {

struct Case {
  const char* what;
  std::vector<UploadRecord> journal, rows;
  size_t faults;
};

TEST(Journal, RowsAreHeldAgainstAcknowledgements) {
  const UploadRecord acked{31, "a", 1, 1}, inFlight{31, "a", 2, 0}, refused{31, "a", 3, 2};
  const Case cases[] = {
      {"every acknowledged upload stored", {acked, inFlight}, {acked}, 0},
      {"an upload in flight may be stored", {acked, inFlight}, {acked, inFlight}, 0},
      {"an acknowledged upload is missing", {acked}, {}, 1},
      {"a row nobody sent", {acked}, {acked, {31, "b", 1, 0}}, 1},
      {"the same score of another game", {acked}, {{32, "a", 1, 0}}, 2},
      {"a refused upload stored", {acked, refused}, {acked, refused}, 1},
      {"an acknowledged upload stored twice", {acked}, {acked, acked}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(Compare(c.journal, c.rows).faults.size(), c.faults) << c.what;
}

}  // namespace
}  // namespace load_test
