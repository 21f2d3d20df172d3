// A step that must not wait out one of the library's bounds, told apart from one that does
// without timing it: the test makes the bound far longer than the deadline here, runs the step
// on a thread of its own and waits for it with that deadline. A step that waits the bound out
// misses the deadline however fast the machine is; one that does not meets it however loaded
// the machine is. On a miss the thread is left to finish by itself, so the step must own (or
// leak) whatever it touches.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace wirekit_test {

inline bool EndsBeforeDeadline(std::function<void()> step, unsigned deadline_ms = 5000) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> ended = done->get_future();
  std::thread([step, done] {
    step();
    done->set_value();
  }).detach();
  return ended.wait_for(std::chrono::milliseconds(deadline_ms)) == std::future_status::ready;
}

}  // namespace wirekit_test
