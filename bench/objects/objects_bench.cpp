// The object table under load: adding and deleting 10,000 objects, and
// looking up 10,000 names among 10,000 named objects.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace {

constexpr int kObjects = 10000;

// A scratch game folder with one mesh file, current while the program runs.
class GameFolder {
 public:
  GameFolder()
      : path_(std::filesystem::temp_directory_path() / ("tillholm_bench_objects_" + std::to_string(getpid()))) {
    std::filesystem::create_directories(path_);
    std::ofstream(path_ / "box.x") << "xof 0303txt 0032\n";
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

void AddMeshes(int count) {
  for (int i = 0; i < count; ++i) Engine.CreateObject(OBJ_MESH, "box.x", 13, 0, nullptr, nullptr, nullptr);
}

void BM_AddAndDelete10000Objects(benchmark::State& state) {
  GameFolder folder;
  for (auto _ : state) {
    AddMeshes(kObjects);
    Engine.DeleteAllObjects();
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
  state.SetLabel("objects added and deleted");
}
BENCHMARK(BM_AddAndDelete10000Objects)->Unit(benchmark::kMillisecond);

void BM_Find10000Names(benchmark::State& state) {
  GameFolder folder;
  AddMeshes(kObjects);
  std::vector<std::string> asked;
  for (int i = 0; i < kObjects; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Barn_Part_%05d", i);
    Engine.SetObjectName(&Engine.m_Objects[i], name);
    // Asked for in another order and another case.
    std::snprintf(name, sizeof name, "BARN_PART_%05d", (i * 7919) % kObjects);
    asked.push_back(name);
  }
  for (auto _ : state)
    for (const std::string& name : asked) benchmark::DoNotOptimize(Engine.FindObject(name.c_str()));
  state.SetItemsProcessed(state.iterations() * kObjects);
  state.SetLabel("names looked up");
  Engine.DeleteAllObjects();
}
BENCHMARK(BM_Find10000Names)->Unit(benchmark::kMillisecond);

}  // namespace
