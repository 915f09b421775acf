#include "platform/input/faults.h"

#include <array>

namespace input {
namespace {
// Input runs on the main thread only, so plain counters do.
std::array<int, static_cast<int>(Fault::Count)> g_countdown{};
}  // namespace

void FailNth(Fault kind, int n) { g_countdown[static_cast<int>(kind)] = n; }

void ClearFaults() { g_countdown.fill(0); }

bool ShouldFail(Fault kind) {
  int& left = g_countdown[static_cast<int>(kind)];
  if (left <= 0) return false;
  return --left == 0;
}

}  // namespace input
