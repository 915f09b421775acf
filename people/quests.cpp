// Starting, activating and selecting quests, the per-frame quest update and
// the lookups the villagers' job offers and the HUD ask of the quests.
#include <cstring>
#include <string>

#include "engine/core/console.h"
#include "engine/core/strings.h"
#include "engine/engine.h"
#include "engine/engine_object.h"
#include "engine/main_game.h"
#include "engine/save_mgr.h"
#include "people/quests.h"
#include "player/player.h"
#include "render/camera.h"
#include "render/renderer.h"
#include "ui/panel.h"

namespace {

// Quests leave the idle state here by name, by default at world entry, or by the player coming
// near, and RunCommands then takes them to their first waiting command. Update drives the rest: a
// quest with a current command goes to UpdateQuestWait, an idle one to the distance test. The
// selected quest supplies the HUD marker, refreshed after the quests have moved. The lookups walk
// the same records and change nothing but the logging flag.
constexpr uint32_t kFirstQuestFrame = 40;
constexpr float kReservedSquared = 8100.0f;  // 90 m around the game start point

// Null passes through as false, so a FindQuest result can be handed straight in. A quest already
// running still qualifies, and StartQuest then runs it from its first command again.
bool Startable(const QuestRecord* q) { return q && !q->bFinished && q->pFirstCommand; }

}  // namespace

// --- starting and selecting ---

bool CQuestSystem::StartQuest(QuestRecord* quest) {
  if (!Startable(quest)) return false;
  quest->bActive = 1;
  RunCommands(quest, quest->pFirstCommand);
  ShowQuestActivatedInfo(quest);
  return true;
}

// Marks the quest without running it. An idle quest stays idle, but Update's distance test then
// takes it even while auto-activation is forbidden.
bool CQuestSystem::ActivateQuest(QuestRecord* quest) {
  if (!Startable(quest)) return false;
  quest->bActive = 1;
  return true;
}

// The result tells of the start, not of the selection: an existing selection is kept, and
// SelectQuest turns down a quest whose commands ran out at once.
bool CQuestSystem::StartQuestByName(const char* name) {
  QuestRecord* q = FindQuest(name);
  if (!q || !StartQuest(q)) return false;
  if (!m_pSelectedQuest) SelectQuest(q);
  return true;
}

bool CQuestSystem::ActivateQuestByName(const char* name) {
  QuestRecord* q = FindQuest(name);
  if (!q || !ActivateQuest(q)) return false;
  if (!m_pSelectedQuest) SelectQuest(q);
  return true;
}

// A refusal leaves the former selection in place. The quest must be standing on a command, so
// being active is not enough.
bool CQuestSystem::SelectQuest(QuestRecord* quest) {
  if (!quest || quest->bFinished || !quest->bActive || !quest->pCurrentCommand) return false;
  m_pSelectedQuest = quest;
  Console.PrintStr4("CQS::SelectQuest sets Current Waypoint for ", quest->szName, " to ", quest->szCurrentWaypoint);
  if (quest->szCurrentWaypoint[0]) EngineObject.SetDirectionTarget(quest->szCurrentWaypoint);
  return true;
}

bool CQuestSystem::SelectQuestByName(const char* name) { return SelectQuest(FindQuest(name)); }

void CQuestSystem::ReapplyFov() {
  if (!m_bFovOverride) return;
  Camera.m_fFieldOfView = m_fFovOverride;
  Camera.BuildProjection();
}

// --- the update ---

void CQuestSystem::Update() {
  // The first update waits for this too, so default quests do not start before frame 40.
  if (MainGame.m_nFrame < kFirstQuestFrame) return;
  if (!m_bFirstUpdateDone) FirstUpdate();
  m_fFrameTime = Engine.m_fFrameTime;
  // Must change before the loop: TickWaitTimer compares it with the last ticked update, so that
  // several waiting quests take the frame time once between them.
  ++m_nUpdates;
  for (QuestRecord& q : m_Quests) {
    // Asked once: a missing icon was looked up, and logged twice, for all 512 slots every frame.
    if (!q.hIcon && !m_bJobIconMissing) {
      q.hIcon = Renderer.AddTexture("hud_map_job.tga", false);
      m_bJobIconMissing = !q.hIcon;
    }
    if (q.bFinished) continue;
    if (q.pCurrentCommand) {
      UpdateQuestWait(&q);
      continue;
    }
    const bool verbose = m_bVerboseOnce && q.szName[0];
    if (verbose) Console.PrintStr2("  inactive quest: ", q.szName);
    if (!m_bAutoActivateQuestsAllowed && !q.bActive) {
      if (verbose) Console.Print("!m_bAutoActivateQuestsAllowed");
      continue;
    }
    if (q.AutoActivateDistance <= 1) {
      if (verbose) Console.Print("    NO AutoActivateDistance");
      continue;
    }
    if (verbose) Console.PrintStrUint("    AutoActivateDistance == ", q.AutoActivateDistance);
    HOBJECT waypoint = q.hLastWaypoint;
    if (!waypoint) {
      if (verbose) Console.Print("    NO hLastWaypoint");
      continue;
    }
    const float d = math::Length(Player.m_vPosition - waypoint->position);
    if (verbose) {
      Console.Printf("    hLastWaypoint %s, player dist == %f", waypoint->szName, static_cast<double>(d));
      Console.PrintStr2("    hLastPoint ", waypoint->szFileName);
      Console.PrintVec3("    pos hLastWaypoint == ", waypoint->position);
      Console.PrintStrInt("    HOBJECT id == ", waypoint->nSlot);
    }
    // Strictly nearer: with a distance of 50 the quest starts at 49.9 m, not at 50. StartQuest
    // itself turns down slots without commands.
    if (static_cast<float>(q.AutoActivateDistance) > d) StartQuest(&q);
  }
  m_bVerboseOnce = 0;
  RefreshWaypoint();
}

void CQuestSystem::FirstUpdate() {
  // Default quests start only in a world not loaded from a save; the flag and the story quest's
  // change below apply to both.
  if (!SaveMgr.m_bFromSave) {
    Console.Print("CQuestSystem::FirstUpdate");
    for (QuestRecord& q : m_Quests)
      if (q.pFirstCommand && q.bDefault) StartQuest(&q);
  }
  m_bFirstUpdateDone = 1;
  FixStoryQuest();
}

// Edits the commands in place, which also reaches a quest already standing on one, since the
// waiting test reads name and range afresh. A second run finds no old name left to change.
void CQuestSystem::FixStoryQuest() {
  QuestRecord* q = FindQuest("Lydia1_meet");
  if (!q) return;
  Console.Print("Fixing Lydia1 quest");
  for (QSCommand* c = q->pFirstCommand; c; c = c->pNext) {
    if (c->iCommand != QC_goto || CompareNoCase(c->szParam1, "steve1v1") != 0) continue;
    CopyLeft(c->szParam1, "lydia1v1", sizeof c->szParam1 - 1);
    c->fRange = 2000.0f;
  }
}

// The HUD's marker: the object the selected quest's current waypoint names.
void CQuestSystem::RefreshWaypoint() {
  const QuestRecord* q = m_pSelectedQuest;
  // Looked up anew at each update, so the marker follows a moving object and goes when the object
  // or the current command does.
  HOBJECT o = q && q->pCurrentCommand && q->szCurrentWaypoint[0] && std::strcmp(q->szCurrentWaypoint, "*") != 0
                  ? Engine.FindObject(q->szCurrentWaypoint)
                  : nullptr;
  m_bHasWaypoint = o != nullptr;
  if (o) m_CurrentWaypoint = QuestWaypoint{o->position, 0, 0};
}

// --- lookups ---

bool CQuestSystem::IsBuildingReserved(const char* name) {
  if (!name || !name[0]) return false;
  if (HOBJECT o = Engine.FindObject(name)) {
    HOBJECT start = Engine.FindObject("game_start_point");
    // Without a start point, the distance is measured from the world origin.
    const math::Float3 home = start ? start->position : math::Float3{};
    const math::Float3 d = o->position - home;
    // Squares are compared: an offset of 60 by 60 m gives 7200, under 8100, so it is reserved.
    if (math::Dot(d, d) < kReservedSquared) return true;
  }
  // The whole list counts, not just the commands ahead, so a building stays reserved until the
  // quest finishes, even if the quest has not started.
  for (const QuestRecord& q : m_Quests) {
    if (!q.pFirstCommand || q.bFinished) continue;
    for (const QSCommand* c = q.pFirstCommand; c; c = c->pNext)
      if ((c->iCommand == QC_wait_repair_building || c->iCommand == QC_wait_rebuild_building) &&
          CompareNoCase(c->szParam1, name) == 0)
        return true;
  }
  return false;
}

bool CQuestSystem::IsFieldReserved(const char* name) {
  if (!name || !name[0]) return false;
  for (const QuestRecord& q : m_Quests) {
    if (!q.pFirstCommand || q.bFinished) continue;
    for (const QSCommand* c = q.pFirstCommand; c; c = c->pNext) {
      const int32_t id = c->iCommand;
      // Sowing, mowing and fertilizing do not reserve a field.
      const bool fieldWork = id == QC_plow || id == QC_cultivate || id == QC_plow_at_least ||
                             id == QC_cultivate_at_least || id == QC_cut_field;
      if (fieldWork && CompareNoCase(c->szParam1, name) == 0) return true;
    }
  }
  return false;
}

int32_t CQuestSystem::CountRunningQuests() {
  int32_t n = 0;
  for (const QuestRecord& q : m_Quests) n += q.pFirstCommand && !q.bFinished && q.pCurrentCommand;
  return n;
}

// Waiting here means not yet running: job quests with commands but no current one.
int32_t CQuestSystem::CountWaitingNpcQuests() {
  int32_t n = 0;
  for (const QuestRecord& q : m_Quests) n += q.pFirstCommand && q.bNpcQuest && !q.pCurrentCommand;
  return n;
}

bool CQuestSystem::IsMainQuestFinished() {
  const QuestRecord* q = FindQuest("main");
  return q && q->bFinished;
}

void CQuestSystem::ListQuests() {
  for (const QuestRecord& q : m_Quests) {
    if (!q.pFirstCommand) continue;
    if (const QSCommand* c = q.pCurrentCommand) {
      Console.PrintStr2("Active QS: ", q.szName);
      Console.PrintStr4("  Active command: ", QuestCommandNames[c->iCommand], " ", c->szParam1);
    } else {
      Console.PrintStr2("  inActive QS: ", q.szName);
    }
  }
  // Makes the next update log why idle quests do or do not start; that update clears it after its
  // loop.
  m_bVerboseOnce = 1;
}
