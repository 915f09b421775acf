/*
 * Keeps a countdown for each kind of creation, which ShouldFail uses up call by call, and one size
 * limit for textures, all behind a single mutex.
 */
#include "platform/gpu/faults.h"

#include <array>
#include <mutex>

namespace gpu {
namespace {

struct Pending {
  int skip = 0;   // creations that still succeed before the failures
  int times = 0;  // failures to come after them
};

std::mutex g_mutex;
std::array<Pending, static_cast<int>(Fault::Count)> g_pending{};
uint32_t g_textureLimit = 0;

}  // namespace

void FailNth(Fault kind, int n, int times) {
  std::lock_guard lock(g_mutex);
  // With n = 3 and times = 2 this stores {2, 2}: two calls succeed, two fail, later ones succeed.
  // It replaces whatever was pending for the kind.
  g_pending[static_cast<int>(kind)] = n > 0 && times > 0 ? Pending{n - 1, times} : Pending{};
}

void FailTexturesAbove(uint32_t size) {
  std::lock_guard lock(g_mutex);
  g_textureLimit = size;
}

void ClearFaults() {
  std::lock_guard lock(g_mutex);
  g_pending.fill({});
  g_textureLimit = 0;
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

bool TextureTooLarge(uint32_t width, uint32_t height, uint32_t depth) {
  std::lock_guard lock(g_mutex);
  return g_textureLimit != 0 && (width > g_textureLimit || height > g_textureLimit || depth > g_textureLimit);
}

}  // namespace gpu
