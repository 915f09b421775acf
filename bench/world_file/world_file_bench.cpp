// Reading a generated world file of 10,000 objects: meshes (the sample
// game's crate under 50 names), skinned meshes, lights and projectors, each
// named, placed and turned, every tenth with an action record.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/support/bench_support.h"
#include "engine/engine.h"
#include "engine/world_mgr.h"
#include "tests/support/x_meshes.h"
#include "world/env.h"

namespace {

// The four counts add up to the 10,000 objects that the benchmark expects after each load. A
// changed count moves kObjects with it, but the benchmark's name holds the figure as text.
constexpr int kMeshes = 9000, kSkinned = 200, kLights = 400, kProjectors = 400;
constexpr int kObjects = kMeshes + kSkinned + kLights + kProjectors;
// Mesh objects take the names in turn, so 9000 objects over 50 files give 180 objects to each
// file.
constexpr int kMeshFiles = 50;

// The values come from n alone, so each run reads the same text. Object 1234 gets pesel 2234 8638
// 1234, xpos 34.5, zpos -34 and a turn of 154 degrees. The remainders keep positions and angles in
// a small range, while the name stays unique.
std::string ObjectLines(const std::string& objectLine, int n) {
  char text[512];
  std::snprintf(text, sizeof text,
                "%s\r\nname o%05d\r\npesel %d %d %d\r\nxpos %d.5\r\nypos 0.25\r\nzpos -%d\r\n"
                "rotation_angles 0 %d 0\r\nflags 13\r\n",
                objectLine.c_str(), n, 1000 + n, n * 7 % 32768, n, n % 400, n % 300, n % 360);
  std::string lines = text;
  // The enabling key leads the group, because ParseObjectAction drops a kept record whose enabled
  // value is 0 after any key.
  if (n % 10 == 0)
    lines += "action_general_opt 1 1\r\naction_rotation 0 -90 0 60\r\naction_ifset door_unlocked\r\n"
             "action_sounds_activate sfx\\doors\\open.wav\r\n";
  return lines;
}

// A scratch game folder with the mesh files (copies of the sample game's
// crate), the model file and the world file, current while the benchmark
// runs.
class GameFolder {
 public:
  GameFolder() : folder_("world") {
    ready_ = bench::CopyCrateMesh(folder_) && folder_.Write("meshes/farmer.x", testing_support::kSkinnedModelX);
    for (int i = 0; ready_ && i < kMeshFiles; ++i)
      ready_ = folder_.CopySampleFile("prefabs/farm/crate.x", "meshes/piece" + std::to_string(i) + ".x");
    std::string world = "world_general_properties\r\nfog0 4290295992 0.35 0.8\r\nfarz 2400\r\n";
    // One counter runs through all four loops, so numbering goes on from one kind to the next and
    // no name repeats.
    int n = 0;
    for (int i = 0; i < kMeshes; ++i) world += ObjectLines("mesh meshes\\piece" + std::to_string(i % kMeshFiles) + ".x", n++);
    for (int i = 0; i < kSkinned; ++i) world += ObjectLines("skinmesh meshes\\farmer.x", n++);
    // The light's own keys follow the common lines, and so still belong to the object that its
    // first line opened.
    for (int i = 0; i < kLights; ++i) world += ObjectLines("light", n++) + "range 12\r\npower 1.5\r\ndiffuse 1 0.9 0.7\r\n";
    for (int i = 0; i < kProjectors; ++i) world += ObjectLines("projector", n++) + "range 30\r\ncone 0.9\r\n";
    ready_ = ready_ && folder_.Write("maps/generated.map", world);
    if (ready_) Engine.Construct();
  }
  ~GameFolder() {
    // The engine is constructed only when the folder was completed, so a failed setup has nothing
    // to tear down.
    if (!ready_) return;
    Engine.DeleteAllObjects();
    Env.OnLeaveWorld();
  }
  bool Ready() const { return ready_; }

 private:
  bench::ScratchFolder folder_;
  bool ready_ = false;
};

void BM_LoadWorldOf10000Objects(benchmark::State& state) {
  GameFolder folder;
  if (!bench::Premise(state, folder.Ready(), "the scratch game folder could not be made")) return;
  for (auto _ : state) {
    const bool read = WorldMgr.LoadWorld("maps\\generated.map");
    // The count has to be taken before the objects are deleted for the next pass.
    const int added = Engine.m_TotalObjects;
    // Emptying the world stays outside the measured time, and each load starts without the objects
    // of the one before.
    state.PauseTiming();
    Engine.DeleteAllObjects();
    Env.OnLeaveWorld();
    state.ResumeTiming();
    if (!bench::Premise(state, read, "the world file was not read") ||
        !bench::Premise(state, added == kObjects,
                        std::to_string(added) + " of " + std::to_string(kObjects) + " objects were added"))
      return;
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
  state.SetLabel("objects read");
}
BENCHMARK(BM_LoadWorldOf10000Objects)->Unit(benchmark::kMillisecond);

}  // namespace
