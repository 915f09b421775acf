// The action places of the sample map under the real frames: the world
// entry reads the sample's items, places and chest; a player who walks up
// to a wild mushroom and faces it takes it with the use key (E), and at the
// farmhouse bed the same key sleeps him through to six in the morning.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "engine/command_mgr.h"
#include "engine/core/text_mgr.h"
#include "engine/mouse.h"
#include "platform/os/env.h"
#include "player/action.h"
#include "player/items.h"
#include "player/player.h"
#include "player/player_data.h"
#include "tests/engine/sample_game_fixture.h"
#include "tests/support/hud_messages.h"
#include "ui/panel.h"
#include "world/env.h"
#include "world/terrain.h"
#include "world/wild_plants.h"

namespace {

constexpr int kKeyE = 18;
// Points of the use rays: 1 + 8 x 0.125 and 1 + 3 x 0.5 in front of the eyes.
constexpr float kEyeToMushroom = 2.0f;
constexpr float kEyeToBed = 2.5f;

}  // namespace

class SampleActions : public SampleGameFrame {
 protected:
  void SetUp() override {
    SampleGameFrame::SetUp();
    // The log file keeps the world entry's lines, which the console's
    // lines in memory have scrolled past by the frames that follow.
    os::SetProgramFolder(game.path());
    EFileMgr::AddFile("GameText", "scripts\\lockit\\text_keys.txt", true);
    TextMgr.Init("");
    CommandMgr.SetDefaultBindings();
    EnterSampleWorld(120);
  }
  void TearDown() override {
    CommandMgr.SetKeyState(kKeyE, false);
    Terrain.FreeData();
    SampleGameFrame::TearDown();
    os::SetProgramFolder(folder_);
  }
  bool Logged(const std::string& line) const {
    std::ifstream log(game / "!ConsoleLog.txt");
    for (std::string l; std::getline(log, l);)
      if (l.find(line) != std::string::npos) return true;
    return false;
  }
  void Run(int frames) {
    for (int i = 0; i < frames; ++i) Frame();
  }
  // A step back or forth until the object's centre lies the distance from
  // the eyes, then the view turned onto it.
  void FaceFrom(HOBJECT object, float distance) {
    for (int step = 0; step < 3; ++step) {
      const math::Float3 gap = object->worldCentre - Camera.m_vPosition;
      const float flat = std::hypot(gap.x, gap.z);
      const float wanted = std::sqrt(distance * distance - gap.y * gap.y);
      Player.TeleportTo(Player.m_vPosition + math::Float3{gap.x, 0.0f, gap.z} * ((flat - wanted) / flat));
      Run(300);
      LookAlong(object->worldCentre - Camera.m_vPosition);
      Run(120);
    }
    ASSERT_NEAR(math::Length(object->worldCentre - Camera.m_vPosition), distance, 0.06f);
  }
  // The mouse angles that turn the player's view along the direction.
  static void LookAlong(const math::Float3& d) {
    Mouse.m_State.yaw = std::atan2(d.x, d.z);
    Mouse.m_State.pitch = -std::atan2(d.y, std::hypot(d.x, d.z));
  }

 private:
  const std::string folder_ = os::ProgramFolder();
};

TEST_F(SampleActions, TheWorldEntryReadsTheItemsThePlacesAndTheChest) {
  EXPECT_TRUE(Logged("Item descriptions read: " + std::to_string(ItemMgr.m_nItems)));
  EXPECT_NE(ItemMgr.FindItem("mushroom"), nullptr);
  EXPECT_TRUE(Logged("Registering chest treasure_chest1 #0"));
  HOBJECT bed = Engine.FindObject("player_bed");
  ASSERT_NE(bed, nullptr);
  EXPECT_EQ(bed->nActionPlace, g_APlayerBed) << "by its mesh, a prefab of the bed's place";
  EXPECT_TRUE(Logged("Created wild plants: 2"));
  EXPECT_FALSE(Logged("Inventory FAILED to add"));
}

TEST_F(SampleActions, FacingAMushroomTheUseKeyTakesIt) {
  int mushroom = -1;
  for (uint32_t i = 0; i < WildPlants.m_dwCount && mushroom < 0; ++i)
    if (WildPlants.m_Plants[i].nKind != 4) mushroom = static_cast<int>(i);
  ASSERT_GE(mushroom, 0) << "the sample's mushroom patch grows a mushroom";
  // Up to the plant, so that its objects stand near the camera.
  const math::Float3 plant = WildPlants.m_Plants[mushroom].vPosition;
  Player.TeleportTo(plant + math::Float3{0.0f, 1.0f, -1.5f});
  Run(300);
  HOBJECT object = WildPlants.m_hObjects[mushroom];
  ASSERT_NE(object, nullptr);
  FaceFrom(object, kEyeToMushroom);
  ASSERT_EQ(Action.m_hFootObject, object) << "the mushroom in front, detected on foot";
  EXPECT_EQ(Action.m_nFootId, g_AWildMushroom);

  testing_support::ClearHudMessages();
  CommandMgr.SetKeyState(kKeyE, true);
  Run(2);
  EXPECT_EQ(Player.m_Inventory.items.Count("mushroom"), 1u);
  const std::vector<std::string> queued = testing_support::QueuedMessages();
  ASSERT_FALSE(queued.empty());
  EXPECT_EQ(queued.back(), std::string(TextMgr.GetText(">AT57")) + " +1");
  EXPECT_EQ(queued.back(), "Mushroom +1");
  EXPECT_EQ(WildPlants.m_hObjects[mushroom], nullptr) << "picked";
}

TEST_F(SampleActions, FacingTheBedTheUseKeySleepsUntilSixAndThePlayerWakesRested) {
  HOBJECT bed = Engine.FindObject("player_bed");
  ASSERT_NE(bed, nullptr);
  g_PlayerData.sleep = 0.3f;
  Player.TeleportTo(bed->position + math::Float3{-2.0f, 1.0f, 0.0f});
  Run(300);
  FaceFrom(bed, kEyeToBed);
  ASSERT_EQ(Action.m_hFootObject, bed) << "the bed in front, detected on foot";
  CommandMgr.SetKeyState(kKeyE, true);
  Run(2);
  CommandMgr.SetKeyState(kKeyE, false);
  ASSERT_TRUE(Action.IsSleeping());
  const uint32_t day = Env.m_dwDayOfYear;
  for (int frame = 0; frame < 3000 && Action.m_bActionRunning; ++frame) Frame();
  EXPECT_FALSE(Action.m_bActionRunning);
  EXPECT_EQ(static_cast<int>(Env.m_fHour), 6);
  EXPECT_EQ(Env.m_dwDayOfYear, day + 1);
  EXPECT_NEAR(g_PlayerData.sleep, 1.0f, 1e-4f) << "rested (the needs wear it down again from the same frame)";
  EXPECT_EQ(std::string(Panel.m_szLog[0]), std::string(TextMgr.GetText(">NT109")) + " +100.");
}
