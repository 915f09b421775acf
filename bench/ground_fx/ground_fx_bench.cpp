// The re-sort of a full straw array (35,997 items, all within 90 of the
// camera, so that past the 999th every item takes a placed one's place)
// against a memcpy of the same item bytes, its baseline in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "engine/core/math_helpers.h"
#include "engine/engine.h"
#include "platform/gpu/device.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "world/ground_fx.h"

namespace {

// A scratch folder, a device without a window and the two types set up,
// the straw type full; made once for the whole run.
class FullStraw {
 public:
  FullStraw()
      : folder_(std::filesystem::temp_directory_path() / ("tillholm_bench_ground_fx_" + std::to_string(getpid()))) {
    std::filesystem::create_directories(folder_);
    std::filesystem::current_path(folder_);
    gpu::CreateDeviceAndSwapChain(nullptr, gpu::DriverType::Hardware, 0, nullptr, 0, nullptr, nullptr,
                                  &g_D3DMain.g_pd3dDevice, nullptr, &g_D3DMain.g_pImmediateContext);
    Engine.Construct();
    PGroundMgr.Init();
    PGroundMgr.OnEnterWorld();
    Camera.m_vPosition = {0, 0, 0};
    const math::Float3 up{0, 1, 0};
    while (PGroundMgr.m_Types[0].count < kGroundEffectsUsed) {
      const math::Float3 at{RandomFloat(120.0f) - 60.0f, 0.0f, RandomFloat(120.0f) - 60.0f};
      PGroundMgr.AddEffect(0, &at, nullptr, &up);
    }
  }
  ~FullStraw() { std::filesystem::remove_all(folder_); }

  static size_t ItemBytes() { return sizeof(GroundEffect) * PGroundMgr.m_Types[0].count; }

 private:
  std::filesystem::path folder_;
};

FullStraw& Straw() {
  static FullStraw straw;
  return straw;
}

// Both pass over the same 35,997 items' bytes once: the re-sort moves them, the copy copies them.
void BM_ResortFullStraw(benchmark::State& state) {
  Straw();
  for (auto _ : state) PGroundMgr.Resort(0);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FullStraw::ItemBytes()));
}
BENCHMARK(BM_ResortFullStraw)->Unit(benchmark::kMicrosecond);

void BM_CopyFullStrawItems(benchmark::State& state) {
  Straw();
  const size_t bytes = FullStraw::ItemBytes();
  auto copy = std::make_unique<uint8_t[]>(bytes);
  for (auto _ : state) {
    std::memcpy(copy.get(), PGroundMgr.m_Types[0].items, bytes);
    benchmark::DoNotOptimize(copy.get());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_CopyFullStrawItems)->Unit(benchmark::kMicrosecond);

}  // namespace
