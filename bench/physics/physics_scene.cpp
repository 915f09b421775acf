/*
 * Builds a driving world out of the engine's global objects and measures what its frames cost. The
 * constructor reads the definitions and lays the ground; callers then use AddVehicle, Settle and
 * Seat, and advance the world through Frame. A failure clears ok_, after which AddVehicle and
 * Settle do no more than report it. TimeDrivingFrames runs Frame under a StepClock hooked into the
 * Bullet world, then runs as many frames again to sample the step's work. Since Engine, Physics,
 * Terrain and MainGame are shared, two scenes must not live at once.
 */
#include "bench/physics/physics_scene.h"

#include <btBulletDynamicsCommon.h>

#include <chrono>

#include "engine/core/file_mgr.h"
#include "engine/engine.h"
#include "engine/engine_object.h"
#include "engine/main_game.h"
#include "physics/physics.h"
#include "physics/physics_vehicle.h"
#include "platform/os/files.h"
#include "render/mesh_mgr.h"
#include "render/mesh_sockets.h"
#include "tests/support/box_mesh.h"
#include "tests/support/flat_terrain.h"
#include "world/terrain.h"

namespace bench {

std::string BoxMesh(float half, float halfHeight) {
  return testing_support::BoxMeshX({-half, -halfHeight, -half}, {half, halfHeight, half}, nullptr);
}

HOBJECT LayGroundMesh() {
  // The constructor writes this box with a half height of 0.5, so a centre at -0.5 puts its top at
  // -0.5 + 0.5 = 0.
  const math::Float3 at{0.0f, -0.5f, 0.0f};
  HOBJECT ground = Engine.CreateObject(OBJ_MESH, "ground.x", 13, 0, &at, nullptr, nullptr);
  if (!ground) return nullptr;
  CreateVerticesAndIndices(ground->pStrMesh);
  ground->bTerrainMesh = true;
  Physics.AddStaticMeshBody(ground, nullptr);
  return ground;
}

DrivingScene::DrivingScene(std::string_view tag, float groundHalf, std::initializer_list<const char*> files)
    : folder_(tag) {
  // The && chains stop at the first failure: one missing file skips the remaining copies, and the
  // return below comes before any engine setup.
  ok_ = folder_.Ok() && folder_.Write("ground.x", BoxMesh(groundHalf, 0.5f));
  for (const char* file : files) ok_ = ok_ && folder_.CopySampleFile(file);
  if (!ok_) return;
  Engine.Construct();
  // Relative, so it lands in the scratch folder, which folder_ has already made the current one.
  os::CreateDirectory("data");
  FileMgr.PackDirectory("GameData", "scripts", "txt", true);
  ReadMeshSockets();
  Physics.LoadVehicleDefinitions();
  Physics.OnEnterWorld();
  MainGame.m_nFrame = 0;
  Engine.m_fFrameTime = kPhysicsFrame;
  ok_ = LayGroundMesh() != nullptr;
  LayFlatTerrain(groundHalf);
}

// Drivers leave while their vehicles still exist, and the objects go last. folder_ is the first
// member and so is destroyed after this body, which keeps the scratch folder in place throughout.
DrivingScene::~DrivingScene() {
  for (testing_support::TruckDriver& driver : drivers_) driver.Exit();
  Physics.OnLeaveWorld();
  Terrain.OnLeaveWorld();
  Engine.DeleteAllObjects();
}

HOBJECT DrivingScene::AddVehicle(const char* mesh, const math::Float3& at) {
  HOBJECT vehicle = ok_ ? Engine.CreateObject(OBJ_MESH, mesh, 13, 0, &at, nullptr, nullptr) : nullptr;
  if (vehicle) EngineObject.SetupObject(vehicle);
  // A failed scene cannot recover here: with ok_ false no object is created, vehicle is null and
  // ok_ stays false.
  ok_ = vehicle && vehicle->hTruck;
  if (!ok_) return nullptr;
  vehicles_.push_back(vehicle);
  return vehicle;
}

// Steps without any driver input, then requires bBuilt of each vehicle. At 1/60 s a frame, 240
// frames give the vehicles 4 seconds to come to rest.
bool DrivingScene::Settle(int frames) {
  for (int frame = 0; ok_ && frame < frames; ++frame) Step();
  for (HOBJECT vehicle : vehicles_) ok_ = ok_ && vehicle->hTruck && vehicle->hTruck->bBuilt;
  return ok_;
}

testing_support::TruckDriver& DrivingScene::Seat(HOBJECT vehicle) {
  testing_support::TruckDriver& driver = drivers_.emplace_back();
  driver.Enter(vehicle);
  return driver;
}

// Needs a scene that is Ok, because hTruck is dereferenced unchecked; a truck whose pVehicle is
// null is passed over. Only the Game kind goes through Step and so advances MainGame.m_nFrame.
void DrivingScene::Frame(DrivingFrame how) {
  if (how == DrivingFrame::Game) {
    for (testing_support::TruckDriver& driver : drivers_) driver.Control();
    Step();
    return;
  }
  // What the drivers left on the library's wheels, given again as a
  // driver would give it.
  for (HOBJECT vehicle : vehicles_) {
    btRaycastVehicle* v = vehicle->hTruck->pVehicle ? vehicle->hTruck->pVehicle->m_vehicle : nullptr;
    for (int i = 0; v && i < v->getNumWheels(); ++i) {
      const btWheelInfo& w = v->getWheelInfo(i);
      v->applyEngineForce(w.m_engineForce, i);
      v->setSteeringValue(w.m_steering, i);
      v->setBrake(w.m_brake, i);
    }
  }
  // The elapsed time equals the fixed step, so each call runs one substep of 1/60 s.
  Physics.m_dynamicsWorld->stepSimulation(kPhysicsFrame, 1, kPhysicsFrame);
  if (how != DrivingFrame::BareAndWheels) return;
  for (HOBJECT vehicle : vehicles_) {
    btRaycastVehicle* v = vehicle->hTruck->pVehicle ? vehicle->hTruck->pVehicle->m_vehicle : nullptr;
    // The true asks for the chassis pose from the motion state, the interpolated one, instead of
    // the body's own transform.
    for (int i = 0; v && i < v->getNumWheels(); ++i) v->updateWheelTransform(i, true);
  }
}

void DrivingScene::Step() {
  Physics.Update();
  ++MainGame.m_nFrame;
}

DrivingFrame DrivingFrameOf(int64_t argument) {
  return argument == 1 ? DrivingFrame::Game : argument == 2 ? DrivingFrame::BareAndWheels : DrivingFrame::Bare;
}

namespace {

// Times each substep of the world from the library's pre-tick to its
// post-tick callback, while it lives.
class StepClock {
 public:
  // Bullet keeps one pre-tick callback, one post-tick callback and a single user pointer per
  // world. Both calls must therefore pass the same pointer, and a world can carry one StepClock at
  // a time.
  explicit StepClock(btDynamicsWorld& world) : world_(world) {
    world_.setInternalTickCallback(&StepClock::Started, this, true);
    world_.setInternalTickCallback(&StepClock::Ended, this, false);
  }
  // Unhooks both callbacks, since the world outlives the clock and would otherwise call into a
  // destroyed object.
  ~StepClock() {
    world_.setInternalTickCallback(nullptr, nullptr, true);
    world_.setInternalTickCallback(nullptr, nullptr, false);
  }
  // The world holds this object's address, so a copy would not be the one the callbacks reach.
  StepClock(const StepClock&) = delete;
  StepClock& operator=(const StepClock&) = delete;
  double MeanMicroseconds() const { return steps_ ? elapsed_.count() / steps_ : 0.0; }

 private:
  static StepClock& Of(btDynamicsWorld* world) { return *static_cast<StepClock*>(world->getWorldUserInfo()); }
  static void Started(btDynamicsWorld* world, btScalar) { Of(world).start_ = std::chrono::steady_clock::now(); }
  static void Ended(btDynamicsWorld* world, btScalar) {
    StepClock& clock = Of(world);
    clock.elapsed_ += std::chrono::steady_clock::now() - clock.start_;
    ++clock.steps_;
  }

  btDynamicsWorld& world_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::duration<double, std::micro> elapsed_{0.0};
  long steps_ = 0;
};

}  // namespace

StepWork StepWorkNow() {
  btDiscreteDynamicsWorld& world = *Physics.m_dynamicsWorld;
  StepWork w;
  w.objects = world.getNumCollisionObjects();
  w.pairs = world.getBroadphase()->getOverlappingPairCache()->getNumOverlappingPairs();
  w.constraints = world.getNumConstraints();
  btDispatcher& dispatcher = *world.getDispatcher();
  w.manifolds = dispatcher.getNumManifolds();
  for (int i = 0; i < w.manifolds; ++i) w.contacts += dispatcher.getManifoldByIndexInternal(i)->getNumContacts();
  const btCollisionObjectArray& objects = world.getCollisionObjectArray();
  for (int i = 0; i < objects.size(); ++i) {
    const int activation = objects[i]->getActivationState();
    // Bodies about to fall asleep still count, as the step still simulates them; kinematic ones
    // count too, because isStaticObject tests the static flag alone.
    if (!objects[i]->isStaticObject() && activation != ISLAND_SLEEPING && activation != DISABLE_SIMULATION) ++w.awake;
  }
  return w;
}

void TimeDrivingFrames(benchmark::State& state, DrivingScene& scene, DrivingFrame how, int frames) {
  // Hooked up after the caller's warm-up, so those earlier steps stay out of the mean.
  StepClock clock(*Physics.m_dynamicsWorld);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state)
    for (int frame = 0; frame < frames; ++frame) scene.Frame(how);
  const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
  // The library's step alone, however the frame called it: in the game's
  // frame it must cost what the bare step costs, else the frame changes the
  // library's work. The rest of the frame is what is not the step.
  const double frameUs = elapsed.count() / static_cast<double>(state.iterations() * frames);
  // Read before the sampling loop below, whose steps the clock would time as well.
  state.counters["step_us"] = clock.MeanMicroseconds();
  // A mean per frame less a mean per substep, which fits when a frame runs one substep: 900 us a
  // frame with a 700 us step leaves 200. Bullet's work outside the substep, such as applying
  // gravity and clearing forces, lands in this remainder.
  state.counters["beside_step_us"] = frameUs - clock.MeanMicroseconds();
  // The library's work per frame, from as many frames more, untimed: the
  // cases compare only when it is the same.
  double pairs = 0.0, manifolds = 0.0, contacts = 0.0, awake = 0.0;
  StepWork w;
  const uint32_t matrixUpdates = Engine.m_nMatrixUpdates;
  for (int frame = 0; frame < frames; ++frame) {
    scene.Frame(how);
    w = StepWorkNow();
    pairs += w.pairs;
    manifolds += w.manifolds;
    contacts += w.contacts;
    awake += w.awake;
  }
  // Objects and constraints are taken from the last sampled frame; the counts below vary as the
  // vehicles move and are averaged, so frames must be above zero.
  state.counters["objects"] = w.objects;
  state.counters["constraints"] = w.constraints;
  state.counters["pairs"] = pairs / frames;
  state.counters["manifolds"] = manifolds / frames;
  state.counters["contacts"] = contacts / frames;
  state.counters["awake"] = awake / frames;
  state.counters["matrix_updates"] = static_cast<double>(Engine.m_nMatrixUpdates - matrixUpdates) / frames;
  state.SetItemsProcessed(state.iterations() * frames);
  state.SetLabel(how == DrivingFrame::Game      ? "drivers and EPhysics::Update"
                 : how == DrivingFrame::Bare    ? "the bare stepSimulation, same wheel forces"
                                                : "the bare stepSimulation and the library's wheel transforms");
}

}  // namespace bench
