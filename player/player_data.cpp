/*
 * Keeps the global status record and the work done on it as a whole: resetting it for a new game,
 * turning it into bytes and back, checking it and describing it in a line of text. The writer and
 * the reader walk the fields in the same order and widths, so a change to one needs the same
 * change in the other and in the record's layout. Reading fills the fields without judging them;
 * the range check is a separate call, to be made before the values are relied on. The achievement
 * names share their index with the record's flags.
 */
#include "player/player_data.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "engine/core/save_stream.h"
#include "engine/core/strings.h"
#include "engine/core/text_mgr.h"

PlayerData g_PlayerData{};

// The order has to follow the Achievement enum, because a name's position is also the index of its
// flag. With a name too few, the last entry would be null and FindAchievement would hand it on to
// CompareNoCase.
const char* const g_AchievementNames[AC_COUNT] = {
    "AC_WORKER",      "AC_ENGINEER",  "AC_MASTER_ENGINEER", "AC_DRIVER",        "AC_PLANTATOR",
    "AC_COLLECTOR",   "AC_FARM_BUILDER", "AC_ASPIRING_FARMER", "AC_FARMER",      "AC_MASTER_FARMER",
    "AC_TRAVELLER",   "AC_HUSBAND",   "AC_FATHER",          "AC_LANDLORD",      "AC_SCHOLAR",
    "AC_NEIGHBOUR",   "AC_FRIENDLY_SOUL", "AC_COMMUNITY_STAR", "AC_RICH_MAN",   "AC_BELOWED",
    "AC_FISHERMAN",   "AC_BREEDER",   "AC_CITIZEN",         "AC_TREASURE_HUNTER"};

int FindAchievement(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < AC_COUNT; ++i)
    if (CompareNoCase(g_AchievementNames[i], name) == 0) return i;
  return -1;
}

void PlayerData::Reset() {
  std::memset(achievements, 0, sizeof achievements);
  std::memset(reserved24, 0, sizeof reserved24);
  cvt = cvtSecondRange = cvtSecondEngaged = 0;
  greenhouseWatering = 0;
  money = 520.0f;
  socialPoints = 0;
  eat = sleep = condition = 1.0f;
  // Only the first of these four bytes is cleared. The forecast, humidity, world time and the
  // manual gearbox numbers are not touched by the reset at all.
  reserved92[0] = 0;
  reserved108 = 0;
  repairAllowed = rebuildAllowed = ladderAllowed = 1;
  highlight = 0.0f;
  married = 0;
  // Cleared with the rest of the family: kept, a new game after one with
  // children would earn AC_FATHER at once.
  children = 0;
  std::memset(reserved124, 0, sizeof reserved124);
  marriageAnnounced = scholar = 0;
  std::memset(reserved128, 0, sizeof reserved128);
  buildingsCompleted = farQuests = fishCaught = 0;
  weekdayOffset = 0;
  district = 0;
  std::memset(reserved224, 0, sizeof reserved224);
}

void WritePlayerData(SaveStream* stream, const PlayerData& d) {
  WriteBytes(stream, d.achievements, sizeof d.achievements);
  WriteBytes(stream, d.reserved24, sizeof d.reserved24);
  WriteByte(stream, d.worldResumed);
  WriteByte(stream, d.cvt);
  WriteByte(stream, d.cvtSecondRange);
  WriteByte(stream, d.cvtSecondEngaged);
  for (int32_t v : d.manualGearbox) WriteInt(stream, v);
  WriteBytes(stream, d.reserved44, sizeof d.reserved44);
  WriteByte(stream, d.greenhouseWatering);
  WriteBytes(stream, d.reserved57, sizeof d.reserved57);
  WriteFloat(stream, d.worldSeconds);
  WriteFloat(stream, d.humidity);
  WriteBytes(stream, d.reserved68, sizeof d.reserved68);
  WriteFloat(stream, d.money);
  WriteInt(stream, d.socialPoints);
  WriteFloat(stream, d.eat);
  WriteFloat(stream, d.sleep);
  WriteFloat(stream, d.condition);
  WriteBytes(stream, d.reserved92, sizeof d.reserved92);
  for (float v : d.weather) WriteFloat(stream, v);
  WriteByte(stream, d.reserved108);
  WriteByte(stream, d.repairAllowed);
  WriteByte(stream, d.rebuildAllowed);
  WriteByte(stream, d.ladderAllowed);
  WriteFloat(stream, d.highlight);
  WriteByte(stream, d.married);
  WriteBytes(stream, d.reserved117, sizeof d.reserved117);
  WriteInt(stream, d.children);
  WriteBytes(stream, d.reserved124, sizeof d.reserved124);
  WriteByte(stream, d.marriageAnnounced);
  WriteByte(stream, d.scholar);
  WriteBytes(stream, d.reserved128, sizeof d.reserved128);
  // The casts keep the counters' bit patterns, so the unsigned fields lose nothing on the way.
  WriteInt(stream, static_cast<int32_t>(d.buildingsCompleted));
  WriteInt(stream, static_cast<int32_t>(d.farQuests));
  WriteInt(stream, static_cast<int32_t>(d.fishCaught));
  WriteInt(stream, d.weekdayOffset);
  WriteInt(stream, d.district);
  WriteBytes(stream, d.reserved224, sizeof d.reserved224);
}

void ReadPlayerData(SaveStream* stream, PlayerData* d) {
  // A null record returns before anything is read, so the stream stays where it was, ahead of the
  // 268 bytes.
  if (!d) return;
  ReadBytes(stream, d->achievements, sizeof d->achievements);
  ReadBytes(stream, d->reserved24, sizeof d->reserved24);
  ReadByte(stream, &d->worldResumed);
  ReadByte(stream, &d->cvt);
  ReadByte(stream, &d->cvtSecondRange);
  ReadByte(stream, &d->cvtSecondEngaged);
  for (int32_t& v : d->manualGearbox) ReadInt(stream, &v);
  ReadBytes(stream, d->reserved44, sizeof d->reserved44);
  ReadByte(stream, &d->greenhouseWatering);
  ReadBytes(stream, d->reserved57, sizeof d->reserved57);
  // The float fields go through ReadInt too. That holds only as long as it stores the four bytes
  // as WriteFloat wrote them and converts no number.
  ReadInt(stream, &d->worldSeconds);
  ReadInt(stream, &d->humidity);
  ReadBytes(stream, d->reserved68, sizeof d->reserved68);
  ReadInt(stream, &d->money);
  ReadInt(stream, &d->socialPoints);
  ReadInt(stream, &d->eat);
  ReadInt(stream, &d->sleep);
  ReadInt(stream, &d->condition);
  ReadBytes(stream, d->reserved92, sizeof d->reserved92);
  for (float& v : d->weather) ReadInt(stream, &v);
  ReadByte(stream, &d->reserved108);
  ReadByte(stream, &d->repairAllowed);
  ReadByte(stream, &d->rebuildAllowed);
  ReadByte(stream, &d->ladderAllowed);
  ReadInt(stream, &d->highlight);
  ReadByte(stream, &d->married);
  ReadBytes(stream, d->reserved117, sizeof d->reserved117);
  ReadInt(stream, &d->children);
  ReadBytes(stream, d->reserved124, sizeof d->reserved124);
  ReadByte(stream, &d->marriageAnnounced);
  ReadByte(stream, &d->scholar);
  ReadBytes(stream, d->reserved128, sizeof d->reserved128);
  ReadInt(stream, &d->buildingsCompleted);
  ReadInt(stream, &d->farQuests);
  ReadInt(stream, &d->fishCaught);
  ReadInt(stream, &d->weekdayOffset);
  ReadInt(stream, &d->district);
  ReadBytes(stream, d->reserved224, sizeof d->reserved224);
}

const char* ConditionText(float condition) {
  // Each bound belongs to the lower text: exactly 0.5 gives >M72. A value that is not a number
  // fails every comparison and ends at >M73.
  if (condition > 0.9f) return TextMgr.GetText(">M69");
  if (condition > 0.7f) return TextMgr.GetText(">M70");
  if (condition > 0.5f) return TextMgr.GetText(">M71");
  if (condition > 0.25f) return TextMgr.GetText(">M72");
  return TextMgr.GetText(">M73");
}

std::string SaveSummary(const PlayerData& d) {
  char family[160];
  if (d.married) {
    // Counts other than 1 and 2, so 0 as well, take >GP17. Children are mentioned only for a
    // married player.
    const char* kids = d.children == 1 ? ">GP18" : d.children == 2 ? ">GP19" : ">GP17";
    std::snprintf(family, sizeof family, "%s, %s", TextMgr.GetText(">GP16"), TextMgr.GetText(kids));
  } else {
    std::snprintf(family, sizeof family, "%s", TextMgr.GetText(">GP15"));
  }
  char summary[512];
  std::snprintf(summary, sizeof summary, "%s: %s %s, %d %s. %s. %s.", TextMgr.GetText(">M04"),
                FormatMoney(d.money).c_str(), TextMgr.GetText(">MCash"), d.socialPoints, TextMgr.GetText(">MSP"),
                family, ConditionText(d.condition));
  // snprintf bounds the line at 511 characters; this brings it down to 255.
  return std::string(summary).substr(0, 255);
}

bool IsSoundPlayerData(const PlayerData& p) {
  // The most money the money text can show; no play reaches it.
  constexpr float kMostMoney = 2147483520.0f;
  constexpr int32_t kMostChildren = 2;
  auto unit = [](float v) { return IsWithin(v, 0.0f, 1.0f); };
  // Humidity only has to be finite and may lie outside 0..1. The flags, social points, counters,
  // district and reserved bytes are not looked at, so a true result says nothing about them.
  return std::isfinite(p.humidity) && IsWithin(p.worldSeconds, 0.0f, std::numeric_limits<float>::max()) &&
         IsWithin(p.money, 0.0f, kMostMoney) && unit(p.eat) && unit(p.sleep) && unit(p.condition) &&
         unit(p.weather[0]) && unit(p.weather[1]) && unit(p.weather[2]) && unit(p.highlight) &&
         IsWithin(p.children, 0, kMostChildren) && IsWithin(p.weekdayOffset, 0, 6);
}
