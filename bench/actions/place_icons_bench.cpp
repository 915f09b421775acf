// The places' icon pass of the HUD, which walks every mesh slot each frame
// of the highlight view: a full table of 10,200 crates on a 4-unit grid,
// each carrying one of 40 places with an icon shown up to 50 units (about
// 500 within reach of the camera in the table's middle), against a loop
// that only reads each slot's place id.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/bench_support.h"
#include "engine/engine.h"
#include "people/pmgr.h"
#include "player/action.h"
#include "player/player_data.h"
#include "render/camera.h"

namespace {

constexpr int kObjects = FIRST_SKINNED_SLOT - FIRST_MESH_SLOT;
constexpr int kPlaces = 40;
constexpr int kRow = 100;  // crates a row

class World {
 public:
  World() : folder_("place_icons") {
    ready_ = bench::CopyCrateMesh(folder_);
    if (!ready_) return;
    Engine.Construct();
    Action.m_Defs.clear();
    int32_t ids[kPlaces] = {};
    for (int p = 0; p < kPlaces; ++p) {
      ActionDef* d = Action.AddAction(("BENCH_PLACE_" + std::to_string(p)).c_str());
      if (!d) return;
      d->nIcon = 1;  // any handle: without a device nothing is drawn
      d->icon_distance = 50.0f;
      ids[p] = d->nId;
    }
    int made = 0;
    for (int i = 0; i < kObjects; ++i) {
      const math::Float3 at{static_cast<float>(i % kRow) * 4.0f, 0.0f, static_cast<float>(i / kRow) * 4.0f};
      HOBJECT o = Engine.CreateObject(OBJ_MESH, bench::kCrateMesh, 13, 0, &at, nullptr, nullptr);
      if (!o) continue;
      ++made;
      o->nActionPlace = ids[i % kPlaces];
    }
    ready_ = made == kObjects;
    Camera.m_fFar = 1000.0f;
    Camera.SetPosition({200.0f, 2.0f, 150.0f});
    Camera.SetTransform(Orientation{});
    Camera.BuildProjection();
    g_PlayerData.highlight = 1.0f;
  }
  ~World() {
    if (ready_) Engine.DeleteAllObjects();
    Action.m_Defs.clear();
  }
  bool Ready(benchmark::State& state) const {
    return bench::Premise(state, ready_, "10200 crates and 40 places could not be made in the scratch game folder");
  }

 private:
  bench::ScratchFolder folder_;
  bool ready_ = false;
};

void BM_PlaceIconPass(benchmark::State& state) {
  World world;
  if (!world.Ready(state)) return;
  const int passes = PMgr.m_nNameTagPasses;
  Action.DrawHud();
  if (!bench::Premise(state, PMgr.m_nNameTagPasses == passes + 1, "the highlight view was not drawn")) return;
  // The name-tag passes count the icon passes (given the highlight's float,
  // DoNotOptimize handed it back as 0 in the release build).
  for (auto _ : state) {
    Action.DrawHud();
    benchmark::DoNotOptimize(PMgr.m_nNameTagPasses);
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
  state.SetLabel("slots walked");
}
BENCHMARK(BM_PlaceIconPass);

// The baseline: the same slots, only their place ids read.
void BM_ReadEverySlotsPlaceId(benchmark::State& state) {
  World world;
  if (!world.Ready(state)) return;
  for (auto _ : state) {
    int64_t sum = 0;
    for (const StrObject& o : Engine.UsedObjects(FIRST_MESH_SLOT, FIRST_SKINNED_SLOT)) sum += o.nActionPlace;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
  state.SetLabel("slots walked");
}
BENCHMARK(BM_ReadEverySlotsPlaceId);

}  // namespace
