// The yards: found among the mesh objects on world entry with their door
// and parts, filled with villagers by their part count and with hens in
// their henhouses, looked up by name, and their doors swung by walkers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "engine/action_params.h"
#include "engine/core/math_helpers.h"
#include "tests/people/daily_life_fixture.h"

namespace people_testing {
namespace {

using Yards = DailyLifeTest;

// Builds small worlds of yards, doors and parts and checks what the manager makes of them.
// EnumAllYards turns mesh objects into entries of m_Yards, and CreateNPCsFromYards then fills
// those entries with villagers and hens, so the table has to exist first; OnEnterWorld runs both,
// and some tests call the steps singly. Doors follow a path of their own: PushYardDoor marks a
// door as pushed and UpdateYardDoors turns its angle, once a frame and in that order.
constexpr float kPi = std::numbers::pi_v<float>;

TEST_F(Yards, ParksAndGardensNearAYardGiveItOneTwoOrThreeVillagers) {
  struct Case {
    int gardens, sawing;  // parts: at most two gardens and a sawing place
    int villagers;
  };
  // 0 parts; 2 parts (two gardens); 4 parts (two gardens, sawing, a church).
  const Case cases[] = {{0, 0, 1}, {2, 0, 2}, {2, 1, 3}};
  // Every case starts from an empty world, since yards and villagers left from the one before
  // would spoil the counts.
  for (const Case& c : cases) {
    Engine.DeleteAllObjects();
    PMgr.DeleteAllNPCs();
    Place("yard", g_AFarmersYard, {0.0f, 0.0f, 0.0f});
    Place("door", g_AFarmersHomeDoor, {5.0f, 0.0f, 0.0f});
    for (int g = 0; g < c.gardens; ++g) Place(g ? "garden2" : "garden1", g_AFarmersGarden, {10.0f * (g + 1), 0.0f, 10.0f});
    if (c.sawing) {
      Place("sawing", g_AFarmersSawing, {-10.0f, 0.0f, 0.0f});
      // The church counts as a part even 600 m away. A case with sawing therefore adds two parts,
      // and with the two gardens that makes the four needed for a third villager.
      Place("church", g_AChurch, {-600.0f, 0.0f, 0.0f});
    }
    PMgr.OnEnterWorld();
    ASSERT_EQ(PMgr.m_nYards, 1u);
    const Yard& yard = PMgr.m_Yards[0];
    EXPECT_EQ(yard.nParts, static_cast<uint32_t>(c.gardens + (c.sawing ? 2 : 0)));
    EXPECT_EQ(VillagersOf(&yard, false), c.villagers) << yard.nParts << " parts";
  }
}

TEST_F(Yards, AYardWithAHenhouseAmongFourPartsGetsThreeVillagersAndTwoOrThreeHens) {
  HOBJECT yardObject = Place("yard", g_AFarmersYard, {0.0f, 0.0f, 0.0f});
  HOBJECT door = Place("door", g_AFarmersHomeDoor, {4.0f, 0.0f, 0.0f});
  HOBJECT henhouse = Place("henhouse", g_AFarmersHenhouse, {12.0f, 0.0f, 0.0f});
  Place("garden1", g_AFarmersGarden, {0.0f, 0.0f, 12.0f});
  Place("garden2", g_AFarmersGarden, {0.0f, 0.0f, -12.0f});
  Place("far_garden", g_AFarmersGarden, {0.0f, 0.0f, 120.0f});  // beyond 80 m
  Place("fishing", g_AFarmersFishing, {900.0f, 0.0f, 0.0f});
  PMgr.OnEnterWorld();
  EXPECT_TRUE(Logged("CPMgr::EnumAllYards complete: 1 yards created."));
  // The logged total includes the hens: three villagers and two hens make 5, three and three make
  // 6. The number of hens varies, so either line will do, but exactly one of them must be there.
  const bool two = Logged("CPMgr::CreateNPCsFromYards created actors total: 5 incl. hen: 2");
  const bool three = Logged("CPMgr::CreateNPCsFromYards created actors total: 6 incl. hen: 3");
  EXPECT_TRUE(two != three);
  const Yard& yard = PMgr.m_Yards[0];
  EXPECT_EQ(yard.hObject, yardObject);
  EXPECT_FALSE(yard.bPlayers);
  EXPECT_EQ(yard.hDoor, door);
  // The door point lies one unit ahead of the door and half a unit to its right, measured along
  // the door's own axes, so it turns with the door.
  EXPECT_TRUE(Near(yard.vDoorPoint, door->position + door->orientation.forward + door->orientation.right * 0.5f));
  // The 80 m limit drops the far garden but does not hold for the fishing place: 1 + 2 + 1 = 4.
  // The parts keep the order in which they were placed here, with the henhouse at index 0 and the
  // fishing place at 3.
  ASSERT_EQ(yard.nParts, 4u) << "henhouse, two gardens and the fishing place 900 m away";
  EXPECT_EQ(yard.Parts[0].hObject, henhouse);
  EXPECT_EQ(yard.Parts[0].nActionPlace, g_AFarmersHenhouse);
  EXPECT_TRUE(Near(yard.Parts[0].vPosition, {12.0f, 0.0f, 0.0f}));
  EXPECT_EQ(yard.Parts[3].nActionPlace, g_AFarmersFishing);
  EXPECT_EQ(VillagersOf(&yard, false), 3);
  EXPECT_EQ(VillagersOf(&yard, true), two ? 2 : 3) << "the hens become villagers of the yard too";
}

TEST_F(Yards, TheSexAndActorOfEachVillagerFollowTheNoiseOfTheYardsPosition) {
  const math::Float3 at{37.0f, 2.0f, -81.0f};
  HOBJECT yardObject = Place("yard", g_AFarmersYard, at);
  Place("garden1", g_AFarmersGarden, at + math::Float3{8.0f, 0.0f, 0.0f});
  Place("garden2", g_AFarmersGarden, at + math::Float3{-8.0f, 0.0f, 0.0f});
  PMgr.EnumAllYards();
  // Called with false, as for a new game; with true, as after a load, it makes no villagers.
  PMgr.CreateNPCsFromYards(false);
  // Two villagers: the first by the noise of the position, the second of
  // the other sex, its number by the noise one metre lower.
  std::string expected[2];
  bool firstMan = false;
  // Works out the expected models on its own. The lowest bit of the first noise picks the sex, odd
  // for a man, and the remainder picks the number, man1 to man7 or woman1 to woman6. A noise of
  // 15, for example, is odd and 15 % 7 + 1 = 2, so it gives man2. The second villager takes the
  // other sex whatever its own noise says, and uses that noise, taken at y = 1 instead of 2, for
  // the number only.
  for (int k = 0; k < 2; ++k) {
    math::Float3 noisePoint = at;
    noisePoint.y -= static_cast<float>(k);
    const int32_t noise = PointNoise(&noisePoint);
    const bool man = k == 0 ? (noise & 1) != 0 : !firstMan;
    if (k == 0) firstMan = man;
    char actor[16];
    std::snprintf(actor, sizeof actor, man ? "man%d" : "woman%d", man ? noise % 7 + 1 : noise % 6 + 1);
    expected[k] = PMgr.FindCharacterDsc(actor)->models[0];
  }
  int made = 0;
  // Walks the skinned slots in order and compares the models in the order of creation, so the
  // first villager's model must lie in the lower slot. Objects of no yard are passed over.
  for (StrObject& o : Engine.UsedObjects(FIRST_SKINNED_SLOT, FIRST_LIGHT_SLOT)) {
    if (!o.bUsed || o.pYard != &PMgr.m_Yards[0]) continue;
    EXPECT_EQ(o.szFileName, expected[made]);
    ++made;
  }
  EXPECT_EQ(made, 2);
  EXPECT_EQ(PMgr.m_Yards[0].hObject, yardObject);
}

TEST_F(Yards, AYardThatHasAScriptedVillagerGetsOneOfTheOtherSexAndNoneAfterALoad) {
  // The script writes the yard's name in capitals while the object is yard_a, so the match must
  // ignore case for joe to belong to it.
  Script("actor farmer_joe\nworld_name joe\nmodel models\\villager.x\nbelongs_to_yard YARD_A\ndefault_phase bot\n",
         "scripts\\actors\\joe.txt");
  Place("yard_a", g_AFarmersYard, {0.0f, 0.0f, 0.0f});
  // Two gardens are two parts, which allow two villagers. Joe takes one of the places, so the
  // manager adds just one more.
  for (int g = 0; g < 2; ++g) Place(g ? "garden2" : "garden1", g_AFarmersGarden, {6.0f + g, 0.0f, 6.0f});
  Placed("joe", {1.0f, 0.0f, 1.0f});
  PMgr.OnEnterWorld();
  const Yard* yard = &PMgr.m_Yards[0];
  ASSERT_EQ(VillagersOf(yard, false), 2) << "the scripted man and one more";
  for (int32_t i = 0; i < kMaxNPCs; ++i) {
    const Postac& p = PMgr.NPCs()[i];
    if (p.InUse() && p.pYard == yard && std::string(p.szUniqueName) != "joe") {
      EXPECT_TRUE(p.bWoman);
    }
  }
  // After a load the villagers come from the save, so this call must add none, neither people nor
  // hens.
  PMgr.CreateNPCsFromYards(true);
  EXPECT_TRUE(Logged("CPMgr::CreateNPCsFromYards created actors total: 0 incl. hen: 0"));
}

TEST_F(Yards, ThePlayersYardGetsNoVillagersAndNoFishingPlaces) {
  Place("home", g_APlayersYard, {0.0f, 0.0f, 0.0f});
  Place("garden1", g_AFarmersGarden, {6.0f, 0.0f, 0.0f});
  Place("fishing", g_AFarmersFishing, {30.0f, 0.0f, 0.0f});
  PMgr.OnEnterWorld();
  ASSERT_EQ(PMgr.m_nYards, 1u);
  const Yard& home = PMgr.m_Yards[0];
  EXPECT_TRUE(home.bPlayers);
  // The garden counts, but the fishing place does not, although it is only 30 m away. For a
  // farmer's yard it would count even at 900 m.
  EXPECT_EQ(home.nParts, 1u);
  EXPECT_EQ(PMgr.PlayersYard(), &home);
  EXPECT_EQ(VillagersOf(&home, false), 0);
  EXPECT_TRUE(Logged("Yard home - no home door nearby!"));
}

TEST_F(Yards, OnlyMeshObjectsAreYardsAndTheTableStopsAtSixtyFour) {
  // A skinned object with a yard's action place must not be taken for a yard, so the table stays
  // empty until the mesh objects are placed.
  HOBJECT skinned = Placed("skinned_yard", {0.0f, 0.0f, 0.0f});
  skinned->nActionPlace = g_AFarmersYard;
  PMgr.EnumAllYards();
  EXPECT_EQ(PMgr.m_nYards, 0u);
  // 66 yards are two more than the table holds: yard0 to yard63 fill it, and yard64 and yard65 are
  // left out.
  for (int i = 0; i < 66; ++i) Place(("yard" + std::to_string(i)).c_str(), g_AFarmersYard, {i * 200.0f, 0.0f, 0.0f});
  PMgr.EnumAllYards();
  EXPECT_EQ(PMgr.m_nYards, MAX_YARDS);
  EXPECT_TRUE(Logged("MAX_YARDS EXCEEDED!"));
  EXPECT_TRUE(Logged("CPMgr::EnumAllYards complete: 64 yards created."));
  EXPECT_EQ(PMgr.FindYardByName("YARD63"), &PMgr.m_Yards[63]) << "names compare without case";
  EXPECT_EQ(PMgr.FindYardByName("yard64"), nullptr) << "the 65th was ignored";
  EXPECT_EQ(PMgr.FindYardByName(nullptr), nullptr);
}

TEST_F(Yards, AYardWithoutAFreeCellOrAnActorMakesNoVillager) {
  // This grid has no free cell, so the yard finds no spot for a villager and is skipped with a log
  // line.
  testing_support::FillWalkGrid(PathMgr, 0xFF, 0);
  Place("lonely", g_AFarmersYard, {0.0f, 0.0f, 0.0f});
  PMgr.EnumAllYards();
  PMgr.CreateNPCsFromYards(false);
  EXPECT_TRUE(Logged("No good knot for yard lonely"));
  EXPECT_TRUE(Logged("CPMgr::CreateNPCsFromYards created actors total: 0 incl. hen: 0"));
  // The grid is opened again so that the second attempt gets past the search for a spot and stops
  // at the missing description instead.
  testing_support::FillWalkGrid(PathMgr);
  PMgr.FreeCharacterDscs();
  PMgr.CreateNPCsFromYards(false);
  bool missing = false;
  // Only the start of each line is compared, since the actor's name that follows depends on the
  // noise of the position. The loop looks through every line the console keeps.
  for (int age = 0; age < EConsole::kLines; ++age)
    missing |= std::string(Console.GetLine(age)).rfind("FAILED to find CharacterDsc ", 0) == 0;
  EXPECT_TRUE(missing);
}

TEST_F(Yards, ADoorPushedForAQuarterSecondStandsAtAQuarterTurnAndClosesAsFast) {
  Place("yard", g_AFarmersYard, {0.0f, 0.0f, 0.0f});
  HOBJECT door = Place("door", g_AFarmersHomeDoor, {3.0f, 0.0f, 0.0f});
  PMgr.EnumAllYards();
  Yard* yard = &PMgr.m_Yards[0];
  // Five frames of 0.05 s make the quarter second. The door turns at pi radians a second, so it
  // reaches pi / 4 in that time and would need ten frames for its limit of pi / 2.
  PMgr.m_fFrameTime = 0.05f;
  for (int frame = 0; frame < 5; ++frame) {
    PMgr.PushYardDoor(yard);
    PMgr.PushYardDoor(yard);  // once a frame only
    PMgr.UpdateYardDoors();
  }
  EXPECT_NEAR(yard->fDoorAngle, kPi / 4.0f, 1e-4f);
  EXPECT_NEAR(door->fExtraYaw, kPi / 4.0f, 1e-4f);
  // A push lasts for one update only. Without a new one the door closes at the same rate, so five
  // frames bring it back to 0.
  for (int frame = 0; frame < 5; ++frame) PMgr.UpdateYardDoors();
  EXPECT_NEAR(yard->fDoorAngle, 0.0f, 1e-5f);
  EXPECT_NEAR(door->fExtraYaw, 0.0f, 1e-5f);
  // 40 frames are 2 s, enough for a full circle at this rate, so the limit must hold the angle at
  // pi / 2.
  for (int frame = 0; frame < 40; ++frame) {
    PMgr.PushYardDoor(yard);
    PMgr.UpdateYardDoors();
  }
  EXPECT_NEAR(yard->fDoorAngle, kPi / 2.0f, 1e-5f) << "open at most a quarter turn";
  // A door whose action opens the other way swings to the negative side.
  door->pActionParams = std::make_unique<StrActionParams>();
  // A negative value turns the swing the other way. The rate stays the same, so five frames give
  // -pi / 4.
  door->pActionParams->fDoorA = -80.0f;
  // The door still stands fully open from the loop above, so it is closed by hand before the swing
  // is measured.
  yard->fDoorAngle = 0.0f;
  for (int frame = 0; frame < 5; ++frame) {
    PMgr.PushYardDoor(yard);
    PMgr.UpdateYardDoors();
  }
  EXPECT_NEAR(yard->fDoorAngle, -kPi / 4.0f, 1e-4f);
}

}  // namespace
}  // namespace people_testing
