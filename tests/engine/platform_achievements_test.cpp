// The achievements' code names to the indexes of the player's flags.
#include <gtest/gtest.h>

#include <string>

#include "engine/platform_achievements.h"

namespace {

// Looks names up through the static CSteamMgr::GetAchievementIndex and compares the results with
// literal indexes, so renumbering an entry fails here. The first two tests together cover 0 to 23
// without a gap, the next two fix the matching rules, and the last calls an instance.
TEST(AchievementIndex, EveryCodeNameHasItsPlaceInTheTable) {
  struct Case {
    const char* name;
    int index;
  };
  // The named entries of the table; 7..9 are the three grower levels.
  const Case cases[] = {
      {"AC_WORKER", 0},         {"AC_ENGINEER", 1},        {"AC_MASTER_ENGINEER", 2}, {"AC_DRIVER", 3},
      {"AC_PLANTATOR", 4},      {"AC_COLLECTOR", 5},       {"AC_FARM_BUILDER", 6},    {"AC_TRAVELLER", 10},
      {"AC_HUSBAND", 11},       {"AC_FATHER", 12},         {"AC_LANDLORD", 13},       {"AC_SCHOLAR", 14},
      {"AC_NEIGHBOUR", 15},     {"AC_FRIENDLY_SOUL", 16},  {"AC_COMMUNITY_STAR", 17}, {"AC_RICH_MAN", 18},
      {"AC_BELOWED", 19},       {"AC_FISHERMAN", 20},      {"AC_BREEDER", 21},        {"AC_CITIZEN", 22},
      {"AC_TREASURE_HUNTER", 23},
  };
  // EXPECT_EQ carries on after a mismatch, so the streamed name tells which row failed.
  for (const Case& c : cases) EXPECT_EQ(CSteamMgr::GetAchievementIndex(c.name), c.index) << c.name;
}

// The grower levels' names are this program's own: first, second, master.
TEST(AchievementIndex, TheThreeGrowerLevelsTakeSevenToNine) {
  EXPECT_EQ(CSteamMgr::GetAchievementIndex("AC_GROWER"), 7);
  EXPECT_EQ(CSteamMgr::GetAchievementIndex("AC_GOOD_GROWER"), 8);
  EXPECT_EQ(CSteamMgr::GetAchievementIndex("AC_MASTER_GROWER"), 9);
}

TEST(AchievementIndex, NamesCompareWithoutCase) {
  EXPECT_EQ(CSteamMgr::GetAchievementIndex("ac_worker"), 0);
  EXPECT_EQ(CSteamMgr::GetAchievementIndex("Ac_Treasure_Hunter"), 23);
  EXPECT_EQ(CSteamMgr::GetAchievementIndex("ac_master_grower"), 9);
}

TEST(AchievementIndex, NullEmptyAndUnknownNamesGiveMinusOne) {
  // The whole name must match: a bare prefix, one extra letter, a missing prefix or a leading
  // space gives -1, as 0 is AC_WORKER's index. The cast lets the braced list deduce one element
  // type, const char*.
  for (const char* name : {static_cast<const char*>(nullptr), "", "AC_", "AC_WORKERS", "WORKER", " AC_WORKER"})
    EXPECT_EQ(CSteamMgr::GetAchievementIndex(name), -1) << (name ? name : "(null)");
}

TEST(AchievementIndex, ReportsAndInitialisationAlwaysSucceed) {
  CSteamMgr steam;
  EXPECT_TRUE(steam.SteamInit(nullptr));
  EXPECT_TRUE(steam.m_bInitialised);
  EXPECT_TRUE(steam.ReportAchievement("AC_WORKER"));
  // True even for a name without an index, so the result cannot show whether the name is known.
  EXPECT_TRUE(steam.ReportAchievement("no such achievement"));
}

}  // namespace
