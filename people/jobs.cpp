// The villagers' day: at six o'clock (and when the day is set) the daily
// flags are cleared, the salesmen restock, and an ordinary villager may
// offer the player a job: plow or cultivate a field, fix a building, or
// fetch another villager from far away. An offer is a quest of the
// villager's own, built here from quest commands; nobody's accepting it
// by the next morning withdraws it.
#include <cstdio>
#include <initializer_list>
#include <string>

#include "engine/core/console.h"
#include "engine/core/strings.h"
#include "engine/core/text_mgr.h"
#include "engine/engine.h"
#include "people/pmgr.h"
#include "people/quests.h"
#include "people/salesman_goods.h"
#include "platform/os/random.h"
#include "player/buildings.h"
#include "render/renderer.h"
#include "world/field_mgr.h"

namespace {

// The value is kept in the villager's nJobOffered. JOB_NONE has to stay 0, because the hero dialog
// writes a plain 0 there once the job is taken.
enum JobKind : uint8_t { JOB_NONE, JOB_PLOWING, JOB_FIXING, JOB_TRANSPORT, JOB_CULTIVATING };

constexpr int32_t kMostRunningQuests = 5;  // no offers while more run
constexpr int32_t kMostWaitingOffers = 3;
constexpr int kOfferChance = 7;  // one in
constexpr float kFieldReach = 500.0f;
constexpr float kBuildingReach = 120.0f;
constexpr float kTransportDistance = 2000.0f;
constexpr float kUnworkedShare = 0.75f;
constexpr int32_t kLeastOldParts = 10;
constexpr int32_t kRewardPerOldPart = 20;
constexpr int32_t kPlantsPerPlowingReward = 70;  // two units of reward per so many plants
constexpr int32_t kPlantsPerCultivatingReward = 90;
constexpr int32_t kMetresPerTransportReward = 8;
// Quest names are the giver's unique name followed by the target's, cut to this many characters.
constexpr size_t kJobNameLength = 31;
constexpr const char* kJobIcon = "hud_map_job.dds";
// The three bits FindField compares as a group: 0 means untouched ground, PF_PLOUGHED alone means
// ploughed but neither cultivated nor sown.
constexpr uint32_t kWorkedBits = PF_SOWN | PF_CULTIVATED | PF_PLOUGHED;

// One command of a job: its parameters, its number, its distance and the
// -waypoint and -objective options; empty texts are not set.
struct JobCommand {
  // The texts are borrowed pointers that have to live until AppendJobCommands has copied them. The
  // designated initialisers below rely on this order of the fields.
  int32_t id;
  const char* param1 = "";
  const char* param2 = "";
  float value = 0.0f;
  float distance = 10.0f;  // as a script's command has it
  const char* waypoint = "";
  const char* objective = "";
};

// The job quest's header in a free slot; null when none is free.
QuestRecord* NewJobQuest(const Postac* giver, const char* target, const char* titleKey, const char* objective,
                         int32_t reward) {
  // Builds everything but the commands. The reward is paid in cash as given and doubled as social
  // points, so 20 gives 20 and 40.
  QuestRecord* q = QuestSystem.GetFreeQuest();
  if (!q) return nullptr;
  QuestRecord::Reset(q);
  q->bNpcQuest = 1;
  char name[96];
  std::snprintf(name, sizeof name, "%s%s", giver->szUniqueName, target);
  CopyLeft(q->szName, name, kJobNameLength);
  CopyLeft(q->szGivenBy, giver->szUniqueName, sizeof q->szGivenBy - 1);
  q->hIcon = Renderer.AddTexture(kJobIcon, false);
  std::snprintf(q->szTitle, sizeof q->szTitle, "%s (%s)", TextMgr.GetText(titleKey), giver->szDisplayName);
  CopyLeft(q->szObjective, objective, sizeof q->szObjective - 1);
  CopyLeft(q->szWaypoint, target, sizeof q->szWaypoint - 1);
  q->iCashAward = reward;
  q->iSocialAward = 2 * reward;
  return q;
}

// Appends the commands; when the first cannot be, the slot is freed again
// ("FAILED to AddQuest") and false returned.
bool AppendJobCommands(QuestRecord* q, std::initializer_list<JobCommand> commands) {
  for (const JobCommand& j : commands) {
    QSCommand* c = QuestSystem.AppendCommand(q);
    if (!c) {
      // With at least one command in place the quest is kept and this one is passed over; a quest
      // without any command is given back.
      if (q->pFirstCommand) continue;
      Console.Print("FAILED to AddQuest");
      QuestRecord::Free(q);
      return false;
    }
    c->iCommand = j.id;
    // Commands are numbered in the order they are appended, and the count grows with them.
    c->iIndex = static_cast<uint32_t>(q->iNumCommands++);
    CopyLeft(c->szParam1, j.param1, sizeof c->szParam1 - 1);
    CopyLeft(c->szParam2, j.param2, sizeof c->szParam2 - 1);
    c->fValue = j.value;
    c->fRange = j.distance;
    CopyLeft(c->szNewWaypoint, j.waypoint, sizeof c->szNewWaypoint - 1);
    CopyLeft(c->szObjective, j.objective, sizeof c->szObjective - 1);
  }
  return true;
}

// The line of the quest's start in the log.
std::string StartLine(const char* format, const QuestRecord* q) {
  char line[160];
  std::snprintf(line, sizeof line, format, q->szName);
  return line;
}

// "Go back to <name>." as the return's objective.
std::string ReturnObjective(const Postac* giver) {
  char text[256];
  std::snprintf(text, sizeof text, "%s %s.", TextMgr.GetText(">GP21"), giver->szDisplayName);
  return text;
}

// Plowing and cultivating differ in their work command, its log line and
// its objective.
bool OfferFieldJob(Postac* giver, const char* field, int32_t reward, int32_t work, const char* verb,
                   const char* objective) {
  // The same key serves twice: with ">" to fetch the quest's own objective text, and bare as the
  // objective of its commands.
  char objectiveKey[16];
  std::snprintf(objectiveKey, sizeof objectiveKey, ">%s", objective);
  QuestRecord* q = NewJobQuest(giver, field, ">MT05", TextMgr.GetText(objectiveKey), reward);
  if (!q) return false;
  // The commands run in pairs around the work: field work is allowed before the player is sent to
  // the field and forbidden again before the way back, so the permission ends with the job. The
  // giver's thanks and liking come last.
  const char* g = giver->szUniqueName;
  char doing[96];
  std::snprintf(doing, sizeof doing, "%s %s", verb, field);
  // These strings are named locals because the command list holds just their c_str(). The start
  // line needs the quest's name, so it comes after NewJobQuest.
  const std::string start = StartLine("Start NPC quest %s", q), back = ReturnObjective(giver);
  // The liking goes to the giver: a likes_player naming nobody changes no one's.
  return AppendJobCommands(
      q, {{QC_print, start.c_str(), "", 2.0f}, {QC_print, doing, "", 2.0f},
          {.id = QC_wait, .value = 10.0f, .waypoint = field, .objective = objective},
          {QC_allow_field_work, field, "", 10.0f, 10.0f, field}, {QC_goto, field, "", 10.0f, 10.0f, field},
          {.id = work, .param1 = field, .waypoint = field, .objective = objective},
          {.id = QC_wait, .value = 10.0f, .objective = "DL05L15"}, {QC_forbid_field_work, field, "", 10.0f, 10.0f, g},
          {QC_goto, g, "", 6.0f, 6.0f, g, back.c_str()}, {.id = QC_actor_say, .param1 = g, .param2 = "DL2L42", .waypoint = "*"},
          {.id = QC_wait, .value = 5.0f}, {.id = QC_likes_player, .param1 = g, .value = 0.1f}});
}

// Among the field's arable plants, those whose worked bits are as given;
// the field counts when they are more than three quarters of them.
int32_t FindField(const math::Float3& position, char* name, uint32_t worked) {
  // Takes the first field in the manager's order that fits, not the nearest one. Fields that are
  // owned, reserved by a quest, without plants or more than 500 away are passed by.
  for (uint32_t i = 0; i < FieldMgr.m_dwFields && i < MAX_FIELDS; ++i) {
    const FieldRec& f = FieldMgr.m_Fields[i];
    if (f.bOwned || QuestSystem.IsFieldReserved(f.szName) || !f.pPlants || f.dwPlants == 0 ||
        math::Length(f.vCentre - position) > kFieldReach)
      continue;
    uint32_t arable = 0, matching = 0;
    for (uint32_t n = 0; n < f.dwPlants; ++n) {
      const uint32_t flags = PlantFlags(f.pPlants[n]);
      // Both bits are required; a plant with just one of them counts on neither side of the share.
      if ((flags & (PF_IN_FIELD | PF_ARABLE)) != (PF_IN_FIELD | PF_ARABLE)) continue;
      ++arable;
      matching += (flags & kWorkedBits) == worked;
    }
    // The share has to be exceeded: of 100 arable plants 75 are not enough and 76 are. With no
    // arable plant the test is 0 <= 0, so such a field is passed over and a returned count is
    // above zero.
    if (static_cast<float>(matching) <= kUnworkedShare * static_cast<float>(arable)) continue;
    CopyLeft(name, f.szName, FieldRec::kNameLength - 1);
    return static_cast<int32_t>(matching);
  }
  return 0;
}

// A part that is placed in the world is judged by its object's file and name, any other by the
// texts stored with it. "old_" in either one is enough.
bool IsOldPart(const BuildingPart& part) {
  const char* file = part.hObject ? part.hObject->szFileName : part.szMesh;
  const char* name = part.hObject ? part.hObject->szName : part.szName;
  return ContainsNoCase(file, "old_") || ContainsNoCase(name, "old_");
}

}  // namespace

int32_t CPMgr::FindFieldToPlow(const math::Float3& position, char* field) { return FindField(position, field, 0); }

int32_t CPMgr::FindFieldToCultivate(const math::Float3& position, char* field) {
  // Asks for ground that is ploughed and nothing more, so fields already cultivated or sown do not
  // match.
  return FindField(position, field, PF_PLOUGHED);
}

// Gives the number of old parts of the first unreserved building within reach that has at least
// ten, and copies its name. On 0 the name is left as it was; the buffer has to be as large as an
// object's szName.
int32_t CPMgr::FindBuildingToFix(const math::Float3& position, char* name) {
  for (uint32_t m = 0; m < BuildingMgr.m_nMarkers && m < BuildingMgr.m_Markers.size(); ++m) {
    const BuildingMarker& marker = BuildingMgr.m_Markers[m];
    const HOBJECT o = marker.hMarker;
    if (!o || math::Length(o->position - position) > kBuildingReach || QuestSystem.IsBuildingReserved(o->szName))
      continue;
    int32_t old = 0;
    for (uint32_t i = 0; i < marker.nParts && i < marker.parts.size(); ++i) old += IsOldPart(marker.parts[i]);
    if (old < kLeastOldParts) continue;
    CopyLeft(name, o->szName, sizeof o->szName - 1);
    return old;
  }
  return 0;
}

Postac* CPMgr::FindTransportTarget(const Postac* giver) {
  if (!giver || !m_pNPCs) return nullptr;
  // The first match in slot order is taken. The giver cannot be chosen, being at distance 0 from
  // itself, and villagers with an offer of their own are left out.
  for (int32_t i = 0; i < kMaxNPCs; ++i) {
    Postac& p = m_pNPCs[i];
    if (p.InUse() && p.pPhase && p.pPhase->bot && p.pDsc && !p.pDsc->animal && p.nJobOffered == JOB_NONE &&
        math::Length(p.vPosition - giver->vPosition) >= kTransportDistance)
      return &p;
  }
  return nullptr;
}

bool CPMgr::OfferPlowingJob(Postac* giver, const char* field, int32_t reward) {
  return OfferFieldJob(giver, field, reward, QC_plow, "plowing", "OT055");
}

bool CPMgr::OfferCultivatingJob(Postac* giver, const char* field, int32_t reward) {
  return OfferFieldJob(giver, field, reward, QC_cultivate, "cultivating", "AT124");
}

// Follows the field job's course, but waits for the building's repair in place of field work, so
// no permission has to be given and taken back.
bool CPMgr::OfferFixingJob(Postac* giver, const char* building, int32_t reward) {
  QuestRecord* q = NewJobQuest(giver, building, ">AT94", TextMgr.GetText(">OT077"), reward);
  if (!q) return false;
  const char* g = giver->szUniqueName;
  char doing[96];
  std::snprintf(doing, sizeof doing, "fixing %s", building);
  const std::string start = StartLine("Start NPC quest %s", q), back = ReturnObjective(giver);
  return AppendJobCommands(
      q, {{QC_print, start.c_str(), "", 2.0f}, {QC_print, doing, "", 2.0f},
          {.id = QC_wait, .value = 10.0f, .waypoint = building, .objective = "OT077"},
          {QC_goto, building, "", 10.0f, 10.0f, building},
          {.id = QC_wait_repair_building, .param1 = building, .waypoint = building, .objective = "OT077"},
          {.id = QC_wait, .value = 2.0f, .objective = "DL05L15"}, {QC_goto, g, "", 6.0f, 6.0f, g, back.c_str()},
          {.id = QC_actor_say, .param1 = g, .param2 = "DL2L42", .waypoint = "*"}, {.id = QC_wait, .value = 5.0f},
          {.id = QC_likes_player, .param1 = g, .value = 0.1f}});
}

// Two talks carry this job: "Q_pickup1" with the passenger and "Q_pickup2" with the giver. Each is
// followed by a wait for its end, so the quest does not move on while it is still running.
bool CPMgr::OfferTransportJob(Postac* giver, Postac* other, int32_t reward) {
  char objective[256];
  std::snprintf(objective, sizeof objective, "%s %s", TextMgr.GetText(">AT107"), other->szDisplayName);
  const char* o = other->szUniqueName;
  QuestRecord* q = NewJobQuest(giver, o, ">AT106", objective, reward);
  if (!q) return false;
  const char* g = giver->szUniqueName;
  char from[96];
  std::snprintf(from, sizeof from, "transporting from %s", o);
  const std::string start = StartLine("Start NPC transport quest %s", q);
  return AppendJobCommands(
      q, {{QC_print, start.c_str(), "", 2.0f}, {QC_print, from, "", 2.0f},
          {.id = QC_wait, .value = 10.0f, .waypoint = o, .objective = "AT107"}, {QC_goto, o, "", 4.0f, 4.0f, o},
          {.id = QC_hero_dialog, .param1 = "Q_pickup1", .param2 = o, .waypoint = "*"},
          {.id = QC_wait_end_hero_dialog, .value = 10.0f}, {.id = QC_wait, .value = 2.0f},
          {QC_goto, g, "", 4.0f, 4.0f, g, "AT108"},
          {.id = QC_hero_dialog, .param1 = "Q_pickup2", .param2 = g, .waypoint = "*"},
          {.id = QC_wait_end_hero_dialog, .value = 10.0f}, {.id = QC_wait, .value = 2.0f},
          {.id = QC_likes_player, .param1 = g, .value = 0.1f}});
}

// One pass over all villagers for the new day. For each it clears the daily flags, restocks a
// salesman or, for others who may offer work, withdraws an old offer and perhaps makes a new one.
void CPMgr::DailyUpdate() {
  if (!m_pNPCs) return;
  // The running quests are counted once, since offers made here do not run yet. The waiting ones
  // are kept up to date in the loop, so the limit also holds within one morning.
  const int32_t running = QuestSystem.CountRunningQuests();
  int32_t waiting = QuestSystem.CountWaitingNpcQuests();
  for (int32_t i = 0; i < kMaxNPCs; ++i) {
    Postac& p = m_pNPCs[i];
    if (!p.InUse()) continue;
    p.bGiftToday = 0;
    p.bHungry = 0;
    if (p.pDsc && p.pDsc->salesman) {
      CInventory& items = p.Inventory.items;
      for (const GoodsDraw& g : kSalesmanGoods)
        if (items.Count(g.item) == 0) items.Add(g.item, os::rand() % g.spread + g.least);
      AddMissingSalesmanTools(items);
      continue;
    }
    if (p.bNeverOffersJobs || !p.pDsc || p.pDsc->animal || !p.pPhase || !p.pPhase->bot || p.bWife || p.bKid1 ||
        p.bKid2)
      continue;
    QuestRecord* job = QuestSystem.FindNpcQuest(&p);
    // A quest without a current command has not been accepted. Freeing it lowers the waiting
    // count, so this villager may offer something new the same morning. An accepted one is kept
    // and blocks a further offer below.
    if (job && !job->pCurrentCommand) {
      p.nJobOffered = JOB_NONE;
      QuestRecord::Free(job);
      job = nullptr;
      --waiting;
    }
    // Both limits are tested with ">", so an offer can still be made with five quests running or
    // three waiting.
    if (running > kMostRunningQuests || waiting > kMostWaitingOffers || job) continue;
    if (os::rand() % kOfferChance != 0) {
      p.nJobOffered = JOB_NONE;
      continue;
    }
    // Ten equal draws: 0 to 2 plow, 3 to 5 fix, 6 and 7 transport, 8 and 9 cultivate. When the
    // drawn kind finds no target, no other kind is tried and the villager offers nothing today.
    const int r = os::rand() % 10;
    JobKind kind = JOB_NONE;
    int32_t reward = 0;
    bool offered = false;
    if (r <= 2) {
      char field[FieldRec::kNameLength] = {};
      const int32_t count = FindFieldToPlow(p.vPosition, field);
      kind = JOB_PLOWING;
      // Whole-number division after doubling: 700 plants give 1400 / 70 = 20.
      reward = count * 2 / kPlantsPerPlowingReward;
      offered = count > 0 && OfferPlowingJob(&p, field, reward);
    } else if (r <= 5) {
      char building[sizeof StrObject::szName] = {};
      const int32_t count = FindBuildingToFix(p.vPosition, building);
      kind = JOB_FIXING;
      // At least ten old parts are needed, so a fixing job pays 200 or more.
      reward = count * kRewardPerOldPart;
      offered = count > 0 && OfferFixingJob(&p, building, reward);
    } else if (r <= 7) {
      Postac* other = FindTransportTarget(&p);
      kind = JOB_TRANSPORT;
      // The distance is cut to whole metres before the division: 2400 metres pay 300, and the
      // least distance of 2000 pays 250.
      reward = other ? static_cast<int32_t>(math::Length(other->vPosition - p.vPosition)) / kMetresPerTransportReward
                     : 0;
      offered = other && OfferTransportJob(&p, other, reward);
    } else {
      char field[FieldRec::kNameLength] = {};
      const int32_t count = FindFieldToCultivate(p.vPosition, field);
      kind = JOB_CULTIVATING;
      reward = count * 2 / kPlantsPerCultivatingReward;
      offered = count > 0 && OfferCultivatingJob(&p, field, reward);
    }
    if (!offered) continue;
    // Counted at once for the villagers still to come. Setting nJobOffered also keeps this one
    // from being picked as the passenger of a later transport job.
    ++waiting;
    p.nJobOffered = kind;
    p.nJobReward = reward;
  }
}
