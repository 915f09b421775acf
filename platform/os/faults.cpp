/*
 * Keeps one atomic countdown per kind of creation, where 0 means no failure is pending.
 */
#include "platform/os/faults.h"

#include <array>
#include <atomic>

namespace os {
namespace {
std::array<std::atomic<int>, static_cast<int>(Fault::Count)> g_countdown{};
}

void FailNth(Fault kind, int n) { g_countdown[static_cast<int>(kind)] = n; }

void ClearFaults() {
  for (auto& c : g_countdown) c = 0;
}

bool ShouldFail(Fault kind) {
  auto& c = g_countdown[static_cast<int>(kind)];
  int left = c.load();
  while (left > 0) {
    // A failed exchange reloads left and retries; from 3, calls return false, false, true.
    if (c.compare_exchange_weak(left, left - 1)) return left == 1;
  }
  return false;
}

}  // namespace os
