// The set-up of engine objects (their kinds, physics bodies and draw
// distances), the HUD's direction pointer, and the enter and leave steps of
// the object update.
#include "engine/action_params.h"
#include "engine/core/console.h"
#include "engine/core/strings.h"
#include "engine/engine.h"
#include "engine/engine_object.h"
#include "people/traffic.h"
#include "physics/physics.h"
#include "player/action.h"
#include "player/buildings.h"
#include "player/materials.h"
#include "player/player.h"
#include "render/mesh_mgr.h"
#include "render/renderer.h"
#include "world/windmills.h"

namespace {

constexpr uint32_t FLAG_PHYSICS = FLAG_MATRICES;  // bit 2 also means: takes part in physics
constexpr uint32_t FLAG_STATIC_MESH = 0x8;        // its static body is a triangle mesh, not a box
constexpr uint32_t FLAG_SEGMENT_PASS = 0x80;      // segment tests pass through it
constexpr uint32_t FLAGS3_VEHICLE = 0x800;
constexpr uint32_t FLAGS3_VEHICLE_PART = 0x2000;

constexpr int kPreloadSound = 8;
constexpr float kUsableVehicleDistance = 120.0f;
constexpr float kTallTreeHeight = 3.6f;
constexpr float kStaticSourceMass = 0.0001f;
constexpr float kModelDrawDistance = 400.0f;
constexpr float kProjectorDrawDistance = 180.0f;
constexpr float kLightDrawDistance = 60.0f;

constexpr const char* kHedgeMesh = "prefabs\\trees\\hedge001_nocenter.x";
constexpr const char* kBushMesh = "prefabs\\trees\\bush006_nocenter.x";
constexpr const char* kSpecialMeshes[] = {"special\\marker", "special\\sound",  "special\\grass", "special\\sphere",
                                          "special\\building", "special\\bezier", "special\\Start", "special\\Arrow"};

// The draw distance of a dynamic prop by the smallest radius limit it is
// below; props of radius 10 or more keep theirs.
float PropDrawDistance(float radius, float current) {
  constexpr struct {
    float radiusBelow, distance;
  } kLimits[] = {{0.4f, 120.0f}, {1.0f, 190.0f}, {2.0f, 280.0f}, {6.0f, 580.0f}, {10.0f, 880.0f}};
  for (const auto& limit : kLimits)
    if (radius < limit.radiusBelow) return limit.distance;
  return current;
}

bool IsSpecialMesh(const char* fileName) {
  for (const char* special : kSpecialMeshes)
    if (ContainsNoCase(fileName, special)) return true;
  return false;
}

bool NamesBodyKind(const StrObject& o) { return o.pPhysicsParams && o.pPhysicsParams->nKind != 0; }

// A mesh with a subset whose texture is not transparent (a trunk).
bool HasOpaqueSubset(const strMesh* mesh) {
  if (!mesh) return false;
  for (int32_t subset = 0; subset < mesh->dwSubsets; ++subset)
    if (!mesh->bTransparent[subset]) return true;
  return false;
}

bool OutsidePhysicsWorld(const StrObject& o) {
  const math::Float3& lo = Physics.m_vWorldMin;
  const math::Float3& hi = Physics.m_vWorldMax;
  return o.worldMax.x < lo.x || o.worldMax.y < lo.y || o.worldMax.z < lo.z || o.worldMin.x > hi.x ||
         o.worldMin.y > hi.y || o.worldMin.z > hi.z;
}

// The body that the mesh's creation parameters ask for.
void MakeBodyOfCreationParams(HOBJECT o, const StrCreationParams& entry) {
  const int32_t kind = entry.iPhysicsType;
  if (kind < 0) return;  // names no body
  if (kind == 0) {
    Physics.AddStaticMeshBody(o, nullptr);
    o->flags |= FLAG_STATIC_MESH;
    return;
  }
  if (kind >= 4) {
    // The body's shape is another mesh, kept loaded by a hidden object.
    HOBJECT source = Engine.FindOrCreateMeshObject(entry.szPhysicsSource);
    if (!source) {
      Console.PrintStr4("NIE udalo sie stworzyc mesha zrodlowego fizyki ", entry.szPhysicsSource, " dla ",
                        o->szFileName);
      return;
    }
    if (entry.fPhysicsMass <= kStaticSourceMass) {
      Physics.AddStaticMeshBody(o, source);
      return;
    }
  }
  BodyParams params;
  params.nKind = kind;
  params.fMass = entry.fPhysicsMass;
  params.bNotImportant = false;
  params.fFriction = 1.0f;
  CopyLeft(params.szHullMesh, entry.szPhysicsSource, sizeof params.szHullMesh - 1);
  Engine.SetObjectPhysicsParams(o, &params);
}

// A mesh's body from its creation parameters, else its vehicle or its
// static body.
void SetupMeshPhysics(HOBJECT o) {
  const StrCreationParams* entry = MeshMgr.GetCreationParams(o);
  if (entry && (o->flags & FLAG_PHYSICS)) {
    MakeBodyOfCreationParams(o, *entry);
    return;
  }
  if (!Engine.m_bLoadingWorld) {
    MakeTruckForObject(o);
    const HOBJECT player = Player.m_hObject;
    if (o->hTruck && !Traffic.IsTrafficCar(o) && player &&
        math::Length(o->position - player->position) < kUsableVehicleDistance)
      o->hTruck->bUsable = true;
  }
  if (o->hTruck || !(o->flags & FLAG_PHYSICS)) return;
  if (NamesBodyKind(*o)) {
    const BodyParams params = *o->pPhysicsParams;
    Engine.SetObjectPhysicsParams(o, &params);
    return;
  }
  if (o->bTree) return;
  if (o->flags & FLAG_STATIC_MESH)
    Physics.AddStaticMeshBody(o, nullptr);
  else
    Physics.AddBoxBody(o, 0.0f);
}

// Hedges and bushes by their mesh, then windmills and building parts.
void SetupMeshKind(HOBJECT o) {
  const bool hedge = CompareNoCase(o->szFileName, kHedgeMesh) == 0;
  if (hedge || CompareNoCase(o->szFileName, kBushMesh) == 0) {
    if (hedge) o->bBush = true;
    o->bTree = true;
    o->bTallTree = false;
    o->flags &= ~FLAG_PHYSICS;
  }
  if (o->bTree) {
    o->flags &= ~FLAG_SEGMENT_PASS;
    return;
  }
  if (o->bRoadMesh || o->hTruck || (o->flags3 & (FLAGS3_VEHICLE | FLAGS3_VEHICLE_PART))) return;
  Windmills.AddWindmill(o);
  if (!o->bFromWorldFile || o->bInstance || o->bSpecial) return;
  // A world mesh without a moving body never moves: it may be a building part.
  if (!Physics.IsBodyDynamic(o)) o->bStatic = true;
  Materials.AssignBuildingPart(o);
  BuildingMgr.RegisterPart(o);
}

// A ladder mark; an empty record is dropped, an enabled one takes the
// object out of its sector and has its sounds loaded.
void SetupActionRecord(HOBJECT o) {
  const StrActionParams* action = o->pActionParams.get();
  if (!action) return;
  if (action->nLadder) o->bLadder = true;
  if (!action->nEnabled) {
    o->pActionParams.reset();
    Console.PrintStr2("Usuwam pusta akcje ", o->szName);
    return;
  }
  o->nSector = 0;
  for (const char* sound : {action->szSoundActivate, action->szSoundDeactivate, action->szAmbientSound})
    Engine.PreloadResource(sound, kPreloadSound);
}

}  // namespace

void EEngineObject::SetupObject(HOBJECT o) {
  if (!o) return;
  o->bSetupDone = true;
  if (!o->bUsed) return;
  const bool mesh = o->type == OBJ_MESH;
  if (mesh) {
    // Decided for every mesh: a marker or sound mesh left unmarked would be
    // merged into the building it stands in and drawn there.
    o->bSpecial = IsSpecialMesh(o->szFileName);
    if (Materials.FindCutBush(o->position)) o->bCut = true;
    if (o->bTree && !o->bCut && HasOpaqueSubset(o->pStrMesh) && o->worldMax.y - o->worldMin.y > kTallTreeHeight)
      o->bTallTree = true;
  }
  if (o->bLightLike && o->bFromWorldFile) {
    if (o->pActionParams) o->bLightOn = !o->bLightOn;
    if (o->type == OBJ_PROJECTOR && o->fDrawDistance <= 80.0f) o->fDrawDistance = kProjectorDrawDistance;
  }
  if (o->type == OBJ_SKINNED && ContainsNoCase(o->szFileName, "models\\")) {
    o->flags &= ~FLAG_PHYSICS;
    o->fDrawDistance = kModelDrawDistance;
  }
  if (mesh && (o->flags & FLAG_PHYSICS) && OutsidePhysicsWorld(*o)) {
    o->flags &= ~FLAG_PHYSICS;
    if (o->bTerrainMesh) o->flags |= FLAG_SEGMENT_PASS;
  }
  if (mesh) {
    SetupMeshPhysics(o);
    if (!o->bTree) Action.AssignObjectAction(o);
    SetupMeshKind(o);
  }
  SetupActionRecord(o);
  if (mesh && !o->hTruck) {
    if (NamesBodyKind(*o) && !o->pbtRigidBody) Physics.CreateObjectBody(o, o->pPhysicsParams.get());
    if (Physics.IsBodyDynamic(o) && !o->pActionParams && (o->flags & FLAG_VISIBLE))
      o->fDrawDistance = PropDrawDistance(o->fRadius, o->fDrawDistance);
  }
  if (o->type == OBJ_LIGHT && o->fDrawDistance <= 1.0f) o->fDrawDistance = kLightDrawDistance;
}

bool EEngineObject::ReplaceObjectMesh(HOBJECT object, const char* mesh) {
  if (!object || !mesh || object->type != OBJ_MESH) return false;
  strMesh* loaded = MeshMgr.GetMesh(mesh);
  if (!loaded) return false;
  CopyLeft(object->szFileName, mesh, sizeof object->szFileName - 1);
  Engine.RemoveObjectBody(object);
  Renderer.RemoveObjectFromTextures(object);
  object->pStrMesh = loaded;
  object->bFromArd = loaded->bFromArd;
  RegisterSubsetTextures(object);
  object->fRadius = loaded->fRadius;
  object->bLarge = object->fRadius > 1.0f;
  object->bSetupDone = false;
  SetupObject(object);
  Engine.SetObjectTransform(object, object->position, object->orientation, false);
  return true;
}

// --- the direction pointer ---

void EEngineObject::SetDirectionPoint(const math::Float3* position, bool on) {
  m_bDirectionPoint = position && on;
  m_bDirectionArmed = false;
  if (!m_bDirectionPoint) return;
  m_vDirectionPoint = *position;
  m_bDirectionChanged = false;
}

void EEngineObject::SetDirectionTarget(const char* name) {
  m_szDirectionTarget[0] = 0;
  m_hDirectionTarget = nullptr;
  if (!name || !name[0] || name[0] == '*') return;
  m_hDirectionTarget = Engine.FindObject(name);
  m_bDirectionChanged = false;
  if (!m_hDirectionTarget) {
    Console.Print("Object not found, resetting direction pointer.");
    return;
  }
  Console.Print("Object found and set as target.");
  CopyLeft(m_szDirectionTarget, name, sizeof m_szDirectionTarget - 1);
}

// --- world entry and leave ---

// The ambient pair was stopped when the last world was left; one started
// since is stopped too rather than left playing without a handle.
void EEngineObject::OnEnterWorld() {
  SetDirectionPoint(nullptr, false);
  SetDirectionTarget(nullptr);
  m_bZoomActive = false;
  StopAmbientSound();
  m_fVisibilityTimer = 0.0f;
  m_fScaffoldTimer = 0.0f;
  m_fAmbientTimer = 0.0f;
}

void EEngineObject::OnLeaveWorld() {
  StopAmbientSound();
  m_hLastTriggered = nullptr;
}
