/*
 * Streams a world's placed meshes in and out around the camera. LoadWorld reads definitions, each
 * with its instances, from the world's ".om" file and lets the first matching wildcard adjust
 * them, so ReadWildcards has to run earlier for its rules to count. Update then turns near
 * instances into engine objects through Recreate and lets go of far ones through StoreInstance,
 * after which the object fades out and is deleted. While an instance is live, it and its object
 * point at each other, and every path that ends the pairing has to clear the instance's handle.
 */
#include "render/object_mgr.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

#include "engine/core/console.h"
#include "engine/core/file_mgr.h"
#include "engine/core/math_helpers.h"
#include "engine/core/save_stream.h"
#include "engine/core/settings.h"
#include "engine/core/strings.h"
#include "engine/core/text_reader.h"
#include "engine/core/timer.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "platform/os/files.h"
#include "player/action.h"
#include "render/camera.h"
#include "render/d3dmain.h"

EObjectMgr ObjectMgr;

namespace {

constexpr size_t kWildcardLine = 256;
// Put into the last update position's y, it makes the squared distance to the camera about 1e14,
// far over Update's threshold of 100, so the next distance test passes.
constexpr float kNever = -9999999.0f;
constexpr double kSlowUpdate = 0.01;  // seconds; a slower streaming update is logged with "Debug"
constexpr float kRadiansToDegrees = 180.0f / 3.14159265358979f;
constexpr uint32_t kFlagNameBit2 = 0x4;
constexpr uint32_t kFlagNameBit3 = 0x8;
constexpr int kPreloadMesh = 4;
// These two sizes must equal the bytes ReadDef and ReadInstance consume, as LoadWorld counts down
// the rest of the file with them.
constexpr size_t kDefRecord = 280;
constexpr size_t kInstanceRecord = 252;

// Meshes whose instances stay live wherever the camera goes.
constexpr const char* kAlwaysLive[] = {"buildings\\sheep_barn_up", "buildings\\shed",
                                       "buildings\\silo_bas",      "buildings\\ensilag",
                                       "buildings\\gas_statio",    "buildings\\car_service_home_u"};

float DistanceSquared(const math::Float3& a, const math::Float3& b) {
  const math::Float3 d = a - b;
  return d.x * d.x + d.y * d.y + d.z * d.z;
}

// At most 32 bytes at a time, the size of the scratch buffer; the longest skip here is 27.
void Skip(SaveStream* stream, size_t n) {
  uint8_t scratch[32];
  ReadBytes(stream, scratch, n);
}

// One instance record: the fields that are read, the rest skipped.
void ReadInstance(SaveStream* stream, ObjectInstance* instance) {
  Skip(stream, 4);
  ReadBytes(stream, instance->szName, sizeof instance->szName);
  // The bytes come straight from the file, which need not have ended the name.
  instance->szName[sizeof instance->szName - 1] = 0;
  ReadVector3(stream, &instance->position);
  ReadOrientation(stream, &instance->orientation);
  Skip(stream, 12);  // scale: every instance stands at 1, 1, 1
  ReadInt(stream, &instance->flags);
  ReadInt(stream, &instance->flags2);
  ReadByte(stream, &instance->bTree);
  Skip(stream, 7);
  ReadByte(stream, &instance->bCut);
  Skip(stream, 27);
}

// One definition record; its instance count comes back.
uint32_t ReadDef(SaveStream* stream, ObjectDef* def) {
  uint32_t count = 0;
  ReadBytes(stream, def->szFileName, sizeof def->szFileName);
  Skip(stream, 4);
  ReadInt(stream, &count);
  ReadInt(stream, &def->fDistance);
  Skip(stream, 12);  // the sprite flag and spare bytes
  return count;
}

// The last byte of the name array is a flag, not text. LoadWorld replaces it when a wildcard
// matches, and Recreate reads it to choose the object's flags.
bool NameFlag(const ObjectDef& def) { return def.szFileName[255] != 0; }

}  // namespace

// --- scripts ---

void EObjectMgr::ReadWildcards() {
  m_Wildcards.clear();
  if (!FileMgr.OpenTextFile("GameData", "scripts\\multiple_objects.txt")) return;
  char line[kWildcardLine + 1];
  while (!FileMgr.TextFileEof()) {
    line[0] = 0;
    FileMgr.ReadTextLineWithKeys(line, kWildcardLine);
    const std::string pattern = GetWord(line, 0);
    // Blank lines would give an empty pattern; they are dropped along with lines whose first word
    // starts with "//".
    if (pattern.empty() || pattern.rfind("//", 0) == 0) continue;
    if (m_Wildcards.size() == MAX_OBJECTMGR_WILDCARDS) {
      Console.Print("MAX_OBJECTMGR_WILDCARDS exceeded!");
      break;
    }
    StrObjectWildcard& w = m_Wildcards.emplace_back();
    CopyLeft(w.szPattern, pattern.c_str(), sizeof w.szPattern - 1);
    w.fReach = static_cast<float>(std::atof(GetWord(line, 1).c_str()));
    // A missing or unreadable reach parses as 0 and so becomes 100, as does anything else below 1.
    if (w.fReach < 1.0f) w.fReach = 100.0f;
    w.bSprite = std::atoi(GetWord(line, 2).c_str()) != 0;
    if (w.bSprite) CopyLeft(w.szSpriteGroup, GetWord(line, 3).c_str(), sizeof w.szSpriteGroup - 1);
  }
  FileMgr.CloseTextFile();
}

const StrObjectWildcard* EObjectMgr::FindWildcard(const char* meshName) const {
  if (!meshName || !meshName[0]) return nullptr;
  // The first match in file order wins, so a narrow pattern has to stand above a broader one that
  // also fits.
  for (const StrObjectWildcard& w : m_Wildcards)
    if (ContainsNoCase(meshName, w.szPattern)) return &w;
  return nullptr;
}

// --- world entry and leave ---

void EObjectMgr::PreLoadWorld() {
  if (g_D3DMain.FastRender) {
    Console.Print("ObjectMgr turning to fast render");
    // A quarter of the normal width and height, so a sixteenth of the pixels.
    m_nImageWidth = 256;
    m_nImageHeight = 128;
  } else {
    m_nImageWidth = 1024;
    m_nImageHeight = 512;
  }
}

void EObjectMgr::LoadWorld(const char* worldName) {
  // An empty name returns before the clearing and leaves the current instances alone, while a file
  // that cannot be opened leaves the manager empty.
  if (!worldName || !worldName[0]) return;
  ClearInstances();
  const std::string path = std::string(worldName) + ".om";
  std::unique_ptr<SaveStream> stream = SaveStream::Open(path, "rb");
  if (!stream) {
    Console.PrintStr2("Nie moge otworzyc pliku do odczytu: ", path.c_str());
    return;
  }
  int32_t defs = 0;
  ReadInt(stream.get(), &defs);
  // A negative count reads nothing. The upper limit matters because a definition's index also
  // picks its sprite slot.
  defs = std::clamp<int32_t>(defs, 0, MAX_OBJECTMGR_DEFS);
  uint64_t size = 0;
  os::GetFileSize(path, size);
  // Bytes left after the 4-byte definition count. A 1040-byte file leaves 1036, and 756 after the
  // first definition record, room for exactly 3 instances; a count of 4 is refused. An unknown
  // size counts as 0, which refuses any instances.
  uint64_t left = size > 4 ? size - 4 : 0;
  for (int32_t i = 0; i < defs && !stream->ShortRead(); ++i) {
    ObjectDef def;
    const uint32_t count = ReadDef(stream.get(), &def);
    left = left > kDefRecord ? left - kDefRecord : 0;
    // A count the file cannot hold marks it as damaged before anything is
    // allocated for it.
    if (stream->ShortRead() || count > left / kInstanceRecord) {
      Console.PrintStr2("Damaged object placement file: ", path.c_str());
      break;
    }
    left -= uint64_t{count} * kInstanceRecord;
    // Byte 255 is the flag byte, so the name ends by byte 254 at the latest.
    if (strnlen(def.szFileName, 255) == 255) def.szFileName[254] = 0;
    if (def.szFileName[0]) Engine.PreloadResource(def.szFileName, kPreloadMesh);
    def.instances.resize(count);
    for (ObjectInstance& instance : def.instances) ReadInstance(stream.get(), &instance);
    if (const StrObjectWildcard* w = FindWildcard(def.szFileName)) {
      def.bSprite = w->bSprite;
      if (def.bSprite) {
        // The index this definition will have once it is pushed below; slot and definition are
        // matched by index alone.
        StrSpriteSlot& slot = m_SpriteSlots[m_Defs.size()];
        CopyLeft(slot.szSpriteGroup, w->szSpriteGroup, sizeof slot.szSpriteGroup - 1);
        slot.nImage = -1;
      }
      def.szFileName[255] = static_cast<char>(w->bNameFlag);
      // A matching wildcard overrides both the reach and the flag byte that the file gave.
      def.fDistance = w->fReach;
    }
    m_Defs.push_back(std::move(def));
    m_bRebuildSprites = true;
  }
  for (const char* text : kAlwaysLive) KeepLive(text);
}

void EObjectMgr::OnEnterWorld() {
  m_bPending = m_bClearing = false;
  m_fTimer = 0.0f;
  CreateBuffers();
  m_nSprites = 0;
  m_bRebuildSprites = false;
  m_pWrite = nullptr;
  // Forces the first streaming pass to run wherever the camera stands.
  m_vLastUpdate.y = kNever;
  for (ObjectDef& def : m_Defs) {
    // The first instance of a sprite definition goes live whatever its distance, and Recreate then
    // stores the mesh's local box in the definition.
    if (def.bSprite && !def.instances.empty() && !def.instances[0].hObject) Recreate(&def.instances[0], &def);
  }
}

void EObjectMgr::OnLeaveWorld() {
  m_bPending = m_bClearing = false;
  ReleaseBuffers();
  ClearInstances();
  ReleaseTextureArray();
  m_bTexturesBuilt = false;
}

void EObjectMgr::ClearInstances() {
  m_bClearing = true;
  // Each deletion lets go of the instance's object (OnObjectDeleted).
  for (ObjectDef& def : m_Defs)
    for (ObjectInstance& instance : def.instances) Engine.DeleteObject(instance.hObject);
  // A slot belongs to the definition of its index, so only those of the
  // definitions held can be in use: clearing all 512 (130 KB) cost more
  // than reading most placement files.
  static const StrSpriteSlot kFreeSlot;
  // Has to come before the definitions are cleared, as their number says how many slots to reset.
  std::fill_n(m_SpriteSlots, std::min(m_Defs.size(), std::size(m_SpriteSlots)), kFreeSlot);
  m_Defs.clear();
  m_bClearing = false;
}

// Any deletion, not only the manager's own: an instance left holding the
// handle of a deleted object (a wipe-out, a deleted sector) would later
// fade out or move whatever object takes the slot next.
void EObjectMgr::OnObjectDeleted(HOBJECT object) {
  // The second comparison spares an instance that has since been paired with another object.
  if (object->pInstance && object->pInstance->hObject == object) object->pInstance->hObject = nullptr;
}

// --- live objects ---

void EObjectMgr::Recreate(ObjectInstance* instance, ObjectDef* def) {
  // An instance that already has an object is left alone, so callers may ask again without making
  // a second one.
  if (!instance || instance->hObject || !def) return;
  // Sets bit 2 and clears bit 3, so flags of 0x9 become 0x5. The change is written to the instance
  // and lasts beyond this object.
  if (NameFlag(*def)) instance->flags = (instance->flags | kFlagNameBit2) & ~kFlagNameBit3;
  StrAddObjectParams params;
  params.type = OBJ_MESH;
  params.flags = instance->flags | FLAG_VISIBLE;
  params.flags2 = instance->flags2;
  CopyLeft(params.szFileName, def->szFileName, 255);
  params.position = instance->position;
  params.orientation.SetForwardUp(&instance->orientation.forward, &instance->orientation.up);
  HOBJECT object = Engine.AddObject(&params);
  if (!object) {
    Console.Print("EObjectMgr::Recreate has NO object");
    return;
  }
  instance->hObject = object;
  instance->scale = {1.0f, 1.0f, 1.0f};
  Engine.SetObjectScale(object, instance->scale);
  Engine.SetObjectPosition(object, instance->position, true);
  object->bInstance = true;
  object->bPlaced = true;
  // The object keeps a raw pointer into the definition's instance vector, so that vector must not
  // be resized while any of its instances is live.
  object->pInstance = instance;
  object->bTree = instance->bTree != 0;
  Engine.SetObjectName(object, instance->szName);
  float pitch = 0.0f, yaw = 0.0f, roll = 0.0f;
  instance->orientation.ExtractAngles(&pitch, &yaw, &roll);
  // The angles are extracted in radians and kept on the object in degrees.
  object->fileAngles = math::Float3{pitch, yaw, roll} * kRadiansToDegrees;
  def->vMin = object->localMin;
  def->vMax = object->localMax;
}

// Makes each instance of the matching definitions live now and exempts it from Update's removal.
// The match is by part of the name, so one text can cover several meshes.
void EObjectMgr::KeepLive(const char* text) {
  for (ObjectDef& def : m_Defs) {
    if (!ContainsNoCase(def.szFileName, text)) continue;
    for (ObjectInstance& instance : def.instances) {
      if (instance.hObject) continue;
      Recreate(&instance, &def);
      if (!instance.hObject) continue;
      // Update measures distance from the instance's position, so it takes over where the object
      // really stands.
      instance.position = instance.hObject->position;
      instance.hObject->bKeepLive = true;
    }
    // The used mesh slots only: a walk of all 4,600 for each such definition
    // cost more than reading the file.
    for (StrObject& o : Engine.UsedObjects(FIRST_MESH_SLOT, FIRST_SKINNED_SLOT))
      if (o.bUsed && CompareNoCase(o.szFileName, def.szFileName) == 0) o.bKeepLive = true;
  }
}

// --- streaming ---

float EObjectMgr::Reach(const ObjectDef& def, bool actionRunning) const {
  static constexpr float kLevelFactors[] = {1.25f, 1.1f, 0.75f};
  const VideoSettings& video = g_D3DMain.m_VideoSettings;
  float reach = def.fDistance;
  if (video.ObjectDistanceLevel >= 0 && video.ObjectDistanceLevel <= 2)
    reach *= kLevelFactors[video.ObjectDistanceLevel];
  if (video.VegetationDetail == 2) reach *= 1.6f;
  if (actionRunning) reach = std::max(reach * 2.0f, 120.0f);
  return reach;
}

// Copies back what may have changed on the live object, then starts its fade and cuts both
// pointers. The object outlives the pairing until Update's sweep deletes it, so the instance may
// get a new object while the old one still fades. The handle must not be null.
void EObjectMgr::StoreInstance(ObjectInstance& instance) {
  HOBJECT object = instance.hObject;
  instance.bTree = object->bTree ? 1 : 0;
  instance.bCut = object->bCut ? 1 : 0;
  object->bDrawn = true;
  instance.position = object->position;
  CopyLeft(instance.szName, object->szName, sizeof instance.szName - 1);
  object->bDisappearFade = true;
  object->fDisappearFade = 0.0f;
  object->pInstance = nullptr;
  instance.hObject = nullptr;
}

void EObjectMgr::Update() {
  // A placed object whose disappear fade is done goes at the end of this frame.
  for (StrObject& o : Engine.UsedObjects(FIRST_MESH_SLOT, FIRST_SKINNED_SLOT))
    if (o.bUsed && o.bPlaced && o.bDisappearDone) o.bMarkedForDeletion = true;
  const uint32_t frame = MainGame.m_nFrame;
  // During the first 20 frames no streaming is done, and the state is set so that neither distance
  // nor timer holds back the first pass.
  if (frame < 20) {
    m_vLastUpdate.y = kNever;
    m_fTimer = -1.0f;
    return;
  }
  if (!g_Settings.UpdateOM || !m_bTexturesBuilt || frame < 22) return;
  m_fTimer -= Engine.m_fFrameTime;
  const math::Float3 camera = Camera.m_vPosition;
  // Nothing to do until the camera has moved 10 units from the last pass, unless that pass ran out
  // of budget.
  if (!m_bPending && DistanceSquared(camera, m_vLastUpdate) < 100.0f) return;
  if (m_fTimer > 0.0f) return;
  // A continued pass keeps the old position and timer. It first waits out the 0.4 to 0.8 seconds
  // set by the pass that began it, then runs on each frame until no creation is left over.
  if (!m_bPending) {
    m_vLastUpdate = camera;
    m_fTimer = 0.4f + RandomFloat(0.4f);
  }
  m_bPending = false;
  const bool actionRunning = Action.m_bActionRunning;
  // Each creation costs 2, so a pass makes at most 5 objects, or 13 while an action runs (the last
  // one starts at 24 of 25). Failed creations count too.
  const int budget = actionRunning ? 25 : 10;
  int used = 0;
  const double started = HighResTimer(4);
  double creation = 0.0;
  double deletion = 0.0;
  for (ObjectDef& def : m_Defs) {
    const float reach = Reach(def, actionRunning);
    for (ObjectInstance& instance : def.instances) {
      const float d = std::sqrt(DistanceSquared(camera, instance.position));
      HOBJECT object = instance.hObject;
      if (d < reach && !object) {
        if (used >= budget) {
          m_bPending = true;
          // Only creation is limited; the loop goes on, so later instances can still be enabled
          // again or let go in this pass.
          continue;
        }
        const double before = HighResTimer(4);
        Recreate(&instance, &def);
        creation += HighResTimer(4) - before;
        used += 2;
        if (!instance.hObject) continue;
        instance.position = instance.hObject->position;
        instance.hObject->bAppearFade = true;
        instance.hObject->fAppearFade = 0.0f;
        m_bRebuildSprites |= def.bSprite;
      } else if (d < reach && object->bSectorDisabled) {
        object->nSector = -1;
        object->bSectorDisabled = false;
        instance.position = object->position;
        object->bAppearFade = true;
        object->fAppearFade = 0.0f;
        m_bRebuildSprites |= def.bSprite;
      } else if (d >= reach && object && !object->bKeepLive && !object->bAppearFade && !object->bDisappearFade) {
        const double before = HighResTimer(4);
        StoreInstance(instance);
        deletion += HighResTimer(4) - before;
        m_bRebuildSprites |= def.bSprite;
      }
    }
  }
  const double took = HighResTimer(4) - started;
  if (g_Settings.Debug && took >= kSlowUpdate) {
    Console.PrintStrDouble("Timeof ObjectMgr.Update: ", took);
    Console.PrintStrDouble("  object creation: ", creation);
    Console.PrintStrDouble("  object delete: ", deletion);
    Console.PrintStrInt("  objects added total: ", used);
  }
}

// --- report ---

void EObjectMgr::Dump() {
  // Live instances report the distance held by their object; for removed ones it is worked out
  // from the stored position.
  Console.Print("");
  Console.Print("Dumping OM contents:");
  for (const ObjectDef& def : m_Defs) {
    Console.PrintStr2("ObjectDef: ", def.szFileName);
    for (const ObjectInstance& instance : def.instances) {
      if (instance.hObject)
        Console.Printf("           in world: %s cam dist %d", instance.szName,
                       static_cast<int>(instance.hObject->fCameraDistance));
      else
        Console.Printf("           removed: %s cam dist %d", instance.szName,
                       static_cast<int>(std::sqrt(DistanceSquared(Camera.m_vPosition, instance.position))));
    }
  }
}
