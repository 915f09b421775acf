/*
 * Accepts each start-up request and achievement report as successful without passing it on, and
 * turns achievement code names into indices by a linear search of one fixed table.
 */
#include "engine/platform_achievements.h"

#include "engine/core/strings.h"

CSteamMgr SteamMgr;

namespace {
// A name's position is its index, so AC_WORKER is 0 and AC_TREASURE_HUNTER 23; reordering the
// table changes what callers receive.
const char* const kCodeNames[CSteamMgr::kAchievements] = {
    "AC_WORKER",        "AC_ENGINEER",     "AC_MASTER_ENGINEER", "AC_DRIVER",         "AC_PLANTATOR",
    "AC_COLLECTOR",     "AC_FARM_BUILDER", "AC_GROWER",          "AC_GOOD_GROWER",    "AC_MASTER_GROWER",
    "AC_TRAVELLER",     "AC_HUSBAND",      "AC_FATHER",          "AC_LANDLORD",       "AC_SCHOLAR",
    "AC_NEIGHBOUR",     "AC_FRIENDLY_SOUL", "AC_COMMUNITY_STAR", "AC_RICH_MAN",       "AC_BELOWED",
    "AC_FISHERMAN",     "AC_BREEDER",      "AC_CITIZEN",         "AC_TREASURE_HUNTER"};
}  // namespace

bool CSteamMgr::SteamInit(os::WindowHandle) {
  m_bInitialised = true;
  return true;
}

bool CSteamMgr::ReportAchievement(const char*) { return true; }

int CSteamMgr::GetAchievementIndex(const char* codeName) {
  if (!codeName || !*codeName) return -1;
  for (int i = 0; i < kAchievements; ++i)
    if (CompareNoCase(codeName, kCodeNames[i]) == 0) return i;
  return -1;
}
