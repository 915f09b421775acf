#pragma once
// The game's layer over the physics library: the physics world, the bodies
// of engine objects and the vehicles.
#include "engine/core/orientation.h"
#include "engine/object.h"
#include "engine/object_filters.h"
#include "physics/truck.h"
#include "physics/vehicle_dsc.h"
#include "platform/math/vector.h"

// What an engine object's rigid body is made as, by `EPhysics::CreateObjectBody`
// (the default block: a box of mass 8).
struct BodyParams {
  int32_t nKind = 1;           // 1 box, 2 cylinder, 3 sphere, 4 convex hull; any other makes no body
  float fMass = 8.0f;          // kilograms; below 0.00001 the body is static
  bool bNotImportant = false;  // kept for the object's owner, not read by the physics
  float fFriction = 1.0f;      // kept for the object's owner, not read by the physics
  char szHullMesh[256] = {};   // the mesh whose physics vertices form the convex hull
  bool bOwnBaleMass = false;   // a bale keeps fMass instead of the 60 kg every bale gets
};

class SaveStream;
class KeptBroadphase;
namespace gpu {
class Buffer;
class DeviceContext;
}

// The chassis-box tuning of a vehicle definition.
struct VehicleBoxTuning {
  math::Float3 scale;
  float right = 0.0f, up = 0.0f, forward = 0.0f;  // offsets
};

// A segment test through the physics world, built by the caller. The filter
// decides which hit objects count (the default counts none) and is given
// `self`, the object to ignore; exclusion mode 0 then passes over objects
// with flags bit 0x80, mode 1 those with flags bit 0x1000. `maxDistance`
// and `mode2` are the callers' own: the test does not read them.
struct SegmentQuery {
  const math::Float3* from = nullptr;
  const math::Float3* to = nullptr;
  ObjectFilterFn filter = FilterNever;
  HOBJECT self = nullptr;
  uint8_t exclusionMode = 0;
  float maxDistance = 5000.0f;
  uint32_t mode2 = 0;
  bool debug = false;  // logs every step of the test
};
struct SegmentHit {
  bool found = false;
  math::Float3 point;
  float distance = 0.0f;  // from the segment's start
  math::Float3 normal;
  HOBJECT object = nullptr;
  void Clear() { *this = SegmentHit{}; }
};
// The accepted hit nearest the segment's start among every body the segment
// meets (the first of equals in the library's order); bodies without an
// engine object, such as a free tree proxy, are passed over. False, with
// the hit left as it was, when the query, the hit or the world is missing
// or nothing is accepted.
bool IntersectSegment(const SegmentQuery* query, SegmentHit* hit);
// The same for a segment from `from` to `to` of the filter, `self` and
// exclusion mode.
bool TestSegment(const math::Float3& from, const math::Float3& to, ObjectFilterFn filter, HOBJECT self,
                 SegmentHit* hit, uint8_t mode = 0);
// The ground below the point: the first ground surface on the segment from
// 50 above it to 500 below it, and whether that surface is water (when
// asked). False, writing nothing, when there is none.
bool GetGroundPoint(const math::Float3& point, math::Float3* ground, bool* water);
// Something other than `ignore` (and the player) lies within 1.2 of the
// point along one of ten directions: the four sides, down, up, then the
// four diagonals.
bool IsPointObstructed(HOBJECT ignore, const math::Float3& point);

// Wakes the object's body, then its vehicle's chassis, and pushes each at a
// point of the world; nothing for a static body.
void ApplyImpulseAtPoint(HOBJECT object, const math::Float3& point, const math::Float3& impulse);
// Wakes the vehicle's chassis and pushes it at its centre.
void PushTruckChassis(HOBJECT vehicle, const math::Float3& impulse);
// A held body weighs 60 kg and turns as if 360 kg (heavy) or 72 kg.
void SetHeldMass(HOBJECT object, bool heavy);

class btAxisSweep3;
class btCollisionDispatcher;
class btSequentialImpulseConstraintSolver;
class btDefaultCollisionConfiguration;
class btDiscreteDynamicsWorld;
class btGhostPairCallback;
class btCylinderShape;
class btCapsuleShape;
class btPairCachingGhostObject;
class btKinematicCharacterController;

// A collision trunk lent to one of the tall trees nearest the player; a
// free one waits below the world.
struct TreeProxy {
  HOBJECT hTree = nullptr;
  btDefaultMotionState* pMotionState = nullptr;
  btCylinderShape* pShape = nullptr;
  btRigidBody* pBody = nullptr;
};

// The parts of the physics world, for tests that make one fail.
enum class PhysicsWorldPart { None, CollisionConfiguration, Dispatcher, Broadphase, ConstraintSolver, World };
// The parts of a vehicle, for tests that make one fail: its record, its
// raycast vehicle, the library's vehicle inside that, and the box of a
// physical attachment.
enum class VehiclePart { None, Record, RaycastVehicle, BulletVehicle, AttachmentBox };

class EPhysics {
 public:
  EPhysics() = default;
  EPhysics(const EPhysics&) = delete;
  EPhysics& operator=(const EPhysics&) = delete;
  ~EPhysics();  // frees the spare configuration and broadphase; a world still made stays the caller's to leave
  // Reads every vehicle definition file: LoadVehicleDefinitions.
  void PreLoadWorld();
  // Forgets the definitions read, then reads every script of
  // "scripts\vehicles" in "GameData", in the container's order.
  void LoadVehicleDefinitions();
  // Logs "FAILED to start search for vehicles" when the search cannot start.
  void SearchVehicleScripts();
  // Reads one script of "GameData" into the next records; nothing for a null
  // path or a file that cannot be opened.
  void ReadVehicleScript(const char* path);
  // No definition is in use afterwards (their records keep their contents).
  void ClearVehicleDefinitions();
  // Creates the physics world (a world still there is left first). When a
  // part cannot be made, its line is logged, what was made is freed and
  // every pointer stays null.
  void OnEnterWorld();
  // Frees every body, constraint slot, tree proxy and the character, then
  // the world; bodies removed later are freed without it.
  void OnLeaveWorld();
  bool HasWorld() const { return m_dynamicsWorld != nullptr; }
  // One physics frame: steps the world (above world frame 44), then brings
  // every awake body's object in line with it and publishes
  // "NumPhysicsObjects" and "NumActivePhysicsObjects".
  void Update();
  // After a load: the carried headers sit on their trolleys again.
  void PostLoadUpdate();

  // --- bodies of engine objects; each maker removes the old body first
  // and makes none without a world ---
  // A static triangle-mesh body of the source's mesh (the object's own when
  // null), sharing the mesh's BVH; a box when the mesh has no collision
  // arrays. Not for vehicles or objects of flags bit 0x10000.
  void AddStaticMeshBody(HOBJECT object, HOBJECT source);
  // A box body sized from the mesh bounds; static when the mass is below 0.01.
  void AddBoxBody(HOBJECT object, float mass);
  // A static box for a skinned object: the half extents at half its scale.
  void AddSkinMeshBoxBody(HOBJECT object, const math::Float3& halfExtents);
  // A mesh object's body by the block's kind (the default block for null).
  void CreateObjectBody(HOBJECT object, const BodyParams* params);
  // The object's body follows its position and its orientation turned by
  // the object's action angles; a static body turns kinematic the first
  // time (not while a save is read).
  void SetPosAndRot(HOBJECT object, const math::Float3& position, const Orientation& orientation);
  // Frees the body with its shapes, motion state and constraint slots.
  void RemoveObjectBody(HOBJECT object);
  // A vehicle object's body back at its object, or 10 m below it.
  void SyncBodyToObject(HOBJECT object);
  void SinkObjectBody(HOBJECT object);
  // Wakes the body and pushes it at a small random point; (0, -0.1, 0)
  // for a null impulse.
  void PushObjectBody(HOBJECT object, const math::Float3* impulse);
  // Both have bodies and stand closer than 0.7 of their radii (each at
  // least 1); the point is their midpoint.
  bool GetTouchPoint(HOBJECT a, HOBJECT b, math::Float3* point);
  // The six tree proxies: made, freed, and lent every 0.3 to 0.6 s to the
  // nearest tall trees within 40 of the player.
  void CreateTreeProxies();
  void ReleaseTreeProxies();
  void UpdateTreeProxies();
  // Per frame before drawing: each work effect with intensity left gets its
  // rash buffer (made on the first visible frame), its scroll uploaded and
  // the renderer's rash request; one its vehicle did not place this frame
  // sinks at 1 m/s and fades out by the frame time, hidden at 0.
  void UpdateRashObjects();
  // The object's body moves: it is not static, or it was placed through
  // `SetPosAndRot`.
  bool IsBodyDynamic(HOBJECT object) const;
  // The physics section of a save slot: vehicles, couplings, bales and
  // loaded objects.
  void Save(SaveStream* stream);
  void Load(SaveStream* stream);
  // The vehicle object hit by a 20 m ray along the camera's look, or null.
  HOBJECT GetLookAtVehicle();

  // --- the table of vehicles ---
  // Rebuilds `m_hTrucks` from the in-use mesh objects with a vehicle
  // record, in slot order: every call in the first 50 world frames, later
  // once its timer of 0.5 to 1 s has run out.
  void RefreshTruckList();

  // --- hooks into the vehicle features built later ---
  // Parking: locks the wheels and lets the chain rest (park) or frees it.
  void SetTruckParked(HOBJECT vehicle, bool park, bool force);
  // A frozen chain of coupled vehicles gets back the masses and inertias
  // it was frozen with; the thawed vehicles may not freeze for 30 frames.
  void UnfreezeTruckChain(HOBJECT vehicle);
  // --- couplings (physics/hitching.cpp); each removes the joints of its
  // family first, and the tower holds the joint ---
  // Couples by the pair's kinds: a header on its hinge, a front-mounted
  // implement on the front hitch, else by drawbar or hook; logs
  // "Physics.Attach <implement> to <tower>" for the last two.
  void Attach(HOBJECT tower, HOBJECT implement);
  void AttachByHook(HOBJECT tower, HOBJECT implement);
  // "NO hHederLift!" for a combine without its header lift.
  void AttachHeader(HOBJECT combine, HOBJECT header);
  void AttachFront3P(HOBJECT tractor, HOBJECT implement);
  // The vehicle and its coupled partners become static bodies (mass 0),
  // their wheels locked; nothing for one already frozen.
  void FreezeTruckChain(HOBJECT vehicle);
  // Uncouples what hangs behind the vehicle, or else what it carries in front.
  void Detach(HOBJECT vehicle, bool releaseBales);
  // The uncoupled implement is parked and braked with 40.
  void DetachRear(HOBJECT vehicle, bool releaseBales);
  void DetachFront(HOBJECT vehicle);
  // A trailer's drawbar object, body and hinge, and its thill mesh.
  void CreateTruckDrawbar(VehicleDsc* dsc, HOBJECT vehicle);
  void RemoveTruckDrawbar(HOBJECT vehicle);
  // A plough's front body on its furrow attachment.
  void AddFrontPistonBody(HOBJECT vehicle);
  void RemoveFrontPistonBody(HOBJECT vehicle);
  // The two load limiters of a bale trailer, joints first.
  void RemoveTruckVerticalLimits(HOBJECT vehicle);
  // Loose bales near the free bale slots of a bale trailer go into the
  // nearest slot; every loader grab lets go of its bale first.
  void AttachBaleSockets(HOBJECT trailer);

  // --- the player's character: a capsule walked by the library's
  // kinematic controller, parked 99 m down while the player drives ---
  // Nothing when one exists or without a world.
  void CreatePlayerCharacter(const math::Float3& position);
  // The displacement of each step from now on; null is refused.
  void SetPlayerWalkDirection(const math::Float3* walk);
  void PlayerJump();
  void GetPlayerCharacterPosition(math::Float3* position) const;
  bool IsPlayerOnGround() const;
  // The capsule at the point (99 m below it while parked); the player's
  // position becomes the point.
  void WarpPlayerCharacter(const math::Float3& position);
  void DisablePlayerCharacter();
  void EnablePlayerCharacter(const math::Float3& position);
  void ReleasePlayerCharacter();
  // Parked: the capsule waits below the player's point, out of every collision.
  bool IsPlayerCharacterParked() const { return m_bCharacterParked; }

  // The box the physics world covers: the broadphase's bounds and those of
  // every triangle-mesh BVH; mesh objects wholly outside it take no part in
  // physics.
  alignas(16) math::Float3 m_vWorldMin{-4400.0f, -1000.0f, -4400.0f};
  alignas(16) math::Float3 m_vWorldMax{4400.0f, 1000.0f, 4400.0f};
  // Where a position read from a save may lie: that box widened by a
  // margin, since a body that rolled or fell a little past it is still the
  // game's; farther out it is damage.
  static constexpr float kSavedPositionMargin = 100.0f;
  math::Float3 SavedPositionMin() const;
  math::Float3 SavedPositionMax() const;
  btAxisSweep3* m_broadphase = nullptr;
  btCollisionDispatcher* m_dispatcher = nullptr;
  btSequentialImpulseConstraintSolver* m_constraintSolver = nullptr;
  btDefaultCollisionConfiguration* m_collisionConfiguration = nullptr;
  btDiscreteDynamicsWorld* m_dynamicsWorld = nullptr;  // null outside a world
  static constexpr int kMaxTrucks = 1024;
  HOBJECT m_hTrucks[kMaxTrucks] = {};  // the objects with a vehicle record
  uint32_t m_dwTrucks = 0;
  float m_fTruckListTimer = 0.0f;
  float m_fMassFactor = 1.0f;

  // The vehicle definitions read before a world is loaded. Vehicles keep
  // pointers to their records, so the table never moves; a re-read
  // rewrites records in place. The scripts fill at most MAX_VEHICLES.
  static constexpr uint32_t kMaxVehicleDscs = 64;
  static constexpr uint32_t MAX_VEHICLES = 63;
  VehicleDsc m_VehicleDscs[kMaxVehicleDscs];
  uint32_t m_dwVehicleDscs = 0;  // records in use, from the first

  float m_fPhysicsFrameTime = 0.0f;  // the engine frame time of this physics frame
  HOBJECT m_hHeldBale = nullptr;     // the bale the wrappers hold, game-wide
  HOBJECT m_hBaleCandidate = nullptr;  // the bale the player's wrapper or carrier could take now
  float m_fBaleSearchTimer = 0.0f;     // to the next candidate search
  float m_fSpillTimer = 0.0f;        // to the next spill effect of the tipping trailers, game-wide
  static constexpr int kTreeProxies = 6;
  TreeProxy m_TreeProxies[kTreeProxies];
  float m_fTreeProxyTimer = 0.0f;
  bool m_bTreeProxiesCreated = false;
  float m_fTrailerSteerTimer = 0.0f;
  btKinematicCharacterController* m_character = nullptr;
  btPairCachingGhostObject* m_ghostObject = nullptr;
  btCapsuleShape* m_capsule = nullptr;
  bool m_bCharacterParked = false;
  gpu::Buffer* m_pPhysicsLineVB = nullptr;  // the debug line drawer's two vertices
  btGhostPairCallback* m_ghostPairCallback = nullptr;  // the character's ghost needs it
  PhysicsWorldPart m_FailingPart = PhysicsWorldPart::None;  // fails every world creation while set
  VehiclePart m_FailingVehiclePart = VehiclePart::None;     // fails every vehicle build while set

 private:
  bool CreateWorld();
  void DeleteWorld();
  // A left world's collision configuration, its pools empty again: the next
  // world takes it instead of zeroing and faulting in megabytes of new pools.
  btDefaultCollisionConfiguration* m_pSpareConfiguration = nullptr;
  // A left world's broadphase, empty and reset as new: the next world over
  // the same bounds takes it instead of zeroing and faulting in the 1.8 MB
  // of its handle and edge tables.
  KeptBroadphase* m_pSpareBroadphase = nullptr;
  // The awake bodies' objects follow them (counting the bodies and the
  // awake ones); every vehicle takes its build step when the frame was
  // stepped and updates its raycast vehicle.
  void UpdateBodiesAndVehicles(bool stepped, uint32_t* bodies, uint32_t* active);
};

extern EPhysics Physics;

// Debug drawing of the bodies (while `DrawPhysics` is set) and of the
// cranes' lines, in the effects pass.
void DrawPhysicsDebug(gpu::DeviceContext* context);
void DrawCraneLines(gpu::DeviceContext* context);
// The point lies inside the object's box: flat and not full tests only
// the footprint shrunk to 80 % across and 70 % along, flat and full the
// whole footprint, otherwise the whole box. False for a missing object or
// point, or an object that is no mesh in use.
bool IsPointInObjectBox(HOBJECT object, const math::Float3* point, bool flat, bool full);
// The same with full clear.
bool ObjectBoxContainsPoint(const math::Float3& point, HOBJECT object, bool flat);
// On an object's deletion: its body and, for a vehicle, its vehicle record.
void OnObjectDeletedPhysics(HOBJECT object);
// Makes the object a vehicle when its file name names a vehicle definition.
void MakeTruckForObject(HOBJECT object);
// The per-frame update of one vehicle: wheel objects (passed over while
// frozen unless `mode` is set), hitch points, then every feature updater in
// its fixed order; a non-zero `mode` (force) also skips the final wake.
// Nothing without a record or its object.
void UpdateTruck(HTRUCK* truck, HOBJECT object, int mode);
// The animated-effect attachment works `t` seconds more (at most 2t left);
// the grain effect 0.32 s more (at most 1 s left).
void AddTruckWorkTime(HOBJECT vehicle, float t);
void AddTruckGrainFxTime(HOBJECT vehicle);
// Wheel objects that follow sockets of the drawbar object or of the
// vehicle's own mesh, with the tyre-mark points of the first four wheels.
void UpdateTruckWheelObjects(HOBJECT vehicle);
// Raises the vehicle's first-frame mark once.
void MarkTruckFirstFrame(HOBJECT vehicle);
// Owned physics blocks of an engine object, released on its deletion.
void ReleasePhysicsCompanion(PhysicsCompanion* companion);
void FreePhysicsAttachment(PhysicsAttachment* attachment);
// Frees the machine slots before a save.
void ClearVehicleSlots();
// Marks every vehicle usable: the console's "UnlockAllTractors".
void UnlockAllTrucks();
// --- engine start and stop, waking and parking ---
// In use, upright, not frozen, not a traffic car and not a sprayer folding.
bool CanTruckFreeze(HOBJECT vehicle);
// The physics frame's parking step: the keep-awake time runs, a parked
// vehicle idles and freezes its chain once idle long enough, and the
// frames it may not freeze count down (capped at 80). True for a parked
// vehicle whose chassis is awake: an active physics object of the frame.
bool UpdateTruckParking(HOBJECT vehicle);
// A vehicle just hitched: woken, pushed down, kept awake for 2 s and
// parked softly.
void WakeHitchedTruck(HOBJECT vehicle);
void UnlockTruckWheels(HOBJECT vehicle);
// Over the vehicle and the chain behind it, stopping at a member without a
// record or whose engine already runs (start) or is off (stop): physics in
// use, the driver's control, the start sound (with fuel), the point lights.
void StartTruckEngine(HOBJECT vehicle);
void StopTruckEngine(HOBJECT vehicle);
// What a running engine holds, its two loops and its point lights, let go
// without the stop's sound and commands: the vehicle is being removed.
void ReleaseTruckEngine(HOBJECT vehicle);
// Per frame: the two looping engine sounds from 1.8 s of running, their
// frequency and load cross-fade; the engine stops without fuel.
void UpdateTruckEngineSound(HOBJECT vehicle);
// The definition's point lights as light objects (counted also when one
// fails), removed again, and moved to their sockets each frame.
void AddVehicleLightObjects(HOBJECT vehicle);
void RemoveVehicleLightObjects(HOBJECT vehicle);
void UpdateVehicleLightObjects(HOBJECT vehicle);
// The chassis-box tuning of the vehicle's definition; false (and the
// defaults) when the object is no vehicle. Setting rebuilds the chassis of
// every vehicle of the same definition.
bool GetVehicleDscPhysicsBox(HOBJECT vehicle, VehicleBoxTuning* box);
void SetVehicleDscPhysicsBox(const VehicleBoxTuning& box, HOBJECT vehicle);
// The console's "fuel", "fill" and "seed": fuel (no limit), fill ratio and
// seed (or cargo) kind of the player's vehicle or the trailer it tows;
// nothing without a vehicle, "No trailer" logged when a fill needs one.
void SetCurrentVehicleFuel(float value);
void SetCurrentVehicleFill(float value);
void SetCurrentVehicleSeed(float value);
// The cargo meshes of a trailer or potato harvester follow its fill (shown
// from a fill ratio of 0.001), a grain trailer's with the kind's texture.
void UpdateTrailerCargoVisual(HOBJECT vehicle);
// Raises (amount > 0) or lowers the heap of the first grain attachment at
// the world point; nothing into a full trailer or out of an empty one.
void AddTrailerCargo(HOBJECT vehicle, const math::Float3& point, float amount);
// Every grain attachment's heap back to its base shape.
void ResetCargoHeap(HOBJECT vehicle);
// Keeps the vehicle and its partners awake for at least 15 frames; a
// frozen vehicle is thawed and parked softly.
void WakeTruck(HOBJECT vehicle);
// The object's appearance (dirt, colour) to its vehicle's parts.
void CopyTruckAppearanceToParts(HOBJECT vehicle, bool flag);

// --- building a vehicle ---
// Makes the object a vehicle of the definition at once but for its wheels:
// the record, the chassis body, the raycast vehicle, the part objects, the
// hitch points and the load limiters. A vehicle whose chassis or raycast
// vehicle cannot be made is undone again (logged).
void AddTruck(VehicleDsc* dsc, HOBJECT object);
// One step of the deferred build, once per stepped physics frame until the
// vehicle is built: a plough at once; otherwise the axle at step 1, the
// wheels at step 2, and at step 3 the driving controls.
void BuildTruckStep(HOBJECT object);
// The wheel objects and the raycast wheels, tuned and locked.
void AddTruckWheels(HOBJECT object);
// The axle attachment at its socket, and between the first two wheels.
void PlaceTruckAxle(HOBJECT object);
void UpdateTruckAxle(HOBJECT object);
// The two load limiters of a bale trailer at its "phys0" and "phys1" sockets.
void AddTruckVerticalLimiters(HOBJECT object);
// The socket's point in the vehicle's own frame (w = 0); false, the point
// left as it was, when the socket cannot be read.
bool ReadTruckLocalSocket(HOBJECT on, HOBJECT vehicle, const char* socket, math::Float4* point,
                          MeshSocketRef* kept = nullptr);
// The front 3-point point: on a `front3p` implement's own mesh, or on a
// tractor's front 3-point attachment (its own mesh without one); logged
// when the socket cannot be read.
void ReadTruckFront3PPoint(HOBJECT vehicle);

// --- driving inputs and removal ---
// Brake 400 on every wheel, then the wheels are the driver's.
void TakeTruckControl(HOBJECT vehicle);
void ReleaseTruckControl(HOBJECT vehicle);
// Road traffic: marks the vehicle controlled when a driver is given.
void SetTruckControlled(HOBJECT vehicle, HOBJECT driver);
// The record's inputs (then cleared) as engine force, brake and steering on
// every wheel, the force split by speed between steered and other wheels; a
// vehicle not controlled brakes with 10.
void DriveTruckWheels(HOBJECT vehicle);
// --- truck transform and pistons ---
// Each piston mesh at its source socket, looking at its target socket;
// hidden beyond 120 m of the camera.
void UpdateTruckPistons(HOBJECT vehicle);
// An uncoupled implement rises (or sinks) at 1 m/s to its definition's
// `add_when_loose`, a coupled one returns to 0; waking it while it moves.
void UpdateTruckLooseOffset(HOBJECT vehicle);
// The vehicle object, its wheels, pistons and parts follow the chassis:
// true when synced. A sleeping chassis is passed over unless the vehicle
// was just added, something on it moves, it is kept awake or `force` is
// set; a front-mounted implement is synced only in the front-mounted pass
// (or forced), every other vehicle only outside it.
bool UpdateTruckTransform(HOBJECT vehicle, bool force, bool frontMountedOnly);
// Set by the menu: the transform sync also runs for sleeping vehicles.
extern bool g_bSyncSleepingTrucks;
// The five appearance values (dirt, wetness, paint colour) of one object to another.
void CopyObjectAppearance(HOBJECT to, HOBJECT from);
// `to` shown or hidden as `from` is.
void CopyObjectVisibility(HOBJECT from, HOBJECT to);
// The ground-surface height 4 m about the point, with its water flag; the
// point's height plus 3.5 without a hit.
float GetWheelGroundHeight(const math::Float3& point, uint8_t* water);

// The raycast vehicle's speed in m/s; 0 without one.
double GetTruckSpeed(HOBJECT vehicle);
// The brake input, and at once the brake of every wheel.
void SetTruckBrake(float brake, HOBJECT vehicle);
// The inputs for the next wheel update, and the last steering given (kept
// after the update consumes the inputs).
void SetTruckControls(float engineForce, float steering, HOBJECT vehicle, float steeringLimit);
// Frees all of the vehicle's physics, part objects and record, also when
// the world is already gone.
void RemoveTruck(HOBJECT vehicle);

// --- hooks into the vehicle features built later, by their modules ---
// The body and joint of a physical attachment.
void AddAttachmentPhysics(HTRUCK* truck, VehicleDsc* dsc, int32_t index);
void DetachLinkedTool(HOBJECT vehicle);
// Wakes the chassis and the extra bodies, pushing the chassis down when asked.
void ActivateTruckBodies(HOBJECT vehicle, bool push);
void ReadTruckBaleSockets(HOBJECT trailer);
void ReleaseTruckBales(HOBJECT trailer);
void DeleteTruckItems(HOBJECT trailer);
void AddTruckDriver(HOBJECT vehicle);
// Moves the vehicle (and what it tows) to the point and orientation.
void TeleportTruck(HOBJECT vehicle, const math::Float3& point, const Orientation& orientation);
// A tractor's rear wheels of the stage (+1 or -1).
void AddTruckWheelObjects(HOBJECT vehicle, int32_t stage);
// Command 0: for a tractor with a three-point hitch, raises a linkage that
// is down and lowers one that is up (not while its plough turns).
void ToggleTruckCmd0(HOBJECT vehicle);
void ToggleTruckCmd2(HOBJECT vehicle);
void ToggleTruckCmd3(HOBJECT vehicle);
void ToggleFrontCmd3(HOBJECT vehicle);
void ToggleTruckCmd4(HOBJECT vehicle);
// Reversing lights, headlights and rear lights off.
void SwitchOffTruckLights(HOBJECT vehicle);
void StopTruckCommandLoop(HOBJECT vehicle);
void RemoveForwardLights(HOBJECT vehicle);
void RemoveRearLights(HOBJECT vehicle);
void RemoveBackLights(HOBJECT vehicle);
void CreateTruckWorkEffects(HOBJECT vehicle);
void DeleteTruckWorkEffects(HOBJECT vehicle);
// A header's reel bars: 16 objects of its `heder_V3` mesh, else 2 of its
// `heder_V2` mesh; deleted again at its removal.
void CreateHeaderBars(HOBJECT vehicle);
void DeleteHeaderBars(HOBJECT vehicle);
// The pallet box in the vehicle's pallet place, put down 6 m behind it with
// what it holds; false (nothing happens) when another goods object lies
// within 2 m of that point or the place is empty.
bool DropTruckPalletBox(HOBJECT vehicle, int32_t slot);
// A line of the physics debug overlay in the colour.
void DrawPhysicsLine(const math::Float3& from, const math::Float3& to, float r, float g, float b, float a);
