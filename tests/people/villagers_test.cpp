// The people manager: creation, names, lookups, the frame and the
// villagers' models, goods, appearance and bodies.
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/object_filters.h"
#include "engine/save_mgr.h"
#include "people/dialog.h"
#include "tests/support/hero_dialog_scene.h"
#include "physics/physics.h"
#include "player/items.h"
#include "tests/people/villager_fixture.h"
#include "ui/panel.h"
#include "tests/support/sample_game.h"

namespace people_testing {
namespace {

class Villagers : public VillagerTest {};

TEST_F(Villagers, AnUnknownActorIsRefusedAndLogged) {
  Script("actor man1\nmodel models\\villager.x\n");
  // A refusal comes back as null, with the cause only in the log, so a caller has to test the
  // pointer before using it.
  EXPECT_EQ(PMgr.CreateActor("nosuch", {}, Orientation{}), nullptr);
  EXPECT_TRUE(Logged("No description nosuch"));
}

// Numbers are given per actor in order of creation, from 0. The unique name, the model's name and
// the engine's object lookup must agree, since the checks go from name to villager and from model
// to villager.
TEST_F(Villagers, VillagersOfOneActorGetNumberedUniqueNamesTheirModelsBear) {
  Script("actor man1\nmodel models\\villager.x\n");
  Postac* first = Villager("man1");
  Postac* second = Villager("man1", {3.0f, 0.0f, 0.0f});
  ASSERT_TRUE(first && second);
  EXPECT_STREQ(first->szUniqueName, "man1_0");
  EXPECT_STREQ(second->szUniqueName, "man1_1");
  // The lookup ignores case: "MAN1_1" finds man1_1. An empty or null name finds nobody.
  EXPECT_EQ(PMgr.FindActor("MAN1_1"), second);
  EXPECT_EQ(PMgr.FindActor(""), nullptr);
  EXPECT_EQ(PMgr.FindActor(nullptr), nullptr);
  ASSERT_NE(second->hModel, nullptr);
  EXPECT_STREQ(second->hModel->szName, "man1_1") << "a script's villager is found by its model's name";
  EXPECT_EQ(Engine.FindObject("man1_1"), second->hModel);
  EXPECT_EQ(PMgr.FindNPCByObject(second->hModel), second);
  EXPECT_EQ(PMgr.FindNPCByObject(nullptr), nullptr);
  // The villager stands at x = 3, half a metre from the point and well inside the 2 m radius, so a
  // search by vPosition would have found it.
  EXPECT_EQ(PMgr.FindNPCNear({3.5f, 0.0f, 0.0f}, 2.0f), nullptr) << "the path worker's position is the request's";
  // Both tags carry the same text, so only their actor tells them apart when the first villager is
  // deleted.
  ShowNameTag("Hello", first);
  ShowNameTag("Hello", second);
  PMgr.DeleteNPC(first);
  // Deleting releases the record, not its memory: the pointer can still be read and reports that
  // it is out of use.
  EXPECT_FALSE(first->InUse());
  EXPECT_EQ(Engine.FindObject("man1_0"), nullptr) << "its model goes with it";
  int tags = 0;
  for (const NameTag& tag : Panel.m_NameTags) {
    EXPECT_NE(tag.pActor, first) << "no tag is left on a deleted villager";
    tags += tag.pActor == second;
  }
  EXPECT_EQ(tags, 1);
}

// Two villagers, m1 and m2, count as world-placed, so NameM1 and NameM2 are skipped and m3 gets
// the text of NameM3, "Czesiek".
TEST_F(Villagers, DisplayNamesSkipAsManyKeysAsThereAreWorldPlacedVillagers) {
  Texts(">NameM1 Adam\n>NameM2 Bartek\n>NameM3 Czesiek\n>NameM4 Darek\n>NameF1 Ala\n");
  Script("actor man\nmodel models\\villager.x\nName NameX\n");
  ASSERT_TRUE(Placed("m1") && Placed("m2"));
  HOBJECT other = Placed("m3", {5.0f, 0.0f, 0.0f}, false);
  ASSERT_NE(other, nullptr);
  PMgr.OnEnterWorld();
  Postac* p = PMgr.FindNPCByObject(other);
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p->szDisplayName, "Czesiek");
  EXPECT_STREQ(PMgr.FindActor("m1")->szDisplayName, "") << "world-placed villagers get the description's key";
  // The world-placed villagers' names are still empty after OnEnterWorld and are filled by the
  // first frame, so the check for "" has to come before it. No text is defined for NameX, so the
  // key itself shows.
  Frames(1);
  EXPECT_STREQ(PMgr.FindActor("m1")->szDisplayName, "NameX");
  EXPECT_STREQ(p->Inventory.ownerName, "Czesiek");
  EXPECT_TRUE(Logged("CPMgr::FirstUpdate OK"));
}

TEST_F(Villagers, WorldPlacedActorsClaimTheirObjectOnce) {
  Script("actor villager1\nworld_name villager1\nmodel models\\villager.x\ndefault_phase hallo\nphase hallo\nloop\nanimation hallo\n");
  HOBJECT placed = Placed("villager1", {2.0f, 0.0f, 4.0f});
  ASSERT_NE(placed, nullptr);
  PMgr.OnEnterWorld();
  EXPECT_TRUE(Logged("CPMgr::OnEnterWorld"));
  Postac* p = PMgr.FindActor("villager1");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->hModel, placed);
  EXPECT_TRUE(placed->bClaimedByVillager);
  // A second pass over the same world. The object was marked as claimed in the first pass, and the
  // count over the whole table shows that no further record was taken.
  PMgr.CreateActorsFromWorld();
  EXPECT_EQ(PMgr.FindNPCByObject(placed), p);
  int count = 0;
  for (int i = 0; i < kMaxNPCs; ++i) count += PMgr.NPCs()[i].InUse();
  EXPECT_EQ(count, 1) << "a claimed object makes no second villager";
  Frames(2);
  EXPECT_STREQ(PhaseOf(p), "hallo");
  EXPECT_STREQ(ClipOf(p), "hallo");
  EXPECT_TRUE(Near(p->vPosition, {2.0f, 0.0f, 4.0f}));
}

TEST_F(Villagers, WithUpdatePMgrOffVillagersStayWhereTheyAreAndOnlyAnimate) {
  // A straight path of 10 m along x, from node 1 to node 2, where -1 ends it. Progress can
  // therefore be read from x alone.
  ASSERT_TRUE(ReadNodes("bezier_node a\nnr 1\npos 0 0 0\nksztalt1 3 0 0\nksztalt2 7 0 0\nnext_in_path_nr 2\n"
                        "bezier_node b\nnr 2\npos 10 0 0\nnext_in_path_nr -1\n"));
  Script("actor walker\nmodel models\\villager.x\ndefault_phase walk\nphase walk\nloop\nanimation walking\n"
         "bezier a\nforce_speed 2\n");
  HOBJECT placed = Placed("walker");
  ASSERT_NE(placed, nullptr);
  PMgr.OnEnterWorld();
  Frames(1);
  Postac* p = PMgr.FindActor("walker");
  ASSERT_NE(p, nullptr);
  // The villager must already be on its path; otherwise standing still below would prove nothing
  // about the settings.
  ASSERT_TRUE(p->bOnBezier);
  struct Case {
    const char* name;
    int32_t updateModels;
    bool animates;
  };
  // UpdatePMgr is 0 in both cases, so neither may move the villager. They differ in UpdateModels,
  // which decides whether the clip's time runs on.
  for (const Case& c : {Case{"UpdatePMgr 0", 1, true}, Case{"UpdateModels 0", 0, false}}) {
    SCOPED_TRACE(c.name);
    g_Settings.UpdatePMgr = 0;
    g_Settings.UpdateModels = c.updateModels;
    const math::Float3 position = p->vPosition, model = placed->position;
    const float time = placed->pSkinMesh->GetTime();
    Frames(100);
    EXPECT_TRUE(Near(p->vPosition, position));
    EXPECT_TRUE(Near(placed->position, model));
    EXPECT_EQ(placed->pSkinMesh->GetTime() != time, c.animates);
  }
  g_Settings.UpdatePMgr = 1;
  g_Settings.UpdateModels = 1;
  Frames(30);
  EXPECT_GT(p->vPosition.x, 0.5f) << "on again, it walks its path";
}

TEST_F(Villagers, JustAfterALoadAndAsTheHeroDialogsPartnerAVillagerIsNotUpdated) {
  ASSERT_TRUE(ReadNodes("bezier_node a\nnr 1\npos 0 0 0\nksztalt1 3 0 0\nksztalt2 7 0 0\nnext_in_path_nr 2\n"
                        "bezier_node b\nnr 2\npos 10 0 0\nnext_in_path_nr -1\n"));
  Script("actor walker\nmodel models\\villager.x\ndefault_phase walk\nphase walk\nloop\nanimation walking\n"
         "bezier a\nforce_speed 2\n");
  HOBJECT placed = Placed("walker");
  PMgr.OnEnterWorld();
  Frames(1);
  Postac* p = PMgr.FindActor("walker");
  ASSERT_TRUE(p && p->bOnBezier);
  // Plain function pointers take only lambdas without captures, so the model is handed to freeze
  // as an argument.
  struct Case {
    const char* name;
    void (*freeze)(HOBJECT model);
    void (*thaw)();
  };
  // In the first case the 30 frozen frames stay under the limit of 40, and thawing sets the frame
  // count to 40 without touching m_bFromSave. The second case ties the villager's model to the
  // dialog and then ends the dialog.
  const Case cases[] = {
      {"39 game frames after a load",
       [](HOBJECT) {
         SaveMgr.m_bFromSave = true;
         SaveMgr.m_nFramesSinceLoad = 0;
       },
       [] { SaveMgr.m_nFramesSinceLoad = 40; }},
      {"the hero dialog's partner",
       [](HOBJECT model) {
         testing_support::SetHeroDialogRunning(true, model);
       },
       [] { testing_support::SetHeroDialogRunning(false); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.freeze(placed);
    // Taken anew for each case, because the villager has walked on since the previous one.
    const math::Float3 at = p->vPosition;
    Frames(30);
    EXPECT_TRUE(Near(p->vPosition, at));
    c.thaw();
    Frames(30);
    EXPECT_GT(p->vPosition.x, at.x + 0.5f);
  }
}

class VillagerCreation : public VillagerTest {
 protected:
  void SetUp() override {
    VillagerTest::SetUp();
    // The sample items must be in place before ItemMgr loads them; the villagers' goods below are
    // counted by these items' names.
    testing_support::UseSampleItems(game);
    ItemMgr.Load();
  }
};

TEST_F(VillagerCreation, NewVillagersGetTheirGoodsOwnerModelAndScale) {
  Script("actor man1\nmodel models\\villager.x\nScale_Y 1.1\n");
  for (int i = 0; i < 20; ++i) {
    // Odd rounds let the manager make the model. Even rounds hand it an object already in the
    // world ("w0", "w2" and so on), and then InitPostac has to be called here.
    Postac* p = i % 2 ? Villager("man1")
                      : PMgr.CreateActorAtObject(PMgr.FindCharacterDsc("man1"), Placed(("w" + std::to_string(i)).c_str()));
    ASSERT_NE(p, nullptr);
    if (i % 2 == 0) PMgr.InitPostac(p, nullptr);
    // Goods and owner number are checked as closed ranges over 20 villagers, not as fixed values:
    // 5 to 14 apples, for example, allows ten amounts.
    const uint32_t apples = p->Inventory.items.Count("apple"), milk = p->Inventory.items.Count("milk2");
    EXPECT_TRUE(apples >= 5 && apples <= 14) << apples;
    EXPECT_TRUE(milk >= 8 && milk <= 26) << milk;
    EXPECT_TRUE(p->Inventory.ownerId >= 200 && p->Inventory.ownerId <= 1199) << p->Inventory.ownerId;
    ASSERT_NE(p->hModel, nullptr);
    EXPECT_STREQ(p->hModel->szName, p->szUniqueName);
    if (i % 2) {
      EXPECT_EQ(p->hModel->flags3, 2u) << "a model it made is of the character kind";
    }
    EXPECT_TRUE(p->hModel->flags & 0x8000) << "the manager animates its models";
    // Scale_Y stretches the height alone; the width keeps its scale of 1.
    EXPECT_EQ(p->hModel->scale.y, 1.1f);
    EXPECT_EQ(p->hModel->scale.x, 1.0f);
  }
}

TEST_F(VillagerCreation, AMissingModelFileIsLoggedAndTheVillagerIsSkipped) {
  Script("actor ghost\nmodel models\\nosuch.x\n");
  Postac* p = Villager("ghost");
  // A missing model does not refuse the villager: the record is created and stays in use, but gets
  // no phase even after three frames.
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->hModel, nullptr);
  EXPECT_TRUE(Logged("Failed creating model \"models\\nosuch.x\" for character ghost_0"));
  Frames(3);
  EXPECT_TRUE(p->InUse());
  EXPECT_EQ(p->pPhase, nullptr);
}

TEST_F(VillagerCreation, WithSixteenHairEntriesEveryVillagerHasHair) {
  std::string script = "actor man\nmodel models\\villager.x\n";
  for (int i = 0; i < 16; ++i) script += "random_hair meshes\\box.x Head\n";
  Script(script);
  for (int i = 0; i < 30; ++i) {
    Postac* p = Villager("man");
    ASSERT_NE(p, nullptr);
    EXPECT_NE(p->hHair, nullptr);
    EXPECT_TRUE(p->nHair >= 0 && p->nHair < 16);
    // Each round gives its record back, so the 30 villagers never exist side by side.
    PMgr.DeleteNPC(p);
  }
}

TEST_F(VillagerCreation, ALoadedHairIndexOfNoneGivesNoHair) {
  std::string script = "actor man\nmodel models\\villager.x\n";
  for (int i = 0; i < 16; ++i) script += "random_hair meshes\\box.x Head\n";
  Script(script);
  // CreateActor is called directly so that the hair index can be changed before InitPostac runs.
  Postac* p = PMgr.CreateActor("man", {}, Orientation{});
  ASSERT_NE(p, nullptr);
  p->nHair = kNoAppearance;
  // While loading, InitPostac keeps the index it finds. With 16 entries a fresh choice would have
  // given hair, so a null hHair shows that the stored "none" was respected.
  SaveMgr.m_bLoading = true;
  PMgr.InitPostac(p, nullptr);
  SaveMgr.m_bLoading = false;
  EXPECT_EQ(p->hHair, nullptr);
  EXPECT_EQ(p->nHair, kNoAppearance);
}

class VillagerBodies : public VillagerTest {
 protected:
  void SetUp() override {
    VillagerTest::SetUp();
    // The physics world has to exist before the first villager is created, as its body goes into
    // it.
    Physics.OnEnterWorld();
    ASSERT_TRUE(Physics.HasWorld());
    Script("actor man\nmodel models\\villager.x\n");
  }
  void TearDown() override {
    // Villagers go first, while the physics world that holds their bodies still exists.
    PMgr.DeleteAllNPCs();
    Physics.OnLeaveWorld();
    VillagerTest::TearDown();
  }
  // Where a segment straight down from 5 m above the point meets a body.
  static bool HitFromAbove(const math::Float3& at, math::Float3* hit) {
    // The segment is 10 m long and ends 5 m below the point. The result is written only on a hit,
    // so the return value must be tested before hit is read.
    SegmentHit h;
    if (!TestSegment(at + math::Float3{0.0f, 5.0f, 0.0f}, at - math::Float3{0.0f, 5.0f, 0.0f}, FilterNotPlayer, nullptr,
                     &h))
      return false;
    *hit = h.point;
    return true;
  }
};

TEST_F(VillagerBodies, AVillagerStandsInAKinematicCylinderTwoMetresHigh) {
  Postac* p = Villager("man", {10.0f, 0.0f, 10.0f});
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->pBody, nullptr);
  Frames(1);
  math::Float3 hit;
  ASSERT_TRUE(HitFromAbove({10.0f, 0.0f, 10.0f}, &hit));
  // The villager stands at height 0, so the first contact from above is the cylinder's top, at its
  // full height of 2 m.
  EXPECT_NEAR(hit.y, 2.0f, 0.05f);
  EXPECT_TRUE(p->pBody->isKinematicObject());
  // The body leads to the model, and FindNPCByObject leads from the model to the villager.
  EXPECT_EQ(p->pBody->getUserPointer(), p->hModel);
  // No frame runs between the teleport and the next two tests, so TeleportTo itself has to move
  // the body.
  PMgr.TeleportTo(p, {20.0f, 0.0f, 10.0f});
  EXPECT_FALSE(HitFromAbove({10.0f, 0.0f, 10.0f}, &hit)) << "the body moves with its villager";
  ASSERT_TRUE(HitFromAbove({20.0f, 0.0f, 10.0f}, &hit));
  EXPECT_NEAR(hit.y, 2.0f, 0.05f);
}

TEST_F(VillagerBodies, ABodyThatCannotBeMadeIsLoggedAndTheVillagerGoesOnWithout) {
  PMgr.m_bRefuseBodies = true;
  Postac* p = Villager("man", {10.0f, 0.0f, 10.0f});
  // Cleared before any assertion can leave the test, or later villagers would be refused their
  // bodies too.
  PMgr.m_bRefuseBodies = false;
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(Logged("!mRigidBody"));
  EXPECT_EQ(p->pBody, nullptr);
  // The shape is not kept either when the body is refused.
  EXPECT_EQ(p->pShape, nullptr);
  Frames(3);
  math::Float3 hit;
  EXPECT_FALSE(HitFromAbove({10.0f, 0.0f, 10.0f}, &hit));
  EXPECT_STREQ(PhaseOf(p), "bot");
  EXPECT_EQ(p->nPhase, PA_STAND) << "a new bot villager starts its day standing";
}

}  // namespace
}  // namespace people_testing
