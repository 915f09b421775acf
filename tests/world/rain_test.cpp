// Rain: the drops fall whatever the weather and are drawn from 0.6, the big
// ones from 0.8; their floors come from the cheap rule, the segment query
// or the cab; splashes need ground ahead; glass drops leave trails while
// slots last; the distortion pass runs only while rain is shown.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/console.h"
#include "render/d3dmain.h"
#include "tests/world/weather_fx_fixture.h"
#include "world/rain.h"

namespace {

using world_testing::WeatherFxTest;

// The rain's tables: 2240 streaks near the camera and 32 curtains farther
// out; 4280 glass drops, the first 120 of them main drops.
constexpr uint32_t kStreaks = 2240, kCurtains = 32;
// The trail drops take slots 120 to 4279, 4160 in all. The loops below index the tables with these
// numbers, so they must not exceed the sizes the rain allocates.
constexpr uint32_t kGlassSlots = 4280, kMainSlots = 120;

// Height is left out: the cab test asks how far a drop is from the camera's vertical axis,
// whatever its y.
float Horizontal(const math::Float3& a, const math::Float3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// Returns copies, so a list taken before a frame still holds the old positions after it. Init must
// have run, as the drop table is read directly.
std::vector<math::Float3> SmallDropPositions() {
  std::vector<math::Float3> out;
  for (uint32_t i = 0; i < kStreaks; ++i) out.push_back(Opady.m_pSmallDrops[i].position);
  return out;
}

class Rain : public WeatherFxTest {
 protected:
  // The draws of both rain passes in one frame.
  const gpu::FrameRecord& RainFrame() {
    // Both passes go into the same recorded frame; the tests then pick out the draws of one pass
    // by its name.
    return DrawFrame([](gpu::DeviceContext* context) {
      Opady.Render(context);
      Opady.RenderDistortion(context);
    });
  }
};

// The weathers sit just under and on the two thresholds. A drop is a quad of 6 vertices, so the
// streaks make 13440 and the curtains 192.
TEST_F(Rain, DropsFallAtEveryWeatherButAreDrawnFromPointSixAndTheBigOnesFromPointEight) {
  const struct {
    float weather;
    uint32_t smallVertices, bigVertices;  // 0: no draw
  } cases[] = {
      {0.59f, 0, 0},
      {0.6f, kStreaks * 6, 0},
      {0.79f, kStreaks * 6, 0},
      {0.8f, kStreaks * 6, kCurtains * 6},
  };
  for (const auto& c : cases) {
    // The weather is set before Init, and a new object is assigned for each row, so that no drops
    // or buffers of the previous row are carried over.
    Env.m_fWeather = c.weather;
    Opady = COpady();
    Opady.Init();
    const std::vector<math::Float3> before = SmallDropPositions();
    RainFrames(1, 0.02f);
    int moved = 0;
    const std::vector<math::Float3> after = SmallDropPositions();
    // A drop that falls out and comes back in at the top also counts as moved, since only a
    // changed y is asked for.
    for (size_t i = 0; i < before.size(); ++i) moved += after[i].y != before[i].y;
    EXPECT_EQ(moved, static_cast<int>(kStreaks)) << "weather " << c.weather << ": every drop moves";

    const gpu::FrameRecord& frame = RainFrame();
    const auto draws = Draws(frame, "COpady::Render");
    std::vector<uint32_t> counts;
    for (const gpu::DrawCall* d : draws) counts.push_back(d->count);
    // The order matters as well as the counts: at 0.8 the streaks must be drawn before the
    // curtains, and at 0.59 the list stays empty, which means no draw at all.
    std::vector<uint32_t> want;
    if (c.smallVertices) want.push_back(c.smallVertices);
    if (c.bigVertices) want.push_back(c.bigVertices);
    EXPECT_EQ(counts, want) << "weather " << c.weather;
    for (const gpu::DrawCall* d : draws) {
      EXPECT_TRUE(d->drawn) << d->refusal;
      EXPECT_EQ(d->vertexBuffers.at(0).stride, 40u);
    }
    Opady.Release();
  }
}

TEST_F(Rain, BelowRainTheFloorsFollowTheCheapRuleAndTheDropsStayInTheColumn) {
  Ground();
  Env.m_fWeather = 0.59f;
  Opady.Init();
  RainFrames(200, 0.05f);  // ten seconds: every drop has fallen through and come back
  const math::Float3 camera = Camera.m_vPosition;
  for (uint32_t i = 0; i < kStreaks; ++i) {
    const RainDrop& d = Opady.m_pSmallDrops[i];
    // The floor lies in a band relative to the camera, more than 16 below excluded and exactly 8
    // below allowed. The ground is there but does not decide it at this weather.
    EXPECT_LE(d.floor, camera.y - 8.0f) << i;
    EXPECT_GT(d.floor, camera.y - 16.0f) << i;
    EXPECT_LE(std::fabs(d.position.x - camera.x), 16.0f) << i;
    EXPECT_LE(d.position.y, camera.y + 40.0f) << i;
  }
}

TEST_F(Rain, InRainTheFloorOfANearDropIsWhatItsSegmentHits) {
  Ground();
  // A roof over the camera's side of the column, from x -30 to 0, its top at 5.
  Box("roof.x", {-15.0f, 4.5f, 5.0f}, {15.0f, 0.5f, 35.0f});
  Env.m_fWeather = 0.7f;
  // No frame is run after Init, so the floors checked are those Init gave, and position and
  // velocity are still the ones each segment was cast with.
  Opady.Init();
  int underRoof = 0, inTheOpen = 0;
  for (uint32_t i = 0; i < kStreaks; ++i) {
    const RainDrop& d = Opady.m_pSmallDrops[i];
    // The drop's segment runs along its velocity: where it meets y = 5.
    const float t = (5.0f - d.position.y) / d.velocity.y;
    const float x = d.position.x + d.velocity.x * t;
    // Drops meeting y = 5 within 0.1 of the roof's edge at x = 0 are skipped, as rounding could
    // put them on either side. Drops that start under the roof's top at x below -0.1 are skipped
    // too.
    if (d.position.y > 5.0f && x < -0.1f) {
      EXPECT_NEAR(d.floor, 5.0f, 1e-3f) << "drop " << i << " over the roof";
      ++underRoof;
    } else if (x > 0.1f) {
      EXPECT_NEAR(d.floor, -2.0f, 1e-3f) << "drop " << i << ": the terrain mesh's hit, 2 lower";
      ++inTheOpen;
    }
  }
  // Guards against a loop that checks nothing: without these counts the test would pass if no drop
  // fell into one of the two groups.
  EXPECT_GT(underRoof, 100);
  EXPECT_GT(inTheOpen, 100);
}

TEST_F(Rain, WithACabViewNoDropComesWithinFourUnitsBelowTheCameraPlusEight) {
  Ground();
  Env.m_fWeather = 0.7f;
  // Driving with camera mode 0 is the cab view. It is set before Init so that the drops are placed
  // with the cab already in force.
  Player.m_bDrive = true;
  Player.m_iCameraMode = 0;
  Opady.Init();
  const math::Float3 camera = Camera.m_vPosition;
  // Checked after each of the 100 frames, not just at the end, because a drop could enter the cab
  // and be put back at the top in between.
  for (int frame = 0; frame < 100; ++frame) {
    RainFrames(1, 0.05f);
    for (uint32_t i = 0; i < kStreaks; ++i) {
      const RainDrop& d = Opady.m_pSmallDrops[i];
      if (Horizontal(d.position, camera) < 4.0f) {
        ASSERT_GE(d.position.y, camera.y + 8.0f) << "drop " << i << " at frame " << frame;
      }
    }
  }
}

// The "frame 12" row is the only active one; each other row differs from it in a single input, so
// a failure names the condition at fault.
TEST_F(Rain, TheDistortionPassRunsFromWorldFrameTwelveWhileRainIsShown) {
  Env.m_fWeather = 0.7f;
  Opady.Init();
  const struct {
    const char* name;
    uint32_t frame;
    float weather;
    bool fastRender, detailedRain, active;
  } cases[] = {
      {"frame 11", 11, 0.7f, false, true, false},
      {"frame 12", 12, 0.7f, false, true, true},
      {"dry, no glass drop", 12, 0.5f, false, true, false},
      {"fast render", 12, 0.7f, true, true, false},
      {"no detailed rain", 12, 0.7f, false, false, false},
  };
  for (const auto& c : cases) {
    MainGame.m_nFrame = c.frame;
    Env.m_fWeather = c.weather;
    g_D3DMain.FastRender = c.fastRender;
    g_D3DMain.m_VideoSettings.DetailedRain = c.detailedRain;
    // Cleared on each pass so that the dry row is decided without any glass drop on the screen.
    Opady.m_bGlassDrawn = false;
    EXPECT_EQ(Opady.IsActive(), c.active) << c.name;
  }
  Opady.Release();
  // Puts back the inputs of the active row; the weather is still 0.7 from the last one. Only
  // Release can then make the answer false.
  MainGame.m_nFrame = 12;
  g_D3DMain.FastRender = false;
  g_D3DMain.m_VideoSettings.DetailedRain = true;
  EXPECT_FALSE(Opady.IsActive()) << "released";
}

TEST_F(Rain, TheDistortionPassDrawsTheDropNormalsThenTheGlassDrops) {
  Env.m_fWeather = 0.7f;
  Opady.Init();
  RainFrames(3, 0.02f);  // a main glass drop a frame
  ASSERT_EQ(Opady.m_dwGlassQuads, 3u);
  const auto draws = Draws(RainFrame(), "COpady::RenderDistortion");
  ASSERT_EQ(draws.size(), 2u);
  // At 0.7 the curtains are not shown yet, so the first draw holds the streaks alone: 13440
  // vertices. The texture in pixel slot 0 tells the two draws apart.
  EXPECT_EQ(draws[0]->count, kStreaks * 6);
  EXPECT_EQ(draws[0]->Bound(gpu::Stage::Pixel, gpu::SlotKind::Resource, 0),
            IdOf(Renderer.GetTexture(Opady.m_nNormalTexture)));
  EXPECT_EQ(draws[1]->count, 3u * 6u);
  EXPECT_EQ(draws[1]->Bound(gpu::Stage::Pixel, gpu::SlotKind::Resource, 0),
            IdOf(Renderer.GetTexture(Opady.m_nGlassNormalTexture)));
  EXPECT_NE(draws[0]->depthStencil, draws[1]->depthStencil) << "the glass drops are drawn without depth";
}

TEST_F(Rain, SplashesNeedGroundAheadAndTryAgainEveryFrameWithout) {
  Env.m_fWeather = 0.7f;
  Opady.Init();
  RainFrames(3, 0.02f);
  EXPECT_NEAR(Opady.m_fSplashTimer, 0.06f, 1e-5f) << "no ground: the timer keeps running";
  Ground();
  // The timer stood at 0.06, so this frame tries again at once, and a hit sets it back to 0.
  RainFrames(1, 0.02f);
  EXPECT_EQ(Opady.m_fSplashTimer, 0.0f) << "the segment hit the ground";
  g_D3DMain.m_VideoSettings.DetailedRain = false;
  RainFrames(1, 0.02f);
  // Had the splash step run and missed, the timer would read 0.02; 0 shows that it does not even
  // count.
  EXPECT_EQ(Opady.m_fSplashTimer, 0.0f) << "no splashes without detailed rain";
}

TEST_F(Rain, GlassDropsAppearOnePerFrameInTheOpenOrUnderTheGreenhouseWatering) {
  Env.m_fWeather = 0.7f;
  Opady.Init();
  RainFrames(5, 0.01f);
  EXPECT_EQ(Opady.m_dwGlassQuads, 5u);
  for (uint32_t slot = 0; slot < 5; ++slot) EXPECT_TRUE(Opady.m_pGlassDrops[slot].active) << slot;

  // A fresh table drops the five made above. The weather stays at 0.7, so the shelter alone
  // accounts for the missing drops.
  Opady.m_pGlassDrops.reset(new GlassDrop[kGlassSlots]);
  Player.m_bSheltered = true;
  RainFrames(5, 0.01f);
  EXPECT_EQ(Opady.m_dwGlassQuads, 0u) << "under cover";
  EXPECT_FALSE(Opady.m_bGlassDrawn);
}

// A drop set by hand on a 1280 x 720 window, with no frame time passing.
TEST_F(Rain, AGlassQuadIsInClipSpaceWithTheAlphaOfItsLifeAndTrailsFadeIn) {
  Env.m_fWeather = 0.0f;  // no new drops
  Opady.Init();
  GlassDrop main;
  main.active = true;
  main.life = 0.5f;
  main.x = 640.0f;
  main.y = 360.0f;
  main.halfWidth = 64.0f;
  main.halfHeight = 36.0f;
  main.u = 0.25f;
  main.v = 0.5f;
  // The last trail was left at the drop's own height and the spacing is 100, so no extra trail
  // drop can add a third quad.
  main.lastTrailY = 360.0f;
  main.trailSpacing = 100.0f;
  GlassDrop trail = main;
  trail.life = 1.2f;
  trail.age = 0.25f;
  Opady.m_pGlassDrops[0] = main;
  // The slot, not a field, makes this a trail drop: 120 is the first one past the main drops. Its
  // quad follows the main drop's, at vertices 6 to 11.
  Opady.m_pGlassDrops[kMainSlots] = trail;
  RainFrames(1, 0.0f);
  ASSERT_EQ(Opady.m_dwGlassQuads, 2u);
  const RainVertex* v = Opady.m_pGlassVertices.get();
  // Corners (x - w, y - h), (x + w, y + h), (x - w, y + h), (x + w, y + h),
  // (x - w, y - h), (x + w, y - h): x 576 and 704, y 324 and 396.
  const float left = 576.0f / 640.0f - 1.0f, right = 704.0f / 640.0f - 1.0f;
  // Clip space points up while the window's y points down, hence the 1 minus: 324 gives 0.1 and
  // 396 gives -0.1.
  const float top = 1.0f - 324.0f / 360.0f, bottom = 1.0f - 396.0f / 360.0f;
  const float want[6][4] = {{left, top, 0.25f, 0.5f},     {right, bottom, 0.5f, 0.75f}, {left, bottom, 0.25f, 0.75f},
                            {right, bottom, 0.5f, 0.75f}, {left, top, 0.25f, 0.5f},     {right, top, 0.5f, 0.5f}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(v[i].position[0], want[i][0], 1e-6f) << i;
    EXPECT_NEAR(v[i].position[1], want[i][1], 1e-6f) << i;
    EXPECT_EQ(v[i].position[2], 0.0f);
    EXPECT_EQ(v[i].uv[0], want[i][2]) << i;
    EXPECT_EQ(v[i].uv[1], want[i][3]) << i;
    EXPECT_NEAR(v[i].color[3], std::pow(0.5f, 1.8f), 1e-6f) << "a main drop's alpha is its life^1.8";
    EXPECT_NEAR(v[6 + i].color[3], std::pow(0.25f, 1.8f), 1e-6f) << "a trail drop's is its age^1.8 while younger";
  }
  EXPECT_EQ(ScreenToClipX(0.0f), -1.0f);
  EXPECT_EQ(ScreenToClipY(720.0f), -1.0f);
}

TEST_F(Rain, AMainDropLeavesTrailsWhileSlotsLastThenRunsOnWithout) {
  Env.m_fWeather = 0.0f;
  Opady.Init();
  GlassDrop main;
  main.active = true;
  main.life = 1.4f;
  // At 10 pixels a second, 0.6 seconds bring the drop from 100 to 106. That is 6 past lastTrailY,
  // more than the spacing of 5, so one trail drop is due.
  main.fallSpeed = 10.0f;
  main.x = 100.0f;
  main.y = 100.0f;
  main.lastTrailY = 100.0f;
  main.trailSpacing = 5.0f;
  Opady.m_pGlassDrops[0] = main;
  RainFrames(1, 0.6f);  // falls 6 pixels, past its spacing
  int trails = 0;
  for (uint32_t slot = kMainSlots; slot < kGlassSlots; ++slot) trails += Opady.m_pGlassDrops[slot].active;
  ASSERT_EQ(trails, 1);
  const GlassDrop& trail = Opady.m_pGlassDrops[kMainSlots];
  EXPECT_EQ(trail.age, 0.6f) << "made before the loop reached its slot, it ages in the same frame";
  // A trail drop starts with a life of 1.2 and has already faded for this frame's 0.6 seconds.
  EXPECT_NEAR(trail.life, 1.2f - trail.fadeRate * 0.6f, 1e-6f);
  EXPECT_NEAR(trail.y, 106.0f - 3.0f * g_D3DMain.ScaleY, 1e-4f);
  EXPECT_EQ(Opady.m_pGlassDrops[0].lastTrailY, 106.0f);

  // Every trail slot taken by a long-lived drop.
  for (uint32_t slot = kMainSlots; slot < kGlassSlots; ++slot) {
    Opady.m_pGlassDrops[slot].active = true;
    Opady.m_pGlassDrops[slot].life = 1.0f;
    // Without fading, none of these drops can run out during the frame and free a slot for the new
    // trail.
    Opady.m_pGlassDrops[slot].fadeRate = 0.0f;
  }
  // The next 6 pixels exceed this spacing, so a trail is due again and finds no slot.
  Opady.m_pGlassDrops[0].trailSpacing = 1.0f;
  RainFrames(1, 0.6f);
  EXPECT_EQ(std::string(Console.GetLine(0)), "MAX_RAINDROPS EXCEEDED!");
  EXPECT_TRUE(Opady.m_pGlassDrops[0].active);
  EXPECT_NEAR(Opady.m_pGlassDrops[0].y, 112.0f, 1e-4f) << "the main drop goes on";
  // One main drop and 4160 trail drops make 4161 quads: the full table is still drawn.
  EXPECT_EQ(Opady.m_dwGlassQuads, 1u + (kGlassSlots - kMainSlots));
}

TEST_F(Rain, FastRenderMakesNoGlassBufferAndSkipsTheDistortionPass) {
  // Set before Init, since it is Init that leaves out the glass buffer.
  g_D3DMain.FastRender = true;
  Env.m_fWeather = 0.7f;
  Opady.Init();
  EXPECT_EQ(Opady.m_pKropleVB, nullptr);
  EXPECT_NE(Opady.m_pVB, nullptr);
  RainFrames(2, 0.02f);
  EXPECT_TRUE(Draws(RainFrame(), "COpady::RenderDistortion").empty());
  // Reads the frame the line above has just drawn instead of drawing another. At 0.7 the ordinary
  // pass makes one draw, the streaks.
  EXPECT_EQ(Draws(gpu::GetRecord().lastFrame, "COpady::Render").size(), 1u);
}

}  // namespace
