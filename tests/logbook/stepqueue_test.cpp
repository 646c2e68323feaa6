// The two threads of the run's loop: a failure on either side reaches the
// caller, and the worker has ended by then, with no step lost or reordered.
#include "logbook/stepqueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace kovrin;

namespace {

// Far more steps than the queue holds, so the worker waits for room.
constexpr int kSteps = 5000;

LoopStep stepNo(int i) {
  LoopStep s;
  s.n = i;
  return s;
}

TEST(StepQueue, ProducersFailureReachesTheCallerAfterEveryStepBeforeIt) {
  std::vector<int> taken;
  std::thread::id producer;
  std::atomic<bool> afterLastRan = false;
  const auto consumer = std::this_thread::get_id();
  bool onCaller = true;
  try {
    runStepQueue(
        [&](StepQueue& q) {
          producer = std::this_thread::get_id();
          for (int i = 0; i < kSteps; ++i) q.push(stepNo(i));
          throw std::runtime_error("worker failed");
        },
        [&] { afterLastRan = true; },
        [&](const LoopStep& s) {
          onCaller = onCaller && std::this_thread::get_id() == consumer;
          taken.push_back(int(s.n));
        });
    FAIL() << "the worker's exception was lost";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "worker failed");
  }
  EXPECT_TRUE(afterLastRan);
  EXPECT_NE(producer, consumer);
  EXPECT_TRUE(onCaller);
  ASSERT_EQ(taken.size(), size_t(kSteps));
  for (int i = 0; i < kSteps; ++i) ASSERT_EQ(taken[size_t(i)], i);
}

TEST(StepQueue, ConsumersFailureLetsAWaitingWorkerEndBeforeItIsThrown) {
  std::atomic<bool> afterLastRan = false;
  std::atomic<int> pushed = 0;
  EXPECT_THROW(runStepQueue(
                   [&](StepQueue& q) {
                     for (int i = 0; i < kSteps; ++i, ++pushed) q.push(stepNo(i));
                   },
                   [&] { afterLastRan = true; },
                   [](const LoopStep&) { throw std::runtime_error("write-back failed"); }),
               std::runtime_error);
  // Joined: the worker went through its loop (its steps dropped) and ended.
  EXPECT_TRUE(afterLastRan);
  EXPECT_EQ(pushed, kSteps);
}

}  // namespace
