// The hash threads of the score book: how many there are by default, work beyond them taken in
// order of arrival, and a login or registration that waited past the bound answered 3 without
// being checked.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "password_hash.h"
#include "score_book.h"

using namespace score_service;

namespace {

TEST(HashPool, TheDefaultIsOneThreadPerProcessorAndAtMostEight) {
  const std::pair<unsigned, unsigned> cases[] = {{0, 2}, {1, 1}, {3, 3}, {8, 8}, {9, 8}, {64, 8}, {1024, 8}};
  for (const auto& c : cases) EXPECT_EQ(DefaultHashThreads(c.first), c.second) << c.first << " processors";
}

// One hash thread, held by the first login's answer while more logins and a registration
// queue behind it; released either at once or after the shrunk bound has passed.
TEST(HashPool, WorkBeyondTheThreadsWaitsInOrderAndWhatWaitedTooLongIsAnsweredThreeUnchecked) {
  const struct {
    unsigned long waitMs;
    bool waitOut;
    uint8_t expected;
  } cases[] = {{20000, false, kAckOk}, {1, true, kAckServerError}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.waitMs);
    StoreSettings settings;
    settings.passwords = {8, 1};
    settings.hashThreads = 1;
    settings.hashWaitMs = c.waitMs;
    ScoreBook book(settings);
    ASSERT_TRUE(book.Opened());
    const int kQueued = 5;
    for (int i = 0; i <= kQueued; ++i) ASSERT_TRUE(book.AddAccount("p" + std::to_string(i), "pw"));

    std::mutex lock;
    std::condition_variable changed;
    bool held = false, release = false;
    std::vector<std::pair<int, uint8_t>> answers;
    book.Login("p0", "pw", 100, [&](uint8_t code) {
      std::unique_lock<std::mutex> hold(lock);
      answers.emplace_back(0, code);
      held = true;
      changed.notify_all();
      changed.wait_for(hold, std::chrono::seconds(5), [&] { return release; });
    });
    {
      std::unique_lock<std::mutex> hold(lock);
      ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(5), [&] { return held; }));
    }
    // The holding login itself may have waited past a bound of a millisecond on a busy machine:
    // only what queued behind it is counted.
    const unsigned long checksBefore = PasswordChecks();
    const uint64_t lateBefore = book.Metrics().Refusals(Limit::kHashWait);
    const uint64_t errorsBefore = book.Metrics().Logins(kAckServerError);
    auto answer = [&](int index) {
      return [&, index](uint8_t code) {
        std::lock_guard<std::mutex> hold(lock);
        answers.emplace_back(index, code);
        changed.notify_all();
      };
    };
    for (int i = 1; i <= kQueued; ++i) book.Login("p" + std::to_string(i), "pw", 100 + i, answer(i));
    book.Register("newcomer", "pw", "n@example.com", 200, answer(kQueued + 1));
    // Waiting out the bound, shrunk to a millisecond: nothing else is waited for here.
    if (c.waitOut) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    {
      std::lock_guard<std::mutex> hold(lock);
      release = true;
    }
    changed.notify_all();
    book.Flush();

    std::lock_guard<std::mutex> hold(lock);
    ASSERT_EQ(answers.size(), static_cast<size_t>(kQueued + 2));
    for (int i = 1; i <= kQueued + 1; ++i) {
      EXPECT_EQ(answers[i].first, i) << "in order of arrival";
      EXPECT_EQ(answers[i].second, c.expected) << i;
    }
    EXPECT_EQ(book.HasAccount("newcomer"), c.expected == kAckOk);
    const bool late = c.expected == kAckServerError;
    EXPECT_EQ(PasswordChecks() - checksBefore, late ? 0u : static_cast<unsigned long>(kQueued)) << "none checked";
    EXPECT_EQ(book.Metrics().Refusals(Limit::kHashWait) - lateBefore, late ? static_cast<uint64_t>(kQueued + 1) : 0u);
    EXPECT_EQ(book.Metrics().Logins(kAckServerError) - errorsBefore, late ? static_cast<uint64_t>(kQueued) : 0u);
  }
}

// A login throttled after a failure waits 400 ms before it reaches the hash threads; the bound
// counts from its arrival, so with a bound of 150 ms it is answered 3 unchecked (the failure
// before it, taken at once by an idle thread, stays far within that bound).
TEST(HashPool, AThrottlesDelayCountsTowardsTheWaitBound) {
  const std::pair<unsigned long, uint8_t> cases[] = {{150, kAckServerError}, {0, kAckOk}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    StoreSettings settings;
    settings.passwords = {8, 1};
    settings.hashThreads = 1;
    settings.hashWaitMs = c.first;
    ScoreBook book(settings);
    ThrottleLimits limits;
    limits.freeFailures = 0;
    limits.delayMs = 400;
    book.SetThrottle(limits);
    ASSERT_TRUE(book.AddAccount("p", "pw"));
    std::mutex lock;
    std::condition_variable changed;
    std::vector<uint8_t> codes;
    auto take = [&](uint8_t code) {
      std::lock_guard<std::mutex> hold(lock);
      codes.push_back(code);
      changed.notify_all();
    };
    book.Begin(1);
    book.Login("p", "wrong", 1, take);
    book.Flush();
    const unsigned long checksBefore = PasswordChecks();
    book.Login("p", "pw", 1, take);
    std::unique_lock<std::mutex> hold(lock);
    ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(5), [&] { return codes.size() == 2; }));
    EXPECT_EQ(codes, (std::vector<uint8_t>{kAckRefused, c.second}));
    EXPECT_EQ(PasswordChecks() - checksBefore, c.second == kAckOk ? 1u : 0u);
  }
}

}  // namespace
