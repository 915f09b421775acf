// The cab mirrors: the targets, enabling by the mirrors setting, the views'
// sockets and the rear camera's turn toward its reverse target.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/engine.h"
#include "physics/ph_mirror.h"
#include "player/player.h"
#include "render/renderer.h"
#include "tests/physics/cab_fixture.h"

using physics_testing::CabTest;

namespace {

constexpr const char* kMirrorMesh = "vehicles\\tractor.x";

// Every test starts in a world entered with the mirrors setting on. The tractor has sockets for
// the rear camera and the right mirror, and none for the left.
class Mirrors : public CabTest {
 protected:
  void SetUp() override {
    CabTest::SetUp();
    for (const char* name : {"system_white.dds", "system_mirrors.dds", "hud_backcam_up.dds", "hud_backcam_down.dds"})
      Texture(name, 16, 16);
    DefineTractor();
    // Naming std::pair on the first entry fixes the list's element type; the nested braces after
    // it could not supply one.
    for (const auto& [name, at] : {std::pair{"Cam1", math::Float3{0, 2, -2}}, {"cam1target", {0, 0, -10}},
                                   {"cam2target", {0, 2, -10}}, {"MR", {1, 2, 1}}, {"MRTarget", {1, 2, -10}}})
      Socket(kMirrorMesh, name, at);
    tractor = AddTractor({0.0f, 1.6f, 0.0f});
    ASSERT_TRUE(tractor && tractor->hTruck);
    g_D3DMain.m_VideoSettings.DrawMirrors = true;
    PhMirror.OnEnterWorld();
  }
  // Player and g_D3DMain outlive a test, so what a test set there is put back before the base
  // class tears the world down.
  void TearDown() override {
    Player.m_bDrive = false;
    Player.m_hObject = nullptr;
    g_D3DMain.m_VideoSettings.DrawMirrors = false;
    g_D3DMain.FastRender = false;
    CabTest::TearDown();
  }
  void Drive() {
    Player.m_bDrive = true;
    Player.m_hObject = tractor;
  }
  static strTexture* MirrorTexture() { return Renderer.FindTexture("system_mirrors.tga"); }
  // Whether anything of this frame went into the mirror's target.
  static bool MirrorTouched() {
    // Clears are matched by the depth view and draws by the colour target. Both views are
    // dereferenced, so the target must exist when this is called.
    const uint32_t target = PhMirror.m_Target.pRTV->Id(), depth = PhMirror.m_pZView->Id();
    const gpu::FrameRecord& frame = ThisFrame();
    return std::any_of(frame.clears.begin(), frame.clears.end(), [&](const gpu::ClearCall& c) { return c.view == depth; }) ||
           std::any_of(frame.draws.begin(), frame.draws.end(), [&](const gpu::DrawCall& d) {
             return std::find(d.renderTargets.begin(), d.renderTargets.end(), target) != d.renderTargets.end();
           });
  }

  HOBJECT tractor = nullptr;
};

}  // namespace

TEST_F(Mirrors, EnterTheWorldWithA1024By512TargetAndA16BitDepth) {
  ASSERT_NE(PhMirror.m_Target.pTexture, nullptr);
  gpu::Texture2DDesc colour, depth;
  PhMirror.m_Target.pTexture->GetDesc(&colour);
  EXPECT_EQ(colour.width, 1024u);
  EXPECT_EQ(colour.height, 512u);
  ASSERT_NE(PhMirror.m_pRTZ, nullptr);
  PhMirror.m_pRTZ->GetDesc(&depth);
  EXPECT_EQ(depth.format, gpu::Format::R16_TYPELESS);
  EXPECT_EQ(PhMirror.m_fRearCamBlend, 1.0f);
  // SetUp has already entered the world without fast rendering, so it is left and entered again
  // for the null checks to speak of the second entry.
  PhMirror.OnLeaveWorld();
  g_D3DMain.FastRender = true;
  PhMirror.OnEnterWorld();
  EXPECT_EQ(PhMirror.m_Target.pTexture, nullptr) << "nothing in fast-render mode";
  EXPECT_EQ(PhMirror.m_pRTZ, nullptr);
}

TEST_F(Mirrors, TheFirstFrameOfDrivingEnablesThemAndDrawsNothingIntoThem) {
  Drive();
  PhMirror.Render();
  EXPECT_TRUE(Logged("EPhysicsMirror.Enable OK"));
  ASSERT_TRUE(PhMirror.IsEnabled());
  EXPECT_EQ(MirrorTexture()->overrideView, PhMirror.m_Target.pSRV);
  // This has to be checked between the two calls, since after the second one the frame's record
  // holds the mirror's clear and draws.
  EXPECT_FALSE(MirrorTouched());
  PhMirror.Render();
  EXPECT_TRUE(MirrorTouched()) << "the next frame clears the depth and draws the views";
}

TEST_F(Mirrors, TurningTheSettingOffWhileDrivingGivesTheTextureItsOwnViewBack) {
  Drive();
  PhMirror.Render();
  ASSERT_TRUE(PhMirror.IsEnabled());
  // The player stays in the tractor, so the setting alone is what disables the mirrors.
  g_D3DMain.m_VideoSettings.DrawMirrors = false;
  PhMirror.Render();
  EXPECT_FALSE(PhMirror.IsEnabled());
  EXPECT_EQ(MirrorTexture()->overrideView, nullptr);
}

TEST_F(Mirrors, TheRearCameraTurnsToItsReverseTargetInTwoSecondsAndBack) {
  PhMirror.Enable(tractor);
  ASSERT_TRUE(PhMirror.IsEnabled());
  tractor->hTruck->bReverseGear = 1;
  // Two seconds for the whole turn at 0.1 s a call is 0.05 of blend a call: ten calls go from 1 to
  // 0.5, twenty to 0.
  Engine.m_fFrameTime = 0.1f;
  for (int i = 0; i < 10; ++i) PhMirror.RenderView(0);
  EXPECT_NEAR(PhMirror.m_fRearCamBlend, 0.5f, 1e-5f);
  for (int i = 0; i < 10; ++i) PhMirror.RenderView(0);
  EXPECT_NEAR(PhMirror.m_fRearCamBlend, 0.0f, 1e-5f);
  // One call more than the turn needs shows that the blend stops at exactly 0 and does not run on
  // to -0.05.
  PhMirror.RenderView(0);
  EXPECT_EQ(PhMirror.m_fRearCamBlend, 0.0f);
  tractor->hTruck->bReverseGear = 0;
  for (int i = 0; i < 20; ++i) PhMirror.RenderView(0);
  EXPECT_NEAR(PhMirror.m_fRearCamBlend, 1.0f, 1e-5f);
}

TEST_F(Mirrors, AViewWithoutItsSocketsUploadsNoCameraAndDrawsNothing) {
  PhMirror.Enable(tractor);
  // Counted after Enable, so only what RenderView maps makes a difference below.
  const uint32_t maps = ThisFrame().maps;
  PhMirror.RenderView(1);  // no "ML" on this tractor
  EXPECT_EQ(ThisFrame().maps, maps);
  PhMirror.RenderView(2);
  EXPECT_EQ(ThisFrame().maps, maps + 1) << "the right mirror's matrices";
}
