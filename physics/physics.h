#pragma once
// The game's layer over the physics library: the physics world, the bodies
// of engine objects and the vehicles.
#include "engine/core/orientation.h"
#include "engine/object.h"
#include "engine/object_filters.h"
#include "physics/truck.h"
#include "physics/vehicle_dsc.h"
#include "platform/math/vector.h"

// What an object's rigid body is made as (default: a box of mass 8).
struct StrPhysicsParams {
  int32_t nShape = 1;  // 1 box, 2 cylinder, 3 sphere, 4 and up a mesh shape
  float fMass = 8.0f;
  bool bNotImportant = false;
  float fFriction = 1.0f;
  char szPrefab[127] = {};  // the construction prefab file
};

// An engine object's rigid body: what it was made as. Bodies are made only
// while the physics world exists; the simulation of them comes with the
// physics subsystem.
struct PhysicsBody {
  static constexpr int32_t kStaticMesh = 0;  // a triangle-mesh shape
  static constexpr int32_t kBox = 1;
  int32_t nShape = kStaticMesh;  // else as `StrPhysicsParams::nShape`
  float fMass = 0.0f;            // static below 0.01
  const strMesh* pShapeMesh = nullptr;  // the mesh a triangle-mesh shape is built from
};

class SaveStream;
namespace gpu {
class DeviceContext;
}

// The chassis-box tuning of a vehicle definition.
struct VehicleBoxTuning {
  math::Float3 scale;
  float right = 0.0f, up = 0.0f, forward = 0.0f;  // offsets
};

// A segment test through the physics world: the filter decides which hit
// objects count; exclusion mode 0 skips objects with flags bit 0x80, mode 1
// those with flags2 bit 0x1000.
struct SegmentQuery {
  const math::Float3* from = nullptr;
  const math::Float3* to = nullptr;
  ObjectFilterFn filter = FilterNever;
  HOBJECT self = nullptr;
  uint8_t exclusionMode = 0;
  float maxDistance = 5000.0f;
  uint32_t mode2 = 0;
  bool debug = false;
};
struct SegmentHit {
  bool found = false;
  math::Float3 point;
  float distance = 0.0f;
  math::Float3 normal;
  HOBJECT object = nullptr;
};
// The accepted hit closest to the segment's start (within the maximum
// distance); false when the query, its ends, its filter or the world is
// missing or nothing is accepted. Bodies are hit at their object's bounding
// volume: a mesh's turned box, any other object's sphere.
bool IntersectSegment(const SegmentQuery* query, SegmentHit* hit);

class EPhysics {
 public:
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
  // Creates the physics world.
  void OnEnterWorld();
  // Deletes the physics world; every body must be gone by then.
  void OnLeaveWorld();
  bool HasWorld() const { return m_bWorld; }
  // The object's body follows its position and its orientation turned by
  // the object's action angles.
  void SetPosAndRot(HOBJECT object, const math::Float3& position, const Orientation& orientation);
  void RemoveObjectBody(HOBJECT object);
  // Gives the object its rigid body (the default box of mass 8 for null
  // parameters); the object keeps no body when it cannot be made.
  void CreateObjectBody(HOBJECT object, const StrPhysicsParams* params);
  // A static body of a triangle-mesh shape built from the mesh's collision
  // arrays (the object's own mesh or a physics source mesh).
  void AddStaticMeshBody(HOBJECT object, const strMesh* mesh);
  // A box body sized from the mesh bounds; static when the mass is below 0.01.
  void AddBoxBody(HOBJECT object, float mass);
  // Pushes the object's body with the force; the last push is kept.
  void PushObjectBody(HOBJECT object, const math::Float3& force);
  void ResetWorkingFlags();
  // Per frame before drawing: raises the renderer's rash request when a
  // vehicle load exists and gives each its rash buffer.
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

  HOBJECT m_hLastPushed = nullptr;
  math::Float3 m_vLastPush;
  // The box the physics world covers; mesh objects wholly outside it take
  // no part in physics.
  math::Float3 m_vWorldMin{-4096.0f, -1024.0f, -4096.0f};
  math::Float3 m_vWorldMax{4096.0f, 4096.0f, 4096.0f};
  // The vehicle definitions read before a world is loaded. Vehicles keep
  // pointers to their records, so the table never moves; a re-read
  // rewrites records in place. The scripts fill at most MAX_VEHICLES.
  static constexpr uint32_t kMaxVehicleDscs = 64;
  static constexpr uint32_t MAX_VEHICLES = 63;
  VehicleDsc m_VehicleDscs[kMaxVehicleDscs];
  uint32_t m_dwVehicleDscs = 0;  // records in use, from the first

 private:
  // Gives the object the body; nothing without a world.
  void MakeBody(HOBJECT object, const PhysicsBody& body);

  bool m_bWorld = false;
};

extern EPhysics Physics;

// Debug drawing of the bodies (while `DrawPhysics` is set) and of the
// cranes' lines, in the effects pass.
void DrawPhysicsDebug(gpu::DeviceContext* context);
void DrawCraneLines(gpu::DeviceContext* context);
// True when the point lies inside the object's oriented bounding box.
bool ObjectBoxContainsPoint(const math::Float3& point, HOBJECT object, bool flag);
// On an object's deletion: its body and, for a vehicle, its vehicle record.
void OnObjectDeletedPhysics(HOBJECT object);
// Makes the object a vehicle when its file name names a vehicle definition.
void MakeTruckForObject(HOBJECT object);
// Brings a vehicle's wheels and implements in line after its object moved.
void UpdateTruck(HTRUCK truck, HOBJECT object, int mode);
// Owned physics blocks of an engine object, released on its deletion.
void ReleasePhysicsCompanion(PhysicsCompanion* companion);
void FreePhysicsAttachment(PhysicsAttachment* attachment);
// Frees the machine slots before a save.
void ClearVehicleSlots();
// Marks every vehicle usable.
void UnlockAllTrucks();
// The chassis-box tuning of the vehicle's definition; false (and the
// defaults) when the object is no vehicle. Setting rebuilds the chassis of
// every vehicle of the same definition.
bool GetVehicleDscPhysicsBox(HOBJECT vehicle, VehicleBoxTuning* box);
void SetVehicleDscPhysicsBox(const VehicleBoxTuning& box, HOBJECT vehicle);
// Fuel, fill ratio and seed (or cargo) kind of the player's vehicle or its
// trailer; nothing without a vehicle.
void SetCurrentVehicleFuel(float value);
void SetCurrentVehicleFill(float value);
void SetCurrentVehicleSeed(float value);
// The cargo meshes of the vehicle follow its fill; the cargo goes to the
// first active fill attachment of a trailer or harvester. Both wait for the
// vehicles' attachments.
void UpdateTrailerCargoVisual(HOBJECT vehicle);
void AddTrailerCargo(HOBJECT vehicle, const math::Float3& point, float amount);
// Keeps the vehicle and its partners awake for at least 15 frames.
void WakeTruck(HOBJECT vehicle);
// The object's appearance (dirt, colour) to its vehicle's parts.
void CopyTruckAppearanceToParts(HOBJECT vehicle, bool flag);
