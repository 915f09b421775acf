// One rain frame (COpady::Update) in heavy rain with the camera glass full
// of drops, against a memcpy of the bytes of its three vertex arrays that
// the frame uploads, in the same run: the ratio is what the rain's
// simulation costs in plain copies of its own output.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "bench/support/bench_support.h"
#include "engine/core/program.h"
#include "engine/core/settings.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "world/env.h"
#include "world/rain.h"

namespace {

constexpr float kFrameTime = 1.0f / 60.0f;
constexpr uint32_t kQuadBytes = 6 * sizeof(RainVertex);

// Heavy rain with wind on a record-only device, run long enough that the
// glass holds main drops with their trails.
bool StartRain() {
  static const bool started = [] {
    static bench::ScratchFolder folder("rain");
    // Another benchmark of the program may have made the device already.
    if (!g_D3DMain.g_pd3dDevice) {
      g_hWnd = bench::OpenBenchWindow("RainBench", 1280, 720);
      g_D3DMain.m_VideoSettings.Windowed = 1;
      g_D3DMain.InitDevice();
    }
    Engine.Construct();
    Physics.OnEnterWorld();
    Env.m_fWeather = 1.0f;
    Env.m_vWindDir = {0.6f, 0.0f, 0.8f};
    g_D3DMain.m_VideoSettings.DetailedRain = true;
    MainGame.m_nFrame = kRainFromWorldFrame;
    Camera.m_vPosition = {0.0f, 2.0f, 0.0f};
    Opady.Init();
    Engine.m_fFrameTime = kFrameTime;
    for (int i = 0; i < 600; ++i) Opady.Update();
    return Opady.m_pVB && Opady.m_pKropleVB;
  }();
  return started;
}

// Both write the same bytes of the three rain vertex arrays: the frame makes them, the copy copies them.
void BM_RainUpdate(benchmark::State& state) {
  if (!bench::Premise(state, StartRain(), "the rain's buffers were made")) return;
  if (!bench::Premise(state, Opady.m_dwGlassQuads > 200, "the glass holds drops")) return;
  for (auto _ : state) {
    Opady.Update();
    benchmark::ClobberMemory();
  }
  state.counters["glass_quads"] = static_cast<double>(Opady.m_dwGlassQuads);
}
BENCHMARK(BM_RainUpdate)->Unit(benchmark::kMicrosecond);

void BM_CopyRainVertexBytes(benchmark::State& state) {
  if (!bench::Premise(state, StartRain(), "the rain's buffers were made")) return;
  const size_t small = kSmallRainQuads * kQuadBytes, big = kBigRainQuads * kQuadBytes;
  const size_t glass = Opady.m_dwGlassQuads * kQuadBytes;
  auto copy = std::make_unique<uint8_t[]>(small + big + glass);
  for (auto _ : state) {
    std::memcpy(copy.get(), Opady.m_pSmallVertices.get(), small);
    std::memcpy(copy.get() + small, Opady.m_pBigVertices.get(), big);
    std::memcpy(copy.get() + small + big, Opady.m_pGlassVertices.get(), glass);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (small + big + glass)));
}
BENCHMARK(BM_CopyRainVertexBytes)->Unit(benchmark::kMicrosecond);

}  // namespace
