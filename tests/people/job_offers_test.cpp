// The villagers' morning: salesmen restock what they ran out of, and a
// villager on its routine offers a job, a quest of its own: its rewards by
// the work found, its commands, the withdrawal of an offer nobody took and
// a plowing job run to its end.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "people/quests.h"
#include "player/buildings.h"
#include "player/items.h"
#include "render/renderer.h"
#include "tests/people/quest_fixture.h"
#include "tests/support/sample_game.h"
#include "world/field_mgr.h"

namespace people_testing {
namespace {

// Adds to the quest fixture what a morning's offers draw on: items to restock, the texts of the
// job titles, a farmer and a salesman script, and one field. Fields and building markers live in
// global managers, so whatever a test puts into their first entries is cleared again in TearDown.
class JobOffers : public QuestTest {
 protected:
  void SetUp() override {
    QuestTest::SetUp();
    testing_support::UseSampleItems(game);
    // The sample items have to be in place before the item manager loads.
    ItemMgr.Load();
    // A language file of its own: the quest tests' one is already in the container.
    game.Write("scripts/lockit/jobs.txt",
               ">MT05 Field work\n>OT055 Plow the field\n>AT124 Cultivate the field\n>GP21 Go back to\n"
               ">AT94 Repairs\n>OT077 Fix the building\n>AT106 A ride\n>AT107 Fetch\n");
    FileMgr.AddFile("GameData", "scripts\\lockit\\jobs.txt", true);
    // Language 0 is pointed at the new file and loaded again, as the offers take their titles and
    // objectives from these keys.
    std::strcpy(TextMgr.m_Languages[0].file, "scripts\\lockit\\jobs.txt");
    TextMgr.LoadLanguage(0);
    Script("actor farmer\nmodel models\\villager.x\nactor seller\nmodel models\\villager.x\nsalesman\n");
  }
  // The managers are emptied before the base class deletes the engine's objects, so no marker
  // keeps a handle to a deleted mesh. Assigning a fresh FieldRec also frees the plants.
  void TearDown() override {
    FieldMgr.m_Fields[0] = FieldRec{};
    FieldMgr.m_FieldInfo[0].bWorkAllowed = 0;
    FieldMgr.m_FieldInfo[0].fPloughed = 0.0f;
    FieldMgr.m_dwFields = 0;
    BuildingMarker& marker = BuildingMgr.m_Markers[0];
    marker.hMarker = nullptr;
    marker.parts.clear();
    marker.nParts = 0;
    BuildingMgr.m_nMarkers = 0;
    QuestTest::TearDown();
  }
  // A farmer on its routine who may offer jobs.
  Postac* Farmer(const math::Float3& at) {
    // May return null, so the tests check the result before they use it.
    Postac* p = Villager("farmer", at);
    if (!p) return nullptr;
    p->bNeverOffersJobs = 0;
    // The display name ends up in the quest's title, as in "Field work (Adam)".
    std::strcpy(p->szDisplayName, "Adam");
    return p;
  }
  // The field "field1" centred at the point: `free` arable plants none of
  // whose work is done, `ploughed` ploughed only, and plants outside it.
  static void Field(const math::Float3& centre, uint32_t free, uint32_t ploughed = 0) {
    // Only entry 0 is filled, and a second call replaces its plants, so one test can try several
    // fields in turn. The owner flag is left as it was.
    FieldRec& f = FieldMgr.m_Fields[0];
    std::strcpy(f.szName, "field1");
    f.vCentre = centre;
    // The extra 50 plants carry no flags and must not count: free 76 and ploughed 24 give 150
    // plants, but only 100 arable ones.
    f.dwPlants = free + ploughed + 50;
    f.pPlants = std::make_unique<PlantRec[]>(f.dwPlants);
    for (uint32_t n = 0; n < f.dwPlants; ++n)
      f.pPlants[n].dwFlags = n < free ? PF_IN_FIELD | PF_ARABLE : n < free + ploughed ? PF_IN_FIELD | PF_ARABLE | PF_PLOUGHED : 0;
    FieldMgr.m_dwFields = 1;
  }
  static std::vector<int32_t> Ids(const QuestRecord* q) {
    std::vector<int32_t> ids;
    for (const QSCommand* c : Commands(q)) ids.push_back(c->iCommand);
    return ids;
  }
  // Brings the stock to exactly the given number, whatever was there before; with 0 the villager
  // is left without perfume.
  static void Restock(Postac* p, uint32_t perfumes) {
    CInventory& items = p->Inventory.items;
    while (items.Count("perfume") > 0) items.TakeAway("perfume");
    if (perfumes) items.Add("perfume", perfumes);
  }
};

TEST_F(JobOffers, ASalesmanRestocksOnlyWhatHeHasNoneOf) {
  Postac* seller = Villager("seller");
  ASSERT_NE(seller, nullptr);
  Restock(seller, 2);
  PMgr.DailyUpdate();
  EXPECT_EQ(seller->Inventory.items.Count("perfume"), 2u);
  // The restocked amount varies, so thirty mornings check that it stays between 2 and 6. The stock
  // is emptied before each, because a remainder would stop the restocking.
  for (int day = 0; day < 30; ++day) {
    Restock(seller, 0);
    seller->Inventory.items.TakeAway("chainsaw");
    // Both flags are set by hand to show that the same morning update clears them.
    seller->bHungry = seller->bGiftToday = 1;
    PMgr.DailyUpdate();
    const uint32_t perfumes = seller->Inventory.items.Count("perfume");
    EXPECT_TRUE(perfumes >= 2 && perfumes <= 6) << perfumes;
    EXPECT_EQ(seller->Inventory.items.Count("chainsaw"), 1u);
    EXPECT_EQ(seller->bHungry, 0);
    EXPECT_EQ(seller->bGiftToday, 0);
  }
  EXPECT_EQ(seller->nJobOffered, 0) << "a salesman offers no jobs";
}

TEST_F(JobOffers, APlowingOfferIsAJobQuestPayingTwentyAndFortyWithItsCommands) {
  Postac* p = Farmer({10.0f, 0.0f, 0.0f});
  ASSERT_NE(p, nullptr);
  Field({100.0f, 0.0f, 0.0f}, 700);
  QuestRecord* q = nullptr;
  // Offers come by chance, so mornings are repeated until one appears. The limit of 300 ends the
  // loop if none ever does, and the assertion below then fails.
  for (int day = 0; day < 300 && !q; ++day) {
    PMgr.DailyUpdate();
    q = QuestSystem.FindNpcQuest(p);
  }
  ASSERT_NE(q, nullptr) << "one day in seven a job is offered; only the plowing can be";
  EXPECT_EQ(p->nJobOffered, 1);
  EXPECT_EQ(p->nJobReward, 20);
  EXPECT_EQ(q->bNpcQuest, 1);
  EXPECT_EQ(q->iCashAward, 20);
  // The social award is twice the cash award, here 2 * 20; the fixing and fetching jobs keep the
  // same ratio.
  EXPECT_EQ(q->iSocialAward, 40);
  EXPECT_EQ(q->hIcon, Renderer.AddTexture("hud_map_job.dds", false));
  EXPECT_STREQ(q->szGivenBy, p->szUniqueName);
  EXPECT_STREQ(q->szName, (std::string(p->szUniqueName) + "field1").c_str());
  EXPECT_STREQ(q->szWaypoint, "field1");
  EXPECT_STREQ(q->szTitle, "Field work (Adam)");
  EXPECT_STREQ(q->szObjective, "Plow the field");
  EXPECT_EQ(q->pCurrentCommand, nullptr) << "it waits for the player";
  // The order matters: field work is allowed before the plowing is waited for and forbidden once
  // it is done, and only then is the player sent back to the giver, who speaks before the job
  // ends.
  EXPECT_EQ(Ids(q), (std::vector<int32_t>{QC_print, QC_print, QC_wait, QC_allow_field_work, QC_goto, QC_plow, QC_wait,
                                          QC_forbid_field_work, QC_goto, QC_actor_say, QC_wait, QC_likes_player}));
  const std::vector<const QSCommand*> c = Commands(q);
  EXPECT_STREQ(c[0]->szParam1, ("Start NPC quest " + std::string(q->szName)).c_str());
  EXPECT_STREQ(c[1]->szParam1, "plowing field1");
  EXPECT_FLOAT_EQ(c[2]->fValue, 10.0f);
  EXPECT_STREQ(c[2]->szObjective, "OT055");
  // Command 8 is the way back: it is fulfilled within 6 m of the giver, who is named by the unique
  // name and not by the display name.
  EXPECT_FLOAT_EQ(c[8]->fRange, 6.0f);
  EXPECT_STREQ(c[8]->szParam1, p->szUniqueName);
  EXPECT_STREQ(c[9]->szParam2, "DL2L42");
  EXPECT_STREQ(c[9]->szNewWaypoint, "*");
  EXPECT_FLOAT_EQ(c[11]->fValue, 0.1f);
  // The indices must run from 0 without gaps in list order.
  for (size_t i = 0; i < c.size(); ++i) EXPECT_EQ(c[i]->iIndex, i);
}

TEST_F(JobOffers, AFieldOfTheFewWorkedPlantsOrOfThePlayerOrFarIsNotFound) {
  char name[FieldRec::kNameLength] = {};
  const math::Float3 villager{0.0f, 0.0f, 0.0f};
  // The share is taken of the arable plants only and must exceed three quarters: 76 of 100 passes,
  // 75 of 100 does not.
  Field({100.0f, 0.0f, 0.0f}, 76, 24);
  EXPECT_EQ(PMgr.FindFieldToPlow(villager, name), 76) << "76 of 100 arable plants are more than three quarters";
  Field({100.0f, 0.0f, 0.0f}, 75, 25);
  EXPECT_EQ(PMgr.FindFieldToPlow(villager, name), 0) << "75 are not";
  // The 25 ploughed plants of this field are not enough for a cultivating job either, so it yields
  // no offer of either kind.
  EXPECT_EQ(PMgr.FindFieldToCultivate(villager, name), 0);
  Field({100.0f, 0.0f, 0.0f}, 0, 900);
  EXPECT_EQ(PMgr.FindFieldToCultivate(villager, name), 900);
  EXPECT_STREQ(name, "field1");
  EXPECT_EQ(900 * 2 / 90, 20) << "the cultivating reward of these plants";
  Field({501.0f, 0.0f, 0.0f}, 700);
  EXPECT_EQ(PMgr.FindFieldToPlow(villager, name), 0) << "beyond 500 m";
  // The field is moved back into reach first, so that only the owner flag can explain the 0 that
  // follows.
  Field({100.0f, 0.0f, 0.0f}, 700);
  FieldMgr.m_Fields[0].bOwned = 1;
  EXPECT_EQ(PMgr.FindFieldToPlow(villager, name), 0) << "the player's own";
}

TEST_F(JobOffers, FixingTwelveOldPartsPaysTwoHundredFortyAndFourHundredEighty) {
  // The farmer stands 50 m from the barn, which is near enough for it to be found.
  Postac* p = Farmer({200.0f, 0.0f, 50.0f});
  ASSERT_NE(p, nullptr);
  BuildingMarker& marker = BuildingMgr.m_Markers[0];
  marker.hMarker = Mesh("barn1", {200.0f, 0.0f, 0.0f});
  marker.parts.resize(14);
  // Twelve of the fourteen parts have "old" in their mesh name; the two plain planks must not be
  // counted.
  for (uint32_t i = 0; i < 14; ++i)
    std::strcpy(marker.parts[i].szMesh, i < 12 ? "prefabs\\buildings\\old_plank.x" : "prefabs\\buildings\\plank.x");
  marker.nParts = 14;
  BuildingMgr.m_nMarkers = 1;
  char name[32] = {};
  const int32_t old = PMgr.FindBuildingToFix(p->vPosition, name);
  ASSERT_EQ(old, 12);
  EXPECT_STREQ(name, "barn1");
  // The reward is passed in by the caller at 20 for each old part: 12 * 20 = 240.
  ASSERT_TRUE(PMgr.OfferFixingJob(p, name, old * 20));
  const QuestRecord* q = QuestSystem.FindNpcQuest(p);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->iCashAward, 240);
  EXPECT_EQ(q->iSocialAward, 480);
  EXPECT_EQ(Ids(q), (std::vector<int32_t>{QC_print, QC_print, QC_wait, QC_goto, QC_wait_repair_building, QC_wait,
                                          QC_goto, QC_actor_say, QC_wait, QC_likes_player}));
  EXPECT_EQ(PMgr.FindBuildingToFix(p->vPosition, name), 0) << "a building a quest waits on is reserved";
  // Dropping the quest lifts the reservation, so the results below depend on the number of old
  // parts alone. The pointer q must not be used after this.
  QuestSystem.FreeAll();
  // Three old planks become plain ones, leaving 12 - 3 = 9.
  for (uint32_t i : {3u, 4u, 5u}) std::strcpy(marker.parts[i].szMesh, "prefabs\\buildings\\plank.x");
  EXPECT_EQ(PMgr.FindBuildingToFix(p->vPosition, name), 0) << "nine old parts are too few";
  // Part 3 has a plain mesh by now and counts through its own name, which brings the number to 10.
  // Nine are refused and ten accepted, so ten is the least.
  std::strcpy(marker.parts[3].szName, "old_board");
  EXPECT_EQ(PMgr.FindBuildingToFix(p->vPosition, name), 10) << "a part named old counts too";
}

TEST_F(JobOffers, FetchingAVillager2400MetresAwayPaysThreeHundredAndSixHundred) {
  Postac* giver = Farmer({0.0f, 0.0f, 0.0f});
  // At 1999 m this villager is too near to be worth a ride, so the search has to pass over him and
  // take the one at 2400 m.
  Postac* near = Farmer({1999.0f, 0.0f, 0.0f});
  Postac* far = Farmer({0.0f, 0.0f, 2400.0f});
  ASSERT_TRUE(giver && near && far);
  EXPECT_EQ(PMgr.FindTransportTarget(giver), far);
  ASSERT_TRUE(PMgr.OfferTransportJob(giver, far, 2400 / 8));
  const QuestRecord* q = QuestSystem.FindNpcQuest(giver);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->iCashAward, 300);
  EXPECT_EQ(q->iSocialAward, 600);
  EXPECT_STREQ(q->szWaypoint, far->szUniqueName);
  // Two legs, each with a hero dialog that is waited out: one after the first way and one after
  // the second.
  EXPECT_EQ(Ids(q), (std::vector<int32_t>{QC_print, QC_print, QC_wait, QC_goto, QC_hero_dialog, QC_wait_end_hero_dialog,
                                          QC_wait, QC_goto, QC_hero_dialog, QC_wait_end_hero_dialog, QC_wait,
                                          QC_likes_player}));
  // With the far villager ruled out, the near one is still no substitute, so the search ends with
  // null.
  far->nJobOffered = 3;
  EXPECT_EQ(PMgr.FindTransportTarget(giver), nullptr) << "one with an offer of its own is not fetched";
}

TEST_F(JobOffers, AnOfferNotStartedIsWithdrawnTheNextMorningARunningJobIsKept) {
  Postac* p = Farmer({10.0f, 0.0f, 0.0f});
  ASSERT_NE(p, nullptr);
  Field({100.0f, 0.0f, 0.0f}, 700);
  // The offer is made directly instead of waiting for a morning that happens to bring one, and the
  // villager's job number is set by hand to match.
  ASSERT_TRUE(PMgr.OfferPlowingJob(p, "field1", 20));
  p->nJobOffered = 1;
  QuestRecord* q = QuestSystem.FindNpcQuest(p);
  ASSERT_NE(q, nullptr);
  FieldMgr.m_Fields[0].bOwned = 1;  // nothing to offer anew
  PMgr.DailyUpdate();
  // The old pointer is used on purpose: the record stays in its slot, and a slot without a first
  // command is an empty one.
  EXPECT_EQ(q->pFirstCommand, nullptr) << "the slot is free";
  EXPECT_EQ(QuestSystem.FindNpcQuest(p), nullptr);
  EXPECT_EQ(p->nJobOffered, 0);

  // This works although the field is now the player's, because the owner is checked in the search
  // for a field and not when the offer is made.
  ASSERT_TRUE(PMgr.OfferPlowingJob(p, "field1", 20));
  p->nJobOffered = 1;
  q = QuestSystem.FindNpcQuest(p);
  ASSERT_TRUE(q && QuestSystem.StartQuest(q));
  // Ten mornings, because a running job has to outlast every one of them, not just the first.
  for (int day = 0; day < 10; ++day) PMgr.DailyUpdate();
  EXPECT_EQ(QuestSystem.FindNpcQuest(p), q);
  EXPECT_NE(q->pCurrentCommand, nullptr);
  EXPECT_EQ(p->nJobOffered, 1);
}

TEST_F(JobOffers, AnAcceptedPlowingJobAllowsThenForbidsTheWorkAndPays) {
  Postac* p = Farmer({10.0f, 0.0f, 0.0f});
  ASSERT_NE(p, nullptr);
  Field({100.0f, 0.0f, 0.0f}, 700);
  ASSERT_TRUE(PMgr.OfferPlowingJob(p, "field1", 20));
  QuestRecord* q = QuestSystem.FindNpcQuest(p);
  ASSERT_TRUE(q && QuestSystem.StartQuest(q));
  const FieldInfo& info = FieldMgr.m_FieldInfo[0];
  EXPECT_EQ(info.bWorkAllowed, 0) << "not before the first wait is over";
  // Twelve updates of 1 s outlast the opening wait of 10 s and leave two more to get to the
  // plowing command.
  Updates(12, 1.0f);
  EXPECT_EQ(info.bWorkAllowed, 1);
  ASSERT_EQ(q->pCurrentCommand ? q->pCurrentCommand->iCommand : -1, QC_plow);
  // Stands in for the player's work: with the ploughed share at 1 the plowing command is fulfilled
  // and the next wait begins.
  FieldMgr.m_FieldInfo[0].fPloughed = 1.0f;  // the player plowed it
  Updates(12, 1.0f);
  EXPECT_EQ(info.bWorkAllowed, 0);
  // The quest has two goto commands. As the work is already forbidden again, this is the second
  // one, not the way to the field.
  ASSERT_EQ(q->pCurrentCommand ? q->pCurrentCommand->iCommand : -1, QC_goto) << "back to the giver";
  // 2 m from the giver is inside the 6 m range of the way back.
  Player.m_vPosition = p->vPosition + math::Float3{2.0f, 0.0f, 0.0f};
  Updates(8, 1.0f);
  EXPECT_EQ(q->pFirstCommand, nullptr) << "the finished job's slot is free";
  // The fixture starts both money and social points at 0, so these are exactly the job's awards,
  // paid once.
  EXPECT_FLOAT_EQ(g_PlayerData.money, 20.0f);
  EXPECT_EQ(g_PlayerData.socialPoints, 40);
  EXPECT_EQ(QuestSystem.FindNpcQuest(p), nullptr);
}

}  // namespace
}  // namespace people_testing
