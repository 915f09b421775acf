// One terrain sector switched from its coarse heightfield to the detailed
// one (263169 interpolated samples, their arrays and a new shape handed to
// the body), measured against a plain copy of the detailed heights'
// 1,052,676 bytes in the same run: the ratio is what the switch costs in
// copies of its own data.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "physics/physics.h"
#include "world/terrain.h"

namespace {

constexpr uint32_t kSide = 385;  // 4 x 4 sectors
constexpr uint32_t kSector = 5;  // column 1, row 1: a full sector
constexpr size_t kHeightBytes = size_t{ETerrain::kDetailedSamples} * sizeof(float);

constexpr const char* kMarkerX =
    "xof 0303txt 0032\nMaterial Plain {\n 1.0;1.0;1.0;1.0;;\n 0.0;\n 0.0;0.0;0.0;;\n 0.0;0.0;0.0;;\n}\n"
    "Mesh Marker {\n 3;\n 0.0;0.0;0.0;,\n 1.0;0.0;0.0;,\n 0.0;1.0;0.0;;\n 1;\n 3;0,2,1;;\n"
    " MeshMaterialList {\n  1;\n  1;\n  0;\n  { Plain }\n }\n}\n";

// A scratch game folder with the marker mesh, current while the benchmark
// runs, and a rolling grid with its sectors in a physics world.
class Scene {
 public:
  Scene() : path_(std::filesystem::temp_directory_path() / ("tillholm_bench_world_" + std::to_string(getpid()))) {
    std::filesystem::create_directories(path_ / "prefabs" / "special");
    std::ofstream(path_ / "prefabs" / "special" / "marker.x") << kMarkerX;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
    Engine.Construct();
    Physics.OnEnterWorld();
    const uint32_t n = kSide * kSide;
    Terrain.m_dwWidth = Terrain.m_dwLength = kSide;
    Terrain.m_vPos = std::make_unique<math::Float3[]>(n);
    Terrain.m_vNormal = std::make_unique<math::Float3[]>(n);
    for (uint32_t j = 0; j < kSide; ++j)
      for (uint32_t i = 0; i < kSide; ++i)
        Terrain.m_vPos[j * kSide + i] = {static_cast<float>(i) - kSide / 2,
                                         3.0f * std::sin(0.05f * i) + 2.0f * std::cos(0.07f * j),
                                         static_cast<float>(j) - kSide / 2};
    Terrain.CreateSectors();
  }
  ~Scene() {
    Terrain.OnLeaveWorld();
    Physics.OnLeaveWorld();
    Engine.DeleteAllObjects();
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(path_);
  }

 private:
  std::filesystem::path path_, previous_;
};

// Both write the same 263,169 detailed heights: the switch interpolates them, the copy copies them.
void BM_CoarseToDetailedSwitch(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    state.PauseTiming();
    Terrain.SetSectorDetailed(kSector, false);
    state.ResumeTiming();
    Terrain.SetSectorDetailed(kSector, true);
    benchmark::DoNotOptimize(Terrain.m_pTerrainPhysics[kSector].pHeights.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kHeightBytes));
  state.SetLabel("one sector, coarse to detailed");
}
BENCHMARK(BM_CoarseToDetailedSwitch)->Unit(benchmark::kMicrosecond);

void BM_CopyOfTheDetailedHeights(benchmark::State& state) {
  std::vector<float> from(ETerrain::kDetailedSamples, 1.0f), to(ETerrain::kDetailedSamples);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kHeightBytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kHeightBytes));
  state.SetLabel("memcpy of 1,052,676 bytes");
}
BENCHMARK(BM_CopyOfTheDetailedHeights)->Unit(benchmark::kMicrosecond);


// The terrain worker's deformation image of the 3 x 3 detailed sectors
// around sector (2, 2), some samples pressed, against a plain copy of the
// image's 6144 x 6144 bytes in the same run: the ratio is what building the
// image costs in copies of it.
constexpr size_t kImageBytes = size_t{ETerrain::kDeformationSide} * ETerrain::kDeformationSide;

// Both write the same bytes of the deformation image: the build makes them, the copy copies them.
void BM_BuildDeformationImage(benchmark::State& state) {
  Scene scene;
  Terrain.m_dwCurrentSectorX = Terrain.m_dwCurrentSectorZ = 2;
  for (uint32_t row = 1; row <= 3; ++row)
    for (uint32_t column = 1; column <= 3; ++column) {
      const uint32_t index = row * Terrain.m_dwTerrainPhysicsW + column;
      Terrain.SetSectorDetailed(index, true);
      TerrainSector& sector = Terrain.m_pTerrainPhysics[index];
      for (uint32_t k = 0; k < sector.dwSamples; k += 97) sector.pHeights[k] -= 0.3f;
    }
  for (auto _ : state) {
    Terrain.BuildDeformationImage();
    benchmark::DoNotOptimize(Terrain.m_pDeformationImage.get());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kImageBytes));
  state.SetLabel("3 x 3 detailed sectors");
}
BENCHMARK(BM_BuildDeformationImage)->Unit(benchmark::kMillisecond);

void BM_CopyOfTheDeformationImage(benchmark::State& state) {
  std::vector<uint8_t> from(kImageBytes, 128), to(kImageBytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kImageBytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kImageBytes));
  state.SetLabel("memcpy of 37,748,736 bytes");
}
BENCHMARK(BM_CopyOfTheDeformationImage)->Unit(benchmark::kMillisecond);

}  // namespace
