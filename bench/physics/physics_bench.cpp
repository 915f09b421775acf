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
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/main_game.h"
#include "physics/physics.h"
#include "tests/support/flat_terrain.h"
#include "bench/physics/box_mesh.h"
#include "bench/support/bench_support.h"
#include "engine/core/file_mgr.h"
#include "engine/engine_object.h"
#include "physics/physics_vehicle.h"
#include "platform/os/files.h"
#include "render/mesh_mgr.h"
#include "render/mesh_sockets.h"
#include "tests/support/truck_driver.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kFallingFrames = 180;
constexpr int kRestingFrames = 60;


// A scratch game folder with the ground and box meshes, current while the
// benchmark runs, and a physics world past its gate.
class Scene {
 public:
  explicit Scene(int boxes)
      : path_(std::filesystem::temp_directory_path() / ("tillholm_bench_physics_" + std::to_string(getpid()))) {
    std::filesystem::create_directories(path_);
    std::ofstream(path_ / "ground.x") << BoxMesh(100.0f, 0.5f);
    std::ofstream(path_ / "box.x") << BoxMesh(0.4f, 0.4f);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
    Engine.Construct();
    Physics.OnEnterWorld();
    MainGame.m_nFrame = 100;
    Engine.m_fFrameTime = kFrame;
    const math::Float3 groundAt{0.0f, -0.5f, 0.0f};
    HOBJECT ground = Engine.CreateObject(OBJ_MESH, "ground.x", 13, 0, &groundAt, nullptr, nullptr);
    CreateVerticesAndIndices(ground->pStrMesh);
    ground->bTerrainMesh = true;
    Physics.AddStaticMeshBody(ground, nullptr);
    const int side = 1 + static_cast<int>(std::sqrt(static_cast<float>(boxes - 1)));
    for (int i = 0; i < boxes; ++i) {
      const math::Float3 at{1.5f * static_cast<float>(i % side - side / 2), 2.0f + 0.1f * static_cast<float>(i % 7),
                            1.5f * static_cast<float>(i / side - side / 2)};
      boxes_[i] = Engine.CreateObject(OBJ_MESH, "box.x", 5, 0, &at, nullptr, nullptr);
      drops_[i] = at;
    }
    count_ = boxes;
  }
  ~Scene() {
    Physics.OnLeaveWorld();
    Engine.DeleteAllObjects();
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(path_);
  }
  // Every box back at its drop point with a new body.
  void Drop() {
    for (int i = 0; i < count_; ++i) {
      Engine.SetObjectPosition(boxes_[i], drops_[i], false);
      Physics.AddBoxBody(boxes_[i], 8.0f);
    }
  }

 private:
  std::filesystem::path path_, previous_;
  HOBJECT boxes_[1000] = {};
  math::Float3 drops_[1000];
  int count_ = 0;
};

void Frame(bool throughUpdate) {
  if (throughUpdate)
    Physics.Update();
  else
    Physics.m_dynamicsWorld->stepSimulation(kFrame, 1, kFrame);
}

// range(0): boxes; range(1): 1 through `EPhysics::Update`, 0 the bare step.
void BM_FallingAndComingToRest(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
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

void BM_LyingAsleep(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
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

// The sample tractors on a 400 m ground over a flat terrain grid, in a
// grid 14 m apart, built and settled, each with a driver at full throttle
// and full steering: they drive in circles of about 5 m and stay on the
// ground however long the benchmark runs.
class Tractors {
 public:
  explicit Tractors(int count) : folder_("physics_tractors") {
    ok_ = folder_.Ok() && folder_.Write("ground.x", BoxMesh(200.0f, 0.5f));
    for (const char* file : {"prefabs/vehicles/tractor.x", "prefabs/vehicles/tractor_wheel.x",
                             "scripts/vehicles/sample_tractor.txt", "scripts/mesh_sockets/tractor.txt"})
      ok_ = ok_ && folder_.CopySampleFile(file);
    if (!ok_) return;
    Engine.Construct();
    os::CreateDirectory("data");
    FileMgr.PackDirectory("GameData", "scripts", "txt", true);
    ReadMeshSockets();
    Physics.LoadVehicleDefinitions();
    Physics.OnEnterWorld();
    MainGame.m_nFrame = 0;
    const math::Float3 groundAt{0.0f, -0.5f, 0.0f};
    HOBJECT ground = Engine.CreateObject(OBJ_MESH, "ground.x", 13, 0, &groundAt, nullptr, nullptr);
    CreateVerticesAndIndices(ground->pStrMesh);
    ground->bTerrainMesh = true;
    Physics.AddStaticMeshBody(ground, nullptr);
    LayFlatTerrain(200.0f);
    const int side = 1 + static_cast<int>(std::sqrt(static_cast<float>(count - 1)));
    drivers_.resize(count);
    for (int i = 0; i < count; ++i) {
      const math::Float3 at{14.0f * static_cast<float>(i % side - side / 2), 2.5f,
                            14.0f * static_cast<float>(i / side - side / 2)};
      HOBJECT tractor = Engine.CreateObject(OBJ_MESH, "prefabs\\vehicles\\tractor.x", 13, 0, &at, nullptr, nullptr);
      if (tractor) EngineObject.SetupObject(tractor);
      ok_ = ok_ && tractor && tractor->hTruck;
      if (ok_) tractors_.push_back(tractor);
    }
    if (!ok_) return;
    Engine.m_fFrameTime = kFrame;
    for (int frame = 0; frame < 240; ++frame) Step();  // past the gate, built, settled
    for (HOBJECT tractor : tractors_)
      ok_ = ok_ && tractor->hTruck->bBuilt && Terrain.GetCell(tractor->position, nullptr, nullptr);
    for (size_t i = 0; ok_ && i < tractors_.size(); ++i) {
      drivers_[i].Sit(tractors_[i]);
      drivers_[i].SetThrottle(1.0f);
      drivers_[i].SetSteering(1.0f);
    }
    for (int frame = 0; ok_ && frame < 60; ++frame) Frame(true);  // under way
  }
  ~Tractors() {
    for (testing_support::TruckDriver& driver : drivers_) driver.Exit();
    Physics.OnLeaveWorld();
    Terrain.OnLeaveWorld();
    Engine.DeleteAllObjects();
  }
  bool Ok() const { return ok_; }
  // One frame: the drivers and the game's physics frame, or the bare step
  // with the wheel forces, steering and brakes the drivers left on the
  // library's wheels; with `wheelTransforms` the bare step is followed by
  // the library's own wheel transforms that the per-truck update asks for
  // each frame, the part of our frame that is the library's work.
  void Frame(bool throughUpdate, bool wheelTransforms = false) {
    if (throughUpdate) {
      for (testing_support::TruckDriver& driver : drivers_) driver.Control();
      Step();
      return;
    }
    for (HOBJECT tractor : tractors_) {
      btRaycastVehicle* v = tractor->hTruck->pVehicle->m_vehicle;
      for (int i = 0; i < v->getNumWheels(); ++i) {
        const btWheelInfo& w = v->getWheelInfo(i);
        v->applyEngineForce(w.m_engineForce, i);
        v->setSteeringValue(w.m_steering, i);
        v->setBrake(w.m_brake, i);
      }
    }
    Physics.m_dynamicsWorld->stepSimulation(kFrame, 1, kFrame);
    if (!wheelTransforms) return;
    for (HOBJECT tractor : tractors_) {
      btRaycastVehicle* v = tractor->hTruck->pVehicle->m_vehicle;
      for (int i = 0; i < v->getNumWheels(); ++i) v->updateWheelTransform(i, true);
    }
  }

 private:
  void Step() {
    Physics.Update();
    ++MainGame.m_nFrame;
  }
  bench::ScratchFolder folder_;
  bool ok_ = false;
  std::vector<HOBJECT> tractors_;
  std::vector<testing_support::TruckDriver> drivers_;
};

constexpr int kDrivingFrames = 60;

// range(0): tractors; range(1): 1 the drivers and `EPhysics::Update`, 0 the
// bare step with the same wheel forces, 2 that step and the library's wheel
// transforms (a reference: the least our frame can cost).
void BM_DrivingTractors(benchmark::State& state) {
  Tractors scene(static_cast<int>(state.range(0)));
  if (!bench::Premise(state, scene.Ok(), "the sample tractors were not built on the ground")) return;
  const bool update = state.range(1) == 1, wheelTransforms = state.range(1) == 2;
  for (auto _ : state)
    for (int frame = 0; frame < kDrivingFrames; ++frame) scene.Frame(update, wheelTransforms);
  state.SetItemsProcessed(state.iterations() * kDrivingFrames);
  state.SetLabel(update            ? "drivers and EPhysics::Update"
                 : wheelTransforms ? "the bare stepSimulation and the library's wheel transforms"
                                   : "the bare stepSimulation, same wheel forces");
}
BENCHMARK(BM_DrivingTractors)
    ->ArgsProduct({{1, 16, 64}, {0, 1, 2}})
    ->ArgNames({"tractors", "update"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
