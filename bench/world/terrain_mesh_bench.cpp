// One full terrain rebuild (the far, environment and near meshes) around
// the player's sector of a 1025 x 1025 grid, measured against a plain copy
// of the vertex and index bytes that rebuild writes, in the same run: the
// ratio is what building costs in copies of its own output.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "engine/core/program.h"
#include "engine/engine.h"
#include "physics/physics.h"
#include "player/player.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "world/terrain.h"

namespace {

constexpr uint32_t kSide = 1025;  // 9 x 9 sectors
constexpr math::Float3 kPlayer{0.0f, 0.0f, 0.0f};  // vertex 512: sector (4, 4)

constexpr const char* kMarkerX =
    "xof 0303txt 0032\nMaterial Plain {\n 1.0;1.0;1.0;1.0;;\n 0.0;\n 0.0;0.0;0.0;;\n 0.0;0.0;0.0;;\n}\n"
    "Mesh Marker {\n 3;\n 0.0;0.0;0.0;,\n 1.0;0.0;0.0;,\n 0.0;1.0;0.0;;\n 1;\n 3;0,2,1;;\n"
    " MeshMaterialList {\n  1;\n  1;\n  0;\n  { Plain }\n }\n}\n";

// A rolling grid with its sectors, the 3 x 3 around the player detailed,
// and the mesh buffers on a record-only device.
class Scene {
 public:
  Scene() : path_(std::filesystem::temp_directory_path() / ("tillholm_bench_mesh_" + std::to_string(getpid()))) {
    std::filesystem::create_directories(path_ / "prefabs" / "special");
    std::ofstream(path_ / "prefabs" / "special" / "marker.x") << kMarkerX;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
    g_hWnd = bench::OpenBenchWindow("MeshBench", 640, 480);
    g_D3DMain.m_VideoSettings.Windowed = 1;
    g_D3DMain.InitDevice();
    Engine.Construct();
    Physics.OnEnterWorld();
    const uint32_t n = kSide * kSide;
    Terrain.m_dwWidth = Terrain.m_dwLength = kSide;
    Terrain.m_Settings.fSpacing = 1.0f;
    Terrain.m_vPos = std::make_unique<math::Float3[]>(n);
    Terrain.m_vNormal = std::make_unique<math::Float3[]>(n);
    Terrain.m_dwColour = std::make_unique<uint32_t[]>(n);
    Terrain.m_dwColour2 = std::make_unique<uint32_t[]>(n);
    for (uint32_t j = 0; j < kSide; ++j)
      for (uint32_t i = 0; i < kSide; ++i) {
        const uint32_t k = j * kSide + i;
        Terrain.m_vPos[k] = {static_cast<float>(i) - kSide / 2, 3.0f * std::sin(0.05f * i) + 2.0f * std::cos(0.07f * j),
                             static_cast<float>(j) - kSide / 2};
        Terrain.m_vNormal[k] = {0.0f, 1.0f, 0.0f};
        Terrain.m_dwColour[k] = 0xFF406080;
        Terrain.m_dwColour2[k] = 0xFF102030;
      }
    Terrain.CreateSectors();
    Terrain.CreateBuffers();
    Terrain.CreateNearBuffers();
    Player.m_vPosition = Camera.m_vPosition = kPlayer;
    Camera.m_fFar = 1200.0f;
    Terrain.UpdateDetailedSectors();
    Terrain.m_BuildView = Terrain.CurrentView();
  }
  ~Scene() {
    Terrain.OnLeaveWorld();
    Physics.OnLeaveWorld();
    Engine.DeleteAllObjects();
    g_D3DMain.ReleaseDevice();
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(path_);
  }

 private:
  std::filesystem::path path_, previous_;
};

size_t BuiltBytes() {
  size_t bytes = 0;
  for (const TerrainMesh* m : {&Terrain.m_FarMesh, &Terrain.m_EnvMesh})
    bytes += m->Build.dwVertices * sizeof(TerrainVertex) + 3 * m->Build.dwElements * sizeof(uint32_t);
  for (const TerrainMesh* m : {&Terrain.m_InnerMesh, &Terrain.m_DetailMesh, &Terrain.m_ZMesh})
    bytes += m->Build.dwVertices * sizeof(TerrainVertex) + m->Build.dwElements * sizeof(uint32_t);
  return bytes;
}

void FullRebuild() {
  Terrain.BuildFarMesh();
  Terrain.BuildEnvMesh();
  Terrain.BuildNearMeshes();
}

// Both write the same vertex and index bytes of a rebuild: the rebuild makes them, the copy copies them.
void BM_FullTerrainRebuild(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    FullRebuild();
    benchmark::DoNotOptimize(Terrain.m_ZMesh.Build.dwVertices);
  }
  const size_t bytes = BuiltBytes();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetLabel("far, environment and near meshes, 1025 x 1025 grid");
}
BENCHMARK(BM_FullTerrainRebuild)->Unit(benchmark::kMillisecond);

// The same bytes as one rebuild writes, copied.
void BM_CopyOfTheRebuiltBytes(benchmark::State& state) {
  size_t bytes = 0;
  {
    Scene scene;
    FullRebuild();
    bytes = BuiltBytes();
  }
  std::vector<char> from(bytes, 1), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetLabel("memcpy of the rebuilt vertex and index bytes");
}
BENCHMARK(BM_CopyOfTheRebuiltBytes)->Unit(benchmark::kMillisecond);

}  // namespace
