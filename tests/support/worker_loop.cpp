/*
 * Repeats a test's tick on a thread that uses this object's flag and the caller's mutex, so both
 * must outlive the thread.
 */
#include "tests/support/worker_loop.h"

#include <chrono>
#include <thread>
#include <utility>

namespace testing_support {

WorkerLoop::WorkerLoop(os::Mutex* mutex, std::function<void()> tick) {
  m_pThread = os::CreateThread([this, mutex, tick = std::move(tick)] {
    while (m_bRunning) {
      os::WaitForSingleObject(mutex, os::INFINITE_WAIT);
      tick();
      os::ReleaseMutex(mutex);
      // The sleep comes after the release, so other threads get their turn at the mutex.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 0u;
  });
}

void WorkerLoop::Stop() {
  if (!m_pThread) return;
  m_bRunning = false;
  // The caller must not hold the worker's mutex here: the loop may be waiting for it, and this
  // wait would then never end.
  os::WaitForSingleObject(m_pThread, os::INFINITE_WAIT);
  os::CloseHandle(m_pThread);
  m_pThread = nullptr;
}

}  // namespace testing_support
