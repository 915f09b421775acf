// The sample tractors of the physics benchmark, each towing the sample
// tipping trailer on its drawbar, half full, driven in circles on a flat
// ground mesh. As there, each case is measured twice in the same run:
// through the game's frame (the drivers and `EPhysics::Update`, which also
// runs the trailers' drawbar, thill, tipping and cargo updates) and through
// the bare `stepSimulation` of the same world with the wheel forces the
// drivers left; their ratio is what our layer adds to the library's step.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/flat_terrain.h"
#include "bench/physics/box_mesh.h"
#include "bench/support/bench_support.h"
#include "engine/core/file_mgr.h"
#include "engine/engine.h"
#include "engine/engine_object.h"
#include "engine/main_game.h"
#include "physics/physics.h"
#include "physics/physics_vehicle.h"
#include "platform/os/files.h"
#include "render/mesh_mgr.h"
#include "render/mesh_sockets.h"
#include "tests/support/truck_driver.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kDrivingFrames = 60;
constexpr float kSpacing = 20.0f;  // metres between the rigs of the grid
constexpr float kHookToTrailer = 2.1f + 3.65f;  // the trailer's centre behind the tractor's

class TractorsWithTrailers {
 public:
  explicit TractorsWithTrailers(int count) : folder_("physics_trailers") {
    ok_ = folder_.Ok() && folder_.Write("ground.x", BoxMesh(300.0f, 0.5f));
    for (const char* file : {"prefabs/vehicles/tractor.x", "prefabs/vehicles/tractor_wheel.x",
                             "prefabs/vehicles/trailer.x", "prefabs/vehicles/trailer_body.x",
                             "prefabs/vehicles/trailer_grain.x", "prefabs/vehicles/trailer_drawbar.x",
                             "prefabs/vehicles/trailer_thill_nocenter.x", "scripts/vehicles/sample_tractor.txt",
                             "scripts/vehicles/sample_trailer.txt", "scripts/mesh_sockets/tractor.txt",
                             "scripts/mesh_sockets/trailer.txt", "scripts/mesh_sockets/trailer_body.txt",
                             "scripts/mesh_sockets/trailer_drawbar.txt"})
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
    LayFlatTerrain(300.0f);
    const int side = 1 + static_cast<int>(std::sqrt(static_cast<float>(count - 1)));
    drivers_.resize(count);
    for (int i = 0; i < count && ok_; ++i) {
      const float x = kSpacing * static_cast<float>(i % side - side / 2);
      const float z = kSpacing * static_cast<float>(i / side - side / 2);
      const math::Float3 tractorAt{x, 1.7f, z}, trailerAt{x, 1.0f, z - kHookToTrailer};
      HOBJECT tractor = Engine.CreateObject(OBJ_MESH, "prefabs\\vehicles\\tractor.x", 13, 0, &tractorAt, nullptr, nullptr);
      HOBJECT trailer = Engine.CreateObject(OBJ_MESH, "prefabs\\vehicles\\trailer.x", 13, 0, &trailerAt, nullptr, nullptr);
      if (tractor) EngineObject.SetupObject(tractor);
      if (trailer) EngineObject.SetupObject(trailer);
      ok_ = tractor && tractor->hTruck && trailer && trailer->hTruck;
      if (!ok_) break;
      tractors_.push_back(tractor);
      trailers_.push_back(trailer);
    }
    if (!ok_) return;
    Engine.m_fFrameTime = kFrame;
    for (int frame = 0; frame < 240; ++frame) Step();  // past the gate, built, settled
    for (size_t i = 0; i < tractors_.size(); ++i) {
      ok_ = ok_ && tractors_[i]->hTruck->bBuilt && trailers_[i]->hTruck->bBuilt;
      if (!ok_) return;
      drivers_[i].Sit(tractors_[i]);
      drivers_[i].Hitch(trailers_[i]);
      HTRUCK& t = *trailers_[i]->hTruck;
      ok_ = t.hRearPartner == tractors_[i];
      t.dCargo = 0.5 * t.pDsc->grain_capacity;
      t.dFill = 0.5;
      drivers_[i].SetThrottle(1.0f);
      drivers_[i].SetSteering(0.6f);
    }
    for (int frame = 0; ok_ && frame < 120; ++frame) Frame(true);  // under way
  }
  ~TractorsWithTrailers() {
    for (testing_support::TruckDriver& driver : drivers_) driver.Exit();
    Physics.OnLeaveWorld();
    Engine.DeleteAllObjects();
  }
  bool Ok() const { return ok_; }
  // One frame: the drivers and the game's physics frame, or the bare step
  // with the wheel forces, steering and brakes the drivers left.
  void Frame(bool throughUpdate) {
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
  }

 private:
  void Step() {
    Physics.Update();
    ++MainGame.m_nFrame;
  }
  bench::ScratchFolder folder_;
  bool ok_ = false;
  std::vector<HOBJECT> tractors_, trailers_;
  std::vector<testing_support::TruckDriver> drivers_;
};

// range(0): rigs of a tractor and its trailer; range(1): 1 the drivers and
// `EPhysics::Update`, 0 the bare step with the same wheel forces.
void BM_DrivingTractorsWithTrailers(benchmark::State& state) {
  TractorsWithTrailers scene(static_cast<int>(state.range(0)));
  if (!bench::Premise(state, scene.Ok(), "the sample tractors and trailers were not built and hitched")) return;
  const bool update = state.range(1) == 1;
  for (auto _ : state)
    for (int frame = 0; frame < kDrivingFrames; ++frame) scene.Frame(update);
  state.SetItemsProcessed(state.iterations() * kDrivingFrames);
  state.SetLabel(update ? "drivers and EPhysics::Update" : "the bare stepSimulation, same wheel forces");
}
BENCHMARK(BM_DrivingTractorsWithTrailers)
    ->ArgsProduct({{1, 16, 64}, {0, 1}})
    ->ArgNames({"rigs", "update"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
