#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "logbook/routes.h"
#include "logbook/selection.h"

namespace kovrin {

// What the loop hands, in its order, to the thread that holds the logbook:
// a new mark of the meter, or one write-back.
struct LoopStep {
  bool writeBack = false;
  double n = 0;
  double t = 0;
  std::string value;  // UTF-8, as the logbook takes it
  QsoKey key;
  std::string call;  // the QSO's callsign, for a key that names no QSO
  RouteChange kind = RouteChange::Unchanged;
};

// Between the thread that works through the selection and the one that
// writes back. Each commit waits for the disk; meanwhile the selection's
// work goes on, at most a bounded number of steps ahead.
class StepQueue {
 public:
  // Waits while the queue is full; drops the step once the reader gave up.
  void push(LoopStep&& step);
  // No more steps will come.
  void finish();
  // The reader takes no more steps (it is leaving early).
  void abandon();
  // Takes every step queued so far, waiting for one; false when the loop
  // has finished and every step was taken.
  bool take(std::deque<LoopStep>& out);

 private:
  static constexpr std::size_t kMaxSteps = 1024;
  std::mutex m_mutex;
  std::condition_variable m_ready;
  std::condition_variable m_room;
  std::deque<LoopStep> m_steps;
  bool m_finished = false;
  bool m_abandoned = false;
};

// Runs produce on a thread of its own and hands each step it queues, in
// order, to consume on the calling thread, the only one consume runs on.
// afterLast runs on the worker once its last step is queued, while this
// thread may still be taking steps. The worker is joined whatever happens;
// what produce threw is thrown here after that. Gives the worker's own time.
std::chrono::nanoseconds runStepQueue(const std::function<void(StepQueue&)>& produce,
                                      const std::function<void()>& afterLast,
                                      const std::function<void(const LoopStep&)>& consume);

}  // namespace kovrin
