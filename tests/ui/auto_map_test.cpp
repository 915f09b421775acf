// The map screen and the menu's map page: the big picture or the terrain,
// the target's size, the view's clamp and zoom, the player's own marker,
// the pad's filters and cursor steps; the statistics page's lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/file_mgr.h"
#include "engine/core/save_stream.h"
#include "engine/core/text_mgr.h"
#include "engine/engine.h"
#include "engine/engine_object.h"
#include "engine/input_devices.h"
#include "engine/mouse.h"
#include "people/animals.h"
#include "platform/gpu/record.h"
#include "player/action.h"
#include "render/d3dmain.h"
#include "render/rect.h"
#include "tests/ui/hud_fixture.h"
#include "ui/auto_map.h"
#include "ui/menu.h"

namespace {

using hud_testing::HudTest;

constexpr float kSixtieth = 1.0f / 60.0f;

class MapScreen : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    std::snprintf(Engine.m_szCurrentWorld, sizeof Engine.m_szCurrentWorld, "%s", "maps\\map1.map");
  }
  void TearDown() override {
    Menu.Off();
    PAutoMap.OnLeaveWorld();
    PAutoMap.m_bHudMap = false;
    Menu.m_nMapFilter = -1;
    g_Input.activeDevice = kKeyboardAndMouse;
    std::fill(std::begin(g_Input.buttons), std::end(g_Input.buttons), 0);
    Mouse.m_State = MouseState{};
    EngineObject.SetDirectionPoint(nullptr, false);
    Engine.m_bWorldLoaded = false;
    HudTest::TearDown();
  }
  // The map page open over a world, as the map key opens it.
  void OpenMap() {
    Start(false);
    PAutoMap.OnEnterWorld();
    Engine.m_bWorldLoaded = true;
    Menu.On(EMenu::kMapPage);
    Menu.m_bMapMode = true;
  }
  // One frame of the map's render.
  static void Render(float seconds = kSixtieth) {
    Engine.m_fFrameTime = seconds;
    PAutoMap.Render();
  }
  // The page's own drawing with the pointer at a pixel.
  static void RenderPage(float x, float y) {
    Menu.m_fCursorX = x;
    Menu.m_fCursorY = y;
    Menu.m_fFrameTime = kSixtieth;
    ERect::Begin2D();
    Menu.RenderMapPage();
    ERect::End2D();
  }
};

TEST_F(MapScreen, WithoutTheBigPictureTheTerrainIsDrawnAndTheFirstRenderBuildsA2048Target) {
  OpenMap();
  EXPECT_TRUE(Logged("NO big texture map_map1"));
  EXPECT_EQ(PAutoMap.BigPicture(), nullptr);
  PAutoMap.RequestSize(1024, 1024);
  Render();
  EXPECT_TRUE(Logged("CPautoMap::CreateRT width == 1024, height == 1024"));
  ASSERT_TRUE(PAutoMap.HasTarget());
  const gpu::FrameRecord& frame = gpu::GetRecord().frame;
  const auto onTarget = std::count_if(frame.draws.begin(), frame.draws.end(), [](const gpu::DrawCall& d) {
    return d.viewport.width == 2048.0f && d.viewport.height == 2048.0f;
  });
  EXPECT_GT(onTarget, 0) << "nothing drawn into a 2048 x 2048 target";
  EXPECT_TRUE(PAutoMap.m_bDrawn);
  // A second frame of the same size builds nothing again.
  const int built = CountLogged("CPautoMap::CreateRT");
  Render();
  EXPECT_EQ(CountLogged("CPautoMap::CreateRT"), built);
}

TEST_F(MapScreen, ClosedMapsAreNotDrawnButTheirPicksAreCleared) {
  Start(false);
  PAutoMap.OnEnterWorld();
  std::snprintf(PAutoMap.m_szHoverTitle, sizeof PAutoMap.m_szHoverTitle, "%s", "stale");
  PAutoMap.RequestSize(64, 64);
  Render();
  EXPECT_STREQ(PAutoMap.m_szHoverTitle, "");
  EXPECT_FALSE(PAutoMap.HasTarget());
}

TEST_F(MapScreen, AtZoom1TheWholeSquareShowsAndTheCentreIsForcedToTheOriginInX) {
  Start(false);
  PAutoMap.m_fZoom = 1.0f;
  PAutoMap.m_vCentre = math::Float3{1500.0f, 0.0f, 0.0f};
  PAutoMap.ClampView();
  EXPECT_EQ(PAutoMap.m_vCentre.x, 0.0f);
  // At zoom 2 half the square shows: the centre may go 2048 either way.
  PAutoMap.m_fZoom = 2.0f;
  PAutoMap.m_vCentre = math::Float3{-3000.0f, 0.0f, 3000.0f};
  PAutoMap.ClampView();
  EXPECT_EQ(PAutoMap.m_vCentre.x, -2048.0f);
  // 1024 x 768: z may go a further (1024 - 768) / 2 x 2048 / 1024 x 2 = 512.
  EXPECT_EQ(PAutoMap.m_vCentre.z, 2048.0f + 512.0f);
}

TEST_F(MapScreen, TheZoomPassesTheTablesValuesAt3Point4ASecond) {
  OpenMap();
  PAutoMap.RequestSize(64, 64);
  PAutoMap.m_nZoomLevel = 0;
  PAutoMap.m_fZoom = 1.0f;
  Render();
  EXPECT_EQ(PAutoMap.m_fZoom, 1.0f);
  PAutoMap.m_nZoomLevel = 8;
  std::vector<float> seen;
  float seconds = 0.0f;
  while (PAutoMap.m_fZoom < 6.0f && seconds < 3.0f) {
    Render();
    seconds += kSixtieth;
    seen.push_back(PAutoMap.m_fZoom);
  }
  EXPECT_NEAR(seconds, 5.0f / 3.4f, 2 * kSixtieth);
  for (float value : {1.5f, 2.0f, 3.0f, 4.0f, 5.0f}) {
    const bool passed = std::any_of(seen.begin(), seen.end(), [&](float z) { return std::fabs(z - value) < 0.06f; });
    EXPECT_TRUE(passed) << "never near " << value;
  }
  EXPECT_EQ(seen.back(), 6.0f) << "overshot";
  // A level beyond the table is held at its end.
  PAutoMap.m_nZoomLevel = 12;
  Render();
  EXPECT_EQ(PAutoMap.m_nZoomLevel, 8);
}

TEST_F(MapScreen, TheRightButtonSetsThePlayersMarkerAndItsNextPressClearsIt) {
  OpenMap();
  const float x = 700.0f, y = 400.0f;
  Mouse.m_State.buttons[1] = 1;
  RenderPage(x, y);
  ASSERT_TRUE(EngineObject.m_bDirectionPoint);
  // Under the pointer's world point (nothing below it here: the search's
  // height), raised 2.
  EXPECT_NEAR(EngineObject.m_vDirectionPoint.x, Menu.m_vMapPointer.x, 1e-3);
  EXPECT_NEAR(EngineObject.m_vDirectionPoint.z, Menu.m_vMapPointer.z, 1e-3);
  EXPECT_NEAR(EngineObject.m_vDirectionPoint.y, 202.0f, 1e-3);
  RenderPage(x, y);
  EXPECT_TRUE(EngineObject.m_bDirectionPoint) << "held, it acts once";
  Mouse.m_State.buttons[1] = 0;
  RenderPage(x, y);
  Mouse.m_State.buttons[1] = 1;
  RenderPage(x, y);
  EXPECT_FALSE(EngineObject.m_bDirectionPoint);
}

TEST_F(MapScreen, ThePointersWorldPointFollowsTheViewsCentreAndZoom) {
  OpenMap();
  PAutoMap.m_fZoom = 2.0f;
  PAutoMap.m_vCentre = math::Float3{400.0f, 0.0f, -600.0f};
  // The screen's middle is the centre's world point; the square target is
  // 1024 pixels across for 4096 / 2 world units.
  RenderPage(512.0f, 384.0f);
  EXPECT_NEAR(Menu.m_vMapPointer.x, 200.0f, 1e-2);
  EXPECT_NEAR(Menu.m_vMapPointer.z, -300.0f, 1e-2);
  RenderPage(512.0f + 256.0f, 384.0f - 128.0f);
  EXPECT_NEAR(Menu.m_vMapPointer.x, 200.0f + 512.0f, 1e-2);
  EXPECT_NEAR(Menu.m_vMapPointer.z, -300.0f + 256.0f, 1e-2);
}

TEST_F(MapScreen, PadButton14StepsTheFilterThroughOneToFourAndTheBusStopsIgnoreIt) {
  OpenMap();
  g_Input.activeDevice = 0;
  const struct {
    int32_t from;
    int button;
    int32_t to;
  } cases[] = {{-1, 14, 1}, {1, 14, 2}, {3, 14, 4}, {4, 14, 1}, {2, 15, -1}, {6, 14, 6}, {6, 15, 6}};
  for (const auto& c : cases) {
    Menu.m_nMapFilter = c.from;
    Menu.m_fMapPanelTimer = 1.0f;
    g_Input.buttons[c.button] = 1;
    RenderPage(512.0f, 384.0f);
    g_Input.buttons[c.button] = 0;
    EXPECT_EQ(Menu.m_nMapFilter, c.to) << "from " << c.from << " with button " << c.button;
  }
  // Within 0.7 s of a change the next press waits.
  Menu.m_nMapFilter = 1;
  Menu.m_fMapPanelTimer = 0.0f;
  g_Input.buttons[14] = 1;
  RenderPage(512.0f, 384.0f);
  EXPECT_EQ(Menu.m_nMapFilter, 1);
}

// The pad's directional steps over a fixed set of markers.
TEST_F(MapScreen, DirectionalStepsTakeTheNearestWithinTheSlopeAndNeverTheSelectedMarker) {
  Start(false);
  const math::Float3 markers[] = {{0, 0, 0}, {-10, 0, 5}, {-10, 0, 20}, {-4, 0, 0}, {0, 0, 7}, {0, 0, 3}};
  Menu.m_nMapMarkers = 0;
  for (const math::Float3& m : markers) Menu.m_MapMarkers[Menu.m_nMapMarkers++] = m;
  Menu.m_vMapCursor = markers[0];
  Menu.m_nSelectedMapMarker = 0;
  // Left: (-4, 0) at 4 is nearer than (-10, 5) at 10; (-10, 20) lies
  // outside the slope (20 > 12.6). The markers on the cursor's x (0, 7)
  // and (0, 3) are off the slope of a left step (d 0).
  Menu.MoveMapCursorLeft();
  EXPECT_EQ(Menu.m_nSelectedMapMarker, 3);
  // Back right from (-4, 0): (0, 0) and (0, 3) both at 4 (3 lies within
  // 1.26 x 4, (0, 7) does not): the later in the list wins the tie.
  Menu.MoveMapCursorRight();
  EXPECT_EQ(Menu.m_nSelectedMapMarker, 5);
  // Up from (0, 3): (0, 7) at 4 before (-10, 20) at 17.
  Menu.MoveMapCursorUp();
  EXPECT_EQ(Menu.m_nSelectedMapMarker, 4);
  Menu.MoveMapCursorUp();
  EXPECT_EQ(Menu.m_nSelectedMapMarker, 2);
  // Nothing further up: the cursor stays.
  Menu.MoveMapCursorUp();
  EXPECT_EQ(Menu.m_nSelectedMapMarker, 2);
  Menu.m_nMapMarkers = 0;
}


// --- the statistics page ---

class StatisticsPage : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    game.Write("scripts/lockit/text_keys.txt",
               ">MBrak none\n>AT159 Eggs\n>AT160 Milk\n>MS30 kg\n>MS29 Stocks\n>NT10 Cows\n>AT07 Cow feed\n");
    EFileMgr::AddFile("GameText", "scripts\\lockit\\text_keys.txt", true);
    TextMgr.Init("");
    for (FarmAnimal& a : Animals.m_Cows) a = FarmAnimal{};
    for (FarmAnimal& a : Animals.m_Hens) a = FarmAnimal{};
    Animals.m_nCows = Animals.m_nHens = 0;
    std::fill(std::begin(Action.m_fSeedStock), std::end(Action.m_fSeedStock), 0.0f);
  }
  void TearDown() override {
    TextMgr.ForgetTexts();
    HudTest::TearDown();
  }
  // The page's lines holding the text.
  static std::vector<StatisticsLine> Holding(const std::string& text) {
    std::vector<StatisticsLine> found;
    for (const StatisticsLine& line : CollectStatisticsLines())
      if (line.text.find(text) != std::string::npos) found.push_back(line);
    return found;
  }
  static std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (const StatisticsLine& line : CollectStatisticsLines()) texts.push_back(line.text);
    return texts;
  }
};

TEST_F(StatisticsPage, AFarmWithoutAnimalsShowsBothNoneLinesGrey) {
  const std::vector<StatisticsLine> none = Holding("none");
  ASSERT_EQ(none.size(), 2u);
  EXPECT_EQ(none[0].text, "Milk none.");
  EXPECT_EQ(none[1].text, "Eggs none.");
  for (const StatisticsLine& line : none) EXPECT_EQ(line.colour, 0xffa0a0a0) << line.text;
}

TEST_F(StatisticsPage, AStockBelowOneIsNotListed) {
  Action.m_fSeedStock[2] = 0.9f;
  EXPECT_TRUE(Holding(" kg.").empty());
  Action.m_fSeedStock[2] = 1.0f;
  ASSERT_EQ(Holding(" kg.").size(), 1u);
  EXPECT_NE(Holding(" kg.")[0].text.find(": 1 kg."), std::string::npos);
}

// A store without capacity shows 0 per cent, not the integer of an infinity.
TEST_F(StatisticsPage, AFeedStoreWithoutCapacityShowsNoPerCent) {
  Animals.m_fCowHay = 40.0f;
  Animals.m_fCowHayCapacity = 0.0f;
  ASSERT_EQ(Holding("Cow feed").size(), 1u);
  EXPECT_EQ(Holding("Cow feed")[0].text, "Cow feed: 40  (0%).");
  Animals.m_fCowHayCapacity = 160.0f;
  EXPECT_EQ(Holding("Cow feed")[0].text, "Cow feed: 40  (25%).");
}

TEST_F(StatisticsPage, ThePageReadsTheSameAfterALoadAsBeforeTheSave) {
  Action.m_fSeedStock[0] = 740.0f;
  Action.m_fSeedStock[3] = 12.5f;
  Action.m_fFuelTank = 321.0f;
  Action.m_HomeStorage[0].fAmount = 50.0f;
  Action.m_HomeStorage[0].fCapacity = 200.0f;
  Action.m_bFarmBuildingDone[2] = true;
  // A farm's own store, as a world entry makes it: a load keeps it.
  Animals.m_fCowHay = 2500.0f;
  Animals.m_fCowHayCapacity = 10000.0f;
  const std::vector<std::string> before = Texts();
  SaveStream out;
  Action.Save(&out);
  Animals.Save(&out);
  Action.m_fSeedStock[3] = 0.0f;
  Action.m_fFuelTank = 0.0f;
  Action.m_HomeStorage[0].fAmount = 0.0f;
  Action.m_bFarmBuildingDone[2] = false;
  Animals.m_fCowHay = 0.0f;
  ASSERT_NE(Texts(), before);
  SaveStream in(out.Bytes());
  Action.Load(&in);
  Animals.Load(&in);
  EXPECT_EQ(Texts(), before);
}

}  // namespace
