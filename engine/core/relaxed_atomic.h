#pragma once
// A value one thread writes and other threads read without a lock: every
// read and write is a relaxed atomic, so a reader sees the old or the new
// value, never a torn one, and pays nothing for ordering it does not need.
// It reads and assigns like the plain value. The compound assignments are a
// read followed by a write, not one atomic step: only one thread may write.
#include <atomic>

template <typename T>
class RelaxedAtomic {
 public:
  constexpr RelaxedAtomic(T value = T{}) : m_Value(value) {}
  RelaxedAtomic(const RelaxedAtomic& other) : m_Value(other.Load()) {}
  RelaxedAtomic& operator=(const RelaxedAtomic& other) { return *this = other.Load(); }

  T Load() const { return m_Value.load(std::memory_order_relaxed); }
  operator T() const { return Load(); }
  RelaxedAtomic& operator=(T value) {
    m_Value.store(value, std::memory_order_relaxed);
    return *this;
  }
  RelaxedAtomic& operator+=(T value) { return *this = Load() + value; }
  RelaxedAtomic& operator-=(T value) { return *this = Load() - value; }

 private:
  std::atomic<T> m_Value;
};
