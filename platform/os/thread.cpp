/*
 * Builds waitable threads, recursive mutexes and counting semaphores from the C++ standard
 * primitives. Each object carries its own lock and condition variable: a wait takes that lock,
 * sleeps in WaitUntil on a predicate over the object's fields, and claims the object before
 * letting the lock go. Named mutexes are shared through a map with reference counts under a
 * separate lock. Creations, waits and time-outs are tallied in atomics that GetThreadRecord reads.
 */
#include "platform/os/thread.h"

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/os/faults.h"

namespace os {
namespace {

std::atomic<uint32_t> g_threads{0}, g_mutexes{0}, g_semaphores{0}, g_waits{0}, g_timeouts{0};

// Waits on `cv` until `ready()` holds or the time-out passes.
template <class Ready>
WaitResult WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint32_t ms, Ready ready) {
  ++g_waits;
  if (ms == INFINITE_WAIT) {
    cv.wait(lock, ready);
    return WaitResult::Signaled;
  }
  if (cv.wait_for(lock, std::chrono::milliseconds(ms), ready)) return WaitResult::Signaled;
  ++g_timeouts;
  return WaitResult::Timeout;
}

// Guards g_named and the `refs` of every mutex; a mutex's own `m` guards only its owner and depth.
std::mutex g_namedLock;
std::map<std::string, Mutex*> g_named;

}  // namespace

class Thread {
 public:
  explicit Thread(std::function<uint32_t()> body) {
    // Started in the body, not in an initializer: `worker` is declared before `m` and `cv`, and
    // the new thread locks `m` at once, so all members must exist first.
    worker = std::thread([this, b = std::move(body)] {
      {
        std::lock_guard lock(m);
        tid = ::gettid();
        cv.notify_all();
      }
      // The body runs without the lock, so others can wait with a time-out or set the priority
      // meanwhile.
      uint32_t code = b();
      std::lock_guard lock(m);
      exitCode = code;
      finished = true;
      cv.notify_all();
    });
  }
  std::thread worker;
  std::mutex m;
  std::condition_variable cv;
  bool finished = false;
  uint32_t exitCode = 0;
  pid_t tid = 0;  // the system's id, once the thread runs
  int priority = THREAD_PRIORITY_NORMAL;
};

class Mutex {
 public:
  std::mutex m;
  std::condition_variable cv;
  std::thread::id owner;
  // How often the owner has taken it; 0 means free, and `owner` counts only above 0.
  uint32_t depth = 0;
  std::string name;
  int refs = 1;
};

class Semaphore {
 public:
  std::mutex m;
  std::condition_variable cv;
  int32_t count = 0;
  int32_t maximum = 1;
};

Thread* CreateThread(std::function<uint32_t()> body) {
  if (ShouldFail(Fault::Thread)) return nullptr;
  ++g_threads;
  return new Thread(std::move(body));
}

WaitResult WaitForSingleObject(Thread* t, uint32_t ms) {
  if (!t) return WaitResult::Failed;
  std::unique_lock lock(t->m);
  return WaitUntil(lock, t->cv, ms, [t] { return t->finished; });
}

bool GetExitCodeThread(Thread* t, uint32_t& code) {
  if (!t) return false;
  std::lock_guard lock(t->m);
  // Written even while the thread runs, when it is still 0; only the result tells whether it is
  // final.
  code = t->exitCode;
  return t->finished;
}

void CloseHandle(Thread* t) {
  if (!t) return;
  if (t->worker.joinable()) t->worker.join();
  delete t;
}

bool SetThreadPriority(Thread* t, int priority) {
  constexpr int kNicePerStep = 5;
  if (!t || priority < -2 || priority > THREAD_PRIORITY_HIGHEST) return false;
  std::unique_lock lock(t->m);
  // The id is stored by the new thread itself, so a call right after CreateThread may have to wait
  // for it.
  t->cv.wait(lock, [t] { return t->tid != 0; });
  // The thread needs this lock to mark itself finished, so the id cannot go stale during the call.
  // Nice values run the other way: priority 2 gives -10, priority -2 gives 10.
  if (t->finished || ::setpriority(PRIO_PROCESS, static_cast<id_t>(t->tid), -kNicePerStep * priority) != 0)
    return false;
  t->priority = priority;
  return true;
}

int GetThreadPriority(Thread* t) {
  if (!t) return THREAD_PRIORITY_NORMAL;
  std::lock_guard lock(t->m);
  return t->priority;
}

Mutex* CreateMutex(bool initialOwner, const char* name, bool* alreadyExisted) {
  if (alreadyExisted) *alreadyExisted = false;
  if (ShouldFail(Fault::Mutex)) return nullptr;
  std::lock_guard named(g_namedLock);
  if (name && *name) {
    auto it = g_named.find(name);
    if (it != g_named.end()) {
      if (alreadyExisted) *alreadyExisted = true;
      // The existing mutex comes back as it is: `initialOwner` is not applied, and each create
      // needs its own CloseHandle.
      ++it->second->refs;
      return it->second;
    }
  }
  ++g_mutexes;
  auto* mx = new Mutex;
  if (initialOwner) {
    mx->owner = std::this_thread::get_id();
    mx->depth = 1;
  }
  if (name && *name) {
    mx->name = name;
    g_named[name] = mx;
  }
  return mx;
}

WaitResult WaitForSingleObject(Mutex* mx, uint32_t ms) {
  if (!mx) return WaitResult::Failed;
  auto self = std::this_thread::get_id();
  std::unique_lock lock(mx->m);
  // Waiting for depth 0 here would block the owner on itself. This path skips WaitUntil, so it
  // counts its wait here.
  if (mx->depth > 0 && mx->owner == self) {
    ++g_waits;
    ++mx->depth;
    return WaitResult::Signaled;
  }
  WaitResult r = WaitUntil(lock, mx->cv, ms, [mx] { return mx->depth == 0; });
  if (r == WaitResult::Signaled) {
    mx->owner = self;
    mx->depth = 1;
  }
  return r;
}

bool ReleaseMutex(Mutex* mx) {
  if (!mx) return false;
  std::lock_guard lock(mx->m);
  if (mx->depth == 0 || mx->owner != std::this_thread::get_id()) return false;
  // After two takes the first release leaves depth 1 and the mutex still owned; the second frees
  // it and wakes one waiter.
  if (--mx->depth == 0) {
    mx->owner = std::thread::id();
    mx->cv.notify_one();
  }
  return true;
}

void CloseHandle(Mutex* mx) {
  if (!mx) return;
  std::lock_guard named(g_namedLock);
  // With two creates of one name, the first close leaves refs at 1 and the mutex usable; the
  // second removes the name and deletes it.
  if (--mx->refs > 0) return;
  if (!mx->name.empty()) g_named.erase(mx->name);
  delete mx;
}

Semaphore* CreateSemaphore(int32_t initialCount, int32_t maximumCount) {
  if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) return nullptr;
  if (ShouldFail(Fault::Semaphore)) return nullptr;
  ++g_semaphores;
  auto* s = new Semaphore;
  s->count = initialCount;
  s->maximum = maximumCount;
  return s;
}

WaitResult WaitForSingleObject(Semaphore* s, uint32_t ms) {
  if (!s) return WaitResult::Failed;
  std::unique_lock lock(s->m);
  WaitResult r = WaitUntil(lock, s->cv, ms, [s] { return s->count > 0; });
  // Still under the lock that saw a count above 0, so two waiters cannot take the same unit.
  if (r == WaitResult::Signaled) --s->count;
  return r;
}

bool ReleaseSemaphore(Semaphore* s, int32_t count) {
  if (!s || count <= 0) return false;
  std::lock_guard lock(s->m);
  // All or nothing: with count 2 and maximum 3, releasing 2 is refused and the count stays 2.
  if (s->count + count > s->maximum) return false;
  s->count += count;
  // Several units may have come free, so all waiters wake and those that find none sleep on.
  s->cv.notify_all();
  return true;
}

void CloseHandle(Semaphore* s) { delete s; }

ThreadRecord GetThreadRecord() {
  return {g_threads.load(), g_mutexes.load(), g_semaphores.load(), g_waits.load(), g_timeouts.load()};
}

}  // namespace os
