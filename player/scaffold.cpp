/*
 * Keeps a list of the places where a scaffold can stand and turns them into world objects as the
 * camera and the player move. Update decides per place whether it needs a ghost, a built scaffold
 * or no object, and picks the place ahead of the player. Build and Remove act on that pick by
 * changing its record and deleting its object, which a later Update makes anew in the right form.
 * Render draws the ghosts by the state Update left on their objects. The pick points into the
 * list, so the list must not change size while it is held.
 */
#include "player/scaffold.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/core/console.h"
#include "engine/core/file_mgr.h"
#include "engine/core/save_stream.h"
#include "engine/core/settings.h"
#include "engine/core/text_reader.h"
#include "engine/engine.h"
#include "engine/object_filters.h"
#include "engine/save_mgr.h"
#include "physics/physics.h"
#include "player/player.h"
#include "player/player_data.h"
#include "render/camera.h"
#include "render/ghost_pass.h"

CScaffold Scaffold;

namespace {

constexpr float kReach = 40.0f;         // ghosts show for places this near the camera
constexpr float kAhead = 4.0f;          // the point ahead of the player a place is chosen by
constexpr float kSelectReach = 2.0f;    // on x and z, between that point and a place
constexpr float kVehicleMargin = 3.0f;  // beyond a vehicle's radius, a place it blocks
constexpr float kGhostHighlight = 0.9f;
constexpr uint32_t kBuiltFlags = 13;
constexpr uint32_t kGhostFlags = 0x81;  // visible, and passed by segment tests
constexpr size_t kUnusedRecordBytes = 16;
// Object updates a ghost, and a built scaffold, stand before the keys act
// on them.
constexpr int32_t kGhostStoodFrames = 10, kScaffoldStoodFrames = 40;

bool InLadderMode() { return Player.m_iHandMode == HAND_LADDER; }

// Height is left out, so places above or below each other count as equally near.
float FlatDistance(const math::Float3& a, const math::Float3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// A vehicle stands within its radius and the margin of the point (x and z).
bool VehicleNear(const math::Float3& point) {
  // With a radius of 2.5 a vehicle blocks places up to 5.5 away.
  for (StrObject& o : Engine.UsedObjects())
    if (o.hTruck && FlatDistance(o.position, point) <= o.fRadius + kVehicleMargin) return true;
  return false;
}

// The point 4 ahead of the player along the camera's level forward, when
// nothing lies between; false otherwise.
bool FreePointAhead(math::Float3* point) {
  math::Float3 forward{Camera.m_vForward.x, 0.0f, Camera.m_vForward.z};
  const float length = math::Length(forward);
  // Looking straight up or down leaves no level direction, and the division below would be by
  // zero.
  if (length <= 0.0f) return false;
  *point = Player.m_vPosition + forward * (kAhead / length);
  SegmentHit hit;
  // The point is already written when this answers false, so the caller must go by the result. The
  // hit itself is not used.
  return !TestSegment(Player.m_vPosition, *point, FilterMeshNotPlayer, nullptr, &hit);
}

// One place of the scaffold file after its lead byte; false when the file
// ends inside it.
bool ReadPlace(SaveStream* s, ScaffoldRecord* r) {
  ReadBytes(s, r->szMesh, sizeof r->szMesh);
  r->szMesh[sizeof r->szMesh - 1] = 0;  // a name filling its field would be read past its end
  ReadBytes(s, &r->id, sizeof r->id);
  ReadVector3(s, &r->vPosition);
  ReadOrientation(s, &r->orientation);
  // Read and dropped, so that the next place's lead byte is found where it belongs.
  uint8_t unused[kUnusedRecordBytes];
  ReadBytes(s, unused, sizeof unused);
  return !s->ShortRead();
}

// The built places' ids of a save block, each handed to `built`; false when
// the block ends before its end byte.
template <typename Fn>
bool ReadBuiltIds(SaveStream* s, Fn built) {
  // The block is a 1 before each id and a 0 at the end; two built places read as 1, id, 1, id, 0.
  for (;;) {
    uint8_t more = 0;
    ReadByte(s, &more);
    // Tested before the byte itself, since the 0 left by a failed read would pass for the end
    // byte.
    if (s->ShortRead()) return false;
    if (!more) return true;
    Pesel id;
    ReadBytes(s, &id, sizeof id);
    // Keeps a half-read id from being handed on.
    if (s->ShortRead()) return false;
    built(id);
  }
}

}  // namespace

// --- definitions and the world's places ---

void CScaffold::ReadDefs() {
  m_nDefs = 0;
  std::memset(m_szDefs, 0, sizeof m_szDefs);
  if (FileMgr.OpenTextFile("GameData", "scripts\\scaffold.txt")) {
    char line[513];
    while (!FileMgr.TextFileEof()) {
      // Emptied first, so a read that stores nothing does not leave the previous line to be parsed
      // again.
      line[0] = 0;
      FileMgr.ReadTextLine(line, 512);
      if (!IsKeyword(line, "scaffold")) continue;
      const std::string name = GetWord(line, 1);
      // A longer name is cut to 255 characters and still terminated.
      std::snprintf(m_szDefs[m_nDefs], sizeof m_szDefs[0], "%s", name.c_str());
      // Stops once the 64th name is in, so index 64 is never written. The break still passes the
      // closing of the file.
      if (++m_nDefs == MAX_SCAFFOLD_DEFS) {
        Console.Print("MAX_SCAFFOLD_DEFS EXCEEDED!");
        break;
      }
    }
    FileMgr.CloseTextFile();
  }
  Console.PrintStrUint("Scaffold defs read: ", m_nDefs);
}

void CScaffold::OnEnterWorld() {
  // This deletes no objects; OnLeaveWorld must have done so for the world before.
  m_Records.clear();  // only the places read are walked each frame
  m_pSelected = nullptr;
  m_nPoints = m_nBuiltCount = 0;
  const std::string path = std::string(Engine.m_szCurrentWorld) + ".scf";
  std::vector<uint8_t> bytes;
  if (!CSaveMgr::ReadWholeFile(path, &bytes)) {
    Console.PrintStr2("FAILED to open scaffolds file ", path.c_str());
    return;
  }
  SaveStream file(std::move(bytes));
  // A lead byte other than 0 announces a place; 0 or the end of the file closes the list.
  for (uint8_t lead = 0; ReadByte(&file, &lead) != 0 && !file.ShortRead();) {
    ScaffoldRecord r;
    if (!ReadPlace(&file, &r)) break;  // cut short: no place of half a record
    r.bUsed = true;
    m_Records.push_back(r);
    if (m_Records.size() == MAX_SCAFFOLD_MESHES) {
      Console.Print("MAX_SCAFFOLD_MESHES EXCEEDED!");
      break;
    }
  }
}

void CScaffold::OnLeaveWorld() {
  // The objects go before the records, because the records hold the handles needed to delete them.
  for (ScaffoldRecord& r : m_Records) DeleteObject(r);
  m_Records.clear();
  m_Records.shrink_to_fit();
  m_pSelected = nullptr;
  m_nPoints = m_nBuiltCount = 0;
  m_bShow = false;
}

// --- the frame ---

bool CScaffold::CreateObject(ScaffoldRecord& r) {
  r.hObject = Engine.CreateObject(OBJ_MESH, r.szMesh, r.bBuilt ? kBuiltFlags : kGhostFlags, 0, &r.vPosition,
                                  nullptr, &r.orientation);
  if (!r.hObject) return false;
  r.hObject->bScaffold = true;
  r.hObject->pesel = r.id;
  // The state goes on ghosts alone; it is what Render later looks at.
  if (!r.bBuilt) r.hObject->nScaffoldState = r.nDisplayState;
  return true;
}

void CScaffold::DeleteObject(ScaffoldRecord& r) {
  if (r.hObject) Engine.DeleteObject(r.hObject);
  // Cleared so that a second call does nothing and Update sees that the object has to be made
  // again.
  r.hObject = nullptr;
}

void CScaffold::Update() {
  m_pSelected = nullptr;
  m_nBuiltCount = 0;
  m_bShow = false;
  if (m_Records.empty()) return;
  m_bBusy = true;
  math::Float3 ahead;
  const bool ladder = InLadderMode();
  // The segment test runs in the ladder mode alone; otherwise no place can be selected.
  const bool aheadFree = ladder && FreePointAhead(&ahead);
  const bool highlight = g_PlayerData.highlight > kGhostHighlight;
  for (ScaffoldRecord& r : m_Records) {
    if (!r.bUsed) continue;
    const float d = math::Length(r.vPosition - Camera.m_vPosition);
    // The record keeps its built mark, so the scaffold returns when the camera does. Until then it
    // is missing from m_nBuiltCount.
    if (d > g_Settings.ScaffoldDistance) {
      DeleteObject(r);
      continue;
    }
    r.nDisplayState = SCAFFOLD_NONE;
    if (highlight) {
      m_bShow = true;
      if (!r.bBuilt && d < kReach && ladder) r.nDisplayState = SCAFFOLD_FREE;
    }
    // A ghost lasts while the ladder mode is on and the camera is within 40.
    if (!r.bBuilt && (!ladder || d > kReach)) DeleteObject(r);
    // Takes back the mark of the previous frame; the place selected now gets its own after the
    // loop.
    if (r.hObject && (r.hObject->nScaffoldState == SCAFFOLD_SELECTED || r.hObject->nScaffoldState == SCAFFOLD_BLOCKED))
      r.hObject->nScaffoldState = r.bBuilt ? SCAFFOLD_NONE : SCAFFOLD_FREE;
    if (!r.bBuilt && r.hObject && r.nDisplayState != SCAFFOLD_NONE && d > kReach) DeleteObject(r);
    // The place must lie in a square reaching 2 each way from the point. Where several do, the
    // last in the list wins.
    if (aheadFree && std::fabs(ahead.x - r.vPosition.x) <= kSelectReach &&
        std::fabs(ahead.z - r.vPosition.z) <= kSelectReach)
      m_pSelected = &r;
    if (r.bBuilt) ++m_nBuiltCount;
    // A place whose object cannot be made is dropped, which keeps it from being tried again in
    // each frame and also from being saved.
    if ((r.bBuilt || r.nDisplayState != SCAFFOLD_NONE) && !r.hObject && !CreateObject(r)) r.bUsed = false;
  }
  if (ScaffoldRecord* r = m_pSelected; r && r->bUsed) {
    r->bBlocked = false;
    // The place may have no ghost yet, because the loop makes ghosts for free places only under
    // the highlight.
    if (r->hObject || CreateObject(*r)) {
      if (!r->bBuilt) r->nDisplayState = SCAFFOLD_SELECTED;
      if (VehicleNear(r->vPosition)) {
        r->bBlocked = true;
        r->nDisplayState = SCAFFOLD_BLOCKED;
      }
      if (!r->bBuilt) {
        r->hObject->nScaffoldState = r->nDisplayState;
        // Shows the selected ghost without the highlight too.
        m_bShow = true;
      }
    } else {
      r->bUsed = false;
      m_pSelected = nullptr;
    }
  } else {
    m_pSelected = nullptr;
  }
  // Comes after the loop, which has to finish the count first.
  ApplyBuiltLimit();
  m_bBusy = false;
}

void CScaffold::ApplyBuiltLimit() {
  m_nPoints = 0;
  for (const ScaffoldRecord& r : m_Records)
    if (r.bUsed && r.bBuilt && m_nPoints < kMaxPoints) m_Points[m_nPoints++] = r.vPosition;
  // Reaching 20 takes one scaffold down and leaves 19, so there is room for the next one to be
  // built.
  if (m_nBuiltCount < kMaxPoints) return;
  ScaffoldRecord* farthest = nullptr;
  // Starts below zero so that a scaffold at distance 0 can still be chosen.
  float farthestDistance = -1.0f;
  for (ScaffoldRecord& r : m_Records) {
    if (!r.bUsed || !r.bBuilt) continue;
    // Measured from the player, while the distances in Update are taken from the camera.
    const float d = math::Length(r.vPosition - Player.m_vPosition);
    if (d > farthestDistance) {
      farthestDistance = d;
      farthest = &r;
    }
  }
  DeleteObject(*farthest);
  farthest->bBuilt = false;
}

void CScaffold::Build() {
  ScaffoldRecord* r = m_pSelected;
  if (!r || r->bBuilt) return;
  // The ghost has other flags than a scaffold, so it cannot simply be kept as the built one.
  DeleteObject(*r);
  r->bBuilt = true;
  r->nDisplayState = SCAFFOLD_NONE;
}

void CScaffold::Remove() {
  ScaffoldRecord* r = m_pSelected;
  if (!r) return;
  DeleteObject(*r);
  r->bBuilt = false;
  r->nDisplayState = SCAFFOLD_NONE;
}

bool CScaffold::CanBuildSelected() const {
  const ScaffoldRecord* r = m_pSelected;
  // The count belongs to the object, so a ghost made anew starts waiting again; it may be built
  // from its 11th update on.
  return r && !r->bBuilt && !r->bBlocked && r->hObject && r->hObject->nUpdates > kGhostStoodFrames;
}

bool CScaffold::CanRemoveSelected() const {
  const ScaffoldRecord* r = m_pSelected;
  // Build replaces the object, so a scaffold just put up has to pass 40 updates before it can be
  // taken down. A vehicle nearby does not prevent that.
  return r && r->bBuilt && r->hObject && r->hObject->nUpdates > kScaffoldStoodFrames;
}

// The pointer leads into m_Records and holds until that list changes. Dropped places are not
// found.
ScaffoldRecord* CScaffold::FindById(const Pesel& id) {
  for (ScaffoldRecord& r : m_Records)
    if (r.bUsed && r.id == id) return &r;
  return nullptr;
}

void CScaffold::Render(gpu::DeviceContext* context) {
  if (!m_bShow || !context) return;
  const bool highlight = g_PlayerData.highlight > kGhostHighlight;
  GhostPass pass(context, "CScaffold::Render");
  for (StrObject& o : Engine.UsedObjects(FIRST_MESH_SLOT, FIRST_SKINNED_SLOT)) {
    if (o.type != OBJ_MESH || o.nScaffoldState == SCAFFOLD_NONE || !(o.flags & FLAG_VISIBLE) || !o.pStrMesh) continue;
    if (o.nScaffoldState == SCAFFOLD_SELECTED) {
      pass.Draw(&o, 0.0f, 0.5f);
    } else if (o.nScaffoldState == SCAFFOLD_BLOCKED) {
      pass.Draw(&o, 2.0f, 0.5f);
    } else if (o.nScaffoldState == SCAFFOLD_FREE && highlight) {
      // The last value fades with distance: 0.2 at the camera, 0.1 at 20 and 0 at 40, where Update
      // removes the ghost.
      const float d = math::Length(o.position - Camera.m_vPosition);
      pass.Draw(&o, 0.96f, 0.2f * std::clamp(1.0f - 0.025f * d, 0.0f, 1.0f));
    }
  }
}

// --- the save block ---

void CScaffold::Save(SaveStream* stream) {
  for (const ScaffoldRecord& r : m_Records) {
    if (!r.bUsed || !r.bBuilt) continue;
    WriteByte(stream, 1);
    WriteBytes(stream, &r.id, sizeof r.id);
  }
  WriteByte(stream, 0);
}

void CScaffold::Load(SaveStream* stream) {
  if (!stream) return;
  // The places must have been read by OnEnterWorld before this. If the block breaks off, the ids
  // read up to there stay applied.
  ReadBuiltIds(stream, [this](const Pesel& id) {
    // An id without a place in this world is passed over.
    if (ScaffoldRecord* r = FindById(id)) r->bBuilt = true;
  });
}

bool CScaffold::CheckBlock(SaveStream* stream) {
  // Walks the block with the same reader as Load, so both agree on its form.
  return ReadBuiltIds(stream, [](const Pesel&) {});
}
