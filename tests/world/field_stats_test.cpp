// What the fields show: the shares counted from the plants, hectares,
// markers and corners, the work permissions, the crop names and warning
// texts of the sample game, the statistics block, and the console's "seed"
// and "cut" on the field under the camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/console.h"
#include "engine/core/file_mgr.h"
#include "engine/core/text_mgr.h"
#include "engine/engine.h"
#include "render/camera.h"
#include "tests/world/field_fixture.h"
#include "world/env.h"
#include "world/field_mgr.h"

namespace {

using field_testing::Arable;
using field_testing::FieldSpec;
using field_testing::Sown;

class FieldStatistics : public field_testing::FieldTest {};

}  // namespace

TEST_F(FieldStatistics, SharesCountTheArablePlantsOfTheFieldOnly) {
  // 5 by 0.5 metres gives ten plants in one row, one for each flag word below.
  FieldSpec f = FieldSpec::Grid(0, 0, 5, 0.5f, 0);
  // Sown takes a kind and stores kind + 1, while WithCropCode takes the code itself: code 1 is
  // kind 0, and code 11 would be kind 10, one past the last. Entries 7 and 8 drop out of the
  // count, which leaves the 8 that every share is divided by.
  f.flags = {Arable(PF_PLOUGHED | PF_CULTIVATED),
             Sown(0, 0, 0, 3) | PF_SPREAD,
             Sown(0, 0, 0, 1),
             Sown(2, 0, 0, 5) | PF_SPRAYED,
             Sown(1, 0, 0, 7) | PF_HARVESTED,                      // dead
             WithStage(WithCropCode(Arable(PF_HARVESTED), 1), 3),  // stubble
             WithStage(WithCropCode(Arable(PF_SOWN), 11), 3),      // a code beyond the crops
             PF_IN_FIELD | PF_PLOUGHED,                            // not arable
             PF_ARABLE | PF_PLOUGHED,                              // not in the field
             Arable()};
  Enter({f});
  const FieldInfo& info = FieldMgr.m_FieldInfo[0];
  EXPECT_EQ(info.fPloughed, 1 / 8.0f);
  EXPECT_EQ(info.fCultivated, 1 / 8.0f);
  EXPECT_EQ(info.fSpread, 1 / 8.0f);
  EXPECT_EQ(info.fSprayed, 1 / 8.0f);
  // Entries 1, 2, 3 and 6 count as sown: the unknown crop code does not matter here, but the dead
  // plant is left out.
  EXPECT_EQ(info.fSown, 4 / 8.0f);
  EXPECT_EQ(info.fHarvested, 1 / 8.0f);
  // Entries 1 and 3, at stages 3 and 5. The stubble and the plant with the unknown code are also
  // at stage 3 but do not count.
  EXPECT_EQ(info.fRipe, 2 / 8.0f) << "stages 3 to 5 of living crops";
  // Entries 1 and 2 are growing wheat; the stubble of the same crop is not added.
  EXPECT_EQ(info.afCrop[0], 2 / 8.0f);
  EXPECT_EQ(info.afCrop[1], 0.0f) << "dead or harvested";
  EXPECT_EQ(info.afCrop[2], 1 / 8.0f);
}

// Withered stubble counts as neither harvested nor sown, beside a living
// harvested plant and a growing one that do (every plant ploughed: the
// statistics ran).
TEST_F(FieldStatistics, AFieldHarvestedAndWitheredShowsNeitherHarvestedNorSown) {
  FieldSpec f = FieldSpec::Grid(0, 0, 2, 0.5f, 0);
  // Two dead plants, one living stubble and one growing plant. Stage 7 takes the first two out of
  // the sown and harvested shares, but not out of the four that the shares are divided by.
  f.flags = {Sown(0, 0, 0, 7) | PF_HARVESTED | PF_PLOUGHED, Sown(0, 0, 0, 7) | PF_HARVESTED | PF_PLOUGHED,
             Sown(0, 0, 0, 3) | PF_HARVESTED | PF_PLOUGHED, Sown(0, 0, 0, 2) | PF_PLOUGHED};
  Enter({f});
  const FieldInfo& info = FieldMgr.m_FieldInfo[0];
  EXPECT_EQ(info.fPloughed, 1.0f);
  EXPECT_EQ(info.fHarvested, 1 / 4.0f) << "the living stubble only";
  EXPECT_EQ(info.fSown, 2 / 4.0f) << "the living sown plants only";
  EXPECT_EQ(info.afCrop[0], 1 / 4.0f) << "the growing plant";
}

TEST_F(FieldStatistics, AFieldOf200By150MetresHas3Hectares) {
  // The grid holds a single plant and only the rectangle is then stretched to 200 by 150 metres.
  // 30000 square metres / 10000 = 3, so the area comes from the corners and not from the number of
  // plants.
  FieldSpec f = FieldSpec::Grid(-100, 40, 0.5f, 0.5f, Arable());
  f.max = {100, 0, 190};
  f.centre = {0, 0, 115};
  Enter({f});
  EXPECT_FLOAT_EQ(FieldMgr.m_FieldInfo[0].fHectares, 3.0f);
}

TEST_F(FieldStatistics, AWorkableFieldGetsItsMarkerAndCornersWhichLeaveWithTheWorld) {
  FieldSpec home = FieldSpec::Grid(10, 20, 4, 6, Arable(), "home");
  home.centre.y = 3;
  FieldSpec wild = FieldSpec::Grid(30, 0, 2, 2, Arable(), "wild");
  wild.workable = 0;
  Enter({home, wild});
  // The handle is kept in a local because leaving the world clears the one in m_FieldInfo, and the
  // object's bUsed is read through it afterwards.
  const HOBJECT marker = FieldMgr.m_FieldInfo[0].hMarker;
  ASSERT_NE(marker, nullptr);
  EXPECT_STREQ(marker->szName, "home");
  EXPECT_EQ(marker->flags, 0x80u);
  EXPECT_EQ(marker->flags2, 0x10000000u);
  EXPECT_EQ(marker->position.x, 12.0f);
  EXPECT_EQ(marker->position.y, 7.0f) << "4 above the centre";
  EXPECT_EQ(marker->position.z, 23.0f);
  EXPECT_EQ(FieldMgr.m_FieldInfo[1].hMarker, nullptr) << "not workable";
  const math::Float3* c = FieldMgr.m_FieldInfo[0].vCorner;
  // The corners run from (min x, max z) to (max x, max z), (max x, min z) and (min x, min z), the
  // order in which the outline joins them.
  EXPECT_EQ(c[0].x, 10.0f);
  EXPECT_EQ(c[0].z, 26.0f);
  EXPECT_EQ(c[1].x, 14.0f);
  EXPECT_EQ(c[2].z, 20.0f);
  EXPECT_EQ(c[3].x, 10.0f);
  EXPECT_EQ(c[3].y, 3.0f) << "no ground below: the corner stays";
  EXPECT_EQ(CountLogged("Failed to create EFieldMgr m_pPlayerFieldVB 0"), 1) << "no device here";
  EXPECT_EQ(CountLogged("Failed to create EFieldMgr m_pLineVB 0"), 1);
  FieldMgr.OnLeaveWorld();
  EXPECT_FALSE(marker->bUsed);
  EXPECT_EQ(FieldMgr.m_FieldInfo[0].hMarker, nullptr);
  EXPECT_EQ(FieldMgr.m_dwFields, 0u);
}

TEST_F(FieldStatistics, PermissionsOpenTheFirstFieldOfTheNameInAnyCase) {
  // The names differ only in case, so a lookup that ignores case matches both and must stop at the
  // first.
  Enter({FieldSpec::Grid(0, 0, 1, 1, Arable(), "North"), FieldSpec::Grid(5, 0, 1, 1, Arable(), "north")});
  FieldMgr.AllowFieldWork("NORTH");
  EXPECT_EQ(FieldMgr.m_FieldInfo[0].bWorkAllowed, 1);
  EXPECT_EQ(FieldMgr.m_FieldInfo[1].bWorkAllowed, 0);
  FieldMgr.ForbidFieldWork("north");
  EXPECT_EQ(FieldMgr.m_FieldInfo[0].bWorkAllowed, 0);
  FieldMgr.AllowFieldWork("nowhere");
  FieldMgr.ForbidFieldWork("elsewhere");
  // An empty or null name is passed over without a message: the exact comparison of the error file
  // below would show an extra line.
  FieldMgr.AllowFieldWork("");
  FieldMgr.AllowFieldWork(nullptr);
  EXPECT_EQ(game.Read("!QSErrors.txt"),
            "AllowFieldWork cannot find field nowhere\nForbidFieldWork cannot find field elsewhere\n");
  EXPECT_EQ(CountLogged("AllowFieldWork cannot find field nowhere"), 1);
  FieldMgr.AllowFieldWork("North");
  // Building the markers resets the permissions, so work has to be allowed after the build, not
  // before it.
  FieldMgr.CreateFieldMarkers();
  EXPECT_EQ(FieldMgr.m_FieldInfo[0].bWorkAllowed, 0) << "a marker build closes the field again";
}

TEST_F(FieldStatistics, TheBaleCounterIsTheSecondAndAResetZeroesAll) {
  // A counter far from the one for bales is set by hand, so that the reset is seen to reach more
  // than the counter just used.
  FieldMgr.m_Stats.dwCounter[17] = 5;
  FieldMgr.CountBale();
  FieldMgr.CountBale();
  EXPECT_EQ(FieldMgr.m_Stats.dwCounter[1], 2u);
  FieldMgr.ResetStatistics();
  for (uint32_t counter : FieldMgr.m_Stats.dwCounter) EXPECT_EQ(counter, 0u);
}

namespace {

// A field of 20 x 20 plants under the camera; its first plant is not arable.
class FieldConsole : public field_testing::FieldTest {
 protected:
  void SetUp() override {
    FieldTest::SetUp();
    // The plants start at stage 2 with no crop, so the tests can tell which parts of the flag word
    // a command changes.
    FieldSpec f = FieldSpec::Grid(0, 0, 10, 10, WithStage(Arable(), 2));
    f.flags[0] = PF_IN_FIELD;
    Enter({f});
    // The camera's x and z of 5 put it over the middle of the field; its height of 30 does not
    // keep the field from being found.
    Camera.m_vPosition = {5, 30, 5};
    // Day and year are not 0, so a sowing date that was written differs from one left empty.
    Env.m_dwDayOfYear = 33;
    Env.m_dwYear = 5;
  }
};

}  // namespace

// 12 lies beyond the kinds 0 to 9 and ends as the perennial grass, kind 7, stored as code 8.
// Sowing also marks the plant cultivated and ploughed.
TEST_F(FieldConsole, Seed12SowsThePerennialOnEveryArablePlant) {
  Console.ProcessCommand("seed", "12", false);
  EXPECT_EQ(Flags(0, 1),
            WithStage(WithSownToday(WithCropCode(Arable(PF_SOWN | PF_CULTIVATED | PF_PLOUGHED), 8), 33, 5), 2))
      << "the stage stays";
  // The first plant is in the field but not arable, and the command leaves its word as it was.
  EXPECT_EQ(Flags(0, 0), PF_IN_FIELD);
  EXPECT_EQ(CountLogged("Field #0"), 1);
  EXPECT_EQ(CountLogged("Plants: 400"), 1);
  EXPECT_EQ(CountLogged("Sown OK."), 1);
  // The second command sows over the first crop; a negative number ends at kind 0, stored as code
  // 1.
  Console.ProcessCommand("seed", "-3", false);
  EXPECT_EQ(CropCode(Flags(0, 1)), 1u) << "kind 0";
}

TEST_F(FieldConsole, NothingIsSownOutsideEveryField) {
  // The field ends at x 10. With no field below the camera the plants keep crop code 0, which
  // stands for no crop.
  Camera.m_vPosition = {50, 30, 5};
  Console.ProcessCommand("seed", "2", false);
  EXPECT_EQ(CropCode(Flags(0, 1)), 0u);
  EXPECT_EQ(CountLogged("Sown OK."), 0);
}

TEST_F(FieldConsole, CutHarvestsEveryArablePlant) {
  Console.ProcessCommand("cut", "1", false);  // a command runs with a value
  // Plant 399 is the last one, so the whole field was walked. Only the harvested flag is added;
  // the stage stays 2.
  EXPECT_EQ(Flags(0, 399), WithStage(Arable(PF_HARVESTED), 2));
  EXPECT_EQ(Flags(0, 0), PF_IN_FIELD);
}

// The sample game's language file names the ten crops and the four
// warnings of wrong-order work.
TEST(SampleGameTexts, NameTheCropsAndTheFieldWarnings) {
  testing_support::TempDir game;
  testing_support::ScopedCurrentDir cwd{game.path()};
  // The real language file is read from the source tree and copied into the temporary game folder,
  // so the test fails if a text is missing from the sample game.
  const std::string keys = testing_support::ReadHostFile(std::string(std::getenv("TILLHOLM_SOURCE_DIR")) +
                                                         "/game/scripts/lockit/text_keys.txt");
  game.Write("scripts/lockit/text_keys.txt", keys);
  std::filesystem::create_directory(game / "data");
  // The file is registered under its name before Init, which loads the texts.
  EFileMgr::AddFile("GameText", "scripts\\lockit\\text_keys.txt", true);
  TextMgr.Init("");
  for (int32_t kind = 0; kind < 10; ++kind) {
    // The kind's digit is followed by a 1 and a space, so kind 7 looks for ">GR71 ".
    const std::string key = ">GR" + std::to_string(kind) + "1 ";
    // The newline in front ties the match to the start of a line, so the key is not found in the
    // middle of another text.
    const size_t at = keys.find("\n" + key);
    ASSERT_NE(at, std::string::npos) << key;
    // The text runs from behind the key to the end of its line. With the newline found at 10, a
    // key of 6 characters and the next newline at 22, it starts at 17 and has 22 - 10 - 1 - 6 = 5
    // characters.
    const std::string text = keys.substr(at + 1 + key.size(), keys.find('\n', at + 1) - at - 1 - key.size());
    EXPECT_EQ(FieldMgr.GetCropName(kind), text) << key;
    EXPECT_FALSE(text.empty());
  }
  // Kinds outside 0 to 9 give an empty string rather than null, so a caller can print the result
  // without a check.
  EXPECT_STREQ(FieldMgr.GetCropName(10), "");
  EXPECT_STREQ(FieldMgr.GetCropName(-1), "");
  for (const char* key : {">WG03", ">WG04", ">WG05", ">WG06"}) EXPECT_STRNE(TextMgr.GetText(key), "") << key;
}
