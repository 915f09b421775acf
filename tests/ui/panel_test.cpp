// The HUD pass: the fades over the window (pixels, on lavapipe), what the
// pass draws in its cases, the frame-rate graph, the input-device icon, the
// loading fade, plain fills and the crosshair.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/console_display.h"
#include "engine/core/settings.h"
#include "engine/engine.h"
#include "platform/font/font_wrapper.h"
#include "platform/gpu/display.h"
#include "player/action.h"
#include "player/player.h"
#include "render/d3dmain.h"
#include "tests/ui/hud_fixture.h"
#include "ui/panel.h"

namespace {

using hud_testing::HudTest;

constexpr float kSixtieth = 1.0f / 60.0f;
constexpr int kCentreX = HudTest::kWidth / 2, kCentreY = HudTest::kHeight / 2;

class HudPanel : public HudTest {
 protected:
  void TearDown() override {
    g_Settings.DrawHUD = 1;
    g_Settings.DrawFPS = 0;
    Player.m_iHandMode = HAND_EMPTY;
    Player.m_hPartTarget = nullptr;
    HudTest::TearDown();
  }
  // Draws of the last pass that were line lists, and all of them.
  size_t LineDraws() const {
    const auto draws = HudDraws();
    return static_cast<size_t>(std::count_if(draws.begin(), draws.end(), [](const gpu::DrawCall& d) {
      return d.topology == gpu::Topology::LineList;
    }));
  }
  static size_t Binding(const std::vector<gpu::DrawCall>& draws, uint32_t picture) {
    return static_cast<size_t>(std::count_if(draws.begin(), draws.end(), [picture](const gpu::DrawCall& d) {
      return d.Bound(gpu::Stage::Pixel, gpu::SlotKind::Resource, 0) == picture;
    }));
  }
};

TEST_F(HudPanel, FadingFromBlackAtThreeKeepsTheScreenBlackFor67MsAndClearsItBy400Ms) {
  Start(true);
  PanelFadeFromBlack(3.0f);
  Frames(4, kSixtieth);
  EXPECT_TRUE(IsBlack(kCentreX, kCentreY)) << "0.067 s: alpha 1.0";
  Frame(kSixtieth);
  EXPECT_FALSE(IsBlack(kCentreX, kCentreY)) << "0.083 s: the picture shows through";
  Frames(19, kSixtieth);
  EXPECT_TRUE(IsBackdrop(kCentreX, kCentreY)) << "0.4 s: clear";
  Frame(kSixtieth);
  EXPECT_FALSE(Panel.m_bFadingIn) << "over";
}

TEST_F(HudPanel, FadingToBlackAtHalfIsBlackAfterTwoSecondsAndStaysBlack) {
  Start(true);
  PanelFadeToBlack(0.5f);
  Frames(60, kSixtieth);
  EXPECT_FALSE(IsBlack(kCentreX, kCentreY)) << "1 s: half way";
  EXPECT_FALSE(IsBackdrop(kCentreX, kCentreY));
  Frames(60, kSixtieth);
  EXPECT_TRUE(IsBlack(kCentreX, kCentreY)) << "2 s";
  Frames(10, 1.0f);
  EXPECT_TRUE(IsBlack(kCentreX, kCentreY)) << "12 s: black until a fade from black";
  PanelFadeFromBlack(3.0f);
  Frames(30, kSixtieth);
  EXPECT_TRUE(IsBackdrop(kCentreX, kCentreY));
}

// With "DrawHUD" 0 the pass draws the frame-rate graph (its backdrop and the
// two halves of its lines) and the new device's icon (shadow and icon), and
// no text; the full pass draws the boxes of the entry besides.
TEST_F(HudPanel, WithDrawHudOffOnlyTheGraphAndTheDeviceIconAreDrawn) {
  Start(false);
  g_Settings.DrawFPS = 1;
  Engine.m_fFpsAverage = 30.0f;
  SetPanelInputDevice(1);
  AddPanelInfo("A message", 1, nullptr, false, 0, kHudWhite);
  Frame(kSixtieth);
  const size_t full = HudDraws().size();
  EXPECT_GT(full, 12u) << "the clock and money boxes and the message box";

  g_Settings.DrawHUD = 0;
  const uint64_t texts = font::DrawCount();
  Frame(kSixtieth);
  const auto draws = HudDraws();
  EXPECT_EQ(draws.size(), 5u);
  EXPECT_EQ(LineDraws(), 2u);
  EXPECT_EQ(Binding(draws, PictureId("icon_xbox.dds")), 2u);
  EXPECT_EQ(font::DrawCount(), texts) << "no text";

  g_Settings.DrawFPS = 0;
  Frame(kSixtieth);
  EXPECT_EQ(HudDraws().size(), 2u) << "the icon alone";
}

// The graph scales by its highest value; the history of the first passes
// after entry holds only zeros, which would divide by zero.
TEST_F(HudPanel, AGraphOfZerosDrawsItsBackdropButNoLines) {
  Start(false);
  g_Settings.DrawFPS = 1;
  g_Settings.DrawHUD = 0;
  Engine.m_fFpsAverage = 0.0f;
  Frames(3, kSixtieth);
  EXPECT_EQ(HudDraws().size(), 1u);
  EXPECT_EQ(LineDraws(), 0u);
  Engine.m_fFpsAverage = 150.0f;  // counted as 99
  Frame(kSixtieth);
  EXPECT_EQ(LineDraws(), 2u);
  EXPECT_EQ(Panel.m_fFpsHistory[CPanel::kFpsValues - 1], 99.0f);
  EXPECT_EQ(Panel.m_fFpsHistory[CPanel::kFpsValues - 2], 0.0f);
  for (const gpu::DrawCall& d : HudDraws()) {
    if (d.topology == gpu::Topology::LineList) {
      EXPECT_EQ(d.count, 256u) << "128 lines of the 256";
    }
  }
}

TEST_F(HudPanel, SwitchingToAPadShowsItsIconForFiveSecondsAndMorePadInputKeepsTheTimer) {
  Start(false);
  g_Settings.DrawHUD = 0;
  const uint32_t pad = PictureId("icon_xbox.dds");
  SetPanelInputDevice(0);
  Frame(0.1f);
  EXPECT_TRUE(HudDraws().empty()) << "the keyboard was the device already";
  SetPanelInputDevice(1);
  Frames(20, 0.1f);
  SetPanelInputDevice(1);
  Frames(28, 0.1f);
  EXPECT_EQ(Binding(HudDraws(), pad), 2u) << "4.8 s";
  Frames(3, 0.1f);
  EXPECT_TRUE(HudDraws().empty()) << "5.1 s";
  SetPanelInputDevice(7);
  EXPECT_EQ(Panel.m_nInputDevice, 2) << "kept to 0..2";
}

TEST_F(HudPanel, TheLoadingFadeCoversTheWorldAndFadesOnlyWhereTheLoadingScreenIsNotDrawn) {
  Start(true);
  Panel.m_fLoadingFade = 1.2f;
  Frame(0.1f);
  EXPECT_TRUE(IsBlack(kCentreX, kCentreY));
  EXPECT_TRUE(g_bPanelDrawn);
  EXPECT_FLOAT_EQ(Panel.m_fLoadingFade, 1.15f) << "a step of at most 0.05";

  g_bLoadingScreenDrawn = true;
  g_bPanelDrawn = false;
  RenderPanel();
  EXPECT_FALSE(g_bPanelDrawn);
  EXPECT_FLOAT_EQ(Panel.m_fLoadingFade, 1.15f);

  Frames(24, 0.05f);
  EXPECT_TRUE(IsBackdrop(kCentreX, kCentreY));
  EXPECT_EQ(Panel.m_fLoadingFade, 0.0f);
}

// A picture that could not be loaded is drawn as a plain rectangle in the
// colour asked for, as is a rectangle never loaded.
TEST_F(HudPanel, APictureThatFailedToLoadIsDrawnAsAPlainFill) {
  Start(true);
  ERect missing;
  missing.Init(0, 0, "no_such_picture.dds", 64, 64);
  EXPECT_TRUE(InErrorFile("Texture does not exist!"));
  g_Settings.DrawHUD = 0;
  Frame(kSixtieth);
  ERect::Begin2D();
  DrawPanelRect(100, 100, 200, 200, 0xffff0000, &missing);
  ERect never;
  DrawPanelRect(300, 100, 400, 200, 0xff00ff00, &never);
  ERect::End2D();
  g_D3DMain.g_pSwapChain->Present(0, 0);
  std::vector<uint8_t> rgba;
  uint32_t width = 0, height = 0;
  ASSERT_TRUE(gpu::ReadPresentedFrame(rgba, width, height));
  const auto at = [&](int x, int y) { return rgba.data() + (static_cast<size_t>(y) * width + x) * 4; };
  EXPECT_EQ(at(150, 150)[0], 255);
  EXPECT_EQ(at(150, 150)[1], 0);
  EXPECT_EQ(at(350, 150)[1], 255);
  EXPECT_EQ(at(350, 150)[0], 0);
}

TEST_F(HudPanel, TheCrosshairShowsInThePartModesAndLightsUpOnATarget) {
  Start(true);
  Player.m_iHandMode = HAND_EMPTY;
  Frame(kSixtieth);
  EXPECT_TRUE(IsBackdrop(kCentreX, kCentreY)) << "empty hands: no crosshair";
  Player.m_iHandMode = HAND_REPAIR;
  Frame(kSixtieth);
  const auto dim = Pixel(kCentreX, kCentreY);
  EXPECT_FALSE(IsBackdrop(kCentreX, kCentreY));
  StrObject part;
  Player.m_hPartTarget = &part;
  Frame(kSixtieth);
  const auto lit = Pixel(kCentreX, kCentreY);
  EXPECT_GT(lit[0], 240) << "white on a part";
  EXPECT_LT(dim[0], lit[0]) << "translucent without one";
  Player.m_bDrive = true;
  Frame(kSixtieth);
  Player.m_bDrive = false;
  EXPECT_TRUE(IsBackdrop(kCentreX, kCentreY)) << "never while driving";
}

}  // namespace
