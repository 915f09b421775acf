// The change of a building part: the repair with the plain repair (hand
// mode 1) and the rebuild with a material (hand mode 2), the material
// source that pays for it, and the console's upgrade of a whole building.
#include <algorithm>
#include <cmath>
#include <limits>

#include "audio/music.h"
#include "engine/core/console.h"
#include "engine/core/file_helpers.h"
#include "engine/core/settings.h"
#include "engine/core/strings.h"
#include "engine/engine.h"
#include "engine/engine_object.h"
#include "people/quests.h"
#include "player/buildings.h"
#include "player/materials.h"
#include "player/player.h"
#include "player/player_data.h"
#include "render/renderer.h"

namespace {

// With the ForceHit setting one call counts as ten hits and the work also runs ten times as fast.
// The first call is cut to the work needed, so it covers a part of up to ten units by itself.
constexpr float kForcedHits = 10.0f;
constexpr float kSoundInterval = 0.2f;
constexpr uint32_t kNewPartFlags = 0x81 | FLAG_NO_BODY;
// Both the starting value and the limit of the search: a source this far away or farther is not
// found.
constexpr float kNearestSource = 100000.0f;

bool IsOrdinaryMesh(HOBJECT o) { return o && o->bUsed && o->type == OBJ_MESH && !o->bSpecial; }

// The part of the path that the material makes: with the plain repair any
// repair part, else the part of that material.
const BuildingPartDef* PathPartOf(const BuildingDef* def, const BuildingPath& path, int32_t material) {
  // Ids for which the building has no part are passed over, and the first fitting part in path
  // order wins. With targets of materials -1, 2 and 5, the plain repair gets the first and
  // material 5 the third.
  for (int32_t i = 0; i < path.nCount; ++i) {
    const BuildingPartDef* part = CMaterials::FindBuildingPart(def, path.nParts[i]);
    if (!part) continue;
    if (material == kNoMaterial ? part->nMaterial < 0 : part->nMaterial == material) return part;
  }
  return nullptr;
}

// Reads the source unchecked: callers pass only an object they have tested for null.
void LogMaterialsFrom(HOBJECT source) {
  Console.PrintStrUintStrUint("Set m_hMaterialsFrom: ", source->pesel.time, " ",
                              static_cast<uint32_t>(source->pesel.random));
}

}  // namespace

// Does not touch m_hNewPart, so a caller ending a change must delete that object first.
void CMaterials::ResetChange() {
  m_bChangeActive = false;
  m_hChangeTarget = nullptr;
  m_fProgress = 0.0f;
  m_fHits = m_fWorkNeeded = 1.0f;
  m_fWorkSoundTimer = kSoundInterval;
  m_bWorking = false;
}

// The mark on the target is cleared before ResetChange drops the handle that leads to it. With no
// change under way this only sets the idle values again.
void CMaterials::AbandonChange() {
  if (m_hChangeTarget && m_hChangeTarget->bUsed) m_hChangeTarget->bInChange = false;
  if (m_hNewPart) Engine.DeleteObject(m_hNewPart);
  m_hNewPart = nullptr;
  ResetChange();
}

// One hit on a part. The first creates the new part and opens the change; later ones on the same
// target with the same material only raise m_fHits, the limit up to which UpdateChange lets the
// progress run. A part of 4 units thus takes four hits, each worked off before the next one
// counts.
void CMaterials::StartPartChange(HOBJECT target, int32_t material) {
  if (!IsOrdinaryMesh(target)) return;
  const bool forced = g_Settings.ForceHit != 0;
  const float hit = forced ? kForcedHits : 1.0f;
  m_fWorkSoundTimer = kSoundInterval;
  // While the last hit is still being worked off, further calls are dropped, even for another
  // target, so quick repeated calls cannot pile up hits.
  if (m_bChangeActive && (m_fHits > m_fProgress || m_bWorking)) return;
  RequestAmbientMusic();
  if (m_bChangeActive && target == m_hChangeTarget && material == m_iChangeMaterial) {
    m_fHits = forced ? m_fWorkNeeded : m_fHits + hit;
    return;
  }
  // Another target or material: the change under way is abandoned.
  AbandonChange();
  // The earlier change is already gone at this point, so a failure from here on leaves none under
  // way.
  const BuildingPath* path = FindBuildingPath(target->pBuilding, target->nBuildingPartId);
  if (!path) {
    Console.PrintStr3("CMaterials ERROR: ", target->szFileName, " is not repairable!");
    return;
  }
  const BuildingPartDef* part = PathPartOf(target->pBuilding, *path, material);
  if (!part) return;
  // Turned as the target is: the new part stands over the old one, not
  // beside it at the world's axes.
  HOBJECT created = Engine.CreateObject(OBJ_MESH, part->szMesh, kNewPartFlags, 0, &target->position, &target->scale,
                                        &target->orientation);
  if (!created) {
    Console.PrintStr2("FAILED to create ", part->szMesh);
    return;
  }
  // The change is recorded only once the new object exists; the failures above therefore need no
  // undoing.
  m_hChangeTarget = target;
  m_hNewPart = created;
  target->bInChange = true;
  created->flags |= FLAG_VISIBLE;
  CopyLeft(m_szNewMesh, part->szMesh, sizeof m_szNewMesh - 1);
  m_iNewPartId = part->nId;
  m_iChangeMaterial = material;
  m_bChangeActive = true;
  m_fWorkNeeded = target->fWorkAmount;
  // Work of 4 starts with 1 hit, or with 4 when forced (10 cut to 4). Work of 0 starts with 0 hits
  // and completes in the first update that adds any progress.
  m_fHits = std::min(hit, m_fWorkNeeded);
}

// Progress grows with time but is held at m_fHits. With work 4 and one hit it climbs to 1 and
// waits there, m_bWorking false, until StartPartChange raises the limit to 2; passing the fourth
// hit completes the change.
void CMaterials::UpdateChange() {
  // This is also the idle path. When the target goes out of use in mid-change, the new part
  // standing over it must be deleted here, as ResetChange would not do it.
  if (!m_hChangeTarget || !m_hChangeTarget->bUsed) {
    if (m_hNewPart) Engine.DeleteObject(m_hNewPart);
    m_hNewPart = nullptr;
    ResetChange();
    return;
  }
  const float forced = g_Settings.ForceHit ? kForcedHits : 1.0f;
  m_bWorking = false;  // true only in a frame in which the hands work
  // Condition 0 gives a factor of 0.5, condition 1 gives 1 and condition 9 gives 2; the inner max
  // keeps a negative condition out of the square root. The work factor is 1.1 up to a work of 5.5
  // and a fifth of the work beyond that.
  m_fProgress += Engine.m_fFrameTime * (std::sqrt(std::max(g_PlayerData.condition, 0.0f)) + 1.0f) * 0.5f *
                 std::max(m_fWorkNeeded * 0.2f, 1.1f) * forced;
  if (m_fHits > m_fProgress) {
    m_bWorking = true;
    m_fWorkSoundTimer -= Engine.m_fFrameTime;
    if (m_fWorkSoundTimer < 0.0f) m_fWorkSoundTimer = kSoundInterval;
  }
  // Meeting the limit is not enough: with hits equal to the work, the change completes in the
  // first update that passes them.
  if (m_fProgress <= m_fHits) return;
  if (m_fProgress >= m_fWorkNeeded)
    CompleteChange();
  else
    m_fProgress = m_fHits;
}

// Pays for a finished change. A source that holds too little does not stop the change; it is
// simply used up. Objects marked bMaterialKeep never run down.
void CMaterials::UseMaterial() {
  HOBJECT source = Player.m_hMaterialsFrom;
  if (!source || !source->bUsed || source->bMaterialKeep) return;
  // Two units of material for each unit of work: work 4 takes 8, so a source of 20 keeps 12. A
  // source of exactly 8 falls through to the lines below and is used up.
  const auto n = static_cast<uint32_t>(2.0f * m_fWorkNeeded);
  if (n < source->nMaterialCount) {
    source->nMaterialCount -= n;
    return;
  }
  source->nMaterialCount = 0;
  m_iCurrentMaterial = kNoMaterial;
  Player.SetHandMode(HAND_EMPTY);
  Player.DeleteMaterialsFrom();
}

void CMaterials::CompleteChange() {
  HOBJECT target = m_hChangeTarget;
  BuildingMarker* marker = BuildingMgr.MarkerOf(target);
  // Taken before the swap, so that the building is counted as completed only when this very part
  // makes it repaired, not on each later change.
  const bool wasRepaired = marker && BuildingMgr.IsMarkerRepaired(*marker);
  // The new mesh first: a swap to a mesh that cannot be had would take the
  // target out of use after the material was paid for.
  if (!EngineObject.ReplaceObjectMesh(target, m_szNewMesh)) {
    Console.Printf("CMaterials::UpdateChange Failed to create mesh %s", m_szNewMesh);
    LogErrorf("CMaterials::UpdateChange Failed to create mesh %s", m_szNewMesh);
  } else {
    UseMaterial();
    Player.m_hPartTarget = nullptr;
    Player.m_bPartRepairable = Player.m_bPartReplaceable = false;
    Player.m_bPartChanged = true;
    if (BuildingPart* slot = target->pBuildingPart) CopyLeft(slot->szMesh, m_szNewMesh, sizeof slot->szMesh - 1);
    // Asked as repair or anything else, because UseMaterial may just have emptied the hands; a
    // rebuild that used up its source is still reported as one.
    if (Player.m_iHandMode == HAND_REPAIR)
      QuestSystem.HandleRepair(target);
    else
      QuestSystem.HandleRebuild(target);
    // The quest calls above still find the old part id on the target. OnPartChanged and the
    // repaired test after it need the new one.
    target->nBuildingPartId = m_iNewPartId;
    BuildingMgr.OnPartChanged(target);
    if (marker && !wasRepaired && BuildingMgr.IsMarkerRepaired(*marker)) ++g_PlayerData.buildingsCompleted;
  }
  // Reached after a failed swap too: the target keeps its old part id, nothing is paid, and the
  // change ends either way.
  target->bInChange = false;
  if (m_hNewPart) Engine.DeleteObject(m_hNewPart);
  m_hNewPart = nullptr;
  ResetChange();
}

float CMaterials::GetWorkProgressPercent() const {
  if (m_fProgress <= 0.0f || m_fWorkNeeded <= 0.0f) return 0.0f;
  const float percent = std::clamp(m_fProgress / m_fWorkNeeded, 0.0f, 1.0f) * 100.0f;
  // Anything above 99 shows as 100, so 3.97 of 4 (99.25) reads as full; 1 of 4 reads 25.
  return percent > 99.0f ? 100.0f : percent;
}

void CMaterials::Render(gpu::DeviceContext* context) {
  if (!m_bChangeActive || !IsOrdinaryMesh(m_hChangeTarget) || !m_hNewPart) return;
  // The flag tells the old part (true) from the new one (false). Both opaque draws come before the
  // transparent ones, which blend over what is already drawn.
  Renderer.RenderChangeOpaque(context, m_hChangeTarget, m_hChangeTarget, true);
  Renderer.RenderChangeOpaque(context, m_hNewPart, m_hNewPart, false);
  Renderer.RenderChangeTransparent(context, m_hChangeTarget, m_hChangeTarget, true);
  Renderer.RenderChangeTransparent(context, m_hNewPart, m_hNewPart, false);
}

void CMaterials::RenderObjectPass(gpu::DeviceContext* context) {
  if (!m_bChangeActive || !IsOrdinaryMesh(m_hChangeTarget) || !m_hNewPart) return;
  Renderer.RenderChangeTranslucent(context, m_hChangeTarget, m_hChangeTarget, true);
  Renderer.RenderChangeTranslucent(context, m_hNewPart, m_hNewPart, false);
}

// --- the current material and its source ---

int32_t CMaterials::FindMaterialBySource(HOBJECT object) const {
  if (!object || !object->bUsed) return kNoMaterial;
  // The index is the material id. Undefined records are skipped, and if two materials name the
  // same source the lower id wins.
  for (int32_t i = 0; i < MAX_MATERIALS; ++i)
    if (m_pMaterials[i].bDefined && CompareNoCase(m_pMaterials[i].szSource, object->szFileName) == 0) return i;
  return kNoMaterial;
}

void CMaterials::SetCurrentMaterial(int32_t material) {
  // Cleared first, so an unknown id leaves no material current and returns before the hands or the
  // source are touched.
  m_iCurrentMaterial = kNoMaterial;
  if (material < 0 || material >= MAX_MATERIALS || !m_pMaterials[material].bDefined) return;
  m_iCurrentMaterial = material;
  Player.HideHands();
  const char* source = m_pMaterials[material].szSource;
  HOBJECT nearest = nullptr;
  float best = kNearestSource;
  for (StrObject& o : Engine.UsedObjects(FIRST_MESH_SLOT, FIRST_SKINNED_SLOT)) {
    if (o.type != OBJ_MESH || CompareNoCase(o.szFileName, source) != 0) continue;
    const float distance = math::Length(o.position - Player.m_vPosition);
    if (distance < best) {
      best = distance;
      nearest = &o;
    }
  }
  // With no source in range the material stays current, but no source is set here.
  if (!nearest) return;
  Player.m_hMaterialsFrom = nearest;
  LogMaterialsFrom(nearest);
}

// A source that matches no material still becomes the player's source, with no material current;
// null only clears the material and hides the hands.
void CMaterials::SetMaterialsFrom(HOBJECT source) {
  m_iCurrentMaterial = FindMaterialBySource(source);
  Player.HideHands();
  if (!source) return;
  Player.m_hMaterialsFrom = source;
  LogMaterialsFrom(source);
}

// --- the console's upgrade ---

void CMaterials::UpdatePodmiane() {
  BuildingMarker* m = BuildingMgr.m_pWBuilding;
  if (!m) return Console.Print("MaxUpgrade !m_pWBuilding");
  if (m->iStatus.load() != kMarkerParts) return Console.Print("MaxUpgrade m_pWBuilding->iStatus!=0");
  if (!m->hMarker) return Console.Print("MaxUpgrade m_pWBuilding->h == 0");
  Console.Printf("MaxUpgrade %s elements %u", m->Name(), m->nParts);
  // Each part goes straight to the end of its path, with no work and no material paid. Parts that
  // cannot change are logged and skipped, while a failed mesh swap ends the whole run.
  for (uint32_t i = 0; i < m->nParts; ++i) {
    HOBJECT o = m->parts[i].hObject;
    if (!o) {
      Console.Print("    No marker object");
      continue;
    }
    if (!o->pBuilding) {
      Console.PrintStr2(o->szFileName, " - unfixable");
      continue;
    }
    const BuildingPath* path = FindBuildingPath(o->pBuilding, o->nBuildingPartId);
    if (!path) {
      Console.PrintStr2(o->szFileName, " - no path");
      continue;
    }
    // Must come before the lookup of the last target, which indexes with nCount - 1.
    if (path->nCount == 0) {
      Console.PrintStr2(o->szFileName, " - pth NO targets");
      continue;
    }
    if (o->pBuilding->nParts == 0) {
      Console.Print("    No h->pBuilding");
      continue;
    }
    // The path's last target, by its id: the part whose mesh goes on is the
    // one whose id the object takes.
    const BuildingPartDef* target = FindBuildingPart(o->pBuilding, path->nParts[path->nCount - 1]);
    if (!target) {
      Console.Print("    MaxTarget >=pb->dwBP");
      continue;
    }
    if (!target->szMesh[0]) {
      Console.Print("  empty filename, continue");
      continue;
    }
    Console.PrintStr2("    switching to ", target->szMesh);
    if (!EngineObject.ReplaceObjectMesh(o, target->szMesh)) {
      Console.Printf("CMaterials::UpdatePodmiane Failed to create mesh %s", target->szMesh);
      LogErrorf("CMaterials::UpdatePodmiane Failed to create mesh %s", target->szMesh);
      return;  // the part keeps its mesh: taking it out of use lost it
    }
    if (Player.m_iHandMode == HAND_REPAIR)
      QuestSystem.HandleRepair(o);
    else
      QuestSystem.HandleRebuild(o);
    // Same order as in CompleteChange: quests first, then the new id, then OnPartChanged.
    o->nBuildingPartId = target->nId;
    if (BuildingPart* slot = o->pBuildingPart) CopyLeft(slot->szMesh, target->szMesh, sizeof slot->szMesh - 1);
    BuildingMgr.OnPartChanged(o);
  }
}
