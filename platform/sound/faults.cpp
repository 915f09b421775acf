#include "platform/sound/faults.h"

#include <array>
#include <mutex>

namespace sound {
namespace {

struct Pending {
  int skip = 0;   // calls that still succeed before the failures
  int times = 0;  // failures to come after them
};

std::mutex g_mutex;
std::array<Pending, static_cast<int>(Fault::Count)> g_pending{};

}  // namespace

void FailNth(Fault kind, int n, int times) {
  std::lock_guard lock(g_mutex);
  g_pending[static_cast<int>(kind)] = n > 0 && times > 0 ? Pending{n - 1, times} : Pending{};
}

void ClearFaults() {
  std::lock_guard lock(g_mutex);
  g_pending.fill({});
}

bool ShouldFail(Fault kind) {
  std::lock_guard lock(g_mutex);
  Pending& p = g_pending[static_cast<int>(kind)];
  if (p.times == 0) return false;
  if (p.skip > 0) {
    --p.skip;
    return false;
  }
  --p.times;
  return true;
}

}  // namespace sound
