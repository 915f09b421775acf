/*
 * Checks waiting, ownership and exit codes of the os layer's threads, mutexes and semaphores.
 * WaitForSingleObject serves them all, and CloseHandle gives the handles back. Where a thread must
 * still be running during a check, it spins on an atomic flag that the test sets afterwards. Mutex
 * contention comes from std::thread helpers, joined before their results are read.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/os/faults.h"
#include "platform/os/random.h"
#include "platform/os/thread.h"

TEST(Threads, ExitCodeAndJoin) {
  std::atomic<bool> go{false};
  os::Thread* t = os::CreateThread([&go] {
    while (!go) std::this_thread::yield();
    return 7u;
  });
  ASSERT_NE(t, nullptr);
  uint32_t code = 0;
  // The thread cannot leave its loop before go is set, so the missing exit code and the timeout do
  // not depend on scheduling.
  EXPECT_FALSE(os::GetExitCodeThread(t, code));
  EXPECT_EQ(os::WaitForSingleObject(t, 1), os::WaitResult::Timeout);
  go = true;
  EXPECT_EQ(os::WaitForSingleObject(t, os::INFINITE_WAIT), os::WaitResult::Signaled);
  EXPECT_TRUE(os::GetExitCodeThread(t, code));
  EXPECT_EQ(code, 7u);
  os::CloseHandle(t);
}

TEST(Threads, EachThreadStartsTheRandomGeneratorAtSeedOne) {
  // Neither this seed nor the draw after it may reach the new thread, whose first number from seed
  // 1 is 41.
  os::srand(12345);
  os::rand();
  uint32_t first = 0;
  os::Thread* t = os::CreateThread([] { return static_cast<uint32_t>(os::rand()); });
  ASSERT_EQ(os::WaitForSingleObject(t, os::INFINITE_WAIT), os::WaitResult::Signaled);
  ASSERT_TRUE(os::GetExitCodeThread(t, first));
  os::CloseHandle(t);
  EXPECT_EQ(first, 41u);
}

TEST(Mutex, OwnedRecursiveAndReleasedOnlyByTheOwner) {
  os::Mutex* m = os::CreateMutex(false);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(os::WaitForSingleObject(m, 0), os::WaitResult::Signaled);
  EXPECT_EQ(os::WaitForSingleObject(m, 0), os::WaitResult::Signaled) << "the owner may take it again";
  // Both start at a value the checks reject, so they pass only if the helper thread wrote its
  // result.
  os::WaitResult other = os::WaitResult::Failed;
  bool releasedByOther = true;
  std::thread([&] {
    other = os::WaitForSingleObject(m, 10);
    releasedByOther = os::ReleaseMutex(m);
  }).join();
  EXPECT_EQ(other, os::WaitResult::Timeout);
  EXPECT_FALSE(releasedByOther);
  EXPECT_TRUE(os::ReleaseMutex(m));
  std::thread([&] { other = os::WaitForSingleObject(m, 10); }).join();
  EXPECT_EQ(other, os::WaitResult::Timeout) << "taken twice, released once: still owned";
  EXPECT_TRUE(os::ReleaseMutex(m));
  EXPECT_FALSE(os::ReleaseMutex(m));
  std::thread([&] {
    other = os::WaitForSingleObject(m, 10);
    os::ReleaseMutex(m);
  }).join();
  EXPECT_EQ(other, os::WaitResult::Signaled);
  os::CloseHandle(m);
}

TEST(Mutex, NamedMutexIsFoundAgain) {
  bool existed = true;
  os::Mutex* a = os::CreateMutex(false, "Tillholm", &existed);
  EXPECT_FALSE(existed);
  os::Mutex* b = os::CreateMutex(false, "Tillholm", &existed);
  EXPECT_TRUE(existed);
  EXPECT_EQ(a, b);
  // Both creations gave the same pointer, yet each is closed once; after that the name is free and
  // c counts as new.
  os::CloseHandle(b);
  os::CloseHandle(a);
  os::Mutex* c = os::CreateMutex(false, "Tillholm", &existed);
  EXPECT_FALSE(existed);
  os::CloseHandle(c);
}

TEST(Semaphore, BinarySemaphore) {
  os::Semaphore* s = os::CreateSemaphore(1, 1);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(os::WaitForSingleObject(s, 0), os::WaitResult::Signaled);
  EXPECT_EQ(os::WaitForSingleObject(s, 5), os::WaitResult::Timeout);
  EXPECT_TRUE(os::ReleaseSemaphore(s, 1));
  EXPECT_FALSE(os::ReleaseSemaphore(s, 1)) << "past the maximum";
  os::CloseHandle(s);
  EXPECT_EQ(os::CreateSemaphore(2, 1), nullptr);
}

TEST(Threads, InjectedFailures) {
  os::FailNth(os::Fault::Thread, 1);
  EXPECT_EQ(os::CreateThread([] { return 0u; }), nullptr);
  os::FailNth(os::Fault::Mutex, 1);
  EXPECT_EQ(os::CreateMutex(false), nullptr);
  os::FailNth(os::Fault::Semaphore, 1);
  EXPECT_EQ(os::CreateSemaphore(0, 1), nullptr);
  // The refused call used up the armed fault, so this one succeeds and is the one mutex the record
  // counts.
  os::Mutex* m = os::CreateMutex(false);
  EXPECT_NE(m, nullptr);
  os::CloseHandle(m);
  os::ThreadRecord r = os::GetThreadRecord();
  EXPECT_EQ(r.threadsCreated, 0u);
  EXPECT_EQ(r.mutexesCreated, 1u);
}

// The thread reads its own nice value once told, so the test sees what the
// system applied.
TEST(Threads, APriorityIsAppliedAsTheSystemAllowsAndRefusedForAnEndedThread) {
  std::atomic<bool> go{false};
  os::Thread* t = os::CreateThread([&go] {
    while (!go) std::this_thread::yield();
    // Nice values go down to -20 and the exit code is unsigned, so 100 is added to keep it
    // positive.
    return static_cast<uint32_t>(100 + ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())));
  });
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(os::GetThreadPriority(t), os::THREAD_PRIORITY_NORMAL);
  EXPECT_FALSE(os::SetThreadPriority(t, 3)) << "outside -2..2";
  EXPECT_TRUE(os::SetThreadPriority(t, -1)) << "lowering is always allowed";
  EXPECT_EQ(os::GetThreadPriority(t), -1);
  // Raising may need a privilege, so the outcome is kept, not asserted. If granted, nice is -5 and
  // the thread returns 95; if refused, the earlier -1 stands, giving nice 5 and 105.
  const bool raised = os::SetThreadPriority(t, os::THREAD_PRIORITY_ABOVE_NORMAL);
  go = true;
  uint32_t nice = 0;
  ASSERT_EQ(os::WaitForSingleObject(t, os::INFINITE_WAIT), os::WaitResult::Signaled);
  ASSERT_TRUE(os::GetExitCodeThread(t, nice));
  EXPECT_EQ(nice, raised ? 95u : 105u) << "five nice values a step";
  EXPECT_EQ(os::GetThreadPriority(t), raised ? os::THREAD_PRIORITY_ABOVE_NORMAL : -1);
  EXPECT_FALSE(os::SetThreadPriority(t, os::THREAD_PRIORITY_NORMAL)) << "the thread has ended";
  os::CloseHandle(t);
}
