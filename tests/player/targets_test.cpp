// What the walking player points at, hand-mode cycling with the wheel, the
// cursor mode and the tab panel's eating, in a small world under the real
// frames.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/action_params.h"
#include "engine/mouse.h"
#include "tests/player/hands_fixture.h"
#include "ui/menu.h"
#include "ui/panel.h"

namespace {

// Feeds input into the shared mouse state and the keys, steps the game and reads what Player, Menu
// and Panel made of it. The wheel, yaw and pitch are running values that the game reads in a step,
// so a change shows only after the next one. The hand cycling runs from a table of cases; the
// other tests set up their own objects or items after entering at the start point.
class Targets : public HandsWorld {
 protected:
  void EnterAtStart() { Enter(Marker("game_start_point", {0.0f, 1.0f, 0.0f}), 30); }
  // One notch of the mouse wheel, up or down, and a frame.
  void Wheel(double notch) {
    // Adds to a running total instead of setting it, because the game looks at the change since it
    // last acted on the wheel.
    Mouse.m_State.wheel += notch;
    Step();
  }
};

struct CycleCase {
  const char* name;
  // The first three become the player's permissions; source says whether there is an object to
  // take materials from.
  bool repair, rebuild, ladders, source;
  int start;
  double notch;
  std::vector<int> modes;  // after each notch
};

class HandCycling : public Targets, public testing::WithParamInterface<CycleCase> {};

TEST_P(HandCycling, TheWheelStepsThroughTheAvailableTabs) {
  const CycleCase& c = GetParam();
  EnterAtStart();
  g_PlayerData.repairAllowed = c.repair;
  g_PlayerData.rebuildAllowed = c.rebuild;
  g_PlayerData.ladderAllowed = c.ladders;
  // The hero's own object serves as a source, since here it only has to be non-null.
  Player.m_hMaterialsFrom = c.source ? Player.m_hHeroObject : nullptr;
  Player.SetHandMode(c.start);
  Step();
  // The length of the expected list is also the number of notches turned.
  for (size_t i = 0; i < c.modes.size(); ++i) {
    Wheel(c.notch);
    EXPECT_EQ(Player.m_iHandMode, c.modes[i]) << "after notch " << i + 1;
  }
}

// Mode 0 is in the round in these cases, and both ends wrap: with everything allowed, 1 goes to 2,
// 3, 0 and back to 1. In the last case rebuilding is allowed but has no source, so 1 goes straight
// to 3.
INSTANTIATE_TEST_SUITE_P(
    Player, HandCycling,
    testing::Values(CycleCase{"LaddersAloneNext", false, false, true, false, 3, 1.0, {0, 3, 0}},
                    CycleCase{"LaddersAlonePrevious", false, false, true, false, 3, -1.0, {0, 3}},
                    CycleCase{"AllNext", true, true, true, true, 1, 1.0, {2, 3, 0, 1}},
                    CycleCase{"AllPrevious", true, true, true, true, 1, -1.0, {0, 3, 2, 1}},
                    CycleCase{"NoSourceSkipsBuilding", true, true, true, false, 1, 1.0, {3, 0, 1}}),
    [](const testing::TestParamInfo<CycleCase>& c) { return c.param.name; });

TEST_F(Targets, AWheelChangeOfFourTenthsOrLessCyclesNothing) {
  EnterAtStart();
  // With only these two allowed, the step after repair is the ladder.
  g_PlayerData.repairAllowed = g_PlayerData.ladderAllowed = 1;
  Player.SetHandMode(HAND_REPAIR);
  Step();
  // Too small to cycle, but not lost: the 0.2 that follows is added to it, and 0.5 passes the
  // limit of 0.4.
  Wheel(0.3);
  EXPECT_EQ(Player.m_iHandMode, HAND_REPAIR);
  Wheel(0.2);  // 0.5 since the last step
  EXPECT_EQ(Player.m_iHandMode, HAND_LADDER);
}

// An object with a usable action is the talk target within 3.2 of the
// eyes, never beyond, even when the ray hits it.
TEST_F(Targets, AUsableObjectIsTheTalkTargetOnlyWithinThreePointTwo) {
  EnterAtStart();
  BoxMesh("meshes\\lever.x", 0.3f);
  for (const auto& [distance, target] : {std::pair{3.5f, false}, std::pair{3.0f, true}}) {
    // The box reaches 0.3 from its centre, so for a face at 3.5 the centre goes to 3.8.
    const math::Float3 at = Ahead(distance + 0.3f);  // its near face at the distance
    HOBJECT lever = Place("meshes\\lever.x", at, true);
    lever->pActionParams = std::make_unique<StrActionParams>();
    lever->pActionParams->nEnabled = lever->pActionParams->nUsable = 1;
    Steps(60);
    EXPECT_EQ(Player.m_hTalkTarget == lever, target) << distance << " ahead";
    EXPECT_NEAR(Player.m_fRayDistance, distance, 0.05f) << "the ray hits it either way";
    // Removes the far lever before the near one is placed, so each distance is judged with a
    // single lever.
    Engine.DeleteObject(lever);
    Steps(2);
  }
}

TEST_F(Targets, TheCursorKeyTogglesTheCursorModeOnceAPressAndTheWorldStandsStill) {
  EnterAtStart();
  const MouseState before = Mouse.m_State;
  Press(kKeyTab);
  ASSERT_TRUE(Player.m_bCursorMode);
  const uint32_t frame = MainGame.m_nFrame;
  Mouse.m_State.yaw = 0.5;
  Steps(3);
  // Half a turn of yaw spans the 1280 wide screen, so 0.5 radians puts the cursor at about 203.7.
  EXPECT_NEAR(Menu.m_fCursorX, 0.5 / 3.14159265 * 1280.0, 0.5) << "the cursor follows the mouse";
  EXPECT_EQ(MainGame.m_nFrame, frame) << "the world stands still";
  Press(kKeyTab);
  EXPECT_FALSE(Player.m_bCursorMode);
  // The cursor moved by the same yaw that turns the view, so leaving the mode has to put the old
  // value back.
  EXPECT_DOUBLE_EQ(Mouse.m_State.yaw, before.yaw) << "the view comes back as it was";
}

TEST_F(Targets, TheCursorModeStaysOffWhileAVehicleIsEntered) {
  EnterAtStart();
  Player.m_bEnteringVehicle = true;
  EXPECT_FALSE(Player.UpdateCursorMode());
  HoldKey(kKeyTab, true);
  // Asked without and then with the key down: the entering flag wins in both cases.
  EXPECT_FALSE(Player.UpdateCursorMode());
  HoldKey(kKeyTab, false);
  Player.m_bEnteringVehicle = false;
}

// A food item of 30 eaten at 0.8 brings Eat to 1.0 with the full message.
TEST_F(Targets, EatingFromTheTabPanelFillsEatAndSaysSoWhenFull) {
  EnterAtStart();
  Items("item bread\ntitle BREAD\nfood 30\n");
  Player.m_Inventory.items.Add("bread", 2);
  g_PlayerData.eat = 0.8f;
  Press(kKeyTab);
  ASSERT_TRUE(Player.m_bCursorMode);
  float left = 0, right = 0, top = 0, bottom = 0;
  int none = -1;
  // Called for the grid's edges; the bottom one is needed below to find the button.
  Menu.DrawInventoryGrid(1280.0f / 1024.0f * 512.0f, &Player.m_Inventory, &none, &left, &right, &top, &bottom, true);
  // Bread is the only item held, so the one slot with a count is its slot, wherever Add put it.
  for (int slot = 0; slot < CInventory::kSlots; ++slot)
    if (Player.m_Inventory.items.counts[slot]) Player.m_iTabItem = slot;
  // The button under the grid: 10 units below it, 30 high, about x 512.
  const float unit = 720.0f / 768.0f;
  // The cursor's conversion backwards: x 512 of 1024 is pixel 640 of 1280, half the width, so half
  // of pi. The pitch aims 25 units under the grid, the 10 of the gap and half of the button's 30.
  const double yaw = 512.0 * 1280.0 / 1024.0 / 1280.0 * 3.14159265;
  const double pitch = (bottom + 25.0 * unit) / 720.0 * 3.14159265;
  Mouse.m_State.yaw = yaw;
  Mouse.m_State.pitch = pitch;
  // The cursor gets a step to arrive before the button goes down; press and release then take a
  // step each.
  Step();
  Mouse.m_State.buttons[0] = 1;
  Step();
  Mouse.m_State.buttons[0] = 0;
  Step();
  EXPECT_NEAR(g_PlayerData.eat, 1.0f, 1e-4f) << "full (less a frame of hunger since)";
  EXPECT_EQ(Player.m_Inventory.items.Count("bread"), 1u);
  const std::string title = ItemMgr.FindItem("bread")->szTitle;
  EXPECT_EQ(std::string(Panel.m_szLog[0]), title + " +30. " + TextMgr.GetText(">NT108"));
}

TEST_F(Targets, TheBestFoodIsTheHighestPositiveFoodValue) {
  EnterAtStart();
  // The stone has no food value, so holding it must not make it a choice.
  Items("item stone\nitem apple\nfood 10\nitem cake\nfood 40\n");
  EXPECT_FALSE(Player.HasFoodItem());
  EXPECT_EQ(Player.TakeBestFoodItem(false), nullptr);
  Player.m_Inventory.items.Add("stone", 1);
  Player.m_Inventory.items.Add("apple", 3);
  Player.m_Inventory.items.Add("cake", 1);
  EXPECT_TRUE(Player.HasFoodItem());
  // With true the item is taken out: the only cake goes, and the apple with 10 is the best left.
  const ItemDef* best = Player.TakeBestFoodItem(true);
  ASSERT_NE(best, nullptr);
  EXPECT_STREQ(best->szName, "cake");
  EXPECT_EQ(Player.m_Inventory.items.Count("cake"), 0u);
  EXPECT_STREQ(Player.TakeBestFoodItem(false)->szName, "apple");
}

}  // namespace
