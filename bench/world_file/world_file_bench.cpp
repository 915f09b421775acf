// Reading a generated world file of 10,000 objects: meshes, skinned meshes,
// lights and projectors, each named, placed and turned, every tenth with an
// action record.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/engine.h"
#include "engine/world_mgr.h"
#include "tests/support/x_meshes.h"
#include "world/env.h"

namespace {

constexpr int kMeshes = 9000, kSkinned = 200, kLights = 400, kProjectors = 400;
constexpr int kObjects = kMeshes + kSkinned + kLights + kProjectors;
constexpr int kMeshFiles = 50;

std::string ObjectLines(const std::string& objectLine, int n) {
  char text[512];
  std::snprintf(text, sizeof text,
                "%s\r\nname o%05d\r\npesel %d %d %d\r\nxpos %d.5\r\nypos 0.25\r\nzpos -%d\r\n"
                "rotation_angles 0 %d 0\r\nflags 13\r\n",
                objectLine.c_str(), n, 1000 + n, n * 7 % 32768, n, n % 400, n % 300, n % 360);
  std::string lines = text;
  if (n % 10 == 0)
    lines += "action_general_opt 1 1\r\naction_rotation 0 -90 0 60\r\naction_ifset door_unlocked\r\n"
             "action_sounds_activate sfx\\doors\\open.wav\r\n";
  return lines;
}

// A scratch game folder with the mesh and model files and the world file,
// current while the program runs.
class GameFolder {
 public:
  GameFolder()
      : path_(std::filesystem::temp_directory_path() / ("tillholm_bench_world_" + std::to_string(getpid()))) {
    std::filesystem::create_directories(path_ / "meshes");
    std::filesystem::create_directories(path_ / "maps");
    for (int i = 0; i < kMeshFiles; ++i)
      std::ofstream(path_ / "meshes" / ("piece" + std::to_string(i) + ".x")) << "xof 0303txt 0032\n";
    std::ofstream(path_ / "meshes" / "farmer.x") << testing_support::kSkinnedModelX;
    std::ofstream world(path_ / "maps" / "generated.map", std::ios::binary);
    world << "world_general_properties\r\nfog0 4290295992 0.35 0.8\r\nfarz 2400\r\n";
    int n = 0;
    for (int i = 0; i < kMeshes; ++i) world << ObjectLines("mesh meshes\\piece" + std::to_string(i % kMeshFiles) + ".x", n++);
    for (int i = 0; i < kSkinned; ++i) world << ObjectLines("skinmesh meshes\\farmer.x", n++);
    for (int i = 0; i < kLights; ++i) world << ObjectLines("light", n++) << "range 12\r\npower 1.5\r\ndiffuse 1 0.9 0.7\r\n";
    for (int i = 0; i < kProjectors; ++i) world << ObjectLines("projector", n++) << "range 30\r\ncone 0.9\r\n";
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
    Engine.Construct();
  }
  ~GameFolder() {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(path_);
  }

 private:
  std::filesystem::path path_, previous_;
};

void BM_LoadWorldOf10000Objects(benchmark::State& state) {
  GameFolder folder;
  for (auto _ : state) {
    if (!WorldMgr.LoadWorld("maps\\generated.map")) state.SkipWithError("the world file was not read");
    if (Engine.m_TotalObjects != kObjects) state.SkipWithError("not every object was added");
    state.PauseTiming();
    Engine.DeleteAllObjects();
    Env.OnLeaveWorld();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
  state.SetLabel("objects read");
}
BENCHMARK(BM_LoadWorldOf10000Objects)->Unit(benchmark::kMillisecond);

}  // namespace
