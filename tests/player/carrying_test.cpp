// Carrying, egg nests, the building store's slots and the crane hook in a
// small world under the real frames.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/core/console.h"
#include "physics/truck.h"
#include "physics/vehicle_dsc.h"
#include "player/action_places.h"
#include "tests/player/hands_fixture.h"
#include "ui/panel.h"

namespace {

constexpr const char* kPile = "meshes\\pile.x";

class Carrying : public HandsWorld {
 protected:
  void SetUp() override {
    HandsWorld::SetUp();
    BoxMesh(kPile, 0.6f);  // its box reaches the slot's test point 0.5 above
    BoxMesh("meshes\\store.x", 3.0f);
    BoxMesh("meshes\\storage.x", 0.5f);
    BoxMesh("meshes\\block.x", 0.4f);
    BoxMesh("meshes\\nest.x", 0.3f);
  }
  // The start point, a material whose piles are `kPile`, rebuilding allowed.
  void EnterWithMaterial() {
    Enter(Marker("game_start_point", {0.0f, 1.0f, 0.0f}), 30);
    MaterialDefs(std::string("material 3\nsource ") + kPile + "\ndescription MAT3\n");
    g_PlayerData.rebuildAllowed = 1;
  }
};

// A store around a pile 1.6 ahead of the eyes; the storage's nine slots
// lie far off along x, all but the last held by blocks.
TEST_F(Carrying, TheStoreSellsAPileForTwoHundredOnlyWithTheMoneyAndAFreeSlot) {
  EnterWithMaterial();
  const math::Float3 at = Ahead(1.6f);
  Place(kPile, at);
  Place("meshes\\store.x", at)->nActionPlace = g_ABuildingStore;
  const math::Float3 storageAt{40.0f, 0.0f, 0.0f};
  for (int i = 1; i <= 9; ++i)
    testing_support::AddMeshSocket("meshes\\storage.x", ("item" + std::to_string(i)).c_str(), {2.0f * i, 0.0f, 0.0f});
  HOBJECT storage = Place("meshes\\storage.x", storageAt);
  storage->nActionPlace = g_ABuildingMaterialStorage;
  for (int i = 1; i <= 8; ++i) Place("meshes\\block.x", storageAt + math::Float3{2.0f * i, 0.5f, 0.0f});
  Steps(70);  // the target settles for more than a second
  ASSERT_EQ(LogLines("g_ABuildingMaterialStorage found: ").size(), 1u);
  ASSERT_NE(Player.m_hMaterialTarget, nullptr);
  ASSERT_EQ(CountObjects(kPile), 1);

  g_PlayerData.money = 199.99f;
  Press(kKeyE);
  EXPECT_FLOAT_EQ(g_PlayerData.money, 199.99f);
  EXPECT_EQ(CountObjects(kPile), 1) << "nothing bought below 200";
  EXPECT_NE(Player.m_iHandMode, HAND_BUILD) << "a pile in the store is not taken as the source";

  Steps(70);
  g_PlayerData.money = 200.0f;
  Press(kKeyE);
  EXPECT_FLOAT_EQ(g_PlayerData.money, 0.0f);
  ASSERT_EQ(CountObjects(kPile), 2);
  HOBJECT copy = nullptr;
  for (StrObject& o : Engine.UsedObjects(FIRST_MESH_SLOT, FIRST_SKINNED_SLOT))
    if (CompareNoCase(o.szFileName, kPile) == 0 && &o != Player.m_hMaterialTarget) copy = &o;
  ASSERT_NE(copy, nullptr);
  EXPECT_NEAR(copy->position.x, 58.0f, 1e-3f) << "at the ninth slot's socket";
  EXPECT_NEAR(copy->position.z, 0.0f, 1e-3f);

  Steps(70);
  g_PlayerData.money = 1000.0f;
  Press(kKeyE);
  EXPECT_FLOAT_EQ(g_PlayerData.money, 1000.0f) << "all nine slots are taken";
  EXPECT_EQ(CountObjects(kPile), 2);
}

TEST_F(Carrying, APileOutsideTheStoreBecomesTheMaterialSourceOfHandModeTwo) {
  EnterWithMaterial();
  HOBJECT pile = Place(kPile, Ahead(1.6f));
  Steps(70);
  ASSERT_EQ(Player.m_hMaterialTarget, pile);
  Press(kKeyE);
  EXPECT_EQ(Player.m_hMaterialsFrom, pile);
  EXPECT_EQ(Player.m_iHandMode, HAND_BUILD);
  EXPECT_EQ(Materials.m_iCurrentMaterial, 3);
}

TEST_F(Carrying, ANestOfThreeEggsIsTakenIntoTheInventoryAndDeleted) {
  Enter(Marker("game_start_point", {0.0f, 1.0f, 0.0f}), 30);
  Items("item egg\n");
  HOBJECT nest = Place("meshes\\nest.x", Ahead(1.5f), true);
  nest->bPickableItem = true;
  nest->nItemAmount = 3;
  Steps(70);
  ASSERT_EQ(Player.m_hPickCandidate, nest);
  HoldKey(kKeyE, true);
  Step();
  HoldKey(kKeyE, false);
  Steps(2);
  EXPECT_EQ(CountObjects("meshes\\nest.x"), 0);
  EXPECT_EQ(Player.m_Inventory.items.Count("egg"), 3u);
  const std::string expected = std::string(TextMgr.GetText(">AT02")) + " +3.";
  ASSERT_FALSE(Messages().empty());
  EXPECT_EQ(Messages().back(), expected);
}

// A nest whose eggs find no room stays where it is, and no message says
// otherwise.
TEST_F(Carrying, ANestWhoseEggsCannotBeAddedStays) {
  Enter(Marker("game_start_point", {0.0f, 1.0f, 0.0f}), 30);
  Items("");  // no "egg" item: the inventory refuses it
  HOBJECT nest = Place("meshes\\nest.x", Ahead(1.5f), true);
  nest->bPickableItem = true;
  nest->nItemAmount = 3;
  Steps(70);
  ASSERT_EQ(Player.m_hPickCandidate, nest);
  const size_t before = Messages().size();
  Press(kKeyE);
  EXPECT_EQ(CountObjects("meshes\\nest.x"), 1);
  EXPECT_EQ(Messages().size(), before);
}

// Picked up, the box is held in front of the eyes; the use key does
// nothing during its first second in the hands, then drops it.
TEST_F(Carrying, ACarriedBoxIsDroppedOnlyAfterItsFirstSecond) {
  Enter(Marker("game_start_point", {0.0f, 1.0f, 0.0f}), 30);
  HOBJECT box = Place("meshes\\nest.x", Ahead(1.5f), true);
  box->bCarryable = true;
  Steps(70);
  HoldKey(kKeyE, true);
  Step();
  ASSERT_EQ(Player.m_hCarried, box);
  const math::Float3 held = Ahead(0.82f) - Camera.m_Orientation.up * 0.5f;
  EXPECT_NEAR(box->position.x, held.x, 0.05f);
  EXPECT_NEAR(box->position.y, held.y, 0.05f);
  EXPECT_NEAR(box->position.z, held.z, 0.05f);
  Steps(50);  // the key still held, within the first second
  EXPECT_EQ(Player.m_hCarried, box);
  Steps(20);
  EXPECT_EQ(Player.m_hCarried, nullptr) << "dropped once a second has passed";
  HoldKey(kKeyE, false);
  EXPECT_TRUE(Physics.IsBodyDynamic(box)) << "it falls with a body of its own";
}

// The driven crane: a pile under its hook is the target once the aim has
// rested 1.2 s; the crane key lifts it only then, and places it again only
// 1.2 s after the lift.
TEST_F(Carrying, TheCraneIgnoresItsKeyUntilOnePointTwoSecondsAfterTheLastLiftOrPlacing) {
  EnterWithMaterial();
  HOBJECT vehicle = Place("meshes\\block.x", {30.0f, 0.5f, 0.0f});
  HOBJECT pile = Place(kPile, Ahead(3.0f), true);
  auto dsc = std::make_unique<VehicleDsc>();
  dsc->HDS = 1;
  dsc->iCraneAttachment = 0;
  auto truck = std::make_unique<HTRUCK>();
  truck->pDsc = dsc.get();
  truck->hAttachments[0] = vehicle;
  truck->vCraneRopePoint = pile->position + math::Float3{0.0f, 1.6f, 0.0f};
  vehicle->hTruck = truck.get();
  Player.m_bDrive = true;
  Player.m_hObject = vehicle;
  Player.m_fFrameTime = 0.1f;
  auto crane = [&](bool key) {
    HoldKey(kKeyEnter, key);
    Player.UpdateCrane();
  };
  for (int i = 0; i < 10; ++i) crane(false);
  EXPECT_EQ(Player.GetCraneHookTarget(), nullptr) << "1.0 s of aim";
  crane(true);
  EXPECT_EQ(truck->hCraneHook, nullptr) << "the key at 1.1 s";
  crane(false);
  crane(false);
  EXPECT_EQ(Player.GetCraneHookTarget(), pile);
  crane(true);
  ASSERT_EQ(truck->hCraneHook, pile) << "lifted at 1.3 s";
  // Hanging clear of the ground, the load would be put down where it is.
  Engine.SetObjectPosition(pile, pile->position + math::Float3{0.0f, 3.0f, 0.0f}, false);
  for (int i = 0; i < 5; ++i) crane(false);
  EXPECT_EQ(Player.GetCraneHookState(nullptr, nullptr), 2);
  crane(true);
  EXPECT_EQ(truck->hCraneHook, pile) << "0.6 s after the lift";
  for (int i = 0; i < 6; ++i) crane(false);
  crane(true);
  EXPECT_EQ(truck->hCraneHook, nullptr) << "put down 1.3 s after the lift";
  EXPECT_TRUE(Physics.IsBodyDynamic(pile));
  HoldKey(kKeyEnter, false);
  Player.m_bDrive = false;
  Player.m_hObject = Player.m_hHeroObject;
  vehicle->hTruck = nullptr;
}

}  // namespace
