// The physics frame under load: 100 and 1000 boxes dropped onto a ground
// mesh, falling and coming to rest (180 frames of 1/60 s from the drop),
// then lying asleep (60 frames); and 1, 16 and 64 sample tractors driven in
// circles on a flat ground mesh. Each is measured twice in the same run:
// through the game's frame (`EPhysics::Update`, for the tractors with their
// drivers) and through the bare `stepSimulation` of the same world (for the
// tractors with the same wheel forces); their ratio is what our layer adds
// to the library's step. The tractors are also measured with the bare step
// followed by the library's wheel transforms our frame asks for.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <vector>

#include "bench/physics/physics_scene.h"
#include "bench/support/bench_support.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "physics/physics.h"
#include "world/terrain.h"

namespace {

using bench::kPhysicsFrame;
constexpr int kFallingFrames = 180;
constexpr int kRestingFrames = 60;

// A scratch game folder with the ground and box meshes, current while the
// benchmark runs, and a physics world past its gate.
class Scene {
 public:
  explicit Scene(int boxes) : folder_("physics_boxes") {
    ok_ = folder_.Ok() && folder_.Write("ground.x", bench::BoxMesh(100.0f, 0.5f)) &&
          folder_.Write("box.x", bench::BoxMesh(0.4f, 0.4f));
    if (!ok_) return;
    Engine.Construct();
    Physics.OnEnterWorld();
    MainGame.m_nFrame = 100;
    Engine.m_fFrameTime = kPhysicsFrame;
    ok_ = bench::LayGroundMesh() != nullptr;
    const int side = 1 + static_cast<int>(std::sqrt(static_cast<float>(boxes - 1)));
    for (int i = 0; ok_ && i < boxes; ++i) {
      const math::Float3 at{1.5f * static_cast<float>(i % side - side / 2), 2.0f + 0.1f * static_cast<float>(i % 7),
                            1.5f * static_cast<float>(i / side - side / 2)};
      boxes_[i] = Engine.CreateObject(OBJ_MESH, "box.x", 5, 0, &at, nullptr, nullptr);
      drops_[i] = at;
      ok_ = boxes_[i] != nullptr;
    }
    count_ = boxes;
  }
  ~Scene() {
    Physics.OnLeaveWorld();
    Engine.DeleteAllObjects();
  }
  bool Ok() const { return ok_; }
  // Every box back at its drop point with a new body.
  void Drop() {
    for (int i = 0; i < count_; ++i) {
      Engine.SetObjectPosition(boxes_[i], drops_[i], false);
      Physics.AddBoxBody(boxes_[i], 8.0f);
    }
  }

 private:
  bench::ScratchFolder folder_;
  bool ok_ = false;
  HOBJECT boxes_[1000] = {};
  math::Float3 drops_[1000];
  int count_ = 0;
};

void Frame(bool throughUpdate) {
  if (throughUpdate)
    Physics.Update();
  else
    Physics.m_dynamicsWorld->stepSimulation(kPhysicsFrame, 1, kPhysicsFrame);
}

// Both sides step the same world of boxes the same frames; the game's frame also does its own upkeep.
// range(0): boxes; range(1): 1 through `EPhysics::Update`, 0 the bare step.
void BM_FallingAndComingToRest(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  if (!bench::Premise(state, scene.Ok(), "the boxes and their ground were not made")) return;
  const bool update = state.range(1) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    scene.Drop();
    state.ResumeTiming();
    for (int frame = 0; frame < kFallingFrames; ++frame) Frame(update);
  }
  state.SetItemsProcessed(state.iterations() * kFallingFrames);
  state.SetLabel(update ? "frames through EPhysics::Update" : "frames of the bare stepSimulation");
}
BENCHMARK(BM_FallingAndComingToRest)
    ->ArgsProduct({{100, 1000}, {0, 1}})
    ->ArgNames({"boxes", "update"})
    ->Unit(benchmark::kMillisecond);

// Both sides step the same world of sleeping boxes; as above.
void BM_LyingAsleep(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  if (!bench::Premise(state, scene.Ok(), "the boxes and their ground were not made")) return;
  const bool update = state.range(1) != 0;
  scene.Drop();
  for (int frame = 0; frame < 600; ++frame) Frame(true);
  for (auto _ : state)
    for (int frame = 0; frame < kRestingFrames; ++frame) Frame(update);
  state.SetItemsProcessed(state.iterations() * kRestingFrames);
  state.SetLabel(update ? "frames through EPhysics::Update" : "frames of the bare stepSimulation");
}
BENCHMARK(BM_LyingAsleep)
    ->ArgsProduct({{100, 1000}, {0, 1}})
    ->ArgNames({"boxes", "update"})
    ->Unit(benchmark::kMillisecond);

// The sample tractors on a 400 m ground, in a grid 14 m apart, built and
// settled, each with a driver at full throttle and full steering: they
// drive in circles of about 5 m and stay on the ground however long the
// benchmark runs. True when all of them stand on the terrain grid.
bool DriveTractors(bench::DrivingScene& scene, int count) {
  const int side = 1 + static_cast<int>(std::sqrt(static_cast<float>(count - 1)));
  std::vector<HOBJECT> tractors;
  for (int i = 0; i < count; ++i) {
    const math::Float3 at{14.0f * static_cast<float>(i % side - side / 2), 2.5f,
                          14.0f * static_cast<float>(i / side - side / 2)};
    tractors.push_back(scene.AddVehicle("prefabs\\vehicles\\tractor.x", at));
  }
  if (!scene.Settle(240)) return false;
  for (HOBJECT tractor : tractors) {
    if (!Terrain.GetCell(tractor->position, nullptr, nullptr)) return false;
    testing_support::TruckDriver& driver = scene.Seat(tractor);
    driver.SetThrottle(1.0f);
    driver.SetSteering(1.0f);
  }
  for (int frame = 0; frame < 60; ++frame) scene.Frame(bench::DrivingFrame::Game);  // under way
  return true;
}

constexpr int kDrivingFrames = 60;

// All sides drive the same tractors with the same wheel forces through the same steps.
// range(0): tractors; range(1): 1 the drivers and `EPhysics::Update`, 0 the
// bare step with the same wheel forces, 2 that step and the library's wheel
// transforms (a reference: the least our frame can cost).
void BM_DrivingTractors(benchmark::State& state) {
  bench::DrivingScene scene("physics_tractors", 200.0f,
                            {"prefabs/vehicles/tractor.x", "prefabs/vehicles/tractor_wheel.x",
                             "scripts/vehicles/sample_tractor.txt", "scripts/mesh_sockets/tractor.txt"});
  const bool ok = scene.Ok() && DriveTractors(scene, static_cast<int>(state.range(0)));
  if (!bench::Premise(state, ok, "the sample tractors were not built on the ground")) return;
  bench::TimeDrivingFrames(state, scene, bench::DrivingFrameOf(state.range(1)), kDrivingFrames);
}
BENCHMARK(BM_DrivingTractors)
    ->ArgsProduct({{1, 16, 64}, {0, 1, 2}})
    ->ArgNames({"tractors", "update"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
