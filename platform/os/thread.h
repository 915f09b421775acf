#pragma once
// Threads, mutexes and semaphores with the waiting rules of the Windows
// objects they stand in for: a mutex is owned by the thread that took it,
// may be taken again by its owner (and must then be released as often), and
// only the owner can release it; waits take a time-out in milliseconds.
#include <cstdint>
#include <functional>

namespace os {

constexpr uint32_t INFINITE_WAIT = 0xFFFFFFFFu;

enum class WaitResult { Signaled, Timeout, Failed };

class Thread;
class Mutex;
class Semaphore;

// Starts `body` on a new thread; null when the system (or an injected
// failure) refuses. The thread's exit code is the body's result.
Thread* CreateThread(std::function<uint32_t()> body);
WaitResult WaitForSingleObject(Thread* thread, uint32_t milliseconds);
bool GetExitCodeThread(Thread* thread, uint32_t& code);  // false while it runs
void CloseHandle(Thread* thread);                       // joins a thread still running

// A thread's priority in the steps Windows counts from normal.
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
// Raises or lowers the thread (each step is 5 of Linux's nice values); false
// when the system refuses (raising needs the right to lower a nice value),
// the priority is outside -2..2 or the thread has ended.
bool SetThreadPriority(Thread* thread, int priority);
// The priority last set, THREAD_PRIORITY_NORMAL at first.
int GetThreadPriority(Thread* thread);

// A named mutex of this process is found again by a second create with the
// same name (`alreadyExisted` tells); unnamed ones are always new.
Mutex* CreateMutex(bool initialOwner, const char* name = nullptr, bool* alreadyExisted = nullptr);
WaitResult WaitForSingleObject(Mutex* mutex, uint32_t milliseconds);
bool ReleaseMutex(Mutex* mutex);  // false unless the caller owns it
void CloseHandle(Mutex* mutex);

Semaphore* CreateSemaphore(int32_t initialCount, int32_t maximumCount);
WaitResult WaitForSingleObject(Semaphore* semaphore, uint32_t milliseconds);
bool ReleaseSemaphore(Semaphore* semaphore, int32_t count);  // false past the maximum
void CloseHandle(Semaphore* semaphore);

// What tests can read back.
struct ThreadRecord {
  uint32_t threadsCreated = 0;
  uint32_t mutexesCreated = 0;
  uint32_t semaphoresCreated = 0;
  uint32_t waits = 0;
  uint32_t timeouts = 0;
};
ThreadRecord GetThreadRecord();

}  // namespace os
