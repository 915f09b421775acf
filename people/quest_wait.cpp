// What moves a waiting quest on: the per-frame waiting test of each running
// quest, and the hooks the other subsystems call when something happens.
// Advancing means running the quest from the command after its current one;
// a command whose object, field or villager is missing is passed over after
// its log line, so a faulty quest never blocks.
#include <cmath>
#include <cstring>

#include "engine/core/console.h"
#include "engine/core/strings.h"
#include "engine/engine.h"
#include "people/dialog.h"
#include "people/pmgr.h"
#include "people/quests.h"
#include "physics/truck.h"
#include "physics/vehicle_dsc.h"
#include "player/buildings.h"
#include "player/materials.h"
#include "player/player.h"
#include "ui/panel.h"
#include "world/field_mgr.h"

namespace {

constexpr float kShareDone = 0.85f;  // mow, sow, fertilize and the at_least counts
constexpr float kShareWorked = 0.96f;  // plow and cultivate
constexpr float kSpillSquared = 100.0f;  // 10 m
constexpr float kGrainFilled = 0.75f;

// The field of that name among all the records, or null.
const FieldInfo* FindFieldInfo(const char* name) {
  for (uint32_t i = 0; i < MAX_FIELDS; ++i)
    if (CompareNoCase(FieldMgr.m_Fields[i].szName, name) == 0) return &FieldMgr.m_FieldInfo[i];
  return nullptr;
}

// The fields in use whose share reaches the value.
int32_t CountFields(RelaxedAtomic<float> FieldInfo::*share) {
  int32_t count = 0;
  for (uint32_t i = 0; i < FieldMgr.m_dwFields && i < MAX_FIELDS; ++i)
    count += FieldMgr.m_FieldInfo[i].*share >= kShareDone;
  return count;
}

// The driven vehicle's record, or null.
const HTRUCK* DrivenTruck() { return Player.m_bDrive && Player.m_hObject ? Player.m_hObject->hTruck : nullptr; }

// Whether the field share of the command's field passed the bar; a missing
// field logs its line and counts as done.
bool FieldShareDone(const char* name, RelaxedAtomic<float> FieldInfo::*share, float bar, const char* missing) {
  const FieldInfo* field = FindFieldInfo(name);
  if (!field) {
    Console.PrintStr2(missing, name);
    return true;
  }
  return field->*share > bar;
}

int32_t CountDroppedPalletBoxes() {
  int32_t count = 0;
  for (int32_t i = FIRST_MESH_SLOT; i < FIRST_SKINNED_SLOT; ++i) {
    const StrObject& o = Engine.m_Objects[i];
    count += o.bUsed && o.bPalletBox && !o.bPlaced;
  }
  return count;
}

float Distance(const math::Float3& a, const math::Float3& b) { return math::Length(a - b); }

// The waiting test of one command: whether the quest goes on.
bool WaitIsOver(CQuestSystem& qs, const QSCommand* c) {
  switch (c->iCommand) {
    case QC_wait_repair: {
      HOBJECT o = Engine.FindObject(c->szParam1);
      if (!o) Console.PrintStr2("QSWaitRepair FAILED to find object ", c->szParam1);
      return !o || !Materials.NeedsRepair(o);
    }
    case QC_wait_rebuild: {
      HOBJECT o = Engine.FindObject(c->szParam1);
      if (!o) Console.PrintStr2("QSWaitRebuild FAILED to find object ", c->szParam1);
      return !o || !Materials.CanRebuild(o);
    }
    case QC_wait_repair_building:
      return BuildingMgr.IsBuildingRepaired(c->szParam1);
    case QC_wait_for_wide_tires: {
      const HTRUCK* t = Player.m_hObject ? Player.m_hObject->hTruck : nullptr;
      return t && t->dwWideTyres > 0;
    }
    case QC_gather_fruit:
      return CountDroppedPalletBoxes() >= c->iValue;
    case QC_plant_orchard:
    case QC_info:
    case QC_wait_end_dialogue:
      return true;
    case QC_wait:
      qs.TickWaitTimer();
      return qs.m_fWaitTimer < 0.0f;
    case QC_plow_at_least:
    case QC_cultivate_at_least:
    case QC_harvest_at_least: {
      auto share = c->iCommand == QC_plow_at_least      ? &FieldInfo::fPloughed
                   : c->iCommand == QC_cultivate_at_least ? &FieldInfo::fCultivated
                                                          : &FieldInfo::fHarvested;
      if (CountFields(share) < c->iCount) return false;
      AddPanelInfo("MP45", 0, nullptr, false, 0, kHudWhite);
      return true;
    }
    case QC_bale_at_least:
      if (FieldMgr.m_Stats.dwCounter[FieldStats::kBales] < static_cast<uint32_t>(std::max(c->iCount, 0))) return false;
      AddPanelInfo("MP45", 0, nullptr, false, 0, kHudWhite);
      return true;
    case QC_detach: {
      const HTRUCK* t = DrivenTruck();
      return t && !t->hAttachments[0];
    }
    case QC_attach: {
      const HTRUCK* t = DrivenTruck();
      HOBJECT a = t ? t->hAttachments[0] : nullptr;
      return a && a->hTruck && CompareNoCase(a->szName, c->szParam1) == 0;
    }
    case QC_exit:
      return !Player.m_bDrive;
    case QC_enter: {
      HOBJECT v = Player.m_bDrive ? Player.m_hObject : nullptr;
      if (!v || !v->hTruck) return false;
      if (CompareNoCase(v->szName, c->szParam1) == 0) return true;
      return CompareNoCase(c->szParam1, "tt_combine02a") == 0 && v->hTruck->pDsc && v->hTruck->pDsc->kombajn;
    }
    case QC_fill_grain: {
      HOBJECT o = Engine.FindObject(c->szParam1);
      if (!o) Console.PrintStr2("QSFillGrain CANNOT FIND ", c->szParam1);
      else if (!o->hTruck) Console.PrintStr2("QSFillGrain object NOT hTruck ", c->szParam1);
      return !o || !o->hTruck || o->hTruck->dFill > kGrainFilled;
    }
    case QC_mow:
      return FieldShareDone(c->szParam1, &FieldInfo::fHarvested, kShareDone, "QuestSystem: Field to QSMow NOT FOUND: ");
    case QC_fertilize:
      return FieldShareDone(c->szParam1, &FieldInfo::fSpread, kShareDone,
                            "QuestSystem: Field to QSFertilize NOT FOUND: ");
    case QC_plow:
      return FieldShareDone(c->szParam1, &FieldInfo::fPloughed, kShareWorked, "QuestSystem: Field to QSPlow NOT FOUND: ");
    case QC_cultivate:
      return FieldShareDone(c->szParam1, &FieldInfo::fCultivated, kShareWorked,
                            "QuestSystem: Field to QSCultivate NOT FOUND: ");
    case QC_sow:
      return FieldShareDone(c->szParam1, &FieldInfo::fSown, kShareDone, "QuestSystem: Field to QSSow NOT FOUND: ");
    case QC_enemy_dead:
    case QC_enemies_dead:
      qs.TickWaitTimer();
      return qs.m_fWaitTimer <= 0.0f;
    case QC_wait_end_hero_dialog:
      return !Dialog.IsHeroDialogActive();
    case QC_goto: {
      HOBJECT o = Engine.FindObject(c->szParam1);
      if (!o) Console.PrintStr3("QS: Goto target ", c->szParam1, " NOT found!");
      return !o || Distance(Player.m_vPosition, o->position) < c->fRange;
    }
    case QC_goto_actor: {
      const Postac* p = PMgr.FindActor(c->szParam1);
      if (!p) Console.PrintStr3("QS: Goto actor ", c->szParam1, " NOT found!");
      return !p || Distance(Player.m_vPosition, p->vPosition) < c->fRange;
    }
    case QC_actor_goto: {
      const Postac* p = PMgr.FindActor(c->szParam1);
      if (!p) {
        Console.PrintStr3("QS: actor_goto ", c->szParam1, " NOT found!");
        return true;
      }
      HOBJECT target = Engine.FindObject(c->szParam2);
      if (!target) {
        Console.PrintStr3("QS: actor_goto target ", c->szParam2, " NOT found!");
        return true;
      }
      const float dx = p->vPosition.x - target->position.x, dz = p->vPosition.z - target->position.z;
      return std::sqrt(dx * dx + dz * dz) < c->fRange;
    }
    case QC_use: {
      HOBJECT o = Engine.FindObject(c->szParam1);
      return !o || o->bActionDone;
    }
    case QC_wait_object_destroyed:
      return !Engine.FindObject(c->szParam1);
    default:  // enter_shop, wait_for_next_year, spill, bale and those that never move on
      return false;
  }
}

}  // namespace

void CQuestSystem::TickWaitTimer() {
  // The timer is one for every quest: each waiting quest taking the frame
  // time from it ended two waits of one second after half a second.
  if (m_nWaitTickedFrame == m_nUpdates) return;
  m_nWaitTickedFrame = m_nUpdates;
  m_fWaitTimer -= m_fFrameTime;
}

void CQuestSystem::Advance(QuestRecord* quest) { RunCommands(quest, quest->pCurrentCommand->pNext); }

void CQuestSystem::UpdateQuestWait(QuestRecord* quest) {
  // gather_fruit tests the command it moved on to in the same call.
  while (quest && quest->pCurrentCommand) {
    // The id is taken first: a job quest that finishes is freed, command and all.
    const int32_t id = quest->pCurrentCommand->iCommand;
    if (!WaitIsOver(*this, quest->pCurrentCommand)) return;
    Advance(quest);
    if (id != QC_gather_fruit) return;
  }
}

void CQuestSystem::AdvanceWaiting(int32_t command, HOBJECT object, bool matchName) {
  for (QuestRecord& q : m_Quests) {
    const QSCommand* c = q.pCurrentCommand;
    if (!c || c->iCommand != command) continue;
    if (matchName && CompareNoCase(c->szParam1, object->szName) != 0) continue;
    Advance(&q);
  }
}

namespace {
bool InUse(HOBJECT object) { return object && object->bUsed; }
}  // namespace

void CQuestSystem::HandleUse(HOBJECT object) {
  if (InUse(object)) AdvanceWaiting(QC_use, object, true);
}
void CQuestSystem::HandleBale() { AdvanceWaiting(QC_bale, nullptr, false); }
void CQuestSystem::HandleNextYear() { AdvanceWaiting(QC_wait_for_next_year, nullptr, false); }
void CQuestSystem::HandleEnter(HOBJECT vehicle) {
  if (InUse(vehicle)) AdvanceWaiting(QC_enter, vehicle, true);
}
void CQuestSystem::HandleExit(HOBJECT vehicle) {
  if (InUse(vehicle)) AdvanceWaiting(QC_exit, vehicle, false);
}
void CQuestSystem::HandleEnterShop() { AdvanceWaiting(QC_enter_shop, nullptr, false); }
void CQuestSystem::HandleAttach(HOBJECT object) {
  if (InUse(object)) AdvanceWaiting(QC_attach, object, true);
}
void CQuestSystem::HandleDetach(HOBJECT object) {
  if (InUse(object)) AdvanceWaiting(QC_detach, object, true);
}
void CQuestSystem::HandleRepair(HOBJECT object) {
  if (InUse(object)) AdvanceWaiting(QC_wait_repair, object, true);
}
void CQuestSystem::HandleRebuild(HOBJECT object) {
  if (InUse(object)) AdvanceWaiting(QC_wait_rebuild, object, true);
}

void CQuestSystem::HandleSpill(const math::Float3* point) {
  if (!point) return;
  for (QuestRecord& q : m_Quests) {
    const QSCommand* c = q.pCurrentCommand;
    if (!c || c->iCommand != QC_spill) continue;
    HOBJECT o = Engine.FindObject(c->szParam1);
    if (!o) {
      Console.PrintStr2("QS HandleSpill can't find object ", c->szParam1);
    } else {
      const math::Float3 d = *point - (o->worldMin + o->worldMax) * 0.5f;
      if (math::Dot(d, d) > kSpillSquared) continue;
    }
    Advance(&q);
  }
}
