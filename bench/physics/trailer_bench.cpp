// The sample tractors of the physics benchmark, each towing the sample
// tipping trailer on its drawbar, half full, driven in circles on a flat
// ground mesh. As there, each case is measured twice in the same run:
// through the game's frame (the drivers and `EPhysics::Update`, which also
// runs the trailers' drawbar, thill, tipping and cargo updates) and through
// the bare `stepSimulation` of the same world with the wheel forces the
// drivers left; their ratio is what our layer adds to the library's step.
#include <benchmark/benchmark.h>

#include <cmath>
#include <utility>
#include <vector>

#include "bench/physics/physics_scene.h"
#include "bench/support/bench_support.h"
#include "physics/physics.h"

namespace {

constexpr int kDrivingFrames = 60;
constexpr float kSpacing = 20.0f;  // metres between the rigs of the grid
constexpr float kHookToTrailer = 2.1f + 3.65f;  // the trailer's centre behind the tractor's

// The rigs in a grid, built and settled, each trailer hitched and half
// full, driving in circles at full throttle and 0.6 of full steering.
bool DriveRigs(bench::DrivingScene& scene, int count) {
  const int side = 1 + static_cast<int>(std::sqrt(static_cast<float>(count - 1)));
  std::vector<std::pair<HOBJECT, HOBJECT>> rigs;
  for (int i = 0; i < count; ++i) {
    const float x = kSpacing * static_cast<float>(i % side - side / 2);
    const float z = kSpacing * static_cast<float>(i / side - side / 2);
    HOBJECT tractor = scene.AddVehicle("prefabs\\vehicles\\tractor.x", {x, 1.7f, z});
    HOBJECT trailer = scene.AddVehicle("prefabs\\vehicles\\trailer.x", {x, 1.0f, z - kHookToTrailer});
    rigs.emplace_back(tractor, trailer);
  }
  if (!scene.Settle(240)) return false;
  for (auto [tractor, trailer] : rigs) {
    testing_support::TruckDriver& driver = scene.Seat(tractor);
    driver.Hitch(trailer);
    HTRUCK& t = *trailer->hTruck;
    if (t.hRearPartner != tractor) return false;
    t.dCargo = 0.5 * t.pDsc->grain_capacity;
    t.dFill = 0.5;
    driver.SetThrottle(1.0f);
    driver.SetSteering(0.6f);
  }
  for (int frame = 0; frame < 120; ++frame) scene.Frame(bench::DrivingFrame::Game);  // under way
  return true;
}

// Both sides drive the same rigs with the same wheel forces through the same steps.
// range(0): rigs of a tractor and its trailer; range(1): 1 the drivers and
// `EPhysics::Update`, 0 the bare step with the same wheel forces.
void BM_DrivingTractorsWithTrailers(benchmark::State& state) {
  bench::DrivingScene scene(
      "physics_trailers", 300.0f,
      {"prefabs/vehicles/tractor.x", "prefabs/vehicles/tractor_wheel.x", "prefabs/vehicles/trailer.x",
       "prefabs/vehicles/trailer_body.x", "prefabs/vehicles/trailer_grain.x", "prefabs/vehicles/trailer_drawbar.x",
       "prefabs/vehicles/trailer_thill_nocenter.x", "scripts/vehicles/sample_tractor.txt",
       "scripts/vehicles/sample_trailer.txt", "scripts/mesh_sockets/tractor.txt", "scripts/mesh_sockets/trailer.txt",
       "scripts/mesh_sockets/trailer_body.txt", "scripts/mesh_sockets/trailer_drawbar.txt"});
  const bool ok = scene.Ok() && DriveRigs(scene, static_cast<int>(state.range(0)));
  if (!bench::Premise(state, ok, "the sample tractors and trailers were not built and hitched")) return;
  bench::TimeDrivingFrames(state, scene, bench::DrivingFrameOf(state.range(1)), kDrivingFrames);
}
BENCHMARK(BM_DrivingTractorsWithTrailers)
    ->ArgsProduct({{1, 16, 64}, {0, 1}})
    ->ArgNames({"rigs", "update"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
