/*
 * Moves scores from the appending threads to one committer thread through a queue guarded by
 * lock_. Loop takes a group, releases the lock and lets Run commit it and report, so appending
 * goes on during a commit. With a negative window there is no thread, and Append calls Run itself.
 */
#include "commit_queue.h"

#include <chrono>

namespace score_service {

CommitQueue::CommitQueue(int windowMs, Commit commit) : windowMs_(windowMs), commit_(std::move(commit)) {
  if (windowMs_ >= 0) committer_ = std::thread([this] { Loop(); });
}

CommitQueue::~CommitQueue() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  queued_.notify_all();
  if (committer_.joinable()) committer_.join();
}

void CommitQueue::Run(const std::vector<Pending>& group) {
  const bool durable = commit_(group);
  if (durable) {
    std::lock_guard<std::mutex> hold(countsLock_);
    ++counts_.commits;
    counts_.scores += group.size();
  }
  // Neither lock is held here, so `done` may append again; on the committer thread it must not
  // call Flush, which would wait for this very group.
  for (const Pending& p : group)
    if (p.done) p.done(durable);
}

void CommitQueue::Append(Pending pending) {
  if (!committer_.joinable()) return Run({std::move(pending)});
  {
    std::lock_guard<std::mutex> hold(lock_);
    queue_.push_back(std::move(pending));
  }
  queued_.notify_one();
}

void CommitQueue::Loop() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    queued_.wait(hold, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, and nothing left to commit
    // Uploads that arrive while the first one waits, and while a commit runs, share the next.
    if (!stopping_ && windowMs_ > 0)
      queued_.wait_for(hold, std::chrono::milliseconds(windowMs_),
                       [this] { return stopping_ || queue_.size() >= kMostPerCommit; });
    std::vector<Pending> group;
    // 2500 waiting scores go out as 1000, 1000 and 500.
    while (!queue_.empty() && group.size() < kMostPerCommit) {
      group.push_back(std::move(queue_.front()));
      queue_.pop_front();
    }
    // Set before unlocking: the queue may be empty while its last group is still uncommitted, and
    // Flush must wait for that too.
    committing_ = true;
    hold.unlock();
    Run(group);
    hold.lock();
    committing_ = false;
    drained_.notify_all();
  }
}

void CommitQueue::Flush() {
  if (!committer_.joinable()) return;
  std::unique_lock<std::mutex> hold(lock_);
  drained_.wait(hold, [this] { return queue_.empty() && !committing_; });
}

CommitCounts CommitQueue::Counts() {
  std::lock_guard<std::mutex> hold(countsLock_);
  return counts_;
}

}  // namespace score_service
