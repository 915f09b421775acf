// The sample world's hands: in hand mode 1 the hands and the repair tool
// stand in front of the eyes at half scale, the hands turned half a turn;
// hidden again, neither is drawn. The motor scythe, taken from the tab
// panel, cuts the meadow's grass at its rotor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <string>

#include "engine/command_mgr.h"
#include "engine/core/file_mgr.h"
#include "engine/mouse.h"
#include "platform/os/clock.h"
#include "player/inventory.h"
#include "player/items.h"
#include "render/fx.h"
#include "ui/menu.h"
#include "world/env.h"
#include "world/grass.h"

#include "player/materials.h"
#include "player/player.h"
#include "render/camera.h"
#include "tests/engine/sample_game_fixture.h"

namespace {

class SampleHands : public SampleGameFrame {
 protected:
  // A frame and what the frame render runs for the player (no device here).
  void Step() {
    Frame();
    Player.RenderHook();
    Materials.UpdateHeldObjects();
    Player.Render();
  }
  // The tab key down for a frame, then up.
  void PressTab() {
    CommandMgr.SetKeyState(15, true);
    Step();
    CommandMgr.SetKeyState(15, false);
    Step();
  }
};

// The grass record under a point and its cut day; null outside the grid.
const PgrRecord* GrassAt(const math::Float3& point, uint8_t* cutDay) {
  uint32_t column = 0, row = 0;
  PGrsMgr.GetGridCell(&point, &column, &row);
  const PgrHeader& grid = PGrsMgr.m_Header;
  if (!PGrsMgr.m_pRecords || column >= grid.dwColumns || row >= grid.dwRows) return nullptr;
  const size_t cell = size_t{row} * grid.dwColumns + column;
  *cutDay = PGrsMgr.m_pCutDays && cell < PGrsMgr.m_dwCutDays ? PGrsMgr.m_pCutDays[cell].load() : 0;
  return &PGrsMgr.m_pRecords[cell];
}

TEST_F(SampleHands, InRepairModeTheHandsAndTheHammerStandBeforeTheEyes) {
  EnterSampleWorld(45);
  HOBJECT hands = Materials.m_hHands;
  const MaterialDef* repair = Materials.GetMaterialDef(kNoMaterial);
  ASSERT_NE(hands, nullptr) << "the hands model of the sample";
  ASSERT_NE(hands->pSkinMesh, nullptr);
  ASSERT_TRUE(repair && repair->hTool) << "the plain repair's tool";
  g_PlayerData.repairAllowed = 1;
  Player.SetHandMode(HAND_REPAIR);
  for (int i = 0; i < 30; ++i) {
    Frame();
    Player.RenderHook();  // as the frame render runs it (no device here)
    Materials.UpdateHeldObjects();
  }
  const Orientation& camera = Camera.m_Orientation;
  // The default offsets: 0.85 down the camera's up axis, 0.12 along its forward.
  const math::Float3 expected = Camera.m_vPosition - camera.up * 0.85f + camera.forward * 0.12f;
  EXPECT_NEAR(hands->position.x, expected.x, 1e-3f);
  EXPECT_NEAR(hands->position.y, expected.y, 1e-3f);
  EXPECT_NEAR(hands->position.z, expected.z, 1e-3f);
  EXPECT_NEAR(hands->scale.x, 0.5f, 1e-6f);
  EXPECT_NEAR(repair->hTool->scale.x, 0.5f, 1e-6f);
  EXPECT_NEAR(math::Dot(hands->orientation.forward, camera.forward), -1.0f, 1e-3f) << "half a turn about up";
  EXPECT_NEAR(math::Dot(hands->orientation.up, camera.up), 1.0f, 1e-3f);
  EXPECT_TRUE(hands->flags & FLAG_VISIBLE);
  EXPECT_TRUE(repair->hTool->flags & FLAG_VISIBLE);
  EXPECT_EQ(game.Read("!ConsoleLog.txt").find("FAILED to read working socket"), std::string::npos)
      << "the hands hold the hammer at their socket";

  Player.HideHands();
  EXPECT_FALSE(hands->flags & FLAG_VISIBLE);
  EXPECT_FALSE(repair->hTool->flags & FLAG_VISIBLE);
}

// The player takes the motor scythe as a player does: Tab, the item in the
// panel, its button; ten frames later it is in his hands. On the meadow its
// rotor finds a tuft, which is cut until tomorrow, and the cut's effect
// shows 0.2 below the rotor.
TEST_F(SampleHands, TheMotorScytheCutsTheMeadowsGrassAtItsRotor) {
  namespace fs = std::filesystem;
  fs::copy(fs::path(std::getenv("TILLHOLM_SOURCE_DIR")) / "game" / "data" / "fx", fs::path(game.path()) / "data" / "fx",
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  FileMgr.DeleteContainer("GameFX");
  FileMgr.PackDirectory("GameFX", "data\\fx", "fx", true);
  CommandMgr.SetDefaultBindings();
  EnterSampleWorld(45);
  // The meadow south of the yard, outside the fields.
  Player.PlaceAt({30.0f, 1.0f, -95.0f});
  Player.m_Inventory.items.Add("motorsense", 1);
  PressTab();
  ASSERT_TRUE(Player.m_bCursorMode);
  float left = 0, right = 0, top = 0, bottom = 0;
  int none = -1;
  Menu.DrawInventoryGrid(1280.0f / 1024.0f * 512.0f, &Player.m_Inventory, &none, &left, &right, &top, &bottom, true);
  const ItemDef* item = ItemMgr.FindItem("motorsense");
  ASSERT_NE(item, nullptr) << "the sample's motor scythe item";
  for (int slot = 0; slot < CInventory::kSlots; ++slot)
    if (Player.m_Inventory.items.counts[slot] && Player.m_Inventory.items.ids[slot] == item->nId) Player.m_iTabItem = slot;
  // The item's button under the grid: 10 units below it, 30 high, about x 512.
  const float unit = 720.0f / 768.0f;
  Mouse.m_State.yaw = 512.0 * 1280.0 / 1024.0 / 1280.0 * 3.14159265;
  Mouse.m_State.pitch = (bottom + 25.0 * unit) / 720.0 * 3.14159265;
  Step();
  Mouse.m_State.buttons[0] = 1;
  Step();
  Mouse.m_State.buttons[0] = 0;
  ASSERT_FALSE(Player.m_bCursorMode) << "the button closes the panel";
  for (int i = 0; i < 30; ++i) Step();
  ASSERT_EQ(Player.m_iHandMode, HAND_TOOL);
  ASSERT_EQ(Player.m_iToolKind, 0) << "the motor scythe";
  HOBJECT scythe = Materials.ToolOfKind(0);
  ASSERT_NE(scythe, nullptr);
  math::Float3 rotor;
  ASSERT_TRUE(Engine.GetObjectSocket(scythe, "rotor", &rotor, nullptr));
  ASSERT_LT(math::Length(rotor - Camera.m_vPosition), 2.0f) << "the scythe is in the hands";

  // The nearest standing tuft within reach of the rotor's height (the test's
  // ground is flat, the meadow's is not); the player steps so that the rotor
  // is over it.
  math::Float3 tuft;
  float best = 1e9f;
  const PgrHeader& grid = PGrsMgr.m_Header;
  for (uint32_t row = 0; row < grid.dwRows; ++row)
    for (uint32_t column = 0; column < grid.dwColumns; ++column) {
      const PgrRecord& record = PGrsMgr.m_pRecords[size_t{row} * grid.dwColumns + column];
      if (record.kind < 1 || record.kind > 31 || std::fabs(record.fHeight - rotor.y) > 1.5f) continue;
      math::Float3 at;
      PGrsMgr.GetCellPosition(column, row, &at);
      at = at + math::Float3{0.5f, 0.0f, 0.5f};  // the cell's middle
      const float d = std::hypot(at.x - rotor.x, at.z - rotor.z);
      if (d < best) {
        best = d;
        tuft = at;
      }
    }
  ASSERT_LT(best, 1e9f) << "the meadow has a tuft in one cell of eight";
  Player.PlaceAt(Player.m_vPosition + math::Float3{tuft.x - rotor.x, 0.0f, tuft.z - rotor.z});
  FX.DeleteAllInstances();
  bool cut = false;
  math::Float3 effect;
  for (int i = 0; i < 60 && !cut; ++i) {
    Step();
    for (const strFXInstance& instance : FX.m_Instances)
      if (instance.m_bUsed && std::strcmp(instance.szName, "afx_motorsense") == 0) {
        cut = true;
        effect = instance.m_vPos;
        Engine.GetObjectSocket(scythe, "rotor", &rotor, nullptr);
      }
  }
  ASSERT_TRUE(cut) << "the rotor over a tuft cuts it";
  // The effect starts within its own random spread (0.4, 0.1, 0.4) of its point.
  EXPECT_NEAR(effect.x, rotor.x, 0.41f);
  EXPECT_NEAR(effect.y, rotor.y - 0.2f, 0.11f) << "the effect 0.2 below the rotor";
  EXPECT_NEAR(effect.z, rotor.z, 0.41f);
  uint8_t day = 0;
  const PgrRecord* record = GrassAt(tuft, &day);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(day, static_cast<uint8_t>(Env.m_dwDayOfYear.Load() + 1)) << "cut until tomorrow";
}

}  // namespace
