// The completion-port host: every counted packet is delivered to its result before Stop ends the
// workers, also when the workers are busy; the stop wait is the library's setting.
#include <gtest/gtest.h>
#include <wirekit/async_result.h>
#include <wirekit/completion_host.h>

#include <atomic>
#include <memory>
#include <vector>

#include "scoped_setting.h"

namespace wirekit_test {
namespace {

// A result whose delivery holds its worker until the gate opens.
class GatedResult : public KAsyncResultImpl {
 public:
  GatedResult(HANDLE gate, std::atomic<int>& delivered) : gate_(gate), delivered_(delivered) {}
  void Complete(DWORD bytes, const void* key, int ok, DWORD error) override {
    Record(bytes, key, ok, error);
    WaitForSingleObject(gate_, 5000);
    ++delivered_;
  }

 private:
  HANDLE gate_;
  std::atomic<int>& delivered_;
};

class CompletionHostTest : public ::testing::Test {
 protected:
  CompletionHostTest() : gate_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
  ~CompletionHostTest() override { CloseHandle(gate_); }

  void Post(GatedResult& result, DWORD bytes) {
    ASSERT_TRUE(PostQueuedCompletionStatus(host_.Port(), bytes, 0, &result));
  }

  HANDLE gate_;
  std::atomic<int> delivered_{0};
  KCompletionHostImpl host_;
};

TEST_F(CompletionHostTest, StopWaitsForEveryCountedPacketOfBusyWorkers) {
  ASSERT_TRUE(host_.Start(4));
  std::vector<std::unique_ptr<GatedResult>> results;
  for (int i = 0; i < 12; ++i) results.emplace_back(new GatedResult(gate_, delivered_));
  host_.Expect(static_cast<unsigned>(results.size()));
  for (size_t i = 0; i < results.size(); ++i) Post(*results[i], static_cast<DWORD>(i));
  // Four workers are held inside deliveries, the rest of the packets wait in the port.
  EXPECT_FALSE(host_.Stop(50));
  EXPECT_GT(host_.Outstanding(), 0);
  SetEvent(gate_);
  EXPECT_TRUE(host_.Stop());
  EXPECT_EQ(12, delivered_.load());
  EXPECT_EQ(0, host_.Outstanding());
  for (size_t i = 0; i < results.size(); ++i) EXPECT_EQ(i, results[i]->bytes);
}

TEST_F(CompletionHostTest, StopKeepsTheWorkersForAPacketStillToComeAndDeliversItLater) {
  ASSERT_TRUE(host_.Start(2));
  SetEvent(gate_);
  GatedResult late(gate_, delivered_);
  host_.Expect(1);
  {
    ScopedSetting<unsigned long> wait(&wirekit::detail::Settings::completionHostStopWaitMs, 20);
    EXPECT_FALSE(host_.Stop());
  }
  Post(late, 5);
  EXPECT_TRUE(host_.Stop());
  EXPECT_EQ(1, delivered_.load());
  EXPECT_EQ(5u, late.bytes);
}

// One wait can watch at most 64 threads: a host with more still ends every one of them.
TEST_F(CompletionHostTest, StopEndsMoreWorkersThanOneWaitCanWatch) {
  ASSERT_TRUE(host_.Start(70));
  SetEvent(gate_);
  GatedResult last(gate_, delivered_);
  host_.Expect(1);
  Post(last, 7);
  EXPECT_TRUE(host_.Stop());
  EXPECT_EQ(0u, host_.Workers());
  EXPECT_EQ(1, delivered_.load());
}

}  // namespace
}  // namespace wirekit_test
