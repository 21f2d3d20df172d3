// Uploads committed in groups, for either store: one thread takes what has been appended, hands
// it to the store's commit in one transaction, then reports each score's outcome. A burst of
// uploads thus costs one flush of the database's log, and no acknowledgement leaves before its
// row is committed.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "score_store.h"

namespace score_service {

class CommitQueue {
 public:
  struct Pending {
    ScoreRecord record;
    ScoreStore::Committed done;
  };
  // True when every row of the group is committed; false when none of it is kept.
  using Commit = std::function<bool(const std::vector<Pending>& group)>;

  // Uploads waiting beyond this many go into the next commit.
  static constexpr size_t kMostPerCommit = 1000;

  // `windowMs` as StoreSettings::groupWindowMs: negative commits each score at once on the
  // appending thread, with no thread of the queue's own.
  CommitQueue(int windowMs, Commit commit);
  ~CommitQueue();  // commits what was appended first
  CommitQueue(const CommitQueue&) = delete;
  CommitQueue& operator=(const CommitQueue&) = delete;

  void Append(Pending pending);
  // Returns once every score appended before has been committed (or has failed) and reported.
  void Flush();
  // Counts of the commits that succeeded.
  CommitCounts Counts();

 private:
  void Run(const std::vector<Pending>& group);
  void Loop();

  const int windowMs_;
  const Commit commit_;
  std::mutex lock_;
  std::condition_variable queued_, drained_;
  std::deque<Pending> queue_;
  bool committing_ = false, stopping_ = false;
  CommitCounts counts_;
  std::mutex countsLock_;
  std::thread committer_;
};

}  // namespace score_service
