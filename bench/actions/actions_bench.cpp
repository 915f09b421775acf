// The actions' walks over every mesh slot each frame, each against a loop
// over the same slots that only reads each slot's place id: the
// vehicle-side place detection over 10,000 crates of which 200 carry a
// place id (none of them near the player), and the places' icon pass of the
// HUD's highlight view over a full table of 10,200 crates on a 4-unit grid,
// each carrying one of 40 places with an icon shown up to 50 units (about
// 500 within reach of the camera in the table's middle).
#include <benchmark/benchmark.h>

#include <iterator>
#include <string>

#include "bench/support/bench_support.h"
#include "engine/engine.h"
#include "player/action.h"
#include "player/player.h"
#include "player/player_data.h"
#include "render/camera.h"
#include "render/rect.h"

namespace {

constexpr int kObjects = 10000;
constexpr int kPlaces = 200;

// The places a detection tests each object against, by their kind of test.
const int32_t* const kPlaceIds[] = {&g_AVehicleStore, &g_AGasStation, &g_AHomeFuelTank, &g_AAgroStore,
                                    &g_AHomeFoodStorage, &g_ABusStop, &g_AHomeAgroMagazine, &g_AGrainMarket};

class World {
 public:
  static constexpr int kSlots = kObjects;
  World() : folder_("actions") {
    ready_ = bench::CopyCrateMesh(folder_);
    if (!ready_) return;
    Engine.Construct();
    int made = 0;
    for (int i = 0; i < kObjects; ++i) {
      const math::Float3 at{static_cast<float>(i % 100) * 4.0f, 0.0f, static_cast<float>(i / 100) * 4.0f};
      HOBJECT o = Engine.CreateObject(OBJ_MESH, bench::kCrateMesh, 13, 0, &at, nullptr, nullptr);
      if (!o) continue;
      ++made;
      if (i % (kObjects / kPlaces) == 0) o->nActionPlace = *kPlaceIds[(i / (kObjects / kPlaces)) % std::size(kPlaceIds)];
    }
    ready_ = made == kObjects;
    Player.m_hObject = &Engine.m_Objects[0];
    Player.m_vPosition = {-500.0f, 0.0f, -500.0f};  // near no place
  }
  ~World() {
    Player.m_hObject = nullptr;
    if (ready_) Engine.DeleteAllObjects();
  }
  bool Ready(benchmark::State& state) const {
    return bench::Premise(state, ready_, "10000 crates could not be made in the scratch game folder");
  }

 private:
  bench::ScratchFolder folder_;
  bool ready_ = false;
};

void BM_VehicleSideDetection(benchmark::State& state) {
  World world;
  if (!world.Ready(state)) return;
  for (auto _ : state) {
    Action.DetectFromVehicle();
    benchmark::DoNotOptimize(Action.m_nPlaceId);
  }
  if (!bench::Premise(state, Action.m_nPlaceId == 0, "a place was detected far from every place")) return;
  state.SetItemsProcessed(state.iterations() * kObjects);
  state.SetLabel("slots walked");
}
BENCHMARK(BM_VehicleSideDetection);

constexpr int kIconObjects = FIRST_SKINNED_SLOT - FIRST_MESH_SLOT;
constexpr int kIconPlaces = 40;
constexpr int kIconRow = 100;  // crates a row

class IconWorld {
 public:
  static constexpr int kSlots = kIconObjects;
  IconWorld() : folder_("place_icons") {
    ready_ = bench::CopyCrateMesh(folder_);
    if (!ready_) return;
    Engine.Construct();
    Action.m_Defs.clear();
    int32_t ids[kIconPlaces] = {};
    for (int p = 0; p < kIconPlaces; ++p) {
      ActionDef* d = Action.AddAction(("BENCH_PLACE_" + std::to_string(p)).c_str());
      if (!d) return;
      d->nIcon = 1;  // any handle: without a device nothing is drawn
      d->icon_distance = 50.0f;
      ids[p] = d->nId;
    }
    int made = 0;
    for (int i = 0; i < kIconObjects; ++i) {
      const math::Float3 at{static_cast<float>(i % kIconRow) * 4.0f, 0.0f, static_cast<float>(i / kIconRow) * 4.0f};
      HOBJECT o = Engine.CreateObject(OBJ_MESH, bench::kCrateMesh, 13, 0, &at, nullptr, nullptr);
      if (!o) continue;
      ++made;
      o->nActionPlace = ids[i % kIconPlaces];
    }
    ready_ = made == kIconObjects;
    Camera.m_fFar = 1000.0f;
    Camera.SetPosition({200.0f, 2.0f, 150.0f});
    Camera.SetTransform(Orientation{});
    Camera.BuildProjection();
    g_PlayerData.highlight = 1.0f;
  }
  ~IconWorld() {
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
  IconWorld world;
  if (!world.Ready(state)) return;
  ERect::ClearDrawRecords();
  Action.DrawHud();
  if (!bench::Premise(state, !ERect::DrawRecords().empty(), "the highlight view was not drawn")) return;
  // The icons' draw records stand for the pass (given the highlight's
  // float, DoNotOptimize handed it back as 0 in the release build).
  for (auto _ : state) {
    Action.DrawHud();
    benchmark::DoNotOptimize(ERect::DrawRecords().size());
  }
  state.SetItemsProcessed(state.iterations() * kIconObjects);
  state.SetLabel("slots walked");
}
BENCHMARK(BM_PlaceIconPass);

// The baseline of each: the same slots, only their ids read.
template <typename Table>
void BM_ReadEverySlotsId(benchmark::State& state) {
  Table world;
  if (!world.Ready(state)) return;
  for (auto _ : state) {
    int64_t sum = 0;
    for (const StrObject& o : Engine.UsedObjects(FIRST_MESH_SLOT, FIRST_SKINNED_SLOT)) sum += o.nActionPlace;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * Table::kSlots);
  state.SetLabel("slots walked");
}
BENCHMARK_TEMPLATE(BM_ReadEverySlotsId, World);
BENCHMARK_TEMPLATE(BM_ReadEverySlotsId, IconWorld);

}  // namespace
