// The vehicle-side place detection, which walks every mesh slot each frame:
// one detection over 10,000 crates of which 200 carry a place id (none of
// them near the player), against a loop that only reads each slot's id.
#include <benchmark/benchmark.h>

#include <iterator>
#include <string>

#include "bench/support/bench_support.h"
#include "engine/engine.h"
#include "player/action.h"
#include "player/player.h"

namespace {

constexpr int kObjects = 10000;
constexpr int kPlaces = 200;

// The places a detection tests each object against, by their kind of test.
const int32_t* const kPlaceIds[] = {&g_AVehicleStore, &g_AGasStation, &g_AHomeFuelTank, &g_AAgroStore,
                                    &g_AHomeFoodStorage, &g_ABusStop, &g_AHomeAgroMagazine, &g_AGrainMarket};

class World {
 public:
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

// The baseline: the same slots, only their ids read.
void BM_ReadEverySlotsId(benchmark::State& state) {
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
BENCHMARK(BM_ReadEverySlotsId);

}  // namespace
