// The actions' part of the HUD as its draws record it: the places' icons in
// the highlight view (their opacity over the distance, the screen's margin,
// the shorter reach inside a building), the boxes with their live figures,
// the running action's overlays and the dish at the pan. The camera stands
// at the origin looking along +z on a 1024 x 768 screen, so the virtual
// screen's units are pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/file_mgr.h"
#include "engine/core/text_mgr.h"
#include "engine/engine.h"
#include "people/animals.h"
#include "platform/font/font_wrapper.h"
#include "platform/gpu/record.h"
#include "player/action.h"
#include "player/buildings.h"
#include "player/items.h"
#include "player/player.h"
#include "player/player_data.h"
#include "render/camera.h"
#include "render/mesh_mgr.h"
#include "render/rect.h"
#include "render/renderer.h"
#include "render/shader_slots.h"
#include "tests/support/x_meshes.h"
#include "tests/ui/hud_fixture.h"
#include "ui/panel.h"
#include "world/env.h"
#include "world/field_mgr.h"

namespace {

constexpr const char* kIcon = "icon_place_grain.dds";
// Colours without their alpha; the tests put the expected opacity in the top byte, so a shadow at
// 102 becomes 0x661e2225.
constexpr uint32_t kShadowRgb = 0x1e2225, kWhiteRgb = 0xffffff;

// One text per line, the key after the > and the text after the blank. The names are in lower case
// on purpose: the expected lines begin with a capital ("hens" becomes "Hens: 4."), so the tests
// also cover the raising of the first letter.
constexpr const char* kTexts =
    ">MEmpty Nothing stored\n>MS06 Capacity\n>MS28 kg\n>MS571 fetches\n>MCash coins\n>MS05 t\n"
    ">MS46 Diesel\n>MS38 l\n>NT12 hens\n>GP38 hen feed\n>PT05 slurry\n"
    ">GR01 Wheat\n>GR11 Maize\n>GR21 Barley\n>GR31 Rape\n>GR41 Peas\n>GR51 Soy\n>GR61 Lupin\n"
    ">WD01 Wed today\n>IT01 fried fish\n";

class PlaceIcons : public hud_testing::HudTest {
 protected:
  // The text file has to exist and be registered as GameText before TextMgr.Init; the old
  // container is dropped first to make way for it. The far plane of 1000 lies well beyond 12.1,
  // the farthest place in these tests, so it decides no case.
  void SetUp() override {
    HudTest::SetUp();
    game.Write("meshes/box.x", testing_support::kTriangleX);
    std::filesystem::create_directories("scripts/lockit");
    std::ofstream("scripts/lockit/text_keys.txt", std::ios::binary) << kTexts;
    FileMgr.DeleteContainer("GameText");
    FileMgr.AddFile("GameText", "scripts\\lockit\\text_keys.txt", true);
    TextMgr.Init("");
    Start(false);
    Camera.m_fFar = 1000.0f;
    Camera.SetPosition({0.0f, 0.0f, 0.0f});
    Camera.SetTransform(Orientation{});
    Camera.BuildProjection();
    g_PlayerData = PlayerData{};
    // Set after the fresh record, which would otherwise overwrite it. At 1 the highlight is above
    // the 0.98 that icons and name tags need.
    g_PlayerData.highlight = 1.0f;
  }
  // Deletes what is still in objects, so a test that deletes an object itself must also take it
  // out of the list. The definitions are cleared because Action outlives the test and the next one
  // would find them.
  void TearDown() override {
    for (HOBJECT o : objects) Engine.DeleteObject(o);
    MeshMgr.DeleteAllMeshes();
    Action.m_Defs.clear();
    HudTest::TearDown();
  }
  // A place definition with an icon, its name and description texts given.
  ActionDef& Define(const char* place, float iconDistance, float boxDistance, const char* name = "grain market",
                    const char* description = "Sell grain here.") {
    ActionDef& d = *Action.AddAction(place);
    // A texture number of 0 means that the icon was not loaded.
    d.nIcon = Renderer.AddTexture(kIcon, false);
    EXPECT_NE(d.nIcon, 0) << "the sample's icon";
    d.icon_distance = iconDistance;
    d.description_distance = boxDistance;
    CopyLeft(d.szName, name, sizeof d.szName - 1);
    CopyLeft(d.szDescription, description, sizeof d.szDescription - 1);
    return d;
  }
  // A one-triangle object (1 high, so its anchor stands 0.25 above it) of the place.
  HOBJECT At(const ActionDef& d, const math::Float3& at) {
    HOBJECT o = Engine.CreateObject(OBJ_MESH, "meshes\\box.x", 13, 0, &at, nullptr, nullptr);
    // ASSERT_NE returns without a value and cannot be used in a function that returns a handle. A
    // failure is therefore noted here and null handed back, which callers that move the object
    // check for.
    EXPECT_NE(o, nullptr);
    if (!o) return nullptr;
    // The link between object and definition: the icon, the box and their distances come from the
    // definition with this id.
    o->nActionPlace = d.nId;
    objects.push_back(o);
    return o;
  }
  // The actions' HUD part alone, its draws recorded afresh.
  static void Draw() {
    // Both recorders are emptied, as the tests compare whole lists and count squares; draws of an
    // earlier pass would be counted again.
    ERect::ClearDrawRecords();
    font::ClearDrawRecords();
    ERect::Begin2D();
    Action.DrawHud();
    ERect::End2D();
  }
  // The 48-unit squares drawn: the icons and their shadows.
  static std::vector<ERectDraw> Squares() {
    // Only the size is tested, so a nearly transparent icon still counts. The order of drawing is
    // kept: for one place, the shadow is at 0 and the icon at 1.
    std::vector<ERectDraw> out;
    for (const ERectDraw& r : ERect::DrawRecords())
      if (std::abs(r.right - r.left - 48.0f) < 1e-3f && std::abs(r.bottom - r.top - 48.0f) < 1e-3f) out.push_back(r);
    return out;
  }
  // The texts drawn in the colour (not their shadows), at the size.
  static std::vector<std::string> Texts(float size, uint32_t colour = kHudWhite) {
    // Colours are given as ARGB while the font records hold ABGR, so red and blue change places:
    // 0x80112233 is looked up as 0x80332211.
    const uint32_t abgr = (colour & 0xFF00FF00u) | ((colour & 0xFFu) << 16) | ((colour >> 16) & 0xFFu);
    std::vector<std::string> out;
    for (const font::DrawRecord& r : font::DrawRecords())
      if (r.size == size && r.color == abgr) out.emplace_back(r.text.begin(), r.text.end());
    return out;
  }
  // The top of the text's white draw, -1 when it was not drawn.
  static float RowOf(const std::string& text) {
    // The colour is compared without swapping red and blue, which makes no difference for white.
    // The first match wins if a text was drawn twice.
    for (const font::DrawRecord& r : font::DrawRecords())
      if (r.color == kHudWhite && std::string(r.text.begin(), r.text.end()) == text) return r.y;
    return -1.0f;
  }
  // Compares whole lines; a part of a line is not found.
  static bool Has(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  // The picture the rectangle's draw had bound.
  static uint32_t PictureOf(const ERectDraw& r) {
    // The rectangle remembers the index of its GPU draw, and the texture is read from that draw's
    // bindings. An index past the recorded frame gives 0.
    const auto& draws = gpu::GetRecord().frame.draws;
    return r.draw < draws.size() ? draws[r.draw].Bound(gpu::Stage::Pixel, gpu::SlotKind::Resource, kTextureSlotDiffuse)
                                 : 0;
  }
  // Handles the fixture has to delete; At adds to them.
  std::vector<HOBJECT> objects;
};

struct FadeCase {
  float share;  // of the icon distance
  uint32_t alpha, shadowAlpha;
};

TEST_F(PlaceIcons, AnIconFadesOutOverTheLastQuarterOfItsDistanceItsShadowAtTwoFifths) {
  // A box distance of 0 keeps the description box out of this test.
  const ActionDef& d = Define("GRAIN_MARKET", 10.0f, 0.0f);
  HOBJECT o = At(d, {});
  ASSERT_NE(o, nullptr);
  // 255 x clamp(4 - 4 x share): 2 -> 255, 0.8 -> 204, 0.4 -> 102; the shadow 2/5 of each, cut.
  for (const FadeCase& c : {FadeCase{0.5f, 255, 102}, FadeCase{0.8f, 204, 81}, FadeCase{0.9f, 102, 40}}) {
    Engine.SetObjectPosition(o, {0.0f, 0.0f, 10.0f * c.share}, false);
    Draw();
    const std::vector<ERectDraw> squares = Squares();
    // Stops the test here on a wrong count, since the lines below index both squares.
    ASSERT_EQ(squares.size(), 2u) << "at " << c.share;
    EXPECT_EQ(squares[0].colour, c.shadowAlpha << 24 | kShadowRgb) << "the shadow first, at " << c.share;
    EXPECT_EQ(squares[1].colour, c.alpha << 24 | kWhiteRgb) << "then the icon, at " << c.share;
    // Centred on the anchor, which projects to the screen's middle; the shadow 2 right and down.
    EXPECT_NEAR((squares[1].left + squares[1].right) / 2, 512.0f, 0.01f);
    EXPECT_NEAR(squares[0].left - squares[1].left, 2.0f, 1e-3f);
    EXPECT_NEAR(squares[0].top - squares[1].top, 2.0f, 1e-3f);
    EXPECT_EQ(PictureOf(squares[1]), PictureId(kIcon));
  }
  Engine.SetObjectPosition(o, {0.0f, 0.0f, 10.5f}, false);
  Draw();
  EXPECT_TRUE(Squares().empty()) << "beyond the icon distance";
  // d is const, so the distance is changed through the list, where this test's definition is the
  // first.
  Action.m_Defs.front().icon_distance = 0.0f;
  Engine.SetObjectPosition(o, {0.0f, 0.0f, 0.0f}, false);
  Draw();
  EXPECT_TRUE(Squares().empty()) << "no icon distance: no icon, even at the camera";
}

struct ScreenCase {
  const char* where;
  math::Float3 at;
  bool drawn;
};

// At 10 ahead (a projected depth of 9.83 with the near plane of 0.17) the
// margin of 16 of 1024 lies at x = 5.26 (512 (1 + 1.81 x / 9.83) = 1008),
// that of 16 of 768 at an anchor height of 3.90 (384 (1 - 2.41 y / 9.83) = 16).
TEST_F(PlaceIcons, NothingIsDrawnForAPointBehindTheCameraOrOutsideTheScreensMargin) {
  // With a reach of 30 the distance never decides: the farthest case is about 11.5 away, so only
  // the screen position counts.
  const ActionDef& d = Define("GRAIN_MARKET", 30.0f, 0.0f);
  HOBJECT o = At(d, {});
  ASSERT_NE(o, nullptr);
  // The heights are those of the object, and its anchor is 0.25 higher, so the limits are not
  // symmetrical: 3.65 at the top, -4.15 at the bottom. At 3.2 the anchor lands near row 59, at 4.0
  // near -16; at -3.8 near row 718, at -4.4 near 775, past the 752 of the lower margin. Sideways,
  // 5.0 gives column 983 and 5.6 gives 1040, against a limit of 1008.
  const ScreenCase cases[] = {
      {"ahead", {0.0f, 0.0f, 10.0f}, true},          {"behind", {0.0f, 0.0f, -10.0f}, false},
      {"near the right", {5.0f, 0.0f, 10.0f}, true},  {"past the right", {5.6f, 0.0f, 10.0f}, false},
      {"past the left", {-5.6f, 0.0f, 10.0f}, false}, {"near the top", {0.0f, 3.2f, 10.0f}, true},
      {"past the top", {0.0f, 4.0f, 10.0f}, false},   {"near the bottom", {0.0f, -3.8f, 10.0f}, true},
      {"past the bottom", {0.0f, -4.4f, 10.0f}, false}};
  for (const ScreenCase& c : cases) {
    Engine.SetObjectPosition(o, c.at, false);
    Draw();
    // Two squares for one place: the icon and its shadow.
    EXPECT_EQ(Squares().size(), c.drawn ? 2u : 0u) << c.where;
  }
}

TEST_F(PlaceIcons, InsideABuildingTheBoxNeedsSixtyFivePercentAndTheIconSixTenthsOfTheirDistances) {
  const ActionDef& d = Define("GRAIN_MARKET", 20.0f, 10.0f);
  HOBJECT o = At(d, {});
  ASSERT_NE(o, nullptr);
  struct Case {
    float z;
    bool inside, icon, box;
  };
  // Inside, the box reaches 10 x 0.65 = 6.5 and the icon 20 x 0.6 = 12, so the cases lie 0.1 to
  // either side of each. The outside cases at 9.9 and 12.1 show that the full distances still hold
  // there.
  for (const Case& c : {Case{6.4f, true, true, true}, Case{6.6f, true, true, false}, Case{9.9f, false, true, true},
                        Case{11.9f, true, true, false}, Case{12.1f, true, false, false},
                        Case{12.1f, false, true, false}}) {
    BuildingMgr.m_bInside = c.inside;
    Engine.SetObjectPosition(o, {0.0f, 0.0f, c.z}, false);
    Draw();
    EXPECT_EQ(Squares().size(), c.icon ? 2u : 0u) << c.z << (c.inside ? " inside" : " outside");
    EXPECT_EQ(Has(Texts(14.0f), "Grain market"), c.box) << c.z << (c.inside ? " inside" : " outside");
  }
}

TEST_F(PlaceIcons, BelowTheHighlightOfNinetyEightHundredthsNeitherIconsNorNameTagsAreDrawn) {
  At(Define("GRAIN_MARKET", 20.0f, 10.0f), {0.0f, 0.0f, 5.0f});
  g_PlayerData.highlight = 0.97f;
  Draw();
  EXPECT_TRUE(ERect::DrawRecords().empty());
  EXPECT_TRUE(font::DrawRecords().empty());
  // The same scene just at the limit draws again, which proves that the highlight alone emptied
  // the first pass.
  g_PlayerData.highlight = 0.98f;
  Draw();
  EXPECT_EQ(Squares().size(), 2u);
}

TEST_F(PlaceIcons, AnEmptyGrainStorageShowsEmptyAndItsCapacityAFullOneItsCrop) {
  At(Define("HOME_GRAIN_DISPOSAL", 20.0f, 10.0f, "grain chute", "Pours grain."), {0.0f, 0.0f, 5.0f});
  HomeStorage& storage = Action.m_HomeStorage[1];
  storage.fCapacity = 20000.0f;
  // Half a kilogram still counts as nothing stored.
  storage.fAmount = 0.5f;
  Draw();
  // A whole amount of money keeps the blank after its last group of digits.
  EXPECT_EQ(Texts(14.0f), (std::vector<std::string>{"Grain chute", "Pours grain.", "Nothing stored",
                                                    "Capacity: 20 000  kg."}));
  // Two rows of 22 make the 44.
  EXPECT_NEAR(RowOf("Nothing stored") - RowOf("Pours grain."), 44.0f, 0.01f)
      << "the figures one line below the description, an empty line between";
  storage.fAmount = 1500.0f;
  // Crops count from 0 in the order of the GR texts: 0 wheat, 1 maize, 2 barley.
  storage.nKind = 2;
  Draw();
  EXPECT_TRUE(Has(Texts(14.0f), "Barley: 1 500  kg."));
  EXPECT_TRUE(Has(Texts(14.0f), "Capacity: 20 000  kg."));
}

TEST_F(PlaceIcons, TheGrainMarketShowsSevenPricesAtTheYearsFactorAndTheOldMillTwoAtItsPremiums) {
  const float prices[7] = {100, 200, 300, 400, 500, 600, 700};
  // These factors are exact in binary, so the products carry no rounding error into the texts: 200
  // x 0.75 = 150, 700 x 1.375 = 962.5. The last one is the only price with a fraction and shows
  // the decimal comma.
  const float factors[7] = {1.25f, 0.75f, 0.5f, 1.0f, 1.5f, 1.125f, 1.375f};
  for (int k = 0; k < 7; ++k) {
    FieldMgr.CropSalePrice[k] = prices[k];
    FieldMgr.YearPriceFactor[k] = factors[k];
  }
  HOBJECT market = At(Define("GRAIN_MARKET", 20.0f, 10.0f), {0.0f, 0.0f, 5.0f});
  Draw();
  EXPECT_EQ(Texts(14.0f), (std::vector<std::string>{
                              "Grain market", "Sell grain here.", "Wheat fetches: 125  coins/t",
                              "Maize fetches: 150  coins/t", "Barley fetches: 150  coins/t",
                              "Rape fetches: 400  coins/t", "Peas fetches: 750  coins/t", "Soy fetches: 675  coins/t",
                              "Lupin fetches: 962,50 coins/t"}));
  // The market has to go, or its box would be drawn beside the mill's. The list is emptied with it
  // so that TearDown does not delete the handle a second time.
  Engine.DeleteObject(market);
  objects.clear();
  // Wheat 100 x 1.25 x 1.6 = 200, barley 300 x 0.5 x 1.5 = 225.
  At(Define("OLD_MILL_CHUTE", 20.0f, 10.0f, "old mill", "Flour."), {0.0f, 0.0f, 5.0f});
  Draw();
  EXPECT_EQ(Texts(14.0f), (std::vector<std::string>{"Old mill", "Flour.", "Wheat fetches: 200  coins/t",
                                                    "Barley fetches: 225  coins/t"}));
}

TEST_F(PlaceIcons, TheFuelTankLineFollowsTheDescriptionAndTheHenhouseShowsItsFeedsShare) {
  HOBJECT tank = At(Define("HOME_FUEL_TANK", 20.0f, 10.0f, "fuel tank", "Diesel for the farm."), {0, 0, 5});
  // Above the limit on purpose: 2 500 000 is shown as 1000000, and without the grouping of digits
  // that the kilogram lines have.
  Action.m_fFuelTank = 2500000.0f;
  Draw();
  EXPECT_EQ(Texts(14.0f), (std::vector<std::string>{"Fuel tank", "Diesel for the farm.", "Diesel 1000000 l"}))
      << "no empty line, the content at most 1 000 000";
  Engine.DeleteObject(tank);
  objects.clear();
  At(Define("HOME_HENHOUSE", 20.0f, 10.0f, "henhouse", "Hens."), {0, 0, 5});
  Animals.m_nHens = 4;
  Animals.m_fBirdFood = 250.0f;
  Animals.m_fBirdFoodCapacity = 1000.0f;
  Draw();
  EXPECT_TRUE(Has(Texts(14.0f), "Hens: 4."));
  EXPECT_TRUE(Has(Texts(14.0f), "Hen feed: 250  kg (25 %)."));
  // Dividing by this capacity would give 2 500 000 %; the line shows 0 % instead.
  Animals.m_fBirdFoodCapacity = 0.01f;
  Draw();
  EXPECT_TRUE(Has(Texts(14.0f), "Hen feed: 250  kg (0 %).")) << "no share of a maximum of 0.01";
}

TEST_F(PlaceIcons, TheSleepClockShowsTheHourDigitByDigitInTheFadesOpacity) {
  Action.m_bActionRunning = true;
  Action.m_nActionId = g_APlayerBed;
  Env.m_fHour = 7.5f;
  PanelFadeToBlack(1.0f);
  // Drawing steps the fade by this time: half a second of a one-second fade gives 0.5, and 255 x
  // 0.5 is cut to 127.
  Panel.m_fFrameTime = 0.5f;
  Draw();
  EXPECT_EQ(g_PlayerData.highlight, 0.0f) << "the overlay ends the highlight view";
  // The fade stepped to 0.5: white at 127 of 255.
  const uint32_t white = 127u << 24 | kWhiteRgb;
  // The colon is drawn first, then the digits from left to right; 7.5 hours read 07:30.
  EXPECT_EQ(Texts(56.0f, white), (std::vector<std::string>{":", "0", "7", "3", "0"}));
  std::vector<float> xs;
  const uint32_t abgr = 127u << 24 | 0xffffffu;
  // The middle of each item's bounds is measured, as the digits differ in width. The colon sits at
  // 512, the digits at 44 and 88 to either side.
  for (const font::DrawRecord& r : font::DrawRecords())
    if (r.size == 56.0f && r.color == abgr) xs.push_back(r.bounds.left + (r.bounds.right - r.bounds.left) / 2);
  ASSERT_EQ(xs.size(), 5u);
  const float want[5] = {512, 424, 468, 556, 600};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(xs[i], want[i], 2.0f) << "centred 44 apart, item " << i;

  // The next pass moves the fade from 0.5 to its end, so the text is found in full white. It
  // stands alone in the list: the clock is no longer drawn.
  Action.m_bLongRest = true;
  Draw();
  EXPECT_EQ(Texts(56.0f), (std::vector<std::string>{"Taking a long rest..."}));
}

TEST_F(PlaceIcons, TheWeddingShowsItsShotsTextOverTheFade) {
  Action.m_bActionRunning = true;
  Action.m_nActionId = g_AWeddingCeremony;
  CutsceneShot& shot = Action.m_Wedding.shots.emplace_back();
  // The shot holds a text key, not the text; the HUD looks it up and shows "Wed today".
  std::strcpy(shot.szText, "WD01");
  Action.m_Wedding.nCurrent = 0;
  PanelFadeFromBlack(1.0f);
  Panel.m_fFrameTime = 0.1f;
  Draw();
  EXPECT_EQ(Texts(42.0f), (std::vector<std::string>{"Wed today"}));
  ASSERT_FALSE(ERect::DrawRecords().empty());
  // The records keep the order of drawing, so the first rectangle lies beneath everything else.
  EXPECT_EQ(ERect::DrawRecords().front().colour, 0xff000000u) << "the fade, black, under the text";
}

TEST_F(PlaceIcons, TheDishCooksUnderABarAtThePanAndABadDishEndsTheCountdown) {
  // The dish's title is again a text key, IT01, whose "fried fish" is expected with a capital. The
  // file must be registered before ItemMgr.Load.
  game.Write("scripts/items.txt", "item fish12\ntitle IT01\n");
  FileMgr.AddFile("GameData", "scripts\\items.txt", true);
  ItemMgr.Load();
  // Both distances are 0, so the pan shows neither icon nor box and the cooking overlay is drawn
  // alone.
  ActionDef& pan = Define("PLAYER_COOK", 0.0f, 0.0f);
  Player.m_hPanPot = At(pan, {-1.0f, 0.0f, 5.0f});
  Action.StartCooking(4);
  Draw();
  EXPECT_EQ(Texts(16.0f, kHudShadow), (std::vector<std::string>{"Fried fish"}));
  bool bar = false;
  // The overlay may hold other rectangles as well, so the bar is sought by colour and size and not
  // by its place in the list.
  for (const ERectDraw& r : ERect::DrawRecords())
    bar |= r.colour == kHudYellow && std::abs(r.right - r.left - 200.0f) < 1e-3f &&
           std::abs(r.bottom - r.top - 24.0f) < 1e-3f;
  EXPECT_TRUE(bar) << "a bar of 200 by 24 in the highlight colour";
  // Changing the dish while the countdown runs makes the next pass give up: the timer goes to -1,
  // and no cooking is left to finish.
  Action.m_nDish = 9;
  Draw();
  EXPECT_EQ(Action.m_fCookingTimer, -1.0f);
  // Player outlives the test, and TearDown deletes the object this handle points to.
  Player.m_hPanPot = nullptr;
}

// The program's HUD pass reaches the icons: RenderPanel with the full HUD.
TEST_F(PlaceIcons, TheHudPassDrawsTheIconsOfTheHighlightView) {
  At(Define("GRAIN_MARKET", 20.0f, 10.0f), {0.0f, 0.0f, 5.0f});
  ERect::ClearDrawRecords();
  // Runs a whole frame in place of Draw, so the icons must be reached from the program's own HUD
  // pass.
  Frame(1.0f / 60.0f);
  EXPECT_EQ(Squares().size(), 2u);
}

}  // namespace
