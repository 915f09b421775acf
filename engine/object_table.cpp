// The object table: creation, deletion, lookups, names and the plain
// accessors of object fields.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "audio/sound_mgr.h"
#include "engine/action_params.h"
#include "engine/bezier_movers.h"
#include "engine/core/console.h"
#include "engine/core/file_helpers.h"
#include "engine/core/settings.h"
#include "engine/core/strings.h"
#include "engine/engine.h"
#include "engine/engine_object.h"
#include "engine/main_game.h"
#include "people/bezier_nodes.h"
#include "physics/cargo_heap.h"
#include "physics/physics.h"
#include "platform/os/clock.h"
#include "platform/os/files.h"
#include "platform/os/random.h"
#include "player/buildings.h"
#include "render/camera.h"
#include "render/fx.h"
#include "render/mesh_mgr.h"
#include "render/object_mgr.h"
#include "render/renderer.h"
#include "render/skin_mesh.h"
#include "world/lamps.h"

StrObject::StrObject() = default;
StrObject::~StrObject() = default;
StrObject::StrObject(StrObject&&) noexcept = default;
StrObject& StrObject::operator=(StrObject&&) noexcept = default;

// Remade in place: a new record built and moved over the old one cost each
// creation and deletion more than the rest of its bookkeeping.
void StrObject::Reset() {
  std::destroy_at(this);
  std::construct_at(this);
}

int32_t g_nEndMeshes = FIRST_MESH_SLOT;
int32_t g_nEndLights = FIRST_LIGHT_SLOT;

namespace {

constexpr const char* kNamePrefixFile = "save\\NamePrefixes.cfg";
constexpr size_t kNamePrefixBytes = sizeof(EEngine::m_NamePrefixes);
static_assert(kNamePrefixBytes == 20);

// The name index's key of a name, in a kept string: a key made per lookup
// cost a heap block for every name longer than a string holds in place.
const std::string& NameKey(const char* name) {
  thread_local std::string key;
  NoCaseKey(name, &key);
  return key;
}

// The name chain a name belongs to; names equal by CompareNoCase share one.
size_t NameBucket(const char* name) {
  return std::hash<std::string>{}(NameKey(name)) % EEngine::kNameBuckets;
}

constexpr float kDefaultLightRange = 80.0f;
constexpr int kPreloadMesh = 4;
constexpr int kPreloadSound = 8;

// The slot range of each type, in the order of the name prefixes.
struct TypeRange {
  uint8_t type;
  int32_t first, end;
};
constexpr TypeRange kTypeRanges[] = {{OBJ_MESH, FIRST_MESH_SLOT, FIRST_SKINNED_SLOT},
                                     {OBJ_SKINNED, FIRST_SKINNED_SLOT, FIRST_LIGHT_SLOT},
                                     {OBJ_LIGHT, FIRST_LIGHT_SLOT, FIRST_PROJECTOR_SLOT},
                                     {OBJ_PROJECTOR, FIRST_PROJECTOR_SLOT, MAX_OBJECTS}};

// The index of the type in kTypeRanges; -1 for unknown types.
int TypeIndex(uint8_t type) {
  for (int i = 0; i < 4; ++i)
    if (kTypeRanges[i].type == type) return i;
  return -1;
}

// Lowers an end mark past the free slots below it, never below `floor`.
void LowerEndMark(const StrObject* table, int32_t* end, int32_t floor) {
  while (*end > floor && !table[*end - 1].bUsed) --*end;
}

}  // namespace

// --- creation ---

HOBJECT EEngine::AddObject(const StrAddObjectParams* params) {
  if (!params) return nullptr;
  const uint8_t type = params->type;
  float range = params->fRange;
  if (type == OBJ_LIGHT && range == 0.0f) range = kDefaultLightRange;

  int32_t slot = -1;
  const int32_t nextFreeMesh = m_nNextFreeMesh;
  if (type == OBJ_MESH) {
    if (m_nNextFreeMesh >= FIRST_SKINNED_SLOT) {
      Console.Print("END_MESHES exceeded!");
      return nullptr;
    }
    slot = m_nNextFreeMesh;
    do ++m_nNextFreeMesh;
    while (m_nNextFreeMesh < FIRST_SKINNED_SLOT && m_Objects[m_nNextFreeMesh].bUsed);
  } else {
    if (int index = TypeIndex(type); index >= 0)
      for (int32_t i = kTypeRanges[index].first; i < kTypeRanges[index].end && slot < 0; ++i)
        if (!m_Objects[i].bUsed) slot = i;
    if (slot < 0) {
      Console.PrintStrInt("*** Over Objects Limit! Type == ", type);
      return nullptr;
    }
  }

  if (std::strlen(params->szFileName) > 126) Console.Print("AddObject FileName>126");
  char fileName[sizeof StrObject::szFileName];
  CopyLeft(fileName, params->szFileName, sizeof fileName - 1);
  // Drawn before the mesh is read, as ever: a loading screen the read
  // draws takes its hint from the same numbers.
  const Pesel pesel{os::TimeGetTime(), os::rand(), static_cast<uint32_t>(slot)};
  // The mesh before the slot: a missing one (most, in a damaged world or
  // script) leaves the slot untouched, where the record was made and made
  // again for nothing.
  strMesh* mesh = nullptr;
  if (type == OBJ_MESH && !(mesh = MeshMgr.GetMesh(fileName))) {
    Console.PrintErrorf("EEngine::AddObject Failed to create mesh %s", fileName);
    m_nNextFreeMesh = nextFreeMesh;
    return nullptr;
  }

  StrObject& o = m_Objects[slot];
  o.Reset();
  o.nSlot = slot;
  CopyLeft(o.szFileName, fileName, sizeof o.szFileName - 1);
  o.pesel = pesel;
  o.type = type;
  o.bUsed = true;
  m_UsedSlots.Set(slot, true);
  o.fPower = o.fSavedPower = 2.0f;
  o.colour = {1.0f, 1.0f, 1.0f};
  o.fGameValue = 1.0f;
  o.nGameValue = 100;
  o.position = params->position;

  // A slot whose object could not be made is free again.
  auto refuse = [&] {
    o.Reset();
    // Left set, the walks over used slots would visit the empty slot.
    m_UsedSlots.Set(slot, false);
    return nullptr;
  };
  switch (type) {
    case OBJ_MESH: {
      o.pStrMesh = mesh;
      o.bFromArd = o.pStrMesh->bFromArd;
      RegisterSubsetTextures(&o);
      o.fRadius = o.pStrMesh->fRadius;
      o.bLarge = o.fRadius > 1.0f;
      o.flags = params->flags;
      o.flags2 = params->flags2;
      SetObjectTransform(&o, params->position, params->orientation, true);
      SetObjectScale(&o, params->scale);
      break;
    }
    case OBJ_SKINNED: {
      auto skin = std::make_unique<ESkinMesh>();
      skin->Create(&o, o.szFileName);
      if (!skin->IsCreated()) {
        Console.Print(o.szFileName);
        Console.Print("SkinMesh Nie Created!");
        return refuse();
      }
      o.pSkinMesh = skin.release();
      o.fRadius = o.pSkinMesh->GetRadius();
      o.flags = params->flags;
      o.flags2 = params->flags2;
      SetObjectTransform(&o, params->position, params->orientation, true);
      break;
    }
    default:  // lights and projectors
      o.bLightLike = true;
      o.bLightOn = true;
      o.fPower = o.fSavedPower = params->fPower;
      o.fRadius = params->fRadius;
      if (type == OBJ_PROJECTOR) o.fConeAngle = params->fConeAngle;
      SetObjectTransform(&o, params->position, params->orientation, true);
      UpdateObjectMatrices(&o);
      break;
  }

  o.flags = params->flags;
  o.flags2 = params->flags2;
  o.flags3 = params->flags3;
  o.nRange = static_cast<int32_t>(range);
  ++m_TotalObjects;
  if (type == OBJ_MESH && slot >= g_nEndMeshes) g_nEndMeshes = slot + 1;
  if (type == OBJ_LIGHT && slot >= g_nEndLights) g_nEndLights = slot + 1;
  if (type == OBJ_SKINNED && slot >= m_nEndSkinned) m_nEndSkinned = slot + 1;
  if (type == OBJ_PROJECTOR && slot >= m_nEndProjectors) m_nEndProjectors = slot + 1;
  return &o;
}

HOBJECT EEngine::CreateObject(uint8_t type, const char* fileName, uint32_t flags, uint32_t flags2,
                              const math::Float3* position, const math::Float3* scale, const Orientation* orientation) {
  StrAddObjectParams params;
  params.type = type;
  CopyLeft(params.szFileName, fileName ? fileName : "", sizeof params.szFileName - 1);
  params.flags = flags;
  params.flags2 = flags2;
  if (position) params.position = *position;
  if (scale) params.scale = *scale;
  if (orientation) params.orientation = *orientation;
  return AddObject(&params);
}

HOBJECT EEngine::FindOrCreateMeshObject(const char* fileName) {
  if (!fileName || !fileName[0]) return nullptr;
  for (int32_t i = FIRST_MESH_SLOT; i < g_nEndMeshes; ++i)
    if (m_Objects[i].bUsed && CompareNoCase(m_Objects[i].szFileName, fileName) == 0) return &m_Objects[i];
  StrAddObjectParams params;
  CopyLeft(params.szFileName, fileName, sizeof params.szFileName - 1);
  params.flags = 0;
  params.flags2 = FLAG2_PLACEHOLDER;
  params.position = {0.0f, -999.0f, 0.0f};
  HOBJECT object = AddObject(&params);
  if (object) EngineObject.SetupObject(object);
  return object;
}

void EEngine::PreloadResource(const char* fileName, int kind) {
  if (!fileName) return;
  if (kind == kPreloadMesh && !MeshMgr.FindMesh(fileName)) {
    // The mesh stays loaded after its object is gone.
    StrAddObjectParams params;
    CopyLeft(params.szFileName, fileName, sizeof params.szFileName - 1);
    DeleteObject(AddObject(&params));
  } else if (kind == kPreloadSound && FileExists(fileName)) {
    SoundMgr.PreloadSound(fileName);
  }
}

// --- deletion ---

void EEngine::DeleteObject(HOBJECT object) {
  if (!object || !object->bUsed) return;
  ObjectMgr.OnObjectDeleted(object);
  if (object->pLamp) LampMgr.DeleteLamp(object);
  if (object->pPhysicsCompanion) {
    ReleasePhysicsCompanion(object->pPhysicsCompanion);
    object->pPhysicsCompanion = nullptr;
  }
  if (object->pGrainSurface) {
    ReleaseGrainSurface(object->pGrainSurface);
    object->pGrainSurface = nullptr;
    object->pVBOverride = nullptr;
  }
  if (object->pPhysicsAttachment) {
    FreePhysicsAttachment(object->pPhysicsAttachment);
    object->pPhysicsAttachment = nullptr;
  }
  if (object->type == OBJ_MESH) {
    // Before the slot is offered: a marker's unregistering makes its parts
    // anew, which took this slot while it was still in use.
    if (object->pBuildingPart || object->pBuildingMarker) BuildingMgr.UnregisterObject(object);
    if (object->nSlot < m_nNextFreeMesh) m_nNextFreeMesh = object->nSlot;
  }
  object->pPhysicsParams.reset();
  if (HOBJECT child = object->hChild) {
    object->hChild = nullptr;
    if (child != object) DeleteObject(child);
  }
  if (EngineObject.m_hDirectionTarget == object) EngineObject.SetDirectionTarget(nullptr);
  if (object->pSound) {
    if (object->pSound->hSound) SoundMgr.ReleaseSound(object->pSound->hSound);
    object->pSound.reset();
  }
  object->pBlink.reset();
  OnObjectDeletedPhysics(object);
  if (object->pFXInstance) {
    FX.DeleteInstance(object->pFXInstance);
    object->pFXInstance = nullptr;
  }
  if ((object->type == OBJ_MESH || object->type == OBJ_SKINNED) && object->pbtRigidBody) RemoveObjectBody(object);
  object->szKeptTieTarget.reset();
  object->szKeptTieSocket.reset();
  object->szEffectName.reset();
  object->pActionParams.reset();
  if (object->type == OBJ_MESH) Renderer.RemoveObjectFromTextures(object);
  if (object->pSkinMesh) {
    object->pSkinMesh->Release();
    delete object->pSkinMesh;
    object->pSkinMesh = nullptr;
  }
  object->bUsed = false;
  IndexName(object, false);
  if (const int32_t slot = SlotOf(object); slot >= 0) m_UsedSlots.Set(slot, false);
  object->fRadius = 0.0f;
  if (object->type == OBJ_MESH && object->nSlot + 1 == g_nEndMeshes)
    LowerEndMark(m_Objects, &g_nEndMeshes, FIRST_MESH_SLOT);
  if (object->type == OBJ_LIGHT && object->nSlot + 1 == g_nEndLights)
    LowerEndMark(m_Objects, &g_nEndLights, FIRST_LIGHT_SLOT);
  if (object->type == OBJ_SKINNED && object->nSlot + 1 == m_nEndSkinned)
    LowerEndMark(m_Objects, &m_nEndSkinned, FIRST_SKINNED_SLOT);
  if (object->type == OBJ_PROJECTOR && object->nSlot + 1 == m_nEndProjectors)
    LowerEndMark(m_Objects, &m_nEndProjectors, FIRST_PROJECTOR_SLOT);
  FreeBezierBlocks(object);
  object->Reset();
  --m_TotalObjects;
}

void EEngine::DeleteAllObjects() {
  // The used slots only, in the same order: a world leave walked all 11,600
  // slots three times.
  for (StrObject& o : UsedObjects(FIRST_MESH_SLOT, FIRST_SKINNED_SLOT)) DeleteObject(&o);
  for (StrObject& o : UsedObjects(FIRST_LIGHT_SLOT, MAX_OBJECTS)) DeleteObject(&o);
  for (StrObject& o : UsedObjects()) DeleteObject(&o);
}

void EEngine::DeleteMarkedObjects() {
  // Every used slot below the lights' end mark: meshes, skinned meshes, lights.
  for (StrObject& o : UsedObjects(FIRST_MESH_SLOT, FIRST_PROJECTOR_SLOT)) {
    if (!o.bUsed || !o.bMarkedForDeletion) continue;
    o.bMarkedForDeletion = false;
    const bool liveInstance = o.bInstance && o.pInstance;
    if (liveInstance) ObjectMgr.m_bRemoving = true;
    DeleteObject(&o);
    if (liveInstance) ObjectMgr.m_bRemoving = false;
  }
}

void EEngine::WipeOut(float range) {
  for (StrObject& o : m_Objects) {
    if (!o.bUsed) continue;
    float distance = std::trunc(math::Length(o.position - Camera.m_vPosition));
    if (distance - o.fRadius >= range) DeleteObject(&o);
  }
  Console.PrintStrFloat("WipeOut complete for ", range);
}

// --- lookups ---

HOBJECT EEngine::FindObject(const char* name, bool onlyMeshesLightsSkinned, bool onlyVehicles) {
  if (!name || !name[0]) return nullptr;
  auto fits = [&](const StrObject& o) {
    if (!o.bUsed || !o.szName[0] || CompareNoCase(o.szName, name) != 0) return false;
    if (onlyMeshesLightsSkinned && o.type == OBJ_PROJECTOR) return false;
    return !onlyVehicles || GetVehicleDscByName(o.szFileName);
  };
  // Names are given through the naming calls only, which keep the index:
  // its chain of the name's bucket holds every object of that name, and the
  // lowest slot that fits is the one a walk over the table would find. A
  // miss is answered from the chain too (a walk of every used slot cost
  // 68 us among 10,000 objects for each name no object has).
  int32_t lowest = MAX_OBJECTS;
  for (int32_t link = m_NameChainHead[NameBucket(name)]; link; link = m_NameChainNext[link - 1])
    if (link - 1 < lowest && fits(m_Objects[link - 1])) lowest = link - 1;
  return lowest < MAX_OBJECTS ? &m_Objects[lowest] : nullptr;
}

HOBJECT EEngine::FindObjectById(const Pesel& id) {
  // Over the used slots only: a walk of all 11600 slots for each of a
  // world's wild plants cost more than the rest of their update.
  for (StrObject& o : UsedObjects())
    if (o.pesel == id) return &o;
  return nullptr;
}

// --- names ---

const char* EEngine::GetNamePrefix(uint8_t type) const {
  int index = TypeIndex(type);
  return index < 0 ? "" : m_NamePrefixes[index];
}

void EEngine::MakeUniqueName(HOBJECT object, int32_t first) {
  if (!object) return;
  SetObjectName(object, "");
  char name[sizeof object->szName];
  int32_t n = first;
  do std::snprintf(name, sizeof name, "%s%04d", GetNamePrefix(object->type), n++);
  while (FindObject(name));
  SetObjectName(object, name);
}

void EEngine::SetObjectName(HOBJECT object, const char* text) {
  if (!object) return;
  IndexName(object, false);
  CopyLeft(object->szName, text ? text : "", sizeof object->szName - 1);
  IndexName(object, true);
}

int32_t EEngine::SlotOf(const StrObject* object) const {
  if (std::less<>{}(object, std::begin(m_Objects)) || !std::less<>{}(object, std::end(m_Objects))) return -1;
  return static_cast<int32_t>(object - m_Objects);
}

void EEngine::IndexName(const StrObject* object, bool add) {
  const int32_t slot = SlotOf(object);
  if (slot < 0) return;
  // Out of the chain it was entered in, whatever the record's name is now.
  if (const int32_t bucket = m_NameBucketOf[slot]) {
    int32_t* link = &m_NameChainHead[bucket - 1];
    while (*link != slot + 1) link = &m_NameChainNext[*link - 1];
    *link = m_NameChainNext[slot];
    m_NameChainNext[slot] = 0;
    m_NameBucketOf[slot] = 0;
  }
  if (!add || !object->szName[0]) return;
  const size_t bucket = NameBucket(object->szName);
  m_NameChainNext[slot] = m_NameChainHead[bucket];
  m_NameChainHead[bucket] = slot + 1;
  m_NameBucketOf[slot] = static_cast<int32_t>(bucket + 1);
}

void EEngine::SetDefaultNamePrefixes() {
  std::memset(m_NamePrefixes, 0, sizeof m_NamePrefixes);
  const char* defaults[5] = {"m", "sm", "l", "spr", "pr"};
  for (int i = 0; i < 5; ++i) CopyLeft(m_NamePrefixes[i], defaults[i], sizeof m_NamePrefixes[i] - 1);
}

void EEngine::LoadNamePrefixes() {
  if (std::FILE* f = os::OpenFile(kNamePrefixFile, "rb")) {
    size_t got = std::fread(m_NamePrefixes, 1, kNamePrefixBytes, f);
    std::fclose(f);
    if (got == kNamePrefixBytes) {
      // Each prefix is three characters at most, whatever the file holds.
      for (auto& prefix : m_NamePrefixes) prefix[sizeof prefix - 1] = 0;
      if (!m_NamePrefixes[4][0]) CopyLeft(m_NamePrefixes[4], "pr", 3);
      return;
    }
  }
  // A missing or short file is replaced by the defaults.
  SetDefaultNamePrefixes();
  if (std::FILE* f = os::OpenFile(kNamePrefixFile, "wb")) {
    std::fwrite(m_NamePrefixes, 1, kNamePrefixBytes, f);
    std::fclose(f);
  }
}

// --- accessors ---

uint32_t EEngine::GetObjectFlags(HOBJECT object) const { return object ? object->flags : 0; }

uint32_t EEngine::GetObjectFlags3(HOBJECT object) const { return object ? object->flags3 : 0; }

void EEngine::SetObjectFlags(HOBJECT object, uint32_t value, uint32_t mask) {
  if (!object) return;
  bool hadMatrices = object->flags & FLAG_MATRICES;
  object->flags = (object->flags & ~mask) | (value & mask);
  object->bDrawn = object->flags & FLAG_VISIBLE;
  if (object->type == OBJ_MESH && !hadMatrices && (object->flags & FLAG_MATRICES)) UpdateObjectMatrices(object, true);
}

void EEngine::SetObjectFlags2(HOBJECT object, uint32_t value, uint32_t mask) {
  if (object) object->flags2 = (object->flags2 & ~mask) | (value & mask);
}

void EEngine::SetObjectFlags3(HOBJECT object, uint32_t value, uint32_t mask) {
  if (object) object->flags3 = (object->flags3 & ~mask) | (value & mask);
}

void EEngine::SetObjectRange(HOBJECT object, int32_t range) {
  if (object) object->nRange = range;
}

void EEngine::SetObjectCustomParam(HOBJECT object, float value, int index) {
  if (!object || index < 0 || index >= static_cast<int>(sizeof object->customParams)) return;
  float limited = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
  object->customParams[index] = static_cast<uint8_t>(limited * 255.0f);
}

void EEngine::SetObjectTextureOverride(HOBJECT object, int index) {
  if (!object) return;
  object->bTextureOverride = index >= 0;
  if (index >= 0) object->nOverrideSubset = static_cast<uint8_t>(index);
}

void EEngine::SetObjectSound(HOBJECT object, const char* file, float range, const char* condition) {
  if (!object) return;
  if (object->pSound) {
    if (SoundRecord* sound = object->pSound->hSound) {
      if (SoundMgr.IsSoundPlaying(sound)) SoundMgr.StopSound(sound);
      SoundMgr.ReleaseSound(sound);
    }
    object->pSound.reset();
  }
  if (file && file[0]) {
    auto block = std::make_unique<StrObjectSound>();
    CopyLeft(block->szFile, file, sizeof block->szFile - 1);
    block->fRange = range;
    CopyLeft(block->szCondition, condition ? condition : "", sizeof block->szCondition - 1);
    block->bActive = true;
    object->pSound = std::move(block);
  }
  object->bNeedsUpdate = true;
}

void EEngine::GetObjectSound(HOBJECT object, char (&file)[256], float* range, char (&condition)[64]) const {
  const StrObjectSound* sound = object ? object->pSound.get() : nullptr;
  CopyLeft(file, sound ? sound->szFile : "", sizeof file - 1);
  CopyLeft(condition, sound ? sound->szCondition : "", sizeof condition - 1);
  if (range) *range = sound ? sound->fRange : 0.0f;
}

void EEngine::SetObjectPhysicsParams(HOBJECT object, const BodyParams* params) {
  if (!object || object->type != OBJ_MESH) return;
  if (!params) {
    object->pPhysicsParams.reset();
    return;
  }
  if (!object->pPhysicsParams) object->pPhysicsParams = std::make_unique<BodyParams>();
  *object->pPhysicsParams = *params;
  if (MainGame.m_nFrame >= 2 && !object->pbtRigidBody && !object->bFromWorldFile)
    Physics.CreateObjectBody(object, object->pPhysicsParams.get());
}

bool EEngine::GetObjectPhysicsParams(HOBJECT object, BodyParams* params) const {
  if (!object || !object->pPhysicsParams || !params) return false;
  *params = *object->pPhysicsParams;
  return true;
}

void EEngine::SetActionParams(HOBJECT object, const StrActionParams& params) {
  if (!object) return;
  if (!params.nEnabled) {
    object->pActionParams.reset();
    return;
  }
  if (!object->pActionParams) object->pActionParams = std::make_unique<StrActionParams>();
  *object->pActionParams = params;
}

// The node's block, made with the defaults on first use.
static BezierRoadParams& RoadParamsOf(BezierNode* node) {
  if (!node->pRoadParams) {
    node->pRoadParams = std::make_unique<BezierRoadParams>();
    InitBezierRoadParams(node->pRoadParams.get());
  }
  return *node->pRoadParams;
}

bool EEngine::GetBezierRoadParams(BezierNode* node, BezierRoadParams* params) const {
  if (!node || !params) return false;
  *params = RoadParamsOf(node);
  return true;
}

void EEngine::SetBezierRoadParams(BezierNode* node, const BezierRoadParams& params) {
  if (node) RoadParamsOf(node) = params;
}

void EEngine::GetActionParams(HOBJECT object, StrActionParams* params) const {
  if (!params) return;
  *params = object && object->pActionParams ? *object->pActionParams : DefaultActionParams();
}
