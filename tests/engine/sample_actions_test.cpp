// The action places of the sample map under the real frames: the world
// entry reads the sample's items, places and chest; a player who walks up
// to a wild mushroom and faces it takes it with the use key (E), and at the
// farmhouse bed the same key sleeps him through to six in the morning. The
// farm's stores, the village's trade and the kitchen each open their page
// with the key of their kind (E facing them, Enter standing or driving in
// them); the grain market is where the grain tipped at it sells.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "engine/command_mgr.h"
#include "engine/core/text_mgr.h"
#include "engine/mouse.h"
#include "physics/hitching.h"
#include "physics/physics.h"
#include "platform/os/env.h"
#include "player/action.h"
#include "player/items.h"
#include "player/player.h"
#include "player/player_data.h"
#include "tests/engine/sample_game_fixture.h"
#include "tests/support/hud_messages.h"
#include "tests/support/player_seat.h"
#include "ui/menu.h"
#include "ui/panel.h"
#include "world/env.h"
#include "world/field_mgr.h"
#include "world/terrain.h"
#include "world/wild_plants.h"

namespace {

constexpr int kKeyE = 18, kKeyEnter = 28;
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
    CommandMgr.SetKeyState(kKeyEnter, false);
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
  // The key down for two frames and up again.
  void Tap(int key) {
    CommandMgr.SetKeyState(key, true);
    Run(2);
    CommandMgr.SetKeyState(key, false);
    Run(1);
  }
  // A static plate of 40 x 40 under the point: beyond the farm's ground
  // mesh the game stands on its terrain, which the copied game lacks.
  void LayFloorUnder(const math::Float3& point) {
    const math::Float3 at{point.x, -0.1f, point.z}, size{40.0f, 1.0f, 40.0f};
    HOBJECT floor = Engine.CreateObject(OBJ_MESH, "prefabs\\special\\area_marker.x", 0, 0, &at, &size, nullptr);
    ASSERT_NE(floor, nullptr);
    Physics.AddBoxBody(floor, 0.0f);
  }
  // The player a metre above the point, once the camera's hold after the
  // teleport has let go (no input is read while it holds).
  void StandAt(const math::Float3& point) {
    Player.TeleportTo(point + math::Float3{0.0f, 1.0f, 0.0f});
    for (int frame = 0; frame < 600 && Player.m_fCameraHold > 0.0f; ++frame) Frame();
    Run(30);
  }
  // At the wheel of the sample tractor standing on the place, the sample
  // seeder hitched behind it when asked.
  void DriveOnto(HOBJECT place, bool seeder) {
    HOBJECT tractor = Engine.FindObject("Tractor1");
    ASSERT_TRUE(tractor && tractor->hTruck);
    ASSERT_TRUE(testing_support::SeatPlayer(tractor));
    const Orientation north = Orientation::LookAlong({0.0f, 0.0f, 1.0f});
    if (seeder) {
      HOBJECT implement = Engine.FindObject("Seeder1");
      ASSERT_TRUE(implement && implement->hTruck);
      TeleportTruck(implement, tractor->position - math::Float3{0.0f, 0.0f, 3.5f}, north);
      Run(30);
      Attach3PTo3P(tractor, implement);
      ASSERT_EQ(tractor->hTruck->hRearPartner, implement);
    }
    TeleportTruck(tractor, place->position + math::Float3{0.0f, 1.0f, seeder ? 2.0f : 0.0f}, north);
    Run(120);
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
  EXPECT_TRUE(Logged("Created wild plants: 6")) << "two at each of the three wild-mushroom places";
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

// Each place of the sample's stores, trade and kitchen, used as its player
// would use it, opens its page.
struct PlaceUse {
  const char* place;  // the map object, or none for the neighbour's field
  const int32_t* id;  // the place it is
  enum class Way { kFacing, kStanding, kDriving, kDrawingSeeder, kOnField, kFacingPan, kFacingForSale } way;
  int key;
  int32_t page;
};

TEST_F(SampleActions, EachStoreAndTradePlaceOpensItsPage) {
  using W = PlaceUse::Way;
  const PlaceUse cases[] = {
      {"farm_magazine", &g_AHomeAgroMagazine, W::kDrawingSeeder, kKeyEnter, 10},
      {"farm_fuel_tank", &g_AHomeFuelTank, W::kDriving, kKeyEnter, 30},
      {"larder", &g_AHomeFoodStorage, W::kStanding, kKeyEnter, 40},
      {"seedling_storage", &g_AHomeSeedlingStorage, W::kFacing, kKeyE, 63},
      {nullptr, &g_ANeighboursField, W::kOnField, kKeyEnter, 70},
      {"vehicle_store", &g_AVehicleStore, W::kFacingForSale, kKeyE, 71},
      {"building_store", &g_ABuildingStore, W::kStanding, kKeyEnter, 72},
      {"pan", &g_APlayerCook, W::kFacingPan, kKeyE, 75},
  };
  for (const PlaceUse& c : cases) {
    SCOPED_TRACE(c.place ? c.place : "the neighbour's field");
    Menu.Off();
    if (Player.m_bDrive) testing_support::UnseatPlayer();
    Run(90);  // the menu closed for over a second
    HOBJECT place = c.place && c.way != W::kFacingPan ? Engine.FindObject(c.place) : nullptr;
    switch (c.way) {
      case W::kFacing:
        ASSERT_NE(place, nullptr);
        Player.TeleportTo(place->position + math::Float3{0.0f, 1.0f, -3.0f});
        Run(120);
        FaceFrom(place, 2.0f);
        break;
      case W::kFacingPan:
        place = Player.m_hPanPot;
        ASSERT_NE(place, nullptr);
        Player.TeleportTo(place->position + math::Float3{1.5f, 0.0f, 0.0f});
        Run(120);
        FaceFrom(place, 1.6f);
        break;
      case W::kFacingForSale: {
        ASSERT_NE(place, nullptr);
        HOBJECT forSale = Engine.FindObject("tractor_for_sale");
        ASSERT_TRUE(forSale && forSale->hTruck);
        ASSERT_FALSE(forSale->hTruck->bUsable) << "not yet the player's";
        // On the store's plank floor beside it.
        HOBJECT floor = Engine.FindObject("vehicle_store_floor");
        ASSERT_NE(floor, nullptr);
        StandAt({forSale->position.x, floor->worldMax.y, forSale->position.z - 4.0f});
        FaceFrom(forSale, 3.0f);
        ASSERT_EQ(Player.m_hKupVehicle, forSale);
        break;
      }
      case W::kStanding:
        ASSERT_NE(place, nullptr);
        StandAt(place->position);
        break;
      case W::kDriving:
      case W::kDrawingSeeder:
        ASSERT_NE(place, nullptr);
        DriveOnto(place, c.way == W::kDrawingSeeder);
        break;
      case W::kOnField: {
        uint32_t field = 0;
        while (field < FieldMgr.m_dwFields && std::string(FieldMgr.m_Fields[field].szName) != "neighbour_field") ++field;
        ASSERT_LT(field, FieldMgr.m_dwFields) << "the sample's neighbour's field";
        LayFloorUnder(FieldMgr.m_Fields[field].vCentre);
        StandAt(FieldMgr.m_Fields[field].vCentre);
        break;
      }
    }
    if (c.way == W::kFacing || c.way == W::kFacingPan) {
      ASSERT_EQ(Action.m_hFootObject, place) << "in front, detected on foot";
      ASSERT_EQ(Action.m_nFootId, *c.id);
    } else {
      ASSERT_EQ(Action.m_nPlaceId, *c.id) << "detected where he is";
    }
    Tap(c.key);
    EXPECT_TRUE(Menu.m_bActive);
    EXPECT_EQ(Menu.m_nPage, c.page);
    if (c.page == 40) {
      EXPECT_EQ(Menu.m_pTradePartner, &Action.m_HomeFoodStorage) << "the larder beside his things";
    }
  }
}

// The grain market is the sale point of the grain tipped within its reach:
// the detection keeps its middle as that point.
TEST_F(SampleActions, TheGrainMarketIsWhereTippedGrainSells) {
  HOBJECT market = Engine.FindObject("grain_market");
  ASSERT_NE(market, nullptr);
  ASSERT_EQ(market->nActionPlace, g_AGrainMarket);
  Run(30);
  EXPECT_FLOAT_EQ(Action.m_HomeStorage[2].position.x, market->worldCentre.x);
  EXPECT_FLOAT_EQ(Action.m_HomeStorage[2].position.z, market->worldCentre.z);
}

