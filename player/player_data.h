#pragma once
// The player's status record: money, social points, needs, the permissions
// quests give and take, the weather forecast, the family, counters and the
// achievement flags. Every save slot's header and the player's save section
// carry it as its 268 bytes, so the layout below is a file format: the
// fields sit at their file offsets (pinned by the asserts), and the two
// serialisers write and read it field by field, little-endian.
#include <cstddef>
#include <cstdint>
#include <string>

class SaveStream;

enum Achievement : int {
  AC_WORKER,
  AC_ENGINEER,
  AC_MASTER_ENGINEER,
  AC_DRIVER,
  AC_PLANTATOR,
  AC_COLLECTOR,
  AC_FARM_BUILDER,
  AC_ASPIRING_FARMER,
  AC_FARMER,
  AC_MASTER_FARMER,
  AC_TRAVELLER,
  AC_HUSBAND,
  AC_FATHER,
  AC_LANDLORD,
  AC_SCHOLAR,
  AC_NEIGHBOUR,
  AC_FRIENDLY_SOUL,
  AC_COMMUNITY_STAR,
  AC_RICH_MAN,
  AC_BELOWED,
  AC_FISHERMAN,
  AC_BREEDER,
  AC_CITIZEN,
  AC_TREASURE_HUNTER,
  AC_COUNT
};
// The achievements' code names, by index ("AC_WORKER" ...).
extern const char* const g_AchievementNames[AC_COUNT];
// The index of a code name; -1 for one the table does not hold.
int FindAchievement(const char* name);

struct PlayerData {
  uint8_t achievements[AC_COUNT];  // 1 = earned
  uint8_t reserved24[8];
  uint8_t worldResumed;  // set at world entry unless the game is new; no reset clears it
  uint8_t cvt;                // the driven vehicle's gearbox is a CVT
  uint8_t cvtSecondRange;     // its second range exists
  uint8_t cvtSecondEngaged;   // and is engaged
  int32_t manualGearbox[2];   // the two numbers of the definition's "manual"
  uint8_t reserved44[12];
  uint8_t greenhouseWatering;
  uint8_t reserved57[3];
  float worldSeconds;  // since the world was entered
  float humidity;      // the greenhouse's, 0..1
  uint8_t reserved68[4];
  float money;  // never below 0
  int32_t socialPoints;
  float eat;        // 0..1
  float sleep;      // 0..1
  float condition;  // 0..1, from eat and sleep every frame
  uint8_t reserved92[4];
  float weather[3];  // the forecast: today, tomorrow, the day after
  uint8_t reserved108;
  uint8_t repairAllowed;
  uint8_t rebuildAllowed;
  uint8_t ladderAllowed;
  float highlight;  // 0..1, the damaged parts' highlight
  uint8_t married;
  uint8_t reserved117[3];
  int32_t children;
  uint8_t reserved124[2];
  uint8_t marriageAnnounced;
  uint8_t scholar;
  uint8_t reserved128[76];
  uint32_t buildingsCompleted;
  uint32_t farQuests;  // quests finished farther than 80 from home
  uint32_t fishCaught;
  int32_t weekdayOffset;  // the weekday of the year's first day, 0..6
  int32_t district;       // the map district the player is in, 1..10; 0 none
  uint8_t reserved224[44];

  // A new game's values (also once at start-up); the bytes the record
  // carries for other owners keep theirs.
  void Reset();
};
static_assert(sizeof(PlayerData) == 268);
static_assert(offsetof(PlayerData, worldResumed) == 32 && offsetof(PlayerData, cvt) == 33 &&
              offsetof(PlayerData, manualGearbox) == 36 && offsetof(PlayerData, greenhouseWatering) == 56 &&
              offsetof(PlayerData, worldSeconds) == 60 && offsetof(PlayerData, humidity) == 64);
static_assert(offsetof(PlayerData, money) == 72 && offsetof(PlayerData, socialPoints) == 76 &&
              offsetof(PlayerData, eat) == 80 && offsetof(PlayerData, sleep) == 84 &&
              offsetof(PlayerData, condition) == 88 && offsetof(PlayerData, reserved92) == 92 &&
              offsetof(PlayerData, weather) == 96 && offsetof(PlayerData, reserved108) == 108);
static_assert(offsetof(PlayerData, repairAllowed) == 109 && offsetof(PlayerData, ladderAllowed) == 111 &&
              offsetof(PlayerData, highlight) == 112 && offsetof(PlayerData, married) == 116 &&
              offsetof(PlayerData, children) == 120 && offsetof(PlayerData, marriageAnnounced) == 126 &&
              offsetof(PlayerData, scholar) == 127);
static_assert(offsetof(PlayerData, buildingsCompleted) == 204 && offsetof(PlayerData, farQuests) == 208 &&
              offsetof(PlayerData, fishCaught) == 212 && offsetof(PlayerData, weekdayOffset) == 216 &&
              offsetof(PlayerData, district) == 220 && offsetof(PlayerData, reserved224) == 224);

// The record's 268 bytes in file order.
void WritePlayerData(SaveStream* stream, const PlayerData& data);
void ReadPlayerData(SaveStream* stream, PlayerData* data);
// The record's values within what the game leaves in it: the needs and the
// forecasts 0..1, money that is no debt, at most two children, the weekday
// an index of the week, the other numbers finite. The record is read raw,
// so its fields are checked here rather than at a read each.
bool IsSoundPlayerData(const PlayerData& data);

// The condition's text: ">M69" above 0.9 down to ">M73" at 0.25 and below.
const char* ConditionText(float condition);
// The line a save slot is described with: money, social points, family and
// condition (at most 255 characters).
std::string SaveSummary(const PlayerData& data);

// The one status record of the run.
extern PlayerData g_PlayerData;
