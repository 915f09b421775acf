/*
 * Shows a building either as its separate part objects, when the camera is near, or as one merged
 * mesh on a display object, when it is far. The main thread owns markers, slots and objects and
 * publishes a read-only copy of each marker; the worker reads those copies, builds merged meshes
 * and asks for changes through iStatus. The state runs from parts to built (worker), to whole
 * (main thread), to restoring (worker) and back to parts (main thread). A generation number ties a
 * merge to the copy it was made from, so Update can drop a stale one. OnEnterWorld has to run
 * before Update, which loads the building file once before the worker starts merging.
 */
#include "player/buildings.h"

#include <cstring>
#include <string>

#include "engine/core/console.h"
#include "engine/core/file_helpers.h"
#include "engine/core/math_helpers.h"
#include "engine/core/settings.h"
#include "engine/core/strings.h"
#include "engine/core/timer.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "physics/physics.h"
#include "player/action.h"
#include "player/materials.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/mesh_mgr.h"
#include "render/renderer.h"
#include "world/env.h"

CBuildingMgr BuildingMgr;

namespace {

constexpr uint32_t kKindVehicle = 0x800;
constexpr uint32_t kKindVehiclePart = 0x2000;
constexpr float kSmallestMergedRadius = 0.4f;
constexpr uint32_t kFileAfterFrame = 2;
constexpr uint32_t kWorkerFromFrame = 40;
constexpr uint32_t kLogRegistrationAfterFrame = 40;
// Measured from the edge of the marker's sphere, not its centre: the worker subtracts the marker's
// radius from the camera distance before comparing.
constexpr float kSwitchDistance = 20.0f;
constexpr float kTestSwitchDistance = 160.0f;
constexpr uint32_t kRecreatePerFrame = 5;
constexpr uint32_t kFastRecreatePerFrame = 3;
constexpr float kInsideMove = 0.5f;
constexpr float kInsideRay = 40.0f;
constexpr float kSlowBuildingWork = 0.01f;
constexpr uint32_t kDisplayFlags = 0x80;  // not drawn until shown; segment tests pass through it
constexpr const char* kMarkerMesh = "prefabs\\special\\building.x";
constexpr const char* kStaticMarkerMesh = "prefabs\\special\\building_static.x";
constexpr const char* kDisplayMesh = "prefabs\\special\\marker.x";

bool IsUsedMesh(HOBJECT o) { return o && o->bUsed && o->type == OBJ_MESH; }

bool InMarkerBox(HOBJECT marker, const math::Float3& point) {
  return IsPointInObjectBox(marker, &point, false, false);
}

// A part's draw distance by its radius; one already set within 1 .. that
// distance stays.
void SetPartDrawDistance(HOBJECT o) {
  // A part of radius 2 gets 480: a distance already set to 300 stays, while 600 or 0.5 becomes
  // 480.
  const float distance = o->fRadius < 1.4f ? 120.0f : o->fRadius < 4.4f ? 480.0f : 1000.0f;
  if (o->fDrawDistance < 1.0f || o->fDrawDistance > distance) o->fDrawDistance = distance;
}

// Whether the part goes into its marker's merged mesh; vehicles and their
// parts are named in the log.
bool MergesPart(const BuildingMarkerCopy& m, const BuildingPartCopy& p) {
  // Scripted and owned parts stay as live objects when the building turns whole, so merging them
  // too would draw them twice.
  if (p.bScripted || p.bOwned || !p.pMesh || p.bDisplay) return false;
  const char* vehicle = (p.nFlags3 & kKindVehicle)       ? " has VEHICLE, rejecting"
                        : (p.nFlags3 & kKindVehiclePart) ? " has VEHICLE_PART, rejecting"
                                                         : nullptr;
  if (vehicle) {
    Console.PrintStr3("Marker ", m.szName, vehicle);
    return false;
  }
  // Parts smaller than this are left out of the merged mesh, yet SwitchToWhole still stores and
  // deletes them, so they are not drawn until the building is restored.
  return p.fRadius >= kSmallestMergedRadius;
}

// Compares only what affects the merged geometry and the slot count. Matrices are compared byte by
// byte, so even the smallest change of a part's transform counts as a change and leads to a new
// generation.
bool SameParts(const BuildingMarkerCopy& a, const BuildingMarkerCopy& b) {
  if (a.parts.size() != b.parts.size() || a.nSlots != b.nSlots || a.bDisplay != b.bDisplay) return false;
  if (std::memcmp(&a.displayInverse, &b.displayInverse, sizeof a.displayInverse) != 0) return false;
  for (size_t i = 0; i < a.parts.size(); ++i) {
    const BuildingPartCopy &p = a.parts[i], &q = b.parts[i];
    if (p.pMesh != q.pMesh || p.fRadius != q.fRadius || p.bScripted != q.bScripted || p.bOwned != q.bOwned ||
        p.bDisplay != q.bDisplay || p.nFlags3 != q.nFlags3 || std::memcmp(&p.world, &q.world, sizeof p.world) != 0)
      return false;
  }
  return true;
}

// The merged mesh dropped, unless the display object still shows it.
void DropMergedMesh(BuildingMarker& m) {
  // The display object's pStrMesh has to be put back to its own mesh before this call if the
  // merged mesh is to be deleted; while the display still points at it, only the marker's pointer
  // is cleared.
  if (m.pMergedMesh && (!m.hDisplay || m.hDisplay->pStrMesh != m.pMergedMesh)) MeshMgr.DeleteMesh(m.pMergedMesh);
  m.pMergedMesh = nullptr;
  m.pAddMesh.reset();
  m.nAddMeshSubsets = 0;
}

void Unlink(HOBJECT o) {
  o->pBuildingPart = nullptr;
  o->hBuildingMarker = nullptr;
}

}  // namespace

// An object with one of these marks is kept out of registration and merging, and SwitchToWhole
// leaves it alive. The marks can be set after registration, which is why the later steps ask
// again.
bool IsOwnedObject(HOBJECT o) {
  return o->bPlaced || o->bWheel || o->bTrafficPart || o->bInSlot || o->bItemInSlot;
}

// Excludes markers, display objects and objects already in a slot, so an object belongs to at most
// one slot. CollectParts therefore has to unlink its old parts before it searches, or it would
// find none of them.
bool IsPartCandidate(HOBJECT o) {
  return IsUsedMesh(o) && o->bStatic && !IsOwnedObject(o) && !o->pBuildingMarker &&
         !(o->flags3 & (kKindVehicle | kKindVehiclePart)) && !o->pBuildingPart && !o->bBuildingDisplay &&
         !o->pActionParams && !o->bScaffold;
}

// Grows the list at its end until index i exists. Objects keep the address of their slot in
// pBuildingPart, so a change of container must keep earlier slots in place while the list grows.
BuildingPart& BuildingMarker::Slot(uint32_t i) {
  while (parts.size() <= i) parts.emplace_back();
  return parts[i];
}

CBuildingMgr::CBuildingMgr() {
  for (uint32_t i = 0; i < MAX_BUILDING_MARKERS; ++i) m_Markers[i].index = static_cast<int32_t>(i);
}

// --- markers ---

void CBuildingMgr::OnEnterWorld() {
  // The old markers go first because CreateMarkers writes from m_nMarkers onward and checks the
  // limit only after filling an entry; it needs the count back at zero.
  FreeMarkers();
  CreateMarkers();
  // Holds the worker back until Update has loaded the building file for this world.
  m_bLoaded = false;
  m_bStop = false;
  m_pWBuilding = m_pWBuildingMarker = nullptr;
  m_bInside = false;
  // Far enough from ordinary camera positions that the first inside test is not skipped for lack
  // of movement.
  m_vLastInsideTest = {9999.0f, 9999.0f, 9999.0f};
  m_fInsideCountdown = 0.0f;
}

void CBuildingMgr::OnLeaveWorld() {
  FreeMarkers();
  m_bLoaded = false;
  m_pWBuilding = m_pWBuildingMarker = nullptr;
  m_bInside = false;
}

// Finds markers by their mesh name and gives each a hidden display object with the same position,
// scale and orientation. The display's mesh matches neither marker mesh, so a display object
// created during this loop is not taken for a marker itself.
void CBuildingMgr::CreateMarkers() {
  for (StrObject& o : Engine.UsedObjects(FIRST_MESH_SLOT, FIRST_SKINNED_SLOT)) {
    if (o.type != OBJ_MESH) continue;
    const bool isStatic = CompareNoCase(o.szFileName, kStaticMarkerMesh) == 0;
    if (!isStatic && CompareNoCase(o.szFileName, kMarkerMesh) != 0) continue;
    BuildingMarker& m = m_Markers[m_nMarkers];
    m.index = static_cast<int32_t>(m_nMarkers++);
    m.hMarker = &o;
    m.position = o.position;
    m.bStatic = isStatic;
    o.pBuildingMarker = &m;
    HOBJECT display =
        Engine.CreateObject(OBJ_MESH, kDisplayMesh, kDisplayFlags, 0, &o.position, &o.scale, &o.orientation);
    if (display) {
      Engine.SetObjectName(display, (std::string(o.szName) + "_disp").c_str());
      display->bBuildingDisplay = true;
      Renderer.RemoveObjectFromTextures(display);
      m.hDisplay = display;
    }
    RefreshCopy(m);
    // Stops as soon as the last entry is filled, before another pass could write beyond the table.
    if (m_nMarkers == MAX_BUILDING_MARKERS) {
      Console.PrintError("MAX_BUILDING_MARKERS EXCEEDED!");
      break;
    }
  }
  // IsBuildingRepaired takes the first marker with a given name, so a second one of the same name
  // could not be asked about.
  Console.Print("Checking for double building marker names...");
  for (uint32_t a = 0; a < m_nMarkers; ++a)
    for (uint32_t b = a + 1; b < m_nMarkers; ++b)
      if (CompareNoCase(m_Markers[a].Name(), m_Markers[b].Name()) == 0)
        Console.PrintStr2("DOUBLE building marker name ", m_Markers[a].Name());
}

void CBuildingMgr::FreeMarkers() {
  for (uint32_t i = 0; i < m_nMarkers; ++i) {
    BuildingMarker& m = m_Markers[i];
    if (HOBJECT d = m.hDisplay; d && d->bUsed) {
      // The display gets its own mesh back first; otherwise DropMergedMesh would see the merged
      // mesh still in use and not delete it.
      if (m.pDisplayOwnMesh) d->pStrMesh = m.pDisplayOwnMesh;
      DropMergedMesh(m);
      Engine.DeleteObject(d);
    }
    m.hDisplay = nullptr;
    // Covers a marker whose display is gone; after the drop above the pointer is already null and
    // nothing is deleted twice.
    DropMergedMesh(m);
    if (m.hMarker && m.hMarker->pBuildingMarker == &m) m.hMarker->pBuildingMarker = nullptr;
    // Objects outlive their slots here, so their back pointers are cleared before the slots are
    // destroyed. The comparison leaves alone an object that has since been linked to another slot.
    for (BuildingPart& slot : m.parts)
      if (slot.hObject && slot.hObject->pBuildingPart == &slot) Unlink(slot.hObject);
    // Made anew in place: the table of 256 markers is kept for the next world.
    std::destroy_at(&m);
    std::construct_at(&m);
    // A freshly constructed marker has lost the index the manager's constructor gave it, and
    // SwitchToWhole passes that index to Backup.
    m.index = static_cast<int32_t>(i);
  }
  m_nMarkers = 0;
}

// Answers for markers and registered parts. A display object has neither link, so it yields null,
// as does a null object.
BuildingMarker* CBuildingMgr::MarkerOf(HOBJECT o) const {
  if (!o) return nullptr;
  if (o->pBuildingMarker) return o->pBuildingMarker;
  if (o->pBuildingPart) return o->pBuildingPart->pMarker;
  return nullptr;
}

// --- the worker's copies ---

void CBuildingMgr::RefreshCopy(BuildingMarker& m) {
  std::shared_ptr<BuildingMarkerCopy> copy;
  if (m.hMarker) {
    copy = std::make_shared<BuildingMarkerCopy>();
    CopyLeft(copy->szName, m.hMarker->szName, sizeof copy->szName - 1);
    copy->bDisplay = m.hDisplay != nullptr;
    copy->bStatic = m.bStatic;
    copy->position = m.position;
    copy->fRadius = m.hMarker->fRadius;
    if (m.hDisplay) copy->displayInverse = m.hDisplay->worldInverse;
    // Counts empty and stored slots too. A whole building may have no live parts left, but with a
    // count above zero the worker still looks at it and can ask for its restoration.
    copy->nSlots = m.nParts;
    for (uint32_t i = 0; i < m.nParts; ++i) {
      HOBJECT o = m.parts[i].hObject;
      if (!o) continue;
      copy->parts.push_back({o->pStrMesh, o->world, o->fRadius, o->pActionParams != nullptr, IsOwnedObject(o),
                             o == m.hDisplay, o->flags3});
    }
    // An unchanged marker keeps its copy, so a merge under way stays good.
    std::lock_guard<std::mutex> lock(m_CopyLock);
    if (m.pCopy && SameParts(*m.pCopy, *copy)) return;
  }
  // One more than the marker's present number, so copy and marker agree once the increment below
  // is done. For example, a marker at 4 publishes a copy numbered 5 and then becomes 5 itself.
  if (copy) copy->nGeneration = m.nGeneration + 1;
  std::lock_guard<std::mutex> lock(m_CopyLock);
  ++m.nGeneration;
  m.pCopy = std::move(copy);
}

std::shared_ptr<const BuildingMarkerCopy> CBuildingMgr::CopyOf(uint32_t index) {
  std::lock_guard<std::mutex> lock(m_CopyLock);
  return m_Markers[index].pCopy;
}

// For changes to a registered part or marker that leave its slot alone. If the merge data differ,
// the generation advances and a merge made from the old copy is dropped at the switch.
void CBuildingMgr::OnPartChanged(HOBJECT o) {
  if (BuildingMarker* m = MarkerOf(o)) RefreshCopy(*m);
}

// --- parts ---

void CBuildingMgr::AddPart(BuildingMarker& m, HOBJECT o, bool logged) {
  BuildingPart* slot = nullptr;
  // A slot without an object is free only if it is not stored as well: a stored slot holds the
  // description of a part waiting to be recreated, and reusing it would lose that part.
  for (uint32_t i = 0; i < m.nParts && !slot; ++i)
    if (!m.parts[i].hObject && !m.parts[i].bStored) slot = &m.parts[i];
  if (slot) {
    SetPartDrawDistance(o);
  } else {
    slot = &m.Slot(m.nParts++);
    if (logged && MainGame.m_nFrame > kLogRegistrationAfterFrame)
      Console.PrintStr4("Registering part ", o->szName, " for marker ", m.Name());
  }
  slot->hObject = o;
  slot->pMarker = &m;
  slot->bStored = false;
  o->pBuildingPart = slot;
  o->hBuildingMarker = m.hMarker;
}

// The first marker in table order whose box holds the object's world centre takes it, so
// overlapping boxes are settled by order. If that marker is full, the search ends and the object
// stays unregistered.
void CBuildingMgr::RegisterPart(HOBJECT o) {
  if (!IsPartCandidate(o) || !(o->flags & FLAG_VISIBLE)) return;
  for (uint32_t i = 0; i < m_nMarkers; ++i) {
    BuildingMarker& m = m_Markers[i];
    if (!m.hMarker || o == m.hMarker || o == m.hDisplay || !InMarkerBox(m.hMarker, o->worldCentre)) continue;
    if (m.nParts >= MAX_BUILDING_MESHES) {
      Console.PrintStr2("BuildingMgr.FirstUpdate MAX_BUILDING_MESHES EXCEEDED for ", m.Name());
      return;
    }
    AddPart(m, o, true);
    RefreshCopy(m);
    return;
  }
}

// Handles an object about to disappear, first as a part and then as a marker. A freed part slot
// keeps its place in the list, so the indices of the other slots do not shift.
void CBuildingMgr::UnregisterObject(HOBJECT o) {
  if (!o) return;
  if (BuildingPart* slot = o->pBuildingPart) {
    slot->hObject = nullptr;
    Unlink(o);
    ++m_nDeleted;
    if (slot->pMarker) RefreshCopy(*slot->pMarker);
  }
  BuildingMarker* m = o->pBuildingMarker;
  if (!m) return;
  const int32_t state = m->iStatus.load(std::memory_order_acquire);
  // Stored parts exist only as slot data, so they are made into objects again before the slots are
  // cleared below; without this they would vanish with the marker.
  if (state == kMarkerRestoring || state == kMarkerWhole) RecreateAll(*m);
  for (uint32_t i = 0; i < m->nParts; ++i)
    if (HOBJECT part = m->parts[i].hObject) {
      Console.PrintStr2("Delete building marker - unregister ", part->szName);
      Unlink(part);
    }
  m->parts.clear();
  m->nParts = 0;
  // From here on the marker counts as empty: with hMarker null, Update passes over it and the
  // RefreshCopy at the end publishes a null copy. Its table entry stays, so other markers keep
  // their indices.
  o->pBuildingMarker = nullptr;
  m->hMarker = nullptr;
  if (HOBJECT display = m->hDisplay) {
    // A merge under way still names the display object; the merged mesh
    // is dropped when the world is left.
    m->hDisplay = nullptr;
    Engine.DeleteObject(display);
  }
  RefreshCopy(*m);
}

// Writes a live part's description into its own slot and marks it stored. It has to run before the
// object is deleted, as Recreate works from the slot alone.
bool CBuildingMgr::Backup(uint32_t marker, uint32_t part) {
  BuildingMarker& m = m_Markers[marker];
  HOBJECT o = part < m.nParts ? m.parts[part].hObject : nullptr;
  if (!o) {
    Console.PrintStr2("CBuildingMgr::Backup attempt found no mesh for marker ", m.hMarker ? m.Name() : "*UNKNOWN*");
    return false;
  }
  BuildingPart& slot = m.parts[part];
  CopyLeft(slot.szMesh, o->szFileName, sizeof slot.szMesh - 1);
  CopyLeft(slot.szName, o->szName, sizeof slot.szName - 1);
  // Whole units only: a draw distance of 480.7 comes back as 480.
  slot.nDrawDistance = static_cast<int32_t>(o->fDrawDistance);
  slot.position = o->position;
  slot.scale = o->scale;
  slot.orientation = o->orientation;
  slot.nFlags = static_cast<int32_t>(o->flags);
  slot.nFlags2 = static_cast<int32_t>(o->flags2);
  slot.nFlags3 = static_cast<int32_t>(o->flags3);
  slot.bStored = true;
  return true;
}

// Makes a stored part's object again and links it to its slot. On failure the slot keeps its
// description and its stored mark, so a later call can try once more.
bool CBuildingMgr::Recreate(BuildingMarker& m, uint32_t part) {
  BuildingPart& slot = m.Slot(part);
  if (slot.hObject) {
    Console.PrintStr2("CBuildingMgr::Recreate object part already exists for marker", m.Name());
    return false;
  }
  const bool debug = g_Settings.Debug != 0;
  if (debug) Console.PrintStr2("  CBuildingMgr::Recreate ", slot.szMesh);
  HOBJECT o = Engine.CreateObject(OBJ_MESH, slot.szMesh, static_cast<uint32_t>(slot.nFlags),
                                  static_cast<uint32_t>(slot.nFlags2), &slot.position, &slot.scale, &slot.orientation);
  if (!o) {
    Console.Printf("CBuildingMgr::Recreate FAILED to recreate part \"%s\" from marker \"%s\"", slot.szMesh, m.Name());
    return false;
  }
  if (debug) Console.Print("  Engine.AddObject OK.");
  ++m_nCreated;
  o->bStatic = true;
  slot.hObject = o;
  slot.pMarker = &m;
  o->pBuildingPart = &slot;
  o->hBuildingMarker = m.hMarker;
  o->fDrawDistance = static_cast<float>(slot.nDrawDistance);
  Engine.SetObjectFlags3(o, static_cast<uint32_t>(slot.nFlags3), ~0u);
  Engine.SetObjectName(o, slot.szName);
  Engine.SetObjectTransform(o, slot.position, slot.orientation, false);
  Engine.SetObjectScale(o, slot.scale);
  o->bBuildingRecheck = false;  // placed where it was kept, inside its marker
  Materials.AssignBuildingPart(o);
  // Cleared only after success; from now on, deleting the object leaves the slot free for AddPart.
  slot.bStored = false;
  if (debug) Console.Print("exit CBuildingMgr::Recreate");
  return true;
}

void CBuildingMgr::ShowParts(BuildingMarker& m) {
  if (HOBJECT d = m.hDisplay) {
    Renderer.RemoveObjectFromTextures(d);
    // The own mesh goes back before DropMergedMesh, which does not delete a mesh the display still
    // shows.
    if (m.pDisplayOwnMesh) d->pStrMesh = m.pDisplayOwnMesh;
    d->flags &= ~FLAG_VISIBLE;
  }
  DropMergedMesh(m);
  m.iStatus.store(kMarkerParts, std::memory_order_release);
}

// Restores the whole building in one call, without the per-frame limit of RestoreSlice, for
// callers that need every stored part back before they change the slots.
void CBuildingMgr::RecreateAll(BuildingMarker& m) {
  for (uint32_t i = 0; i < m.nParts; ++i) {
    BuildingPart& slot = m.parts[i];
    if (slot.hObject) {
      slot.hObject->flags |= FLAG_VISIBLE;
    } else if (slot.bStored) {
      if (Recreate(m, i))
        ++m.nRestored;
      else
        Console.PrintStr2("BuildingMgr FAILED to recreate part from marker ", m.Name());
    }
  }
  ShowParts(m);
  RefreshCopy(m);
}

void CBuildingMgr::DeleteLiveParts(BuildingMarker& m) {
  for (uint32_t i = 0; i < m.nParts; ++i)
    if (HOBJECT o = m.parts[i].hObject) Engine.DeleteObject(o);
  m.parts.clear();
  m.nParts = 0;
}

// --- the worker ---

void CBuildingMgr::MTUpdate() {
  ++m_nThreadTicks;
  if (MainGame.m_nFrame < kWorkerFromFrame || !m_bLoaded || !m_bWorkerEnabled) return;
  const float switchDistance = m_fSwitchDistance;
  const math::Float3 camera = Camera.WorkerPosition();
  for (uint32_t i = 0; i < m_nMarkers; ++i) {
    if (m_bStop) return;
    const std::shared_ptr<const BuildingMarkerCopy> copy = CopyOf(i);
    if (!copy || copy->nSlots == 0) continue;
    const bool near = math::Length(camera - copy->position) - copy->fRadius < switchDistance;
    std::atomic<int32_t>& status = m_Markers[i].iStatus;
    const int32_t state = status.load(std::memory_order_acquire);
    if (state == kMarkerParts && !near) {
      // Static markers are merged like the rest, but the branch below leaves them out, so the
      // worker never asks for their parts back.
      MTStworzDaneVerteksowIIndeksow(i);
    } else if (state == kMarkerWhole && near && !copy->bStatic) {
      int32_t expected = kMarkerWhole;
      // Exchanged rather than stored, so that a state the main thread has set since the load above
      // is not overwritten.
      status.compare_exchange_strong(expected, kMarkerRestoring, std::memory_order_acq_rel);
    }
  }
}

// Merges the suitable parts of one marker from its copy. A false return leaves the state at parts,
// so the next worker tick tries again while the camera is still far.
bool CBuildingMgr::MTStworzDaneVerteksowIIndeksow(uint32_t index) {
  if (index >= m_nMarkers) return false;
  BuildingMarker& m = m_Markers[index];
  const std::shared_ptr<const BuildingMarkerCopy> copy = CopyOf(index);
  if (!copy) {
    Console.PrintStrUint("CBuildingMgr::MTStworzDaneVerteksowIIndeksow Brak markera ", index);
    return false;
  }
  if (!copy->bDisplay) {
    const std::string line =
        std::string("CBuildingMgr::MTStworzDaneVerteksowIIndeksow Brak obiektu hDisplay dla markera ") + copy->szName;
    Console.Print(line.c_str());
    LogError(line.c_str());
    return false;
  }
  if (!MeshMgr.BeginAddingMeshes(&m)) return false;
  // Each part's world matrix times the inverse of the display's gives vertices in the display
  // object's space; drawing with the display's own transform then puts them back where the parts
  // stood.
  for (const BuildingPartCopy& part : copy->parts)
    if (MergesPart(*copy, part)) MeshMgr.AddMesh(&m, part.pMesh, MatrixMultiply(part.world, copy->displayInverse));
  if (!MeshMgr.EndAddingMeshes(&m)) return false;
  // Written before the exchange below, whose release pairs with the acquire in Update: once the
  // main thread sees the built state, it also sees this number.
  m.nMergedGeneration = copy->nGeneration;
  int32_t expected = kMarkerParts;
  m.iStatus.compare_exchange_strong(expected, kMarkerBuilt, std::memory_order_acq_rel);
  return true;
}

// --- the main thread's switch ---

void CBuildingMgr::SwitchToWhole(BuildingMarker& m) {
  // Parts changed while the worker merged them: the merge shows what is
  // gone, so it is dropped and made again.
  if (m.nMergedGeneration != m.nGeneration) {
    DropMergedMesh(m);
    m.iStatus.store(kMarkerParts, std::memory_order_release);
    return;
  }
  const bool debug = g_Settings.Debug != 0;
  if (debug) Console.PrintStr2("Switching to render whole building: ", m.Name());
  // Runs while the parts are still alive, before the display is shown.
  MeshMgr.CheckIfRebuild(&m);
  uint32_t removed = 0;
  for (uint32_t i = 0; i < m.nParts; ++i) {
    HOBJECT o = m.parts[i].hObject;
    if (!o || o == m.hDisplay || o->pActionParams || IsOwnedObject(o) || !Backup(static_cast<uint32_t>(m.index), i))
      continue;
    Engine.DeleteObject(o);
    m.parts[i].hObject = nullptr;  // also for an object the slot held without its link
    ++removed;
  }
  if (debug) Console.Printf("Switched, removed %u meshes from marker %s", removed, m.Name());
  m.hDisplay->flags |= FLAG_VISIBLE;
  m.nRestored = 0;
  // The deletions changed the parts, so the generation advances; the merge was already accepted
  // above and is not compared again while the building is whole.
  RefreshCopy(m);
  m.iStatus.store(kMarkerWhole, std::memory_order_release);
}

// Brings stored parts back a few per frame, leaving the merged mesh visible until the last slice
// so that the building has no gaps meanwhile.
void CBuildingMgr::RestoreSlice(BuildingMarker& m) {
  const bool debug = g_Settings.Debug != 0;
  if (debug) Console.PrintStr2("Switching to render small meshes of building: ", m.Name());
  const uint32_t limit = g_D3DMain.FastRender ? kFastRecreatePerFrame : kRecreatePerFrame;
  const bool farmHome = CompareNoCase(m.Name(), "farm_home") == 0;
  uint32_t made = 0;
  bool sliceFull = false;
  for (uint32_t i = 0; i < m.nParts; ++i) {
    const BuildingPart& slot = m.parts[i];
    if (slot.hObject || !slot.bStored) continue;
    if (made >= limit) {
      sliceFull = true;
      break;
    }
    if (!Recreate(m, i)) {
      Console.PrintStr2("BuildingMgr FAILED to recreate part from marker ", m.Name());
      continue;
    }
    ++made;
    ++m.nRestored;
    if (farmHome) Action.ApplyBoughtFurniture();
  }
  if (made) RefreshCopy(m);
  // A slice that reaches the limit waits for the next frame even if nothing is left. With ten
  // stored parts and a limit of five, two frames make five each and the third makes none and calls
  // ShowParts.
  if (sliceFull || made >= limit) {
    if (debug) Console.Print("End of series, continue");
    return;
  }
  if (debug) Console.PrintStrUint("Restored meshes: ", m.nRestored);
  ShowParts(m);
}

// The main thread's step for each frame: loads the file once, tests whether the camera is inside,
// finishes the changes the worker asked for, then handles moved objects.
void CBuildingMgr::Update() {
  const double start = HighResTimer(4);
  m_nCreated = m_nDeleted = 0;
  m_fSwitchDistance = Env.m_bTestWywalania ? kTestSwitchDistance : kSwitchDistance;
  m_bWorkerEnabled = g_Settings.UpdateBuildings != 0;
  if (!m_bLoaded && MainGame.m_nFrame > kFileAfterFrame) {
    Load();
    m_bLoaded = true;
  }
  InsideTest();
  for (uint32_t i = 0; i < m_nMarkers; ++i) {
    BuildingMarker& m = m_Markers[i];
    if (!m.hMarker || !m.hDisplay) continue;
    // Read once, so a marker takes at most one step per frame; a request the worker makes after
    // this read waits for the next frame.
    const int32_t state = m.iStatus.load(std::memory_order_acquire);
    if (state == kMarkerBuilt) SwitchToWhole(m);
    if (state == kMarkerRestoring) RestoreSlice(m);
  }
  RecheckObjects();
  const double took = HighResTimer(4) - start;
  if (took > kSlowBuildingWork) {
    Console.Printf("Timeof object recreation: %.3f, created HOBJECTs %u, deleted %u.", took, m_nCreated, m_nDeleted);
    Console.PrintStrFloat("BuildingMgr CheckObjectStatus time == ", static_cast<float>(took));
  }
}

// Runs only when the countdown has expired and the camera has moved at least 0.5 since the last
// test; the random share added to the countdown varies the interval.
void CBuildingMgr::InsideTest() {
  m_fInsideCountdown -= Engine.m_fFrameTime;
  const math::Float3 camera = Camera.m_vPosition;
  if (m_fInsideCountdown > 0.0f || math::Length(camera - m_vLastInsideTest) < kInsideMove) return;
  m_fInsideCountdown = 0.2f + RandomFloat(0.3f);
  m_bInside = false;
  m_pWBuilding = m_pWBuildingMarker = nullptr;
  m_vLastInsideTest = camera;
  for (uint32_t i = 0; i < m_nMarkers && !m_pWBuildingMarker; ++i)
    if (m_Markers[i].hMarker && InMarkerBox(m_Markers[i].hMarker, camera)) m_pWBuildingMarker = &m_Markers[i];
  if (!m_pWBuildingMarker) return;
  const math::Float3 directions[] = {Camera.m_vUp, Camera.m_vRight, -Camera.m_vRight, Camera.m_vForward,
                                     -Camera.m_vForward};
  int hits = 0;
  for (const math::Float3& d : directions) {
    SegmentHit hit;
    const math::Float3 to = camera + d * kInsideRay;
    if (TestSegment(camera, to, FilterBuildingPartMesh, nullptr, &hit) && hit.object &&
        hit.object->hBuildingMarker == m_pWBuildingMarker->hMarker)
      ++hits;
  }
  // Being in the marker's box is not enough: at least two of the five rays, up and to the four
  // sides, must hit parts of this same marker. With fewer hits m_pWBuildingMarker stays set, while
  // m_pWBuilding is null and m_bInside false.
  if (hits > 1) {
    m_bInside = true;
    m_pWBuilding = m_pWBuildingMarker;
  }
}

// --- moved objects ---

void CBuildingMgr::CollectParts(BuildingMarker& m) {
  Console.PrintStr2("Reiterate marker objects ", m.Name());
  const int32_t state = m.iStatus.load(std::memory_order_acquire);
  // Clearing the slots would lose the stored descriptions, so a whole building first gets its
  // objects back; they are then found again by the search below.
  if (state == kMarkerWhole) RecreateAll(m);
  if (m.iStatus.load(std::memory_order_acquire) != kMarkerParts) return;
  for (uint32_t i = 0; i < m.nParts; ++i)
    if (HOBJECT o = m.parts[i].hObject) Unlink(o);
  m.parts.clear();
  m.nParts = 0;
  for (StrObject& o : Engine.UsedObjects(FIRST_MESH_SLOT, FIRST_SKINNED_SLOT)) {
    // A scaffold piece is skipped on its own, as a single registration does.
    if (!IsPartCandidate(&o) || &o == m.hMarker || &o == m.hDisplay || !InMarkerBox(m.hMarker, o.worldCentre))
      continue;
    if (m.nParts >= MAX_BUILDING_MESHES) {
      Console.PrintStr2("BuildingMgr.FirstUpdate MAX_BUILDING_MESHES EXCEEDED for ", m.Name());
      break;
    }
    AddPart(m, &o, false);
    Console.PrintStr2("  Register object ", o.szName);
  }
  RefreshCopy(m);
}

void CBuildingMgr::RecheckObjects() {
  for (StrObject& o : Engine.UsedObjects(FIRST_MESH_SLOT, FIRST_SKINNED_SLOT)) {
    if (!o.bBuildingRecheck || o.type != OBJ_MESH) continue;
    if (BuildingMarker* m = o.pBuildingMarker) {
      m->position = o.position;
      CollectParts(*m);
      Console.Print("Marker change, all objects reiterated");
      o.bBuildingRecheck = false;
      continue;
    }
    if (BuildingPart* slot = o.pBuildingPart) {
      BuildingMarker* m = slot->pMarker;
      if (m && m->hMarker && InMarkerBox(m->hMarker, o.worldCentre)) {
        RefreshCopy(*m);  // moved within its building
        continue;
      }
      Console.PrintStr4("Object ", o.szName, " unregistering from ", m && m->hMarker ? m->Name() : "*UNKNOWN*");
      // The object leaves its old slot before RegisterPart, since a linked object is no candidate
      // and could not join another marker.
      slot->hObject = nullptr;
      Unlink(&o);
      if (m) RefreshCopy(*m);
    }
    RegisterPart(&o);
    if (BuildingPart* slot = o.pBuildingPart) {
      if (slot->pMarker)
        Console.PrintStr4("Object ", o.szName, " registered in marker ", slot->pMarker->Name());
      else
        Console.PrintStr3("Object ", o.szName, " registered in marker, but m==null!");
    }
    o.bBuildingRecheck = false;
  }
}

// --- questions ---

bool CBuildingMgr::IsMarkerRepaired(const BuildingMarker& m) const {
  if (m.iStatus.load(std::memory_order_acquire) != kMarkerParts) return false;
  for (uint32_t i = 0; i < m.nParts; ++i)
    if (HOBJECT o = m.parts[i].hObject; o && Materials.NeedsRepair(o)) return false;
  return true;
}

bool CBuildingMgr::IsBuildingRepaired(const char* name) {
  for (uint32_t i = 0; i < m_nMarkers; ++i)
    if (m_Markers[i].hMarker && CompareNoCase(m_Markers[i].Name(), name) == 0) return IsMarkerRepaired(m_Markers[i]);
  Console.PrintStr2("FAILED to find IsBuildingRepaired marker ", name ? name : "");
  // A building that is not there is not repaired: a yes paid the farm's
  // notices for buildings the world lacks.
  return false;
}
