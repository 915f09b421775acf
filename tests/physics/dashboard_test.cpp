// The dashboard: the panel texture's target, the needles' angles as their
// quads' vertices give them, the gear text and the panel's failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "physics/ph_panel.h"
#include "platform/font/font_wrapper.h"
#include "player/player.h"
#include "render/renderer.h"
#include "tests/physics/cab_fixture.h"
#include "tests/support/case_name.h"

using physics_testing::CabTest;

namespace {

// Enables the dashboard panel for a tractor, renders it and checks what was recorded: draw calls,
// the vertices of the needles, text records and log lines. The fixture writes the textures, enters
// the world and makes a tractor whose definition names the panel. Tests then change that
// definition or the truck's state through dsc and tractor, mostly before Enable. Enable swaps a
// render target in for the panel texture's view, Render draws into it, and Disable gives the view
// back.
constexpr float kTwoPi = 6.2831853f;
constexpr uint32_t kPanelSize = 256;

class Dashboard : public CabTest {
 protected:
  void SetUp() override {
    CabTest::SetUp();
    // The files are .dds while the definition and the lookups ask for .tga names, so these tests
    // also rely on the renderer finding one for the other.
    for (const char* name : {"hud_arrow_big.dds", "hud_arrow_small.dds", "system_white.dds"}) Texture(name, 16, 16);
    Texture("panel_test.dds", kPanelSize, kPanelSize);
    PhPanel.OnEnterWorld();
    VehicleDsc& d = DefineTractor();
    std::strcpy(d.panel, "panel_test.tga");
    d.Tank = 100.0f;
    // This position makes the fuel needle appear. The temperature needle gets none, so the small
    // arrow is drawn once.
    d.wskazowka_paliwo[0] = 100.0f;
    d.wskazowka_paliwo[1] = 120.0f;
    dsc = &d;
    tractor = AddTractor({0.0f, 1.6f, 0.0f});
    ASSERT_TRUE(tractor && tractor->hTruck);
    Player.m_bDrive = true;
  }
  void TearDown() override {
    // The driving mark lives in Player, which outlasts the fixture, so it is taken back here.
    Player.m_bDrive = false;
    CabTest::TearDown();
  }
  // The angle a needle's quad was turned by, from its top edge in panel pixels.
  static float NeedleAngle(const ERect& rect) {
    const auto v = RectVertices(rect);
    auto pixel = [](const SpriteVertex& p) {
      // Maps clip space to pixels: x from -1..1 to 0..256, and y flipped because clip space points
      // up and the panel down. Clip (0, 1) becomes pixel (128, 0).
      return math::Float2{(p.position[0] + 1.0f) * kPanelSize / 2.0f, (1.0f - p.position[1]) * kPanelSize / 2.0f};
    };
    const math::Float2 topLeft = pixel(v[0]), topRight = pixel(v[4]);
    // An unturned quad has its top edge along +x and gives 0. With y pointing down, positive
    // angles turn clockwise as seen on the panel.
    const float angle = std::atan2(topRight.y - topLeft.y, topRight.x - topLeft.x);
    // atan2 answers from -pi to pi, while the expected angles run from 0 to 2 pi: -1.0472 becomes
    // 5.2360.
    return angle < 0.0f ? angle + kTwoPi : angle;
  }
  // Draws whose first vertex buffer is the rectangle's.
  static size_t DrawsOf(const ERect& rect) {
    size_t n = 0;
    for (const gpu::DrawCall& d : ThisFrame().draws)
      if (!d.vertexBuffers.empty() && d.vertexBuffers[0].buffer == rect.VertexBuffer()->Id()) ++n;
    return n;
  }
  static std::vector<std::u16string> Texts() {
    std::vector<std::u16string> out;
    for (const font::DrawRecord& r : font::DrawRecords()) out.push_back(r.text);
    return out;
  }

  VehicleDsc* dsc = nullptr;
  HOBJECT tractor = nullptr;
};

}  // namespace

TEST_F(Dashboard, EnablingPutsATargetOfThePanelsSizeInPlaceOfItsViewAndDisablingGivesItBack) {
  PhPanel.Enable(tractor);  // loads the panel texture for good
  PhPanel.Disable();
  // Counted after one full cycle, so the panel texture that stays loaded is not taken for
  // something Enable leaks.
  const uint32_t before = LiveObjects();
  PhPanel.Enable(tractor);
  ASSERT_TRUE(PhPanel.IsEnabled());
  EXPECT_TRUE(Logged("PhysicsPanel.Enable OK"));
  EXPECT_TRUE(Logged("Width == 256"));
  strTexture* panel = Renderer.FindTexture("panel_test.tga");
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(PhPanel.m_Target.pSRV, nullptr);
  EXPECT_EQ(panel->overrideView, PhPanel.m_Target.pSRV);
  EXPECT_EQ(LiveObjects(), before + 3) << "texture, render-target view and shader view";
  PhPanel.Disable();
  EXPECT_FALSE(PhPanel.IsEnabled());
  EXPECT_EQ(panel->overrideView, nullptr);
  EXPECT_EQ(LiveObjects(), before);
}

TEST_F(Dashboard, AVehicleWithoutAPanelNameLeavesItOffSilentlyAndAMissingTextureIsLogged) {
  dsc->panel[0] = '\0';
  PhPanel.Enable(tractor);
  EXPECT_FALSE(PhPanel.IsEnabled());
  EXPECT_FALSE(Logged("Failed to find panel texture "));
  std::strcpy(dsc->panel, "no_such_panel.tga");
  PhPanel.Enable(tractor);
  EXPECT_FALSE(PhPanel.IsEnabled());
  EXPECT_TRUE(Logged("Failed to find panel texture no_such_panel.tga"));
  // A name that is not found resolves to the shared white texture. An override set on it would
  // show wherever else that texture stands in.
  EXPECT_EQ(Renderer.FindTexture("system_white.tga")->overrideView, nullptr) << "the white stand-in keeps its view";
}

struct FuelCase {
  const char* name;
  float fuel, tank;
  // The expected angle in radians, as NeedleAngle returns it.
  float angle;
};

class FuelNeedle : public Dashboard, public testing::WithParamInterface<FuelCase> {};

TEST_P(FuelNeedle, StandsAtTheAngleOfTheTanksFillAndNoFurtherThanFull) {
  // Fuel and tank are both set before Enable, so the result does not depend on when the panel
  // reads them.
  tractor->hTruck->fFuel = GetParam().fuel;
  dsc->Tank = GetParam().tank;
  PhPanel.Enable(tractor);
  ASSERT_TRUE(PhPanel.IsEnabled());
  PhPanel.Render();
  EXPECT_EQ(DrawsOf(PhPanel.m_ArrowSmall), 1u) << "no temperature needle without its position";
  EXPECT_NEAR(NeedleAngle(PhPanel.m_ArrowSmall), GetParam().angle, 1e-4f);
}

// Empty is 4.433136, or 254 degrees, and full is 5.2359877, or 300 degrees, a sweep of 46. Without
// the limit, 150 in a tank of 100 would reach 254 + 69 = 323 degrees. A tank of 0 gives no ratio
// to work with and counts as full.
INSTANTIATE_TEST_SUITE_P(Tanks, FuelNeedle,
                         testing::Values(FuelCase{"Empty", 0.0f, 100.0f, 4.433136f}, FuelCase{"Full", 100.0f, 100.0f, 5.2359877f},
                                         FuelCase{"AboveTheTank", 150.0f, 100.0f, 5.2359877f},
                                         FuelCase{"NoTankReadsFull", 0.0f, 0.0f, 5.2359877f}),
                         [](const auto& c) { return testing_support::CaseName(c.param.name); });

struct GearCase {
  const char* name;
  int32_t gear, range;
  bool oldTractor;
  // Panel positions copied into napis_bieg0 and napis_bieg1; a pair of zeros stands for a position
  // that is not set.
  float textAt[2], secondAt[2];
  std::vector<std::u16string> texts;
};

class GearText : public Dashboard, public testing::WithParamInterface<GearCase> {};

TEST_P(GearText, ShowsTheGearAndItsRangeAtTheTextPositions) {
  const GearCase& c = GetParam();
  dsc->old_tractor = c.oldTractor;
  std::memcpy(dsc->napis_bieg0, c.textAt, sizeof c.textAt);
  std::memcpy(dsc->napis_bieg1, c.secondAt, sizeof c.secondAt);
  tractor->hTruck->iGear = c.gear;
  tractor->hTruck->iGearRange = c.range;
  PhPanel.Enable(tractor);
  // Cleared after Enable, so the texts compared are those of this one Render.
  font::ClearDrawRecords();
  PhPanel.Render();
  EXPECT_EQ(Texts(), c.texts);
}

// Gear and range count from 0: gear 2 with range 1 reads "3B", gear 0 with range 0 reads "1A". The
// second position repeats the text but depends on the first being set, so alone it shows nothing.
INSTANTIATE_TEST_SUITE_P(
    Gears, GearText,
    testing::Values(GearCase{"ThirdInRangeB", 2, 1, false, {40, 50}, {0, 0}, {u"3B"}},
                    GearCase{"OldTractorHasNoRange", 2, 1, true, {40, 50}, {0, 0}, {u"3"}},
                    GearCase{"BothPositions", 0, 0, false, {40, 50}, {60, 70}, {u"1A", u"1A"}},
                    GearCase{"SecondPositionAloneShowsNothing", 2, 1, false, {0, 0}, {60, 70}, {}}),
    [](const auto& c) { return testing_support::CaseName(c.param.name); });

TEST_F(Dashboard, WithoutItsDefinitionThePanelLogsAndDrawsNoGearText) {
  dsc->napis_bieg0[0] = dsc->napis_bieg0[1] = 40.0f;
  PhPanel.Enable(tractor);
  // Removed after Enable, so the panel is already on when Render finds no definition.
  PhPanel.m_pDsc = nullptr;
  font::ClearDrawRecords();
  PhPanel.Render();
  EXPECT_TRUE(Logged("FATAL error caught: !EPhysicsPanel::m_pDsc"));
  EXPECT_TRUE(Texts().empty());
}

TEST_F(Dashboard, TheRenderLeavesTheViewportAndTargetsAsItFoundThem) {
  PhPanel.Enable(tractor);
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  // Differs from the panel's 256 by 256, so a viewport left behind by Render cannot pass for the
  // restored one.
  const gpu::Viewport screen{0, 0, 1280, 720, 0, 1};
  context->RSSetViewports(1, &screen);
  context->OMSetRenderTargets(1, &g_D3DMain.g_pRenderTargetView, g_D3DMain.g_pDepthStencilView);
  // Remembers how many draws came before, so that index is the panel's first draw.
  const size_t first = ThisFrame().draws.size();
  PhPanel.Render();
  ASSERT_GT(ThisFrame().draws.size(), first);
  EXPECT_EQ(ThisFrame().draws[first].renderTargets, std::vector<uint32_t>{PhPanel.m_Target.pRTV->Id()});
  EXPECT_EQ(ThisFrame().draws[first].viewport, (gpu::Viewport{0, 0, 256, 256, 0, 1}));
  gpu::Viewport after;
  // Tells RSGetViewports how many viewports there is room for, and receives how many it wrote.
  uint32_t count = 1;
  context->RSGetViewports(&count, &after);
  EXPECT_EQ(after, screen);
  gpu::RenderTargetView* target = nullptr;
  gpu::DepthStencilView* depth = nullptr;
  context->OMGetRenderTargets(1, &target, &depth);
  EXPECT_EQ(target, g_D3DMain.g_pRenderTargetView);
  EXPECT_EQ(depth, g_D3DMain.g_pDepthStencilView);
  // As in Direct3D 11, OMGetRenderTargets adds a reference to each view it hands out, and these
  // calls give them back.
  SafeRelease(&target);
  SafeRelease(&depth);
}
