// The object table under load: adding and deleting 10,000 of the sample
// game's crates, and looking up names among 10,000 named crates: each of
// them in another order and case, and one name in the last slot against
// one in the first.
#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "engine/engine.h"

namespace {

constexpr int kObjects = 10000;

// A scratch game folder with the crate and the white texture that stands in
// for a missing one, and the engine constructed in it.
class GameFolder {
 public:
  GameFolder() : folder_("objects") {
    ready_ = bench::CopyCrateMesh(folder_) && folder_.CopySampleFile("textures/misc/system_white.dds", "system_white.dds");
    if (ready_) Engine.Construct();
  }
  ~GameFolder() {
    if (ready_) Engine.DeleteAllObjects();
  }
  const bench::ScratchFolder& Scratch() const { return folder_; }
  bool Ready(benchmark::State& state) const {
    return bench::Premise(state, ready_, "the scratch game folder with the sample mesh could not be made");
  }

 private:
  bench::ScratchFolder folder_;
  bool ready_ = false;
};

// The crates made; each holds its mesh.
int AddMeshes(int count) {
  int made = 0;
  for (int i = 0; i < count; ++i) {
    HOBJECT o = Engine.CreateObject(OBJ_MESH, bench::kCrateMesh, 13, 0, nullptr, nullptr, nullptr);
    made += o && o->pStrMesh;
  }
  return made;
}

std::string PartName(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "Barn_Part_%05d", i);
  return name;
}

// kObjects crates named after their slots; false when not all were made.
bool AddNamedMeshes(benchmark::State& state) {
  const int made = AddMeshes(kObjects);
  if (!bench::Premise(state, made == kObjects, std::to_string(made) + " of 10000 crates were made")) return false;
  for (int i = 0; i < kObjects; ++i) Engine.SetObjectName(&Engine.m_Objects[i], PartName(i).c_str());
  return true;
}

void BM_AddAndDelete10000Objects(benchmark::State& state) {
  GameFolder folder;
  if (!folder.Ready(state)) return;
  for (auto _ : state) {
    const int made = AddMeshes(kObjects);
    const int total = Engine.m_TotalObjects;
    Engine.DeleteAllObjects();
    if (!bench::Premise(state, made == kObjects && total == kObjects,
                        std::to_string(made) + " of 10000 crates were made"))
      return;
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
  state.SetLabel("objects added and deleted");
}
BENCHMARK(BM_AddAndDelete10000Objects)->Unit(benchmark::kMillisecond);

void BM_Find10000Names(benchmark::State& state) {
  GameFolder folder;
  if (!folder.Ready(state) || !AddNamedMeshes(state)) return;
  // Asked for in another order and another case; each must find its slot.
  std::vector<std::string> asked;
  std::vector<HOBJECT> expected;
  for (int i = 0; i < kObjects; ++i) {
    const int slot = (i * 7919) % kObjects;
    std::string name = PartName(slot);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    asked.push_back(name);
    expected.push_back(&Engine.m_Objects[slot]);
  }
  for (int i = 0; i < kObjects; ++i)
    if (!bench::Premise(state, Engine.FindObject(asked[i].c_str()) == expected[i], asked[i] + " was not found in its slot"))
      return;
  for (auto _ : state)
    for (const std::string& name : asked) benchmark::DoNotOptimize(Engine.FindObject(name.c_str()));
  state.SetItemsProcessed(state.iterations() * kObjects);
  state.SetLabel("names looked up");
}
BENCHMARK(BM_Find10000Names)->Unit(benchmark::kMillisecond);

// Both look up one name among 10,000 named crates: here a name that is
// there, in the slot range(0) (the ratio of the last slot to the first
// shows what a lookup costs with the table's size), and below one that no
// object has.
void BM_FindObjectAmong10000(benchmark::State& state) {
  GameFolder folder;
  if (!folder.Ready(state) || !AddNamedMeshes(state)) return;
  const int slot = static_cast<int>(state.range(0));
  const std::string name = PartName(slot);
  if (!bench::Premise(state, Engine.FindObject(name.c_str()) == &Engine.m_Objects[slot], name + " was not found"))
    return;
  for (auto _ : state) benchmark::DoNotOptimize(Engine.FindObject(name.c_str()));
}
BENCHMARK(BM_FindObjectAmong10000)->Arg(0)->Arg(kObjects - 1);

// A name no object has: what an unresolved tie or door target costs.
void BM_FindMissingAmong10000(benchmark::State& state) {
  GameFolder folder;
  if (!folder.Ready(state) || !AddNamedMeshes(state)) return;
  if (!bench::Premise(state, Engine.FindObject("no_such_object") == nullptr, "a missing name was found")) return;
  for (auto _ : state) benchmark::DoNotOptimize(Engine.FindObject("no_such_object"));
}
BENCHMARK(BM_FindMissingAmong10000);

// Adding a crate whose texture is there against the same crate whose
// texture is missing (its lookups fail and the white texture stands in).
constexpr const char* kUntexturedCrate = "crate_untextured.x";

bool WriteUntexturedCrate(const bench::ScratchFolder& folder) {
  std::ifstream in(folder.Path() / bench::kCrateMesh, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t at = text.find("wood01.dds");
  if (at == std::string::npos) return false;
  return folder.Write(kUntexturedCrate, text.replace(at, 10, "no_such_texture.dds"));
}

// Both add the same 1000 crates of the same mesh; the second's texture lookups fail.
void BM_AddMesh(benchmark::State& state, const char* file) {
  GameFolder folder;
  if (!folder.Ready(state) ||
      !bench::Premise(state, WriteUntexturedCrate(folder.Scratch()), "the crate names no wood01.dds"))
    return;
  constexpr int kBatch = 1000;
  for (auto _ : state) {
    int made = 0;
    for (int i = 0; i < kBatch; ++i) {
      HOBJECT o = Engine.CreateObject(OBJ_MESH, file, 13, 0, nullptr, nullptr, nullptr);
      made += o && o->pStrMesh;
    }
    state.PauseTiming();
    Engine.DeleteAllObjects();
    state.ResumeTiming();
    if (!bench::Premise(state, made == kBatch, std::string("the crates of ") + file + " were not made")) return;
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK_CAPTURE(BM_AddMesh, TextureThere, bench::kCrateMesh)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AddMesh, TextureMissing, kUntexturedCrate)->Unit(benchmark::kMillisecond);

}  // namespace
