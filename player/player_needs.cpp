// The status record's life in play: the needs and their messages, the
// achievements and the progress values.
#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/main_game.h"
#include "engine/core/math_helpers.h"
#include "people/animals.h"
#include "people/quests.h"
#include "physics/truck.h"
#include "physics/vehicle_dsc.h"
#include "platform/os/random.h"
#include "player/action.h"
#include "player/player.h"
#include "ui/menu.h"
#include "ui/panel.h"
#include "world/env.h"
#include "world/field_mgr.h"

namespace {

// A full stomach lasts 12 game hours, a night's sleep 18.
constexpr float kEatPerGameSecond = 0.000023148148f;
// This is 1 / 64800, as 18 hours hold 64800 game seconds; the eating rate is 1 / 43200 in the same
// way.
constexpr float kSleepPerGameSecond = 0.000015432099f;
constexpr uint32_t kMessagesFromFrame = 100;
// Counted in unscaled frame time, so the speed of the game clock does not change how often
// complaints come.
constexpr float kComplaintInterval = 90.0f;
constexpr float kRefill = 0.1f;  // a rise this big in one frame: the player ate or slept
// Sleep falls through this on its way from rested to tired. The stated
// test (from 0.55 or more to below 0.45 in one frame) is never met by the
// gradual fall, so the message comes where Sleep crosses the middle.
constexpr float kTiredThreshold = 0.5f;
constexpr float kRefillVoicedAt = 0.4f;
constexpr float kFarmerShare = 0.9f;
constexpr uint32_t kTreasureChestsToOpen = 30;
constexpr int32_t kAnimalsForBreeder = 10;

// Shows a message given as a text key without its ">".
void Say(const char* key) { AddPanelInfo(key, 0, nullptr, false, 0, EMenu::kTextColour); }

// True in the one frame of a fall that passes the threshold: 0.6501 to 0.6499 passes 0.65, and in
// the next frame the previous value is already below it. A rise never counts, and a value resting
// exactly on the threshold still counts as above.
bool Crossed(float previous, float current, float threshold) { return previous >= threshold && current < threshold; }

// One of `count` keys, uniformly.
const char* AnyOf(const char* const* keys, int count) { return keys[os::rand() % count]; }

// The keywords the player's own vehicles have between them, as a bit set
// (the definitions of old tractors left out when asked).
enum Keyword : uint32_t {
  KW_TRAKTOR = 1 << 0, KW_KOMBAJN = 1 << 1, KW_BALE_OR_GRAIN = 1 << 2, KW_KULTYWATOR = 1 << 3,
  KW_PLUG = 1 << 4,    KW_SIEWNIK = 1 << 5, KW_CAR = 1 << 6,           KW_HEDER = 1 << 7,
  KW_PRASA = 1 << 8,   KW_KOSIARKA = 1 << 9, KW_NAWOZ = 1 << 10,       KW_DUNG = 1 << 11,
};
// The bits add up over the vehicles, so a set can be completed by several of them: one with
// KW_TRAKTOR (1) and one with KW_PLUG (16) give 17. A single definition may also set several bits.
uint32_t OwnKeywords(bool leaveOutOldTractors) {
  uint32_t keywords = 0;
  for (StrObject& o : Engine.UsedObjects(FIRST_MESH_SLOT, g_nEndMeshes)) {
    const HTRUCK* t = o.hTruck;
    if (!t || !t->bUsable || !t->pDsc) continue;
    const VehicleDsc& d = *t->pDsc;
    // An implement that old tractors can pull is left out along with the old tractors themselves.
    if (leaveOutOldTractors && (d.old_tractor || d.old_tractors_can_attach)) continue;
    const struct {
      bool has;
      Keyword keyword;
    } kinds[] = {{d.traktor != 0, KW_TRAKTOR}, {d.kombajn != 0, KW_KOMBAJN}, {d.bale || d.grain, KW_BALE_OR_GRAIN},
                 {d.kultywator != 0, KW_KULTYWATOR}, {d.plug != 0, KW_PLUG}, {d.siewnik != 0, KW_SIEWNIK},
                 {d.car != 0, KW_CAR}, {d.heder != 0, KW_HEDER}, {d.prasa != 0, KW_PRASA},
                 {d.kosiarka != 0, KW_KOSIARKA}, {d.nawoz != 0, KW_NAWOZ}, {d.dung != 0, KW_DUNG}};
    for (const auto& k : kinds)
      if (k.has) keywords |= k.keyword;
  }
  return keywords;
}

// Sums what is usable now, so the total drops when a vehicle stops being usable. The achievement
// tested against it stays, because the flag is never cleared here.
double OwnOdometers() {
  double sum = 0.0;
  for (StrObject& o : Engine.UsedObjects(FIRST_MESH_SLOT, g_nEndMeshes))
    if (o.hTruck && o.hTruck->bUsable) sum += o.hTruck->dOdometer;
  return sum;
}

// Owned fields, and of them those whose ploughed, cultivated and sown
// shares are all above 0.9.
void CountOwnFields(uint32_t* owned, uint32_t* worked) {
  *owned = *worked = 0;
  // Bounded by the array size as well as the field count, so a larger count cannot run past the
  // arrays.
  for (uint32_t i = 0; i < FieldMgr.m_dwFields && i < MAX_FIELDS; ++i) {
    if (!FieldMgr.m_Fields[i].bOwned) continue;
    ++*owned;
    const FieldInfo& f = FieldMgr.m_FieldInfo[i];
    // All three shares must pass, and strictly: 0.95, 0.95 and 0.9 do not count as worked.
    if (f.fPloughed > kFarmerShare && f.fCultivated > kFarmerShare && f.fSown > kFarmerShare) ++*worked;
  }
}

bool MainQuestFinished() { return QuestSystem.IsMainQuestFinished(); }
bool FarmBuildingsFinished() { return Action.FarmBuildingsDone(); }
bool TreasureChestsOpened() { return Action.OpenedChests() >= kTreasureChestsToOpen; }
// Both kinds count together, so 6 cows and 4 hens are enough.
bool AnimalsOwned() { return Animals.m_nCows + Animals.m_nHens >= kAnimalsForBreeder; }

}  // namespace

// Lowers the needs, compares them with the values of the previous run to choose messages, then
// derives the condition and stores the values for the next run. An open menu returns before
// anything is stored, so a change made meanwhile appears as a single jump in the first run
// afterwards.
void CPlayer::UpdateNeeds() {
  if (Menu.m_bActive) return;
  PlayerData& d = g_PlayerData;
  const float dt = Engine.m_fFrameTime;
  // With a clock speed of 60 a frame of 0.02 gives 1.2 game seconds, and a full stomach empties in
  // 720 real seconds.
  const float gameSeconds = dt * Env.m_fClockSpeed;
  d.eat = std::clamp(d.eat - gameSeconds * kEatPerGameSecond, 0.0f, 1.0f);
  // Tiredness stands still while the player has a seat; hunger goes on.
  if (!Action.m_hSeat) d.sleep -= gameSeconds * kSleepPerGameSecond;
  d.sleep = std::clamp(d.sleep, 0.0f, 1.0f);

  // The timer starts again from zero here, so no complaint can follow until a whole interval after
  // the cursor mode ends.
  if (m_bCursorMode || MainGame.m_nFrame <= kMessagesFromFrame) {
    m_fComplaintTimer = 0.0f;
  } else {
    m_fComplaintTimer += dt;
    const float eat = d.eat, lastEat = m_fLastEat;
    // A refill replaces the hunger messages for this frame. The gradual fall gives a negative
    // difference and takes the other branch.
    if (eat - lastEat > kRefill) {
      // Chosen by the level reached, not by the size of the rise: ending at 0.3 gives M50, at 0.6
      // M51 and at 0.9 M54.
      Say(eat < kRefillVoicedAt ? "M50" : eat < 0.8f ? "M51" : "M54");
    } else {
      if (Crossed(lastEat, eat, 0.65f)) Say("M41");
      if (Crossed(lastEat, eat, 0.45f)) Say("M42");
      if (Crossed(lastEat, eat, 0.25f)) Say("M43");
      static const char* const kHungry[] = {"M44", "M45", "M46", "M47", "M48", "M49"};
      // Hunger and tiredness share one timer and hunger is asked first. The random draw lets some
      // frames pass it by, so that a player who is both hungry and tired also hears the tiredness
      // messages.
      if (RandomFloat(1.0f) < 0.5f && eat < 0.1f && m_fComplaintTimer > kComplaintInterval) {
        Say(AnyOf(kHungry, 6));
        m_fComplaintTimer = 0.0f;
      }
    }
    const float sleep = d.sleep, lastSleep = m_fLastSleep;
    if (sleep - lastSleep > kRefill) {
      Say("M62");
    } else {
      if (Crossed(lastSleep, sleep, kTiredThreshold)) Say("M55");
      if (Crossed(lastSleep, sleep, 0.25f)) Say("M56");
      static const char* const kTired[] = {"M57", "M58", "M59", "M60", "M61"};
      if (sleep < 0.1f && m_fComplaintTimer > kComplaintInterval) {
        Say(AnyOf(kTired, 5));
        m_fComplaintTimer = 0.0f;
      }
    }
  }
  // Both needs must be clamped before this, since a negative base with a fractional exponent gives
  // NaN. With both at 0.5 the condition is about 0.555.
  d.condition = 0.5f * (std::pow(d.sleep, 0.85f) + std::pow(d.eat, 0.85f));
  // Stored in frames without messages too, so a meal or a loaded status during them is not voiced
  // later.
  m_fLastEat = d.eat;
  m_fLastSleep = d.sleep;
}

void CPlayer::UpdateAchievements() {
  PlayerData& d = g_PlayerData;
  // Looked at on each call, ahead of the timer. The messages wait until the fade is nearly gone,
  // and the announced flag keeps them from coming twice.
  if (d.married && !d.marriageAnnounced && Panel.m_fFadeAlpha < 0.2f) {
    Say("GP33");
    Say("GP34");
    d.marriageAnnounced = 1;
    d.achievements[AC_HUSBAND] = 1;
  }
  m_fAchievementTimer -= m_fFrameTime;
  if (m_fAchievementTimer > 0.0f) return;
  // The vehicle and field walks below are thus spread out to one round every few seconds.
  m_fAchievementTimer = 2.0f + RandomFloat(2.0f);

  // What the tests read of the world, counted once.
  struct Tally {
    const PlayerData& p;
    uint32_t ownedFields = 0, workedFields = 0;
    uint32_t keywords = 0, keywordsWithoutOld = 0;
  } tally{d};
  CountOwnFields(&tally.ownedFields, &tally.workedFields);
  tally.keywords = OwnKeywords(false);
  tally.keywordsWithoutOld = OwnKeywords(true);
  static constexpr uint32_t kPlantator =
      KW_TRAKTOR | KW_KOMBAJN | KW_BALE_OR_GRAIN | KW_KULTYWATOR | KW_PLUG | KW_SIEWNIK;
  // With the six bits of kPlantator this makes all twelve, 4095. The collector's test uses the set
  // without old tractors, the planter's the full one.
  static constexpr uint32_t kCollector = kPlantator | KW_CAR | KW_HEDER | KW_PRASA | KW_KOSIARKA | KW_NAWOZ | KW_DUNG;
  static const struct {
    const char* name;
    bool (*earned)(const Tally&);
  } kTests[] = {
      {"AC_CITIZEN", [](const Tally&) { return MainQuestFinished(); }},
      {"AC_FARM_BUILDER", [](const Tally&) { return FarmBuildingsFinished(); }},
      {"AC_FISHERMAN", [](const Tally& t) { return t.p.fishCaught >= 100; }},
      {"AC_TREASURE_HUNTER", [](const Tally&) { return TreasureChestsOpened(); }},
      {"AC_TRAVELLER", [](const Tally&) { return OwnOdometers() >= 100.0; }},
      {"AC_BREEDER", [](const Tally&) { return AnimalsOwned(); }},
      {"AC_BELOWED", [](const Tally& t) { return t.p.socialPoints >= 1000000; }},
      {"AC_RICH_MAN", [](const Tally& t) { return static_cast<int64_t>(t.p.money) >= 250000; }},
      {"AC_LANDLORD", [](const Tally& t) { return t.ownedFields >= 10; }},
      {"AC_FARMER", [](const Tally& t) { return t.workedFields >= 4; }},
      {"AC_MASTER_FARMER", [](const Tally& t) { return t.workedFields >= 10; }},
      {"AC_COLLECTOR", [](const Tally& t) { return (t.keywordsWithoutOld & kCollector) == kCollector; }},
      {"AC_PLANTATOR", [](const Tally& t) { return (t.keywords & kPlantator) == kPlantator; }},
      {"AC_DRIVER", [](const Tally& t) { return (t.keywords & KW_TRAKTOR) != 0; }},
      {"AC_NEIGHBOUR", [](const Tally& t) { return t.p.farQuests >= 10; }},
      {"AC_FRIENDLY_SOUL", [](const Tally& t) { return t.p.farQuests >= 20; }},
      {"AC_COMMUNITY_STAR", [](const Tally& t) { return t.p.farQuests >= 50; }},
      {"AC_FATHER", [](const Tally& t) { return t.p.children != 0; }},
      {"AC_SCHOLAR", [](const Tally& t) { return t.p.scholar != 0; }},
      {"AC_WORKER", [](const Tally& t) { return t.p.buildingsCompleted >= 1; }},
      {"AC_ENGINEER", [](const Tally& t) { return t.p.buildingsCompleted >= 10; }},
      {"AC_MASTER_ENGINEER", [](const Tally& t) { return t.p.buildingsCompleted >= 100; }},
  };
  for (const auto& test : kTests) {
    // The order matters: an unknown name must be caught before it indexes the array, and an
    // achievement already held skips its test, which also spares the odometer walk.
    const int index = FindAchievement(test.name);
    if (index >= 0 && !d.achievements[index] && test.earned(tally)) d.achievements[index] = 1;
  }
}

// Adds to one progress value, with a smaller gain the higher it stands. An index outside the array
// is ignored.
void CPlayer::RaiseSkill(int index, float amount) {
  if (index < 0 || index >= kPlayerSkills) return;
  if (index == 1 || index == 2 || index == 4) amount *= 0.1f;
  const bool byMotion = index <= 2 || index == 4 || index == 5;
  // These values grow by moving, so standing still or an open menu adds nothing. The speed may be
  // negative, hence fabs.
  if (byMotion && (Menu.m_bActive || std::fabs(m_fSpeed) < 0.1f)) return;
  float& value = m_fSkills[index];
  if (value >= 100.0f) {
    value = 100.0f;
    return;
  }
  // At 50 an amount of 1 adds 0.5; at 98 the factor would be 0.02, and the floor of 0.05 keeps
  // growth from stopping short of 100. A negative value is treated as 0 and gains the full amount.
  value += amount * std::max(0.05f, 1.0f - std::max(value, 0.0f) * 0.01f);
  // Without the cap a value near the top would pass it: 99.99 raised by 100
  // would read 104.99.
  value = std::min(value, 100.0f);
}
