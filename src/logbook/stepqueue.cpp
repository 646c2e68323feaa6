/*
 * Hands loop steps from a worker thread to the calling thread through a bounded queue guarded by
 * one mutex. push blocks while 1024 steps wait, and take swaps the whole backlog out at once.
 * finish ends the stream, and abandon releases a blocked producer. runStepQueue ties these
 * together and joins the worker even if consume throws.
 */
#include "logbook/stepqueue.h"

#include <exception>
#include <thread>

namespace kovrin {

void StepQueue::push(LoopStep&& step) {
  std::unique_lock lock(m_mutex);
  m_room.wait(lock, [this] { return m_steps.size() < kMaxSteps || m_abandoned; });
  if (m_abandoned) return;
  m_steps.push_back(std::move(step));
  // The reader only waits on an empty queue, so only the step that ends the emptiness needs to
  // wake it.
  if (m_steps.size() == 1) m_ready.notify_one();
}

void StepQueue::finish() {
  std::lock_guard lock(m_mutex);
  m_finished = true;
  m_ready.notify_one();
}

void StepQueue::abandon() {
  std::lock_guard lock(m_mutex);
  m_abandoned = true;
  m_room.notify_all();
}

bool StepQueue::take(std::deque<LoopStep>& out) {
  out.clear();
  std::unique_lock lock(m_mutex);
  m_ready.wait(lock, [this] { return !m_steps.empty() || m_finished; });
  // Steps queued before finish are still handed out; false comes only once the queue is both
  // finished and empty.
  if (m_steps.empty()) return false;
  out.swap(m_steps);
  // The swap frees all the room at once, so every push blocked on a full queue may go on.
  m_room.notify_all();
  return true;
}

std::chrono::nanoseconds runStepQueue(const std::function<void(StepQueue&)>& produce,
                                      const std::function<void()>& afterLast,
                                      const std::function<void(const LoopStep&)>& consume) {
  StepQueue queue;
  std::exception_ptr failure;
  std::chrono::nanoseconds workerTime{0};
  std::thread worker([&] {
    const auto started = std::chrono::steady_clock::now();
    try {
      produce(queue);
    } catch (...) {
      failure = std::current_exception();
    }
    // finish runs even when produce threw, so the reader's take returns false and its loop ends.
    queue.finish();
    afterLast();
    workerTime = std::chrono::steady_clock::now() - started;
  });
  {
    // Whatever happens here, the worker must not wait on a full queue
    // for a reader that is gone.
    struct Join {
      StepQueue& queue;
      std::thread& worker;
      ~Join() {
        queue.abandon();
        worker.join();
      }
    } join{queue, worker};
    std::deque<LoopStep> steps;
    while (queue.take(steps)) {
      for (const LoopStep& step : steps) consume(step);
    }
  }
  // Rethrown only after the join, so the exception never leaves while the worker still runs.
  if (failure) std::rethrow_exception(failure);
  return workerTime;
}

}  // namespace kovrin
