#pragma once
// A game worker as the program runs it, for the thread tests: a thread that
// takes the worker's mutex, runs one tick, lets go and sleeps a millisecond,
// until the loop is stopped (at the latest when it goes out of scope).
#include <atomic>
#include <functional>

#include "platform/os/thread.h"

namespace testing_support {

class WorkerLoop {
 public:
  WorkerLoop(os::Mutex* mutex, std::function<void()> tick);
  ~WorkerLoop() { Stop(); }
  WorkerLoop(const WorkerLoop&) = delete;
  WorkerLoop& operator=(const WorkerLoop&) = delete;

  bool Started() const { return m_pThread != nullptr; }
  // Ends the loop after its current tick and joins the thread.
  void Stop();

 private:
  std::atomic<bool> m_bRunning{true};
  os::Thread* m_pThread = nullptr;
};

}  // namespace testing_support
