// The physics world of a game world: its creation on entering, its teardown
// on leaving, and the per-frame step.
#include <BulletCollision/CollisionDispatch/btGhostObject.h>

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "engine/core/console.h"
#include "engine/core/settings.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "engine/save_mgr.h"
#include "physics/body_transform.h"
#include "physics/cargo.h"
#include "physics/hitching.h"
#include "physics/physics.h"
#include "physics/physics_vehicle.h"
#include "physics/teleport.h"
#include "physics/truck_features.h"
#include "physics/vehicle_upkeep.h"
#include "people/traffic.h"
#include "render/d3dmain.h"

EPhysics Physics;

// The library's sweep-and-prune broadphase, able to serve one world after
// another.
class KeptBroadphase final : public btAxisSweep3 {
 public:
  using btAxisSweep3::btAxisSweep3;

  bool Covers(const btVector3& min, const btVector3& max) const {
    return m_worldAabbMin == min && m_worldAabbMax == max;
  }
  btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType, void* userPtr,
                                 int collisionFilterGroup, int collisionFilterMask, btDispatcher* dispatcher) override {
    btBroadphaseProxy* proxy = btAxisSweep3::createProxy(aabbMin, aabbMax, shapeType, userPtr, collisionFilterGroup,
                                                         collisionFilterMask, dispatcher);
    m_nHighestTaken = std::max(m_nHighestTaken, proxy->m_uniqueId);
    return proxy;
  }
  // The library's own, with the free handles chained in order again only
  // as far as a world took them: handles are taken from the chain's start,
  // so those above the highest taken were never touched and still chain as
  // the last reset left them. The whole chain of 16,384 handles (1.2 MB)
  // cost more than the rest of a world's leave.
  void resetPool(btDispatcher*) override {
    if (m_numHandles != 0) return;
    m_firstFreeHandle = 1;
    for (int i = 1; i <= m_nHighestTaken; ++i)
      m_pHandles[i].SetNextFree(static_cast<unsigned short>(i + 1 < m_maxHandles ? i + 1 : 0));
    m_nHighestTaken = 0;
  }
  // Empty, made what a new one is again: the free handles in order, so the
  // next world's proxies get the ids (and so the pair order) a new one
  // gives; the ray accelerator's trees empty and its counters at their
  // start; no pair callback of the world that went.
  void Reset(btDispatcher* dispatcher) {
    resetPool(dispatcher);
    if (m_raycastAccelerator) {
      m_raycastAccelerator->resetPool(dispatcher);
      m_raycastAccelerator->m_deferedcollide = true;  // as the sweep's constructor leaves it
    }
    m_pairCache->setInternalGhostPairCallback(nullptr);
  }

 private:
  int m_nHighestTaken = 0;  // the highest handle taken since the last reset
};

EPhysics::~EPhysics() {
  delete m_pSpareConfiguration;
  delete m_pSpareBroadphase;
}

namespace {

constexpr int kPoolSize = 4096;  // persistent manifolds and collision algorithms
constexpr unsigned short kBroadphaseHandles = 16384;
constexpr float kAllowedCcdPenetration = 0.005f;
constexpr float kGravity = -10.0f;
constexpr uint32_t kLineBufferBytes = 56;  // two line vertices
constexpr uint32_t kSimulationFrom = 44;   // the world frame after which bodies move
constexpr int32_t kHeadersReseatedAt = 44;  // frames after a load
constexpr float kHeaderOnTrolleyReach = 5.0f;
constexpr float kLongestFrame = 0.2f;
constexpr float kFixedStep = 1.0f / 60.0f;
constexpr int kActivationSleeping = ISLAND_SLEEPING;
constexpr int kActivationDisabled = DISABLE_SIMULATION;

// Makes one part of the world, or null when a test has it fail.
template <typename T, typename... Args>
T* MakePart(PhysicsWorldPart part, Args&&... args) {
  if (Physics.m_FailingPart == part) return nullptr;
  return new T(std::forward<Args>(args)...);
}

template <typename T>
void DeletePart(T*& part) {
  delete part;
  part = nullptr;
}

// Whether RemoveObjectBody has anything to free or clear on the object, in
// one test rather than one per field.
static_assert(std::extent_v<decltype(StrObject::pbtConstraint)> == 2, "each constraint is tested below");
bool HoldsBody(const StrObject& o) {
  const auto bits = [](const void* part) { return reinterpret_cast<uintptr_t>(part); };
  return (bits(o.pbtRigidBody) | bits(o.pbtShape) | bits(o.pbtCompound) | bits(o.pbtMotionState) |
          bits(o.pbtConstraint[0]) | bits(o.pbtConstraint[1]) | uintptr_t{o.bStaticBody} | uintptr_t{o.bKinematic}) !=
         0;
}

// The spare broadphase when it covers the bounds, else a new one (the spare
// freed).
btAxisSweep3* MakeBroadphase(KeptBroadphase* spare, const btVector3& min, const btVector3& max) {
  if (spare && Physics.m_FailingPart != PhysicsWorldPart::Broadphase && spare->Covers(min, max)) return spare;
  delete spare;
  return MakePart<KeptBroadphase>(PhysicsWorldPart::Broadphase, min, max, kBroadphaseHandles, nullptr, false);
}

}  // namespace

bool EPhysics::CreateWorld() {
  btDefaultCollisionConstructionInfo info;
  info.m_defaultMaxPersistentManifoldPoolSize = kPoolSize;
  info.m_defaultMaxCollisionAlgorithmPoolSize = kPoolSize;
  info.m_persistentManifoldPool = nullptr;
  info.m_collisionAlgorithmPool = nullptr;
  info.m_useEpaPenetrationAlgorithm = 1;
  // Each part is made on the ones before it, so a missing part ends the
  // creation: going on would hand the next constructor a null pointer.
  if (m_FailingPart != PhysicsWorldPart::CollisionConfiguration)
    m_collisionConfiguration = std::exchange(m_pSpareConfiguration, nullptr);
  if (!m_collisionConfiguration)
    m_collisionConfiguration =
        MakePart<btDefaultCollisionConfiguration>(PhysicsWorldPart::CollisionConfiguration, info);
  if (!m_collisionConfiguration) {
    Console.Print("  m_collisionConfiguration FAILED");
    return false;
  }
  m_dispatcher = MakePart<btCollisionDispatcher>(PhysicsWorldPart::Dispatcher, m_collisionConfiguration);
  if (!m_dispatcher) {
    Console.Print("  m_dispatcher FAILED");
    return false;
  }
  m_broadphase = MakeBroadphase(std::exchange(m_pSpareBroadphase, nullptr), ToBt(m_vWorldMin), ToBt(m_vWorldMax));
  if (!m_broadphase) {
    Console.Print("  m_broadphase FAILED");
    return false;
  }
  m_constraintSolver = MakePart<btSequentialImpulseConstraintSolver>(PhysicsWorldPart::ConstraintSolver);
  if (!m_constraintSolver) {
    Console.Print("  m_constraintSolver FAILED");
    return false;
  }
  m_dynamicsWorld = MakePart<btDiscreteDynamicsWorld>(PhysicsWorldPart::World, m_dispatcher, m_broadphase,
                                                      m_constraintSolver, m_collisionConfiguration);
  if (!m_dynamicsWorld) {
    Console.Print("FATAL: m_dynamicsWorld NOT CREATED!");
    Console.Print("");
    return false;
  }
  m_dynamicsWorld->getDispatchInfo().m_allowedCcdPenetration = kAllowedCcdPenetration;
  // The bounds of bodies that sleep (every static one) stay as they are; the
  // code that moves or reshapes such a body brings its bounds up to date.
  // Refreshing every body's bounds each step cost a third of a frame of
  // thousands of static objects.
  m_dynamicsWorld->setForceUpdateAllAabbs(false);
  m_ghostPairCallback = new btGhostPairCallback;
  m_broadphase->getOverlappingPairCache()->setInternalGhostPairCallback(m_ghostPairCallback);
  m_dynamicsWorld->setGravity(btVector3(0.0f, kGravity, 0.0f));
  return true;
}

// The world goes before what it was made on; the broadphase last, or, left
// empty by the world, kept for the next one.
void EPhysics::DeleteWorld() {
  DeletePart(m_dynamicsWorld);
  if (m_broadphase && m_broadphase->getNumHandles() == 0) {
    // CreateWorld makes every broadphase as a KeptBroadphase.
    auto* kept = static_cast<KeptBroadphase*>(std::exchange(m_broadphase, nullptr));
    kept->Reset(m_dispatcher);
    m_pSpareBroadphase = kept;  // the world took the spare there was
  }
  DeletePart(m_constraintSolver);
  DeletePart(m_dispatcher);
  // Every manifold and algorithm went back to its pool with the world; the
  // configuration holds nothing else a world changes.
  if (m_collisionConfiguration) {
    delete m_pSpareConfiguration;
    m_pSpareConfiguration = std::exchange(m_collisionConfiguration, nullptr);
  }
  DeletePart(m_broadphase);
  DeletePart(m_ghostPairCallback);
}

void EPhysics::OnEnterWorld() {
  if (m_dynamicsWorld) OnLeaveWorld();  // its bodies would be lost with the pointer
  for (HOBJECT& truck : m_hTrucks) truck = nullptr;
  m_dwTrucks = 0;
  m_fTruckListTimer = 0.0f;
  m_fTrailerSteerTimer = 0.0f;
  m_fTreeProxyTimer = 0.0f;
  if (!CreateWorld()) {
    DeleteWorld();
    return;
  }
  m_bTreeProxiesCreated = false;
  g_D3DMain.CreateVertexBuffer(kLineBufferBytes, &m_pPhysicsLineVB, gpu::Usage::Dynamic, gpu::CPU_ACCESS_WRITE);
}

void EPhysics::OnLeaveWorld() {
  SafeRelease(&m_pPhysicsLineVB);
  ReleaseTreeProxies();
  ClearVehicleDefinitions();
  if (!m_dynamicsWorld) return;
  ReleasePlayerCharacter();
  // Every vehicle, body and constraint goes before the world: left to its
  // object, it would be lost with the world, or freed later against a
  // deleted one.
  // Every slot, used or not, but a call only for those holding something:
  // the calls for 11,600 slots cost more than the rest of the leave.
  for (StrObject& o : Engine.m_Objects)
    if (o.hTruck) RemoveTruck(&o);
  for (StrObject& o : Engine.m_Objects)
    if (HoldsBody(o)) RemoveObjectBody(&o);
  DeleteWorld();
}

void EPhysics::PostLoadUpdate() {
  Console.PrintStrUint("PostLoadUpdate, m_dwTrucks == ", m_dwTrucks);
  m_fTruckListTimer = 0.0f;
  RefreshTruckList();
  // The save keeps no trolley's header: each empty trolley takes the first
  // header within 5 m, where the save left the one it carried.
  for (uint32_t i = 0; i < m_dwTrucks; ++i) {
    HOBJECT trolley = m_hTrucks[i];
    HTRUCK& t = *trolley->hTruck;
    if (!t.bPrzyczepa || !t.pDsc || !t.pDsc->header_trolley || t.hCarriedHeader) continue;
    for (uint32_t j = 0; j < m_dwTrucks; ++j) {
      HOBJECT header = m_hTrucks[j];
      if (header == trolley || !header->hTruck->bHeder) continue;
      const math::Float3 d = header->position - trolley->position;
      if (math::Dot(d, d) > kHeaderOnTrolleyReach * kHeaderOnTrolleyReach) continue;
      Console.Printf("PostLoadUpdate: hitch %s to %s", header->hTruck->szDscName, t.szDscName);
      t.hCarriedHeader = header;
      UpdateTruckAttachments(trolley);
      break;
    }
  }
}

void EPhysics::UpdateBodiesAndVehicles(bool stepped, uint32_t* bodies, uint32_t* active) {
  for (int32_t slot = FIRST_MESH_SLOT; slot < g_nEndMeshes; ++slot) {
    StrObject& o = Engine.m_Objects[slot];
    if (!o.bUsed) continue;
    if (o.pbtRigidBody && !o.bStaticBody) {
      if (o.bWheel) continue;
      ++*bodies;
      const int state = o.pbtRigidBody->getActivationState();
      if (state != kActivationSleeping && state != kActivationDisabled) {
        math::Float3 position;
        Orientation orientation;
        GetBodyTransform(o.pbtRigidBody, &position, &orientation);
        Engine.SetObjectTransform(&o, position, orientation, false);
        ++*active;
      }
    }
    HTRUCK* t = o.hTruck;
    if (!t) continue;
    if (t->dwFramesAlive != 0 && !t->bBuilt && stepped && t->m_carChassis) BuildTruckStep(&o);
    ++t->dwFramesAlive;
    if (!Traffic.IsTrafficCar(&o)) {
      UpdateTruckTransform(&o, false, false);
      if (t->hCarriedHeader) PlaceHeaderOnTrolley(&o);
      DecayEngineTemp(&o);
    }
    if (!o.hTruck) continue;
    MarkTruckFirstFrame(&o);
    UpdateTruckBales(&o);
    UpdateTruckItems(&o);
    UpdateCraneHook(&o);
    if (UpdateTruckParking(&o)) ++*active;
    t->fSpeedKmh = t->fSpeedMs = 0.0f;
    if (t->bFrozen) continue;
    UpdateTruckOdometer(&o);
    if (t->pVehicle) t->pVehicle->Update();
  }
}

void EPhysics::Update() {
  if (!m_dynamicsWorld) {
    Console.Print("!m_dynamicsWorld");
    return;
  }
  if (!g_Settings.UpdatePhysics) return;
  m_fPhysicsFrameTime = Engine.m_fFrameTime;
  if (!m_bTreeProxiesCreated) {
    CreateTreeProxies();
    m_bTreeProxiesCreated = true;
  }
  if (SaveMgr.m_bFromSave && SaveMgr.m_nFramesSinceLoad == kHeadersReseatedAt) PostLoadUpdate();
  RefreshTruckList();
  UpdateTrailerAxleSteering();
  UpdateTreeProxies();

  const bool debug = g_Settings.Debug != 0;
  if (debug) Console.PrintStrFloat("      Engine.m_fFrameTime == ", Engine.m_fFrameTime);
  const float dt = std::min(Engine.m_fFrameTime, kLongestFrame);
  // In single precision, so that a frame of exactly 1/60 s takes one step.
  const int maxSubSteps = dt > 1.0f / 30.0f ? 3 : dt > 1.0f / 60.0f ? 2 : 1;
  if (debug) Console.PrintStrUint("      setting maxSubSteps to ", static_cast<uint32_t>(maxSubSteps));
  const bool stepped = MainGame.m_nFrame > kSimulationFrom;  // also with the library's step switched off
  if (stepped) {
    if (debug) Console.Print("      b4 m_dynamicsWorld->stepSimulation");
    if (g_Settings.UpdateStepSimulation) m_dynamicsWorld->stepSimulation(dt, maxSubSteps, kFixedStep);
    if (debug) Console.Print("      after m_dynamicsWorld->stepSimulation");
  }

  uint32_t bodies = 0, active = 0;
  UpdateBodiesAndVehicles(stepped, &bodies, &active);
  // The front-mounted implements, now that their tractors have moved.
  for (int32_t slot = FIRST_MESH_SLOT; slot < g_nEndMeshes; ++slot) {
    StrObject& o = Engine.m_Objects[slot];
    if (o.bUsed && o.hTruck && !Traffic.IsTrafficCar(&o)) UpdateTruckTransform(&o, false, true);
  }
  for (int32_t slot = FIRST_MESH_SLOT; slot < g_nEndMeshes; ++slot) {
    StrObject& o = Engine.m_Objects[slot];
    if (!o.bUsed || !o.hTruck) continue;
    UpdateTruckDirt(&o);
    UpdateTruckWheelObjects(&o);
    OutOfWorldCheck(&o);
    FormPendingCouplings(&o);
  }
  static KeptConsoleVar kNumPhysicsObjects{"NumPhysicsObjects"};
  Console.SetVariable(kNumPhysicsObjects, static_cast<float>(bodies));
  static KeptConsoleVar kNumActivePhysicsObjects{"NumActivePhysicsObjects"};
  Console.SetVariable(kNumActivePhysicsObjects, static_cast<float>(active));
}
