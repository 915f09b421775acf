// Greenhouses: the plant script and its limits, the rows and planters found
// in the building, planting and harvest with their conditions, daily growth,
// the humidity's drift and the watering, the worker's instance tables and
// their upload, and the save block with its mends.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/save_stream.h"
#include "engine/engine.h"
#include "engine/save_mgr.h"
#include "platform/math/matrix.h"
#include "render/d3dmain.h"
#include "tests/world/greenhouse_fixture.h"
#include "world/greenhouse.h"

namespace {

// A planter's save record, and the 5120 planter slots (5119 in use).
constexpr size_t kPlanterBytes = 408;
constexpr uint32_t kPlanterSlots = 5120;
// 16 plant definitions, 15 greenhouses, 256 instance tables of 1000.
constexpr uint32_t kTreeDefs = 16, kGreenhouses = 15, kTables = 256, kTableInstances = 1000;

using world_testing::kBuildingMesh;
using world_testing::kSocketX1;
using world_testing::kSocketX2;
using world_testing::Near;

// The base fixture starts each test at frame 100 of day 50, on foot and with no seedling chosen.
// Frame 100 is past both start-up waits tested below, 30 for loaded planters and 40 for the
// worker, so a test of those must set the frame back itself.
class Greenhouses : public world_testing::GreenhouseTest {};

// --- the plant script ---

TEST_F(Greenhouses, AMissingScriptLeavesNoDefinitions) {
  Greenhouse.ReadTreeDefs();
  EXPECT_TRUE(Logged("NO TreeDefs script!"));
  EXPECT_EQ(Greenhouse.m_dwTreeDefs, 0u);
}

TEST_F(Greenhouses, TheScriptGivesNamesPricesTemplatesAndFruitsByTheirPlaceInTheList) {
  // The first line stands before any tree and has no definition to go to, so zucchini keeps the
  // default price of 10. The last line belongs to tomato, the tree read last. Its mesh is missing,
  // yet it still takes the second seedling place with a null handle, so a count of 2 does not
  // promise two objects.
  Script("price 99\n" + TomatoScript() + "seedling missing.x\n");
  Greenhouse.ReadTreeDefs();
  ASSERT_EQ(Greenhouse.m_dwTreeDefs, 2u);
  const TreeDef& zucchini = Greenhouse.m_TreeDefs[0];
  EXPECT_STREQ(zucchini.szName, "zucchini");
  EXPECT_FLOAT_EQ(zucchini.fPrice, 10.0f) << "a price before the first tree changes nothing";
  const TreeDef& tomato = Greenhouse.m_TreeDefs[1];
  EXPECT_STREQ(tomato.szSeedlingName, "Tomato seedling");
  EXPECT_FLOAT_EQ(tomato.fPrice, 12.0f);
  EXPECT_STREQ(tomato.seedlings.szNames[0], "prefabs\\Greenhouse_plants\\seedling.x");
  ASSERT_NE(tomato.seedlings.hObjects[0], nullptr);
  EXPECT_EQ(tomato.seedlings.hObjects[0]->flags, 128u);
  // Templates are real objects in the engine's list, parked far below the ground.
  EXPECT_FLOAT_EQ(tomato.seedlings.hObjects[0]->position.y, -9999.0f);
  EXPECT_EQ(tomato.seedlings.dwCount, 2u);
  EXPECT_EQ(tomato.seedlings.hObjects[1], nullptr);
  EXPECT_TRUE(Logged("prefabs\\Greenhouse_plants\\missing.x DOES NOT exist!"));
  EXPECT_EQ(tomato.dwFruits[0], 3u);
  EXPECT_STREQ(tomato.hFruits[2]->szFileName, "prefabs\\Greenhouse_plants\\red3.x");
  EXPECT_STREQ(tomato.hFruitsGreen[0]->szFileName, "prefabs\\Greenhouse_plants\\green1.x");
}

TEST_F(Greenhouses, ASeventeenthTreeStopsTheScriptAndEveryTemplateGoesWithTheDefinitions) {
  std::string text;
  // Seventeen trees with one seedling each: the last must add neither a definition nor a mesh
  // object, so 16 objects remain and clearing the definitions brings that number to 0.
  for (int i = 0; i < 17; ++i) text += "tree t" + std::to_string(i) + "\nseedling seedling.x\n";
  Script(text);
  Greenhouse.ReadTreeDefs();
  EXPECT_EQ(Greenhouse.m_dwTreeDefs, kTreeDefs);
  EXPECT_TRUE(Logged("MAX_TREE_DEFS EXCEEDED!"));
  EXPECT_EQ(CountObjects(OBJ_MESH), 16);
  Greenhouse.ClearTreeDefs();
  EXPECT_EQ(CountObjects(OBJ_MESH), 0);
  EXPECT_EQ(Greenhouse.m_dwTreeDefs, 0u);
}

// A shorter script read after a longer one leaves nothing of the longer:
// the definitions past its count are empty and their templates are gone.
TEST_F(Greenhouses, AShorterScriptLeavesNothingOfALongerOne) {
  // Trees a and b own one template each and c has just a seedling name, so two objects exist. The
  // second script then reuses slot 0 without giving a price or a mesh: the old price of 5 and the
  // old seedling must not show through there, nor anything in slots 1 to 15.
  Script("tree a\nprice 5\nseedling seedling.x\ntree b\nseedling seedling.x\ntree c\nseedling_name C\n");
  Greenhouse.ReadTreeDefs();
  ASSERT_EQ(Greenhouse.m_dwTreeDefs, 3u);
  EXPECT_EQ(CountObjects(OBJ_MESH), 2);
  Script("tree d\n");
  Greenhouse.ReadTreeDefs();
  ASSERT_EQ(Greenhouse.m_dwTreeDefs, 1u);
  EXPECT_STREQ(Greenhouse.m_TreeDefs[0].szName, "d");
  EXPECT_EQ(Greenhouse.m_TreeDefs[0].fPrice, TreeDef{}.fPrice);
  EXPECT_EQ(Greenhouse.m_TreeDefs[0].seedlings.dwCount, 0u);
  EXPECT_EQ(CountObjects(OBJ_MESH), 0);
  for (uint32_t d = 1; d < kTreeDefs; ++d) {
    const TreeDef& def = Greenhouse.m_TreeDefs[d];
    EXPECT_EQ(def.szName[0], 0) << d;
    EXPECT_EQ(def.szSeedlingName[0], 0) << d;
    EXPECT_EQ(def.seedlings.dwCount, 0u) << d;
    EXPECT_EQ(def.seedlings.hObjects[0], nullptr) << d;
  }
}

TEST_F(Greenhouses, NamesLongerThanTheirFieldsAreCut) {
  // Of 100 letters 63 are kept, which leaves room for the closing zero.
  const std::string longName(100, 'n');
  Script("tree " + longName + "\nseedling_name " + longName + "\n");
  Greenhouse.ReadTreeDefs();
  EXPECT_EQ(std::string(Greenhouse.m_TreeDefs[0].szName), longName.substr(0, 63));
  EXPECT_EQ(std::string(Greenhouse.m_TreeDefs[0].szSeedlingName), longName.substr(0, 63));
}

TEST_F(Greenhouses, ANewGameStartsWithTenTomatoSeedlings) {
  // A stock left from an earlier game. Entering the world without a save must wipe it to 0 as well
  // as give the ten tomatoes of kind 1.
  Greenhouse.m_nSeedlings[3] = 4;
  Enter(TomatoScript());
  for (uint32_t k = 0; k < kTreeDefs; ++k) EXPECT_EQ(Greenhouse.m_nSeedlings[k], k == 1 ? 10 : 0) << k;
}

// --- rows and planters ---

TEST_F(Greenhouses, ARowTwoUnitsLongGetsPlantersAtZeroPoint86And172) {
  // The row mesh runs from -1 to 1 along x, but the marker runs from -0.75 to 1.25: both ends are
  // shifted by 0.25. Planters follow every 0.86 units while they fit in the length of 2.0, so 0,
  // 0.86 and 1.72 are used and 2.58 would be past the end.
  Enter(TomatoScript());
  ASSERT_EQ(Greenhouse.m_dwGreenhouses, 1u);
  ASSERT_EQ(Greenhouse.m_dwMarkers, 1u);
  const GrhouseMarker& row = Greenhouse.m_Markers[0];
  EXPECT_TRUE(Near(row.vStart, {-0.75f, 1.0f, 0.0f}));
  EXPECT_TRUE(Near(row.vEnd, {1.25f, 1.0f, 0.0f}));
  ASSERT_EQ(Greenhouse.m_dwPlanters, 3u);
  const float expected[] = {0.0f, 0.86f, 1.72f};
  for (uint32_t i = 0; i < 3; ++i) {
    const GrhousePlanter& p = Planter(i);
    EXPECT_TRUE(Near(p.vPosition, {-0.75f + expected[i], 1.0f, 0.0f})) << i;
    EXPECT_EQ(p.nNumber, static_cast<int32_t>(i));
    EXPECT_EQ(p.pMarker, &row);
    EXPECT_FALSE(p.bPlanted);
    EXPECT_TRUE(Near(p.vPlace[0], p.vPosition + kSocketX1)) << i;
    EXPECT_TRUE(Near(p.vPlace[1], p.vPosition + kSocketX2)) << i;
    EXPECT_TRUE(Near(p.placeOrientation[0].up, {0.0f, 1.0f, 0.0f})) << "turned about the vertical only";
  }
}

TEST_F(Greenhouses, AMarkerOutsideTheBuildingIsSkippedWithItsName) {
  // The building reaches from -5 to 5 along x, so a row at 20 lies well outside. No marker is
  // stored, and with no marker no planter is made.
  Enter(TomatoScript(), {20.0f, 1.0f, 0.0f});
  EXPECT_TRUE(Logged("ERROR! marker outside of grhouse: grh_row1"));
  EXPECT_EQ(Greenhouse.m_dwMarkers, 0u);
  EXPECT_EQ(Greenhouse.m_dwPlanters, 0u);
}

TEST_F(Greenhouses, ASixteenthGreenhouseIsRefused) {
  for (int i = 0; i < 16; ++i) WorldObject(kBuildingMesh, {30.0f * static_cast<float>(i), 0, 0}, nullptr);
  // The capital letters differ from the name the other tests use: the search for greenhouses
  // ignores case.
  for (HOBJECT o : Objects(OBJ_MESH)) std::strcpy(o->szName, "Farm_Greenhouse");
  Greenhouse.FindGreenhouses();
  EXPECT_EQ(Greenhouse.m_dwGreenhouses, kGreenhouses);
  EXPECT_TRUE(Logged("MAX_GRHOUSE EXCEEDED!"));
}

TEST_F(Greenhouses, ThePointInABuildingFindsItsGreenhouse) {
  Enter(TomatoScript());
  // The building's box ends at 5 on both axes. The inside point has z at exactly -5, so the edge
  // itself still counts as inside, while x at 5.1 does not.
  const math::Float3 inside{4.9f, 0.0f, -5.0f}, outside{5.1f, 0.0f, 0.0f};
  EXPECT_EQ(Greenhouse.FindGreenhouseAt(&inside), &Greenhouse.m_Greenhouses[0]);
  EXPECT_EQ(Greenhouse.FindGreenhouseAt(&outside), nullptr);
  Greenhouse.Update();
  EXPECT_EQ(Greenhouse.FindGreenhouseAt(nullptr), &Greenhouse.m_Greenhouses[0]) << "the player's greenhouse";
}

// --- planting and harvest ---

TEST_F(Greenhouses, PlantingTakesASeedlingAimedAtAnEmptyPlanterOnFootWithEmptyHands) {
  Enter(TomatoScript());
  Player.m_iSelectedSeedling = 1;
  AimAt(Planter(1));
  Greenhouse.Update();
  // With no key pressed yet, aiming alone picks the target and moves the preview bowl onto it.
  EXPECT_EQ(Greenhouse.m_pTarget, &Planter(1));
  EXPECT_TRUE(Greenhouse.m_bPreview);
  EXPECT_TRUE(Near(Greenhouse.m_hPlanter->position, Planter(1).vPosition));

  Player.m_bDrive = true;
  // The key stays down from here to the end of the test. Planting therefore needs no fresh press:
  // it happens in the first update in which the other conditions hold, and each refusal above it
  // is due to the one condition named.
  Key(kPlant, true);
  Greenhouse.Update();
  EXPECT_FALSE(Planter(1).bPlanted) << "not from a vehicle";
  Player.m_bDrive = false;
  Player.m_iHandMode = 1;
  Greenhouse.Update();
  EXPECT_FALSE(Planter(1).bPlanted) << "not with a tool in hand";
  // Hand mode 0 counts as empty hands, as does the -1 that the fixture sets.
  Player.m_iHandMode = 0;
  Greenhouse.Update();
  EXPECT_TRUE(Planter(1).bPlanted);
  EXPECT_EQ(Planter(1).Kind(), 1u);
  EXPECT_EQ(Planter(1).nPlantingDay, 50);
  EXPECT_EQ(Greenhouse.m_nSeedlings[1], 9);
  EXPECT_EQ(Greenhouse.m_Greenhouses[0].nPlanted[1], 1);
  EXPECT_EQ(Greenhouse.m_Greenhouses[0].nTotal, 1);
  // The camera position remembered from the last build is thrown far off, so the worker's next
  // check sees a move of more than 8 units and builds the tables with the new plant.
  EXPECT_FLOAT_EQ(Greenhouse.m_fLastCamera[0], 9999.0f) << "a rebuild is asked for";
}

TEST_F(Greenhouses, NoTargetBeyondOnePointSixOrOutsideAGreenhouse) {
  Enter(TomatoScript());
  Player.m_iSelectedSeedling = 1;
  AimAt(Planter(0));
  // The camera was 1.4 units short of the planter and now stands 3.0 units away, still aimed
  // straight at it.
  Camera.PublishPosition(Camera.m_vPosition - math::Float3{0.0f, 0.0f, 1.6f});
  Greenhouse.Update();
  EXPECT_EQ(Greenhouse.m_pTarget, nullptr);
  AimAt(Planter(0));
  // Here the aim and the distance are right again, but the player stands at x = 9, outside the
  // building that ends at 5.
  Player.m_vPosition = {9.0f, 0.0f, 0.0f};
  Greenhouse.Update();
  EXPECT_EQ(Greenhouse.m_pTarget, nullptr);
}

TEST_F(Greenhouses, TheLastSeedlingClearsTheChoiceAndAnEmptyStockShowsNoPreview) {
  Enter(TomatoScript());
  Greenhouse.m_nSeedlings[1] = 1;
  Player.m_iSelectedSeedling = 1;
  AimAt(Planter(0));
  Key(kPlant, true);
  Greenhouse.Update();
  EXPECT_TRUE(Planter(0).bPlanted);
  EXPECT_EQ(Player.m_iSelectedSeedling, -1);
  // The stock is 0 now and the key is still held, so choosing the kind again must give neither a
  // preview nor a plant in the empty planter.
  Player.m_iSelectedSeedling = 1;
  AimAt(Planter(1));
  Greenhouse.Update();
  EXPECT_FALSE(Greenhouse.m_bPreview);
  EXPECT_FALSE(Planter(1).bPlanted);
}

TEST_F(Greenhouses, OnlySeedlingsAndRipePlantsCanBeTakenAndASeedlingGoesBackToTheStock) {
  Enter(TomatoScript());
  // The plant is written straight into the planter instead of being planted, so the stock is still
  // the ten seedlings of a new game. No seedling is chosen either: taking a plant needs the aim
  // but not a choice.
  GrhousePlanter& p = Planter(2);
  p.bPlanted = 1;
  p.kindBits = 1;
  AimAt(p);
  Key(kTake, true);
  for (uint8_t stage : {kStageSmall, kStageGreen}) {
    p.stage = stage;
    Greenhouse.Update();
    EXPECT_TRUE(p.bPlanted) << "stage " << int{stage};
  }
  p.stage = kStageSeedling;
  Greenhouse.Update();
  EXPECT_FALSE(p.bPlanted);
  // Ten seedlings plus the one taken back.
  EXPECT_EQ(Greenhouse.m_nSeedlings[1], 11);

  p.bPlanted = 1;
  p.kindBits = 1;
  p.stage = kStageRipe;
  p.health = 45;
  Greenhouse.Update();
  EXPECT_FALSE(p.bPlanted);
  EXPECT_EQ(p.health, 0);
  // The test world defines no tomato item, so this refusal in the log is the proof that the
  // harvest reached the inventory under that name.
  EXPECT_TRUE(Logged("Inventory FAILED to add tomato - not an inventory item!")) << "the harvest goes to the inventory";
}

TEST(GreenhouseHarvest, ATomatoAtHealth45Gives9AndADeadOneGives3) {
  // The figures fit a fixed number of fruits for each health band. Health 95 is in the fifth band:
  // five pumpkins at one a band, ten zucchini at two. Tomatoes give three a band, so health 45 in
  // the third band gives 9 and health 1 in the first gives 3.
  EXPECT_EQ(HarvestCount(1, 45), 9);
  EXPECT_EQ(HarvestCount(1, 1), 3);
  EXPECT_EQ(HarvestCount(0, 95), 10);
  EXPECT_EQ(HarvestCount(7, 95), 5) << "kinds above 2 give pumpkins, one per band";
}

// --- growth ---

TEST_F(Greenhouses, AZucchiniPlantedOnDay10IsRipeFromDay30AndWitheredFromDay70) {
  Enter(TomatoScript());
  GrhousePlanter& p = Planter(0);
  p.bPlanted = 1;
  p.kindBits = 0;
  p.nPlantingDay = 10;
  struct Step {
    uint32_t day;
    uint8_t stage;
  };
  // The ages are 3, 4, 12, 19, 20 and 59 days, on both sides of the changes to small and to ripe.
  // Age is worked out anew from the planting day, so days may be skipped between calls, as from 14
  // to 22.
  for (const Step& s : {Step{13, kStageSeedling}, Step{14, kStageSmall}, Step{22, kStageGreen},
                        Step{29, kStageGreen}, Step{30, kStageRipe}, Step{69, kStageRipe}}) {
    Env.m_dwDayOfYear = s.day;
    Greenhouse.OnNewDay();
    EXPECT_EQ(p.stage, s.stage) << "day " << s.day;
    EXPECT_EQ(p.nAge, static_cast<int32_t>(s.day) - 10);
  }
  EXPECT_GT(p.health, 1);
  Env.m_dwDayOfYear = 70;
  Greenhouse.OnNewDay();
  EXPECT_EQ(p.stage, kStageRipe);
  // At age 60 the plant withers. There is no stage for that: it stays ripe and its health drops to
  // 1, so it can still be taken.
  EXPECT_EQ(p.health, 1);
}

TEST_F(Greenhouses, APlantFromLastYearIsDead) {
  Enter(TomatoScript());
  GrhousePlanter& p = Planter(0);
  p.bPlanted = 1;
  p.kindBits = 1;
  // Day 3 minus day 170 is negative, which can only mean a planting before the turn of the year.
  // Such a plant gets the fixed dead age instead of the negative one.
  p.nPlantingDay = 170;
  Env.m_dwDayOfYear = 3;
  Greenhouse.OnNewDay();
  EXPECT_EQ(p.stage, kStageRipe);
  EXPECT_EQ(p.health, 1);
  EXPECT_EQ(p.nAge, kDeadAge);

  // A planting day from a damaged save, far in the past: old and withered.
  p.nAge = 0;
  // Day 3 minus this value is 2147483651, more than a signed 32-bit integer holds. The plant must
  // still come out as old, not as planted in the future.
  p.nPlantingDay = INT32_MIN;
  Greenhouse.OnNewDay();
  EXPECT_EQ(p.stage, kStageRipe);
  EXPECT_EQ(p.health, 1);
}

TEST_F(Greenhouses, GreenFruitStartsHealthAndTheHumidityMovesIt) {
  Enter(TomatoScript());
  GrhousePlanter& p = Planter(0);
  p.bPlanted = 1;
  p.kindBits = 1;
  p.nPlantingDay = 0;
  // At age 11 a tomato bears green fruit. Health starts as it enters this stage, and the tests
  // check ranges because the start is not one fixed number. At humidity 0.5 each further day adds
  // 1 or 2.
  Env.m_dwDayOfYear = 11;
  g_PlayerData.humidity = 0.5f;
  Greenhouse.OnNewDay();
  EXPECT_EQ(p.stage, kStageGreen);
  EXPECT_GE(p.health, 10);
  EXPECT_LT(p.health, 50);
  const uint8_t start = p.health;
  Env.m_dwDayOfYear = 12;
  Greenhouse.OnNewDay();
  EXPECT_GE(p.health, start + 1);
  EXPECT_LE(p.health, start + 2);
  g_PlayerData.humidity = 0.9f;
  p.health = 3;
  Env.m_dwDayOfYear = 13;
  Greenhouse.OnNewDay();
  EXPECT_EQ(p.health, 0) << "too damp: 3 or less falls to 0";

  // Setting the stage back to small makes the next day turn the plant green again, so health
  // starts afresh from 0. The hint flag now lets humidity count: 0.8 lifts the usual range of 10
  // to 49 by 40, to 50 to 89.
  p.stage = kStageSmall;
  Action.m_bFarmBuildingDone[FB_GREENHOUSE] = true;
  g_PlayerData.humidity = 0.8f;
  Greenhouse.OnNewDay();
  EXPECT_GE(p.health, 50) << "once the hint was shown the humidity adds its share";
  EXPECT_LT(p.health, 90);
}

// --- humidity and watering ---

struct DriftCase {
  const char* name;
  int openDoors;
  // The rate is given without a sign; the test takes the direction from whether the target lies
  // above or below the start.
  float weather, start, target, perSecond;
};

class HumidityDrift : public world_testing::GreenhouseTest, public testing::WithParamInterface<DriftCase> {};

TEST_P(HumidityDrift, MovesTowardsItsTargetAtItsRate) {
  const DriftCase& c = GetParam();
  Script(TomatoScript());
  // The fifteen doors are one quest door and gh_door0 to gh_door13. They must be placed before the
  // init call, which looks them up by name. A door counts as open when its action has reached its
  // destination.
  std::vector<HOBJECT> doors{WorldObject("meshes\\box.x", {}, "que_greenhouse_door1")};
  for (int d = 0; d < 14; ++d) doors.push_back(WorldObject("meshes\\box.x", {}, ("gh_door" + std::to_string(d)).c_str()));
  Greenhouse.InitHydroSystem();
  for (int d = 0; d < c.openDoors; ++d) doors[d]->bActionAtDestination = 1;
  Env.m_fWeather = c.weather;
  g_PlayerData.humidity = c.start;
  // A frame of one second makes the change equal to the rate. The second frame is so long that
  // even the slowest rate, one unit in 36000 seconds, would cover more than 2.7 units, so it shows
  // that humidity halts at the target.
  Engine.m_fFrameTime = 1.0f;
  Greenhouse.UpdateHydroSystem();
  EXPECT_NEAR(g_PlayerData.humidity, c.start + (c.target > c.start ? c.perSecond : -c.perSecond), 1e-6f);
  Engine.m_fFrameTime = 100000.0f;
  Greenhouse.UpdateHydroSystem();
  EXPECT_FLOAT_EQ(g_PlayerData.humidity, c.target) << "without passing it";
}

// The share of open doors blends the slow rate of 1/36000 into the fast one of 1/120. With 3 of 15
// open the share is 0.2, which gives about 0.00169 a second. The doors also matter for the target:
// in dry weather it is 0 with all open and 0.3 with all shut.
INSTANTIATE_TEST_SUITE_P(
    Greenhouses, HumidityDrift,
    testing::Values(DriftCase{"AllDoorsOpenDryWeather", 15, 0.1f, 0.5f, 0.0f, 1.0f / 120.0f},
                    DriftCase{"AllDoorsShutDryWeather", 0, 0.1f, 0.5f, 0.3f, 1.0f / 36000.0f},
                    DriftCase{"AllDoorsOpenRain", 15, 0.9f, 0.5f, 1.0f, 1.0f / 120.0f},
                    DriftCase{"MildWeatherIsItsOwnTarget", 3, 0.5f, 0.2f, 0.5f,
                              1.0f / 36000.0f + (1.0f / 120.0f - 1.0f / 36000.0f) * 0.2f}),
    [](const testing::TestParamInfo<DriftCase>& param) { return std::string(param.param.name); });

TEST_F(Greenhouses, AMissingHydroSystemAndDoorsAreLoggedAndTheDoorsCountAsShut) {
  Greenhouse.InitHydroSystem();
  EXPECT_TRUE(Logged("FATAL! gr_hydrosystem NOT found!"));
  EXPECT_FALSE(Logged("FAILED to read hydro socket sh14")) << "no sockets of a missing object";
  EXPECT_TRUE(Logged("FAILED to find que_greenhouse_door1"));
  EXPECT_TRUE(Logged("FAILED to find hydro door gh_door13"));
  // The object now exists but its box mesh has no sockets, so this second init gets as far as the
  // socket messages that the first one left out.
  WorldObject("meshes\\box.x", {}, "gr_hydrosystem");
  Greenhouse.InitHydroSystem();
  EXPECT_TRUE(Logged("FAILED to read hydro socket sh14"));
  EXPECT_TRUE(Logged("FAILED to get hydrosystem socket arrow"));
  Greenhouse.UpdateHydroSystem();
  EXPECT_FLOAT_EQ(Greenhouse.m_fDoorsOpen, 0.0f);
}

TEST_F(Greenhouses, WateringCostsOneASecondAndStopsAboveSixTenths) {
  // Just sockets sh1 and sh5 are given, so index 0 is found and index 1, for sh2, is not. Two
  // showers are expected later for the same reason.
  SocketMesh("meshes\\hydro.x", {{"sh1", {1, 2, 3}}, {"sh5", {5, 2, 0}}, {"arrow", {0, 1, 0}}});
  WorldObject("meshes\\hydro.x", {0.0f, 0.0f, 0.0f}, "gr_hydrosystem");
  Effect("afx_water_shower", "Type Spark\nLife_Time 1\n");
  Greenhouse.InitHydroSystem();
  EXPECT_TRUE(Greenhouse.m_bSprinklerFound[0]);
  EXPECT_FALSE(Greenhouse.m_bSprinklerFound[1]);
  CGreenhouse::Watering(true);
  EXPECT_TRUE(Logged("CGreenhouse::Watering"));
  g_PlayerData.money = 100.0f;
  g_PlayerData.humidity = 0.55f;
  Engine.m_fFrameTime = 0.5f;
  Greenhouse.UpdateHydroSystem();
  // Half a second is not yet a full one, so nothing is paid, while humidity already rises by its
  // share of one unit a minute. The second half-second completes the second and costs 1.
  EXPECT_FLOAT_EQ(g_PlayerData.money, 100.0f);
  EXPECT_NEAR(g_PlayerData.humidity, 0.55f + 0.5f / 60.0f, 1e-6f);
  Greenhouse.UpdateHydroSystem();
  EXPECT_FLOAT_EQ(g_PlayerData.money, 99.0f);
  EXPECT_EQ(RunningEffects("afx_water_shower"), 2) << "one shower at each sprinkler found";
  // Humidity is about 0.567 here and gains 0.0083 an update, so it passes 0.6 after four or five
  // more. The limit of ten keeps a watering that does not stop from looping for good.
  for (int i = 0; i < 10 && !Logged("CANNOT find gr_button"); ++i) Greenhouse.UpdateHydroSystem();
  EXPECT_TRUE(Logged("CANNOT find gr_button")) << "the stop without a button to switch off";
  EXPECT_GT(g_PlayerData.humidity, 0.6f);
}

TEST_F(Greenhouses, WateringStopsWhenTheMoneyRunsOutAndTheButtonIsOff) {
  WorldObject("meshes\\box.x", {}, "gr_button");
  Greenhouse.InitHydroSystem();
  CGreenhouse::Watering(true);
  // The frame lasts a full second, so the payment falls due at once. The last coin is not spent:
  // watering stops with the money still at 1. The button exists but is off already, which is
  // logged and does not keep the watering flag from being cleared.
  g_PlayerData.money = 1.0f;
  g_PlayerData.humidity = 0.1f;
  Engine.m_fFrameTime = 1.0f;
  Greenhouse.UpdateHydroSystem();
  EXPECT_TRUE(Logged("Watering button seems OFF already"));
  EXPECT_FALSE(g_PlayerData.greenhouseWatering);
  EXPECT_FLOAT_EQ(g_PlayerData.money, 1.0f);
}

// --- the worker's tables ---

TEST_F(Greenhouses, TheWorkerBuildsFromFrame40AfterAnEightUnitMove) {
  Enter(TomatoScript());
  GrhousePlanter& p = Planter(0);
  p.bPlanted = 1;
  p.kindBits = 1;
  p.stage = kStageRipe;
  p.health = 80;
  Camera.PublishPosition({0.0f, 2.0f, 0.0f});
  MainGame.m_nFrame = 39;
  Greenhouse.ThreadUpdate();
  EXPECT_FALSE(Greenhouse.TablesReady());
  MainGame.m_nFrame = 40;
  Greenhouse.ThreadUpdate();
  ASSERT_TRUE(Greenhouse.TablesReady());
  // The bowl, and at both places the grown plant and its ripe fruit.
  const GrhouseInstanceTable* tables = Greenhouse.m_pTables.get();
  // Tables are handed out in the order in which meshes are first added, here bowl, grown plant,
  // fruit. The bowl stands once per planter, plant and fruit once at each of its two sockets. A
  // null mesh marks the first unused table.
  EXPECT_EQ(tables[0].hWorkerMesh, Greenhouse.m_hPlanter);
  EXPECT_EQ(tables[0].dwWorkerCount, 1u);
  EXPECT_EQ(tables[1].hWorkerMesh, Greenhouse.m_TreeDefs[1].grown.hObjects[0]);
  EXPECT_EQ(tables[1].dwWorkerCount, 2u);
  EXPECT_EQ(tables[2].hWorkerMesh, Greenhouse.m_TreeDefs[1].hFruits[2]) << "health 80: the third fruit";
  EXPECT_EQ(tables[2].dwWorkerCount, 2u);
  EXPECT_EQ(tables[3].hWorkerMesh, nullptr);
  // The entry is the transposed world matrix: its fourth row is the last
  // column, so the translation stands in elements 3, 7 and 11.
  const float* m = tables[0].entries[0].mWorld;
  EXPECT_FLOAT_EQ(m[3], p.vPosition.x);
  EXPECT_FLOAT_EQ(m[7], p.vPosition.y);
  EXPECT_FLOAT_EQ(m[11], p.vPosition.z);

  // The take-over lowers the ready flag; without it the next check could not tell a new build from
  // the old one. The move is measured from the position of the last build at x = 0, not from the
  // last check: 8.0 triggers a build although it is just 0.1 past 7.9, and exactly 8 is enough.
  Greenhouse.RebuildVB(g_D3DMain.g_pImmediateContext);
  Camera.PublishPosition({7.9f, 2.0f, 0.0f});
  Greenhouse.ThreadUpdate();
  EXPECT_FALSE(Greenhouse.TablesReady()) << "a move under 8 units";
  Camera.PublishPosition({8.0f, 2.0f, 0.0f});
  Greenhouse.ThreadUpdate();
  EXPECT_TRUE(Greenhouse.TablesReady());
}

TEST_F(Greenhouses, FarPlantsLoseTheirDetailAndPlantersBeyond200AreLeftOut) {
  Enter(TomatoScript());
  GrhousePlanter& p = Planter(0);
  p.bPlanted = 1;
  p.kindBits = 1;
  p.stage = kStageSeedling;
  Camera.PublishPosition(p.vPosition + math::Float3{100.0f, 0.0f, 0.0f});
  // Building directly skips the frame and movement checks of the worker. The two empty planters
  // are also in range but add no bowl, so the count is 1. Each build starts its counts from zero,
  // which lets the second one show 0.
  Greenhouse.BuildInstanceTables();
  EXPECT_EQ(Greenhouse.m_pTables[0].dwWorkerCount, 1u) << "the bowl";
  EXPECT_EQ(Greenhouse.m_pTables[1].dwWorkerCount, 0u) << "no seedling at 100";
  Camera.PublishPosition(p.vPosition + math::Float3{200.1f, 0.0f, 0.0f});
  Greenhouse.BuildInstanceTables();
  EXPECT_EQ(Greenhouse.m_pTables[0].dwWorkerCount, 0u);
}

TEST_F(Greenhouses, ATableFullOf1000TakesTheNextFreeAndNoTableLeftIsLogged) {
  Enter(TomatoScript());
  Greenhouse.BuildInstanceTables();
  HOBJECT mesh = Greenhouse.m_hPlanter;
  // One more than a table holds: the 1001st instance of the same mesh opens a second table.
  for (uint32_t i = 0; i < 1001; ++i) Greenhouse.AddInstance(mesh, {}, Orientation{});
  EXPECT_EQ(Greenhouse.m_pTables[0].dwWorkerCount, 1000u);
  EXPECT_EQ(Greenhouse.m_pTables[1].dwWorkerCount, 1u);
  // Every table is marked full by hand, so the next instance finds neither room nor a free table.
  // It is dropped with a log line.
  for (uint32_t t = 0; t < kTables; ++t) {
    Greenhouse.m_pTables[t].hWorkerMesh = mesh;
    Greenhouse.m_pTables[t].dwWorkerCount = kTableInstances;
  }
  Greenhouse.AddInstance(mesh, {}, Orientation{});
  EXPECT_TRUE(Logged("MAX_GRHOUSE_INSTANCE_TABLES EXCEEDED!"));
  Greenhouse.AddInstance(nullptr, {}, Orientation{});
}

// --- the save block ---

std::vector<uint8_t> SavedBlock() {
  SaveStream out;
  Greenhouse.SaveBlock(&out);
  return out.Bytes();
}

TEST_F(Greenhouses, TheBlockIsTheStockTheCountAnd408BytesAPlanterWithTheMarkerWrittenAsZero) {
  Enter(TomatoScript());
  GrhousePlanter& p = Planter(1);
  p.bPlanted = 1;
  p.kindBits = 1;
  p.stage = 2;
  p.health = 77;
  p.nPlantingDay = 40;
  p.nAge = 10;
  const std::vector<uint8_t> bytes = SavedBlock();
  // Sixteen stock numbers of 4 bytes, the planter count, then three records: 64 + 4 + 1224 = 1292
  // bytes. Kind 1 is at offset 4 of the stock, and the record of planter 1 starts at 68 + 408 =
  // 476.
  ASSERT_EQ(bytes.size(), 64u + 4u + 3u * kPlanterBytes);
  int32_t value = 0;
  std::memcpy(&value, &bytes[4], 4);
  EXPECT_EQ(value, 10) << "ten seedlings of kind 1";
  std::memcpy(&value, &bytes[64], 4);
  EXPECT_EQ(value, 3);
  const uint8_t* record = &bytes[68 + kPlanterBytes];
  EXPECT_EQ(record[0], 1);
  EXPECT_EQ(record[1], 1);
  std::memcpy(&value, record + 4, 4);
  EXPECT_EQ(value, 1);
  std::memcpy(&value, record + 392, 4);
  // The planter does point to its row, but an address means nothing to a later run, so zero is
  // written in its place.
  EXPECT_EQ(value, 0) << "the marker reference";
  EXPECT_EQ(record[396], 2);
  EXPECT_EQ(record[397], 77);
  std::memcpy(&value, record + 400, 4);
  EXPECT_EQ(value, 40);
  std::memcpy(&value, record + 404, 4);
  EXPECT_EQ(value, 10);
}

TEST_F(Greenhouses, ALoadedGameAppliesItsPlantersByIndexAfterFrame30) {
  Enter(TomatoScript());
  Planter(0).bPlanted = 1;
  Planter(0).kindBits = 1;
  Planter(0).stage = 3;
  Planter(0).health = 60;
  Planter(2).bPlanted = 1;
  std::vector<uint8_t> bytes = SavedBlock();
  // Four planters saved: the world has three, so the fourth is not applied.
  int32_t four = 4;
  std::memcpy(&bytes[64], &four, 4);
  bytes.insert(bytes.end(), bytes.end() - kPlanterBytes, bytes.end());
  Greenhouse.OnLeaveWorld();
  EXPECT_EQ(Greenhouse.m_dwPlanters, 0u);

  SaveStream in(bytes);
  Greenhouse.LoadBlock(&in);
  // With this flag set, entering the world keeps the loaded stock instead of dealing out ten new
  // seedlings, so it must be set before that call.
  SaveMgr.m_bFromSave = true;
  EXPECT_EQ(Greenhouse.m_dwLoadedPlanters, 4u);
  EXPECT_EQ(Greenhouse.m_pLoadedPlanters[0].pMarker, nullptr) << "the saved reference is ignored";
  Greenhouse.OnEnterWorld();
  EXPECT_EQ(Greenhouse.m_nSeedlings[1], 10) << "a loaded stock is kept";
  // At frame 30 the planters have been found but are still empty; the saved state goes in from
  // frame 31. The total of 2 counts planters 0 and 2, so the fourth saved record adds nothing.
  MainGame.m_nFrame = 30;
  Greenhouse.Update();
  EXPECT_FALSE(Planter(0).bPlanted) << "not yet";
  MainGame.m_nFrame = 31;
  Greenhouse.Update();
  EXPECT_TRUE(Planter(0).bPlanted);
  EXPECT_EQ(Planter(0).stage, 3);
  EXPECT_EQ(Planter(0).health, 60);
  EXPECT_FALSE(Planter(1).bPlanted);
  EXPECT_TRUE(Planter(2).bPlanted);
  EXPECT_EQ(Greenhouse.m_Greenhouses[0].nTotal, 2);
}

TEST_F(Greenhouses, ALoadKeepsAt5120PlantersAndStopsAtTheEndOfTheStream) {
  SaveStream out;
  for (int k = 0; k < 16; ++k) WriteInt(&out, k);
  // Two planters more than the table has room for. The load must still read their records to reach
  // the number written behind the block, or the next reader would start in the middle of planter
  // data.
  WriteInt(&out, 5122);
  const std::vector<uint8_t> record(kPlanterBytes, 1);
  for (int i = 0; i < 5122; ++i) WriteBytes(&out, record.data(), record.size());
  WriteInt(&out, 12345);  // what follows the block
  SaveStream in(out.Bytes());
  Greenhouse.LoadBlock(&in);
  EXPECT_EQ(Greenhouse.m_dwLoadedPlanters, kPlanterSlots);
  EXPECT_EQ(Greenhouse.m_nSeedlings[15], 15);
  int32_t next = 0;
  ReadInt(&in, &next);
  EXPECT_EQ(next, 12345) << "the planters past the table were skipped, not left in the stream";

  SaveStream shortOut;
  for (int k = 0; k < 16; ++k) WriteInt(&shortOut, 0);
  // The count promises a million planters, but one whole record and 100 of the next 408 bytes
  // follow. The load goes by what the stream really holds and ends with 1, which also replaces the
  // 5120 from the load before.
  WriteInt(&shortOut, 1000000);
  WriteBytes(&shortOut, record.data(), record.size());
  WriteBytes(&shortOut, record.data(), 100);
  SaveStream shortIn(shortOut.Bytes());
  Greenhouse.LoadBlock(&shortIn);
  EXPECT_EQ(Greenhouse.m_dwLoadedPlanters, 1u) << "a cut record is not kept";
}

}  // namespace
