// The player's family: pregnancy and birth on waking, the kids' models by
// age, the wife's pregnant model, the beds, her getting up and cooking, and
// the eggs and milk she gathers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "people/animals.h"
#include "player/items.h"
#include "player/player.h"
#include "player/player_data.h"
#include "tests/people/daily_life_fixture.h"

namespace people_testing {
namespace {

// Sets up a player's home with a yard, a wife marked as spouse and a pantry, then calls the family
// steps of PMgr directly in place of the game's waking and frame updates. Pregnancy, birth,
// models, sleep and cooking all act on the same wife and kids, with g_PlayerData.children as the
// running count. Their outcome depends on the global day, hour, player position and frame number,
// which tests set just before each call. Beds are found by name, so a test that needs one places
// it before the birth or bedtime.
class Family : public DailyLifeTest {
 protected:
  void SetUp() override {
    DailyLifeTest::SetUp();
    std::string items;
    for (const char* item : {"zucchini", "tomato", "fish1", "fish2", "milk", "pumpkin", "apple", "egg", "mushroom",
                             "lvl3_1", "lvl3_2", "lvl3_3"})
      items += std::string("item ") + item + "\n";
    game.Write("scripts/items.txt", items);
    // The list has to be written and registered before Load reads it, as the cooking and gathering
    // tests count these items by name.
    FileMgr.AddFile("GameData", "scripts\\items.txt", true);
    ItemMgr.Load();
    Place("home", g_APlayersYard, {0.0f, 0.0f, 0.0f});
    PMgr.EnumAllYards();
    wife = Villager("wife", {2.0f, 0.0f, 2.0f});
    // A fatal failure in SetUp makes gtest skip the test body, so the tests may use wife without
    // checking it.
    ASSERT_NE(wife, nullptr);
    PMgr.MarkSpouse(wife);
    g_PlayerData.children = 0;
    // The pantry is global; the exact counts in the cooking and gathering tests rely on it
    // starting empty.
    Action.m_HomeFoodStorage.Reset(1, "pantry");
  }
  void TearDown() override {
    g_PlayerData.children = 0;
    ItemMgr.Reset();
    DailyLifeTest::TearDown();
  }
  // Uses the mesh for which the fixture registered the "wife" and "child" sockets, so a sleeper
  // can be placed on it. The name decides whose bed it is.
  static HOBJECT Bed(const char* name, const math::Float3& at) {
    HOBJECT o = Engine.CreateObject(OBJ_MESH, "meshes\\bed.x", FLAG_VISIBLE, 0, &at, nullptr, nullptr);
    if (o) Engine.SetObjectName(o, name);
    return o;
  }
  Postac* wife = nullptr;
};

TEST_F(Family, APregnantWifeWakingOnDay59GivesBirthAndOnDay60StaysPregnant) {
  Bed("infant_bed", {10.0f, 0.0f, 0.0f});
  // Repeated with the flag set afresh, so that a birth occurring only by chance would show up. Day
  // 60 comes first because the birth on day 59 ends the pregnancy.
  for (int wake = 0; wake < 20; ++wake) {
    wife->bWifePregnant = 1;
    Env.m_dwDayOfYear = 60;
    PMgr.UpdateWifePregnant();
    EXPECT_TRUE(wife->bWifePregnant) << "not from day 60";
  }
  EXPECT_EQ(PMgr.FindKid1(), nullptr);
  Env.m_dwDayOfYear = 59;
  PMgr.UpdateWifePregnant();
  EXPECT_FALSE(wife->bWifePregnant);
  EXPECT_TRUE(Logged("Kid1 created OK"));
  EXPECT_EQ(g_PlayerData.children, 1);
  Postac* kid = PMgr.FindKid1();
  ASSERT_NE(kid, nullptr);
  EXPECT_EQ(kid->pYard, PMgr.PlayersYard());
  EXPECT_TRUE(Logged("Kid assigned to player home ok"));
  ASSERT_NE(kid->hModel, nullptr);
  EXPECT_STREQ(kid->hModel->szFileName, "prefabs\\models\\infant\\infant.x");
  EXPECT_EQ(kid->nRequestedPhase, PA_KID_SLEEP) << "an infant sleeps in its bed";
  // The bed stands at height 0 and its child socket is 0.5 up, which gives the expected height.
  EXPECT_TRUE(Near(kid->vPosition, {10.0f, 0.5f, 0.0f}, 0.2f));
}

TEST_F(Family, ABirthWithoutAnInfantBedIsLost) {
  // No bed has been placed in this test. The pregnancy still ends, but neither a kid nor the count
  // of children comes of it.
  wife->bWifePregnant = 1;
  Env.m_dwDayOfYear = 40;
  PMgr.UpdateWifePregnant();
  EXPECT_TRUE(Logged("CHILD LOST - no infant_bed in world"));
  EXPECT_FALSE(wife->bWifePregnant);
  EXPECT_EQ(g_PlayerData.children, 0);
  EXPECT_EQ(PMgr.FindKid1(), nullptr);
}

TEST_F(Family, ANewPregnancyWaitsUntilTheYoungerKidIsThreeAndStopsAtTwoKids) {
  Bed("infant_bed", {10.0f, 0.0f, 0.0f});
  // Calls the birth directly, without the waking and its day check, to have a newborn at once.
  PMgr.BirthOfKid();
  Postac* kid1 = PMgr.FindKid1();
  ASSERT_NE(kid1, nullptr);
  Env.m_dwDayOfYear = 80;
  // Day 80 is in the season for conceiving, so the newborn's age alone stops it, and the flag set
  // here is cleared again.
  wife->bWifePregnant = 1;
  PMgr.UpdateWifePregnant();
  EXPECT_TRUE(Logged("kid1 too young"));
  EXPECT_FALSE(wife->bWifePregnant);
  kid1->nKidAge = 3;
  bool conceived = false;
  // At one chance in 70, 2000 wakings all failing has a probability of about 3 in 10^13, so the
  // bound only guards against a rule that never lets it happen.
  for (int wake = 0; wake < 2000 && !conceived; ++wake) {
    PMgr.UpdateWifePregnant();
    conceived = wife->bWifePregnant;
  }
  EXPECT_TRUE(conceived) << "one chance in 70 on each waking of days 60..109";
  EXPECT_TRUE(Logged("Wife got pregnant!"));
  PMgr.BirthOfKid();
  EXPECT_TRUE(Logged("Kid2 created OK"));
  EXPECT_EQ(g_PlayerData.children, 2);
  ASSERT_NE(PMgr.FindKid2(), nullptr);
  // At five the younger kid is past the age limit, so the refusal that follows must come from the
  // number of kids.
  PMgr.FindKid2()->nKidAge = 5;
  wife->bWifePregnant = 1;
  PMgr.UpdateWifePregnant();
  EXPECT_TRUE(Logged("2 or more kids already"));
  EXPECT_FALSE(wife->bWifePregnant);
  // The limit is also kept by the birth itself, not just by the check on waking.
  PMgr.BirthOfKid();
  EXPECT_TRUE(Logged("CHILD LOST - already having 2 kids"));
}

TEST_F(Family, AKidWearsTheModelOfItsAge) {
  Bed("infant_bed", {10.0f, 0.0f, 0.0f});
  Bed("kid1_bed", {14.0f, 0.0f, 0.0f});
  PMgr.BirthOfKid();
  Postac* kid = PMgr.FindKid1();
  ASSERT_NE(kid, nullptr);
  const struct {
    int32_t age;
    const char* model;
    int32_t stage;
  } cases[] = {{2, "prefabs\\models\\infant\\infant.x", 0},
               {3, "prefabs\\models\\child1_3y\\child1_3y.x", 1},
               {6, "prefabs\\models\\child1_3y\\child1_3y.x", 1},
               {7, "prefabs\\models\\child1\\child1.x", 2}};
  for (const auto& c : cases) {
    // Changing the age alone does not change the model; the swap happens in the call below. The
    // ages lie on both sides of the limits: 2 and 3, then 6 and 7.
    kid->nKidAge = c.age;
    PMgr.SynchronizeKid1Model();
    ASSERT_NE(kid->hModel, nullptr);
    EXPECT_STREQ(kid->hModel->szFileName, c.model) << "age " << c.age;
    // The swapped-in model must carry the kid's unique name too, and the lookup after the loop
    // must lead from the last model back to the same kid.
    EXPECT_STREQ(kid->hModel->szName, kid->szUniqueName);
    EXPECT_EQ(kid->nKidModelStage, c.stage);
  }
  EXPECT_EQ(PMgr.FindNPCByObject(kid->hModel), kid);
}

TEST_F(Family, APregnantWifeWearsThePregnantModelAndLeavesItAfterTheBirth) {
  ASSERT_STREQ(wife->hModel->szFileName, "models\\wife.x");
  wife->bWifePregnant = 1;
  PMgr.SyncWifeModel();
  EXPECT_STREQ(wife->hModel->szFileName, "models\\wife_pregnant.X");
  // Keeping the handle lets the second sync be checked by identity: an equal file name would not
  // reveal a needless reload.
  HOBJECT pregnant = wife->hModel;
  PMgr.SyncWifeModel();
  EXPECT_EQ(wife->hModel, pregnant) << "a matching model is kept";
  wife->bWifePregnant = 0;
  PMgr.SyncWifeModel();
  EXPECT_STREQ(wife->hModel->szFileName, "models\\wife.x");
}

TEST_F(Family, TheWifeSleepsInHerBedAndGetsUpOnlyWhenThePlayerIsAwayByDay) {
  Bed("wife_bed", {-6.0f, 0.0f, 4.0f});
  for (int i = 1; i <= 5; ++i) Mesh(("player_spawn" + std::to_string(i)).c_str(), {60.0f + i * 5.0f, 0.0f, 0.0f});
  PMgr.PutWifeToBed(true);
  EXPECT_EQ(wife->nPhase, PA_WIFE_SLEEP);
  EXPECT_TRUE(Near(wife->vPosition, {-6.0f, 0.5f, 4.0f}));
  EXPECT_EQ(wife->pYard, PMgr.PlayersYard());
  Player.m_vPosition = {-3.0f, 0.0f, 4.0f};  // 3 m away
  // Getting up may take several checks, so one refusal would prove little; thirty in a row show
  // that the near player holds her in bed.
  for (int check = 0; check < 30; ++check) {
    EXPECT_FALSE(PMgr.WifeSleepCheck(wife));
    EXPECT_EQ(wife->nRequestedPhase, PA_WIFE_SLEEP);
  }
  Player.m_vPosition = {-100.0f, 0.0f, 4.0f};
  // The player is now 94 m away, which leaves the hour as the reason. Next the hour is made day
  // and only the frame number, 100, still holds her back.
  Env.m_fHour = 23.0f;
  EXPECT_FALSE(PMgr.WifeSleepCheck(wife)) << "not at night";
  Env.m_fHour = 8.0f;
  MainGame.m_nFrame = 100;
  EXPECT_FALSE(PMgr.WifeSleepCheck(wife)) << "nor in a world's first 120 frames";
  MainGame.m_nFrame = 200;
  bool up = false;
  for (int check = 0; check < 50 && !up; ++check) up = PMgr.WifeSleepCheck(wife);
  EXPECT_TRUE(up);
  const int32_t phase = wife->nRequestedPhase;
  // What she does after getting up varies, so any of the five activities is accepted.
  EXPECT_TRUE(phase == PA_WIFE_COOK || phase == PA_CLEANING || phase == PA_WATERING || phase == PA_SWEEPING ||
              phase == PA_FEEDING_HEN)
      << phase;
}

TEST_F(Family, CookingTurnsIngredientsOfThePantryIntoDishesAndAnEmptyPantryIntoNothing) {
  wife->nPhase = PA_WIFE_COOK;
  Player.m_vPosition = wife->vPosition + math::Float3{10.0f, 0.0f, 0.0f};  // close, so she goes on
  // False means she keeps cooking. With nothing in the pantry, 300 checks must still produce no
  // dish.
  for (int check = 0; check < 300; ++check) EXPECT_FALSE(PMgr.BotUpdateWifeCook(wife));
  EXPECT_EQ(Action.m_HomeFoodStorage.items.Count("lvl3_1") + Action.m_HomeFoodStorage.items.Count("lvl3_2") +
                Action.m_HomeFoodStorage.items.Count("lvl3_3"),
            0u);
  EXPECT_TRUE(Logged("Player too close or rain = continue cooking"));
  for (const char* food : {"zucchini", "tomato", "fish1", "fish2", "milk", "pumpkin", "apple", "egg", "mushroom"})
    Action.m_HomeFoodStorage.items.Add(food, 50);
  for (int check = 0; check < 300; ++check) PMgr.BotUpdateWifeCook(wife);
  const uint32_t dishes = Action.m_HomeFoodStorage.items.Count("lvl3_1") +
                          Action.m_HomeFoodStorage.items.Count("lvl3_2") + Action.m_HomeFoodStorage.items.Count("lvl3_3");
  uint32_t left = 0;
  for (const char* food : {"zucchini", "tomato", "fish1", "fish2", "milk", "pumpkin", "apple", "egg", "mushroom"})
    left += Action.m_HomeFoodStorage.items.Count(food);
  EXPECT_GT(dishes, 0u);
  // Holds whatever was drawn: 30 dishes, for example, would leave 420 of the 450 ingredients.
  EXPECT_EQ(left + dishes, 9u * 50u) << "one dish for each ingredient used";
  Env.m_fHour = 22.0f;
  // The player is moved away as well, since a close player keeps her cooking.
  Player.m_vPosition = {300.0f, 0.0f, 0.0f};
  EXPECT_TRUE(PMgr.BotUpdateWifeCook(wife));
  EXPECT_TRUE(Logged("night = go to sleep"));
  EXPECT_EQ(wife->nRequestedPhase, PA_WIFE_SLEEP);
}

TEST_F(Family, TheWifeGathersTheEggsOfTheNestsAndTheMilkOfTheCows) {
  wife->nPhase = PA_STAND;
  HOBJECT eggs = Mesh("eggs", {4.0f, 0.0f, 4.0f});
  eggs->bPickableItem = true;
  eggs->nItemAmount = 3;
  Animals.m_Cows[0].nMilk = 2;
  // The second cow is not next to the first, so the gathering has to go on past cows in between; 2
  // + 1 gives the three milk expected below.
  Animals.m_Cows[4].nMilk = 1;
  PMgr.WifeGathersProduce();
  EXPECT_TRUE(Logged("Wife gathers eggs: 3"));
  EXPECT_TRUE(Logged("Wife gets milk: 2"));
  EXPECT_EQ(Action.m_HomeFoodStorage.items.Count("egg"), 3u);
  EXPECT_EQ(Action.m_HomeFoodStorage.items.Count("milk"), 3u);
  // The nest object is marked rather than gone at once, so it can still be read here.
  EXPECT_TRUE(eggs->bMarkedForDeletion);
  EXPECT_EQ(Animals.m_Cows[0].nMilk, 0);
  wife->nPhase = PA_WIFE_SLEEP;
  Animals.m_Cows[0].nMilk = 2;
  PMgr.WifeGathersProduce();
  EXPECT_EQ(Animals.m_Cows[0].nMilk, 2) << "not while she sleeps";
  // Animals is global, so the milk is taken back for the tests that follow.
  Animals.m_Cows[0].nMilk = 0;
}

}  // namespace
}  // namespace people_testing
