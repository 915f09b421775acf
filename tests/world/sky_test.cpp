// The sky dome's object, the sun's place on its texture, the wind, and the
// sky's pixel parameters as the sky shader reads them.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/settings.h"
#include "engine/main_game.h"
#include "render/camera.h"
#include "render/mesh_mgr.h"
#include "render/shader_slots.h"
#include "tests/world/env_fixture.h"

namespace {

// A square roof at height 100 over -500..500 in x and z: the sun's segment
// from the origin meets it where the sun stands.
constexpr const char* kRoofX = R"(xof 0303txt 0032
Material Sky {
 1.000000;1.000000;1.000000;1.000000;;
 0.000000;
 0.000000;0.000000;0.000000;;
 0.000000;0.000000;0.000000;;
 TextureFilename {
  "sky.dds";
 }
}
Mesh Roof {
 4;
 -500.0;100.0;-500.0;,
 500.0;100.0;-500.0;,
 500.0;100.0;500.0;,
 -500.0;100.0;500.0;;
 2;
 3;0,1,2;,
 3;0,2,3;;
 MeshMaterialList {
  1;
  2;
  0,
  0;
  { Sky }
 }
}
)";

// Tests the dome object, the sun's place and the wind through Env's state alone, without drawing.
// The roof is 1000 wide and centred on the origin, so a hit at x, z lies at u = 0.5 + x / 1000 and
// v = 0.5 - z / 1000.
class Sky : public EnvTest {
 protected:
  void SetUp() override {
    EnvTest::SetUp();
    game.Write("prefabs/sky/roof_nocenter.x", kRoofX);  // kept where it was drawn
  }
  void AddRoof() {
    Env.AddSkyMesh("prefabs\\sky\\roof_nocenter.x");
    ASSERT_NE(Env.m_hSkyMesh, nullptr);
  }
  // The direction is the way the light travels, so the sun stands on the opposite side: light
  // going down and toward -x puts it at +x.
  static void SunAlong(const math::Float3& direction) {
    Env.m_vSkyLightDir = math::Normalize(direction);
    Env.UpdateSunOnSky();
  }
};

TEST_F(Sky, TheDomeIsAHiddenMeshFarOutsideTheWorldAtScale100) {
  AddRoof();
  const HOBJECT dome = Env.m_hSkyMesh;
  EXPECT_EQ(dome->type, OBJ_MESH);
  EXPECT_EQ(dome->flags, 0x80u) << "hidden, and passed over by segment queries";
  EXPECT_EQ(dome->flags2, 0u);
  EXPECT_EQ(dome->position.x, 1e11f);
  EXPECT_EQ(dome->position.z, 1e11f);
  EXPECT_EQ(dome->scale.y, 100.0f);
  AddRoof();
  EXPECT_EQ(Engine.m_TotalObjects, 1) << "the new dome replaced the old";
  // The old dome is gone even though the new mesh cannot be loaded: the pointer is null and no
  // object is left, so a failed change of sky leaves no dome at all.
  Env.AddSkyMesh("prefabs\\sky\\missing.x");
  EXPECT_EQ(Env.m_hSkyMesh, nullptr);
  EXPECT_EQ(CountLogged("Failed adding sky mesh prefabs\\sky\\missing.x"), 1);
  EXPECT_EQ(Engine.m_TotalObjects, 0);
}

TEST_F(Sky, TheSunLiesWhereItsSegmentMeetsTheDome) {
  AddRoof();
  // At lower frame numbers UpdateSunOnSky leaves the sun where it is, and no collision data would
  // be asked for.
  MainGame.m_nFrame = 100;
  SunAlong({0.0f, -1.0f, 0.0f});
  EXPECT_EQ(CountLogged("No sky collision data, recreating!"), 1);
  EXPECT_NEAR(Env.m_fSunU, 0.5f, 1e-4f);
  EXPECT_NEAR(Env.m_fSunV, 0.5f, 1e-4f);
  // Light falling toward -x and +z: the sun stands at +x and -z, at 45 degrees.
  SunAlong({-1.0f, -1.0f, 0.0f});
  // At 45 degrees the segment meets the roof, 100 up, at x = 100, which gives 0.5 + 100 / 1000 =
  // 0.6.
  EXPECT_NEAR(Env.m_fSunU, 0.6f, 1e-4f);
  EXPECT_NEAR(Env.m_fSunV, 0.5f, 1e-4f);
  SunAlong({0.0f, -1.0f, 1.0f});
  EXPECT_NEAR(Env.m_fSunU, 0.5f, 1e-4f);
  EXPECT_NEAR(Env.m_fSunV, 0.6f, 1e-4f) << "v runs against z";
  EXPECT_EQ(CountLogged("No sky collision data, recreating!"), 1) << "built once";
  // Below the horizon the segment meets nothing.
  SunAlong({0.0f, 1.0f, 0.0f});
  // The fallback is 0.55 and not 0.5, so a miss can be told from a sun straight overhead.
  EXPECT_EQ(Env.m_fSunU, 0.55f);
  EXPECT_EQ(Env.m_fSunV, 0.55f);
}

TEST_F(Sky, TheSunIsPlacedAfterTheHundredthFrameAndWhenItMoved) {
  AddRoof();
  MainGame.m_nFrame = 99;
  SunAlong({0.0f, -1.0f, 0.0f});
  EXPECT_EQ(Env.m_fSunU, 0.55f);
  MainGame.m_nFrame = 100;
  // The direction is the same as at frame 99 and the sun is placed all the same, so the early call
  // must not have noted that direction as done.
  SunAlong({0.0f, -1.0f, 0.0f});
  ASSERT_NEAR(Env.m_fSunU, 0.5f, 1e-4f);
  // Placing the sun here would move u to about 0.496, well outside the tolerance, so the check
  // does show that the small move was ignored.
  SunAlong({0.04f, -1.0f, 0.0f});
  EXPECT_NEAR(Env.m_fSunU, 0.5f, 1e-4f) << "moved by less than 0.05";
  // This direction is about 0.2 away from the last, past the threshold, and the sun goes to x =
  // 20, so u is about 0.52.
  SunAlong({-0.2f, -1.0f, 0.0f});
  EXPECT_GT(Env.m_fSunU, 0.5f);
  Env.m_hSkyMesh = nullptr;
  SunAlong({0.0f, -1.0f, 0.0f});
  EXPECT_EQ(Env.m_fSunU, 0.55f) << "no dome: the middle of the texture";
}

// The tests of the wind check lengths and ranges, not exact directions, and follow three updates:
// no gust on the way, a gust on arrival, and none after it.
TEST_F(Sky, TheWindIsHorizontalAndGustsWhenItTakesItsNextDirection) {
  Env.InitWind();
  for (const math::Float3& wind : {Env.m_vWindDir, Env.m_vWindNextDir}) {
    EXPECT_EQ(wind.y, 0.0f);
    EXPECT_NEAR(math::Length(wind), 1.0f, 1e-5f);
  }
  EXPECT_EQ(Env.m_fWindGust, 0.0f);
  Env.UpdateWind();
  EXPECT_EQ(Env.m_fWindGust, 0.0f) << "the two directions differ";
  // Making the two directions equal stands for the wind having arrived. The update then starts a
  // gust and picks another direction of length 1.
  Env.m_vWindNextDir = Env.m_vWindDir;
  Env.UpdateWind();
  EXPECT_GE(Env.m_fWindGust, 0.05f);
  EXPECT_LT(Env.m_fWindGust, 0.13f);
  EXPECT_NEAR(math::Length(Env.m_vWindNextDir), 1.0f, 1e-5f);
  Env.UpdateWind();
  EXPECT_EQ(Env.m_fWindGust, 0.0f) << "cleared the next frame";
}

// Calls FillSkyPixelParams straight on Env, with no dome and no upload, so a failure here lies in
// the arithmetic and not in the buffers.
class SkyParams : public EnvTest {
 protected:
  static CBSkyPSData Params() {
    CBSkyPSData p;
    Env.FillSkyPixelParams(&p);
    return p;
  }
};

TEST_F(SkyParams, TheTintsGreyWithTheWeather) {
  Env.m_vSkyLightColor = {2.0f, 0.0f, 0.0f};  // normalised first
  Env.m_fSkyLightPower = 0.5f;
  Env.m_vFogColor = {0.6f, 0.0f, 0.8f};  // length 1
  Env.m_fWeather = 0.0f;
  CBSkyPSData p = Params();
  // In clear weather k is just the power: (1, 0, 0) x 0.5 = 0.5, and multiplied by the power again
  // 0.25.
  EXPECT_FLOAT_EQ(p.skyTint[0], 0.25f) << "the colour times the power, twice";
  EXPECT_FLOAT_EQ(p.skyTint[1], 0.0f);
  EXPECT_EQ(p.skyTint[3], 1.0f);
  EXPECT_FLOAT_EQ(p.sunTint[0], 0.5f) << "the colour times the power, once";
  EXPECT_FLOAT_EQ(p.fogTint[0], 0.6f);
  EXPECT_EQ(p.fogTint[3], 0.0f);

  Env.m_fWeather = 1.0f;
  p = Params();
  // k = 0.04 x 0.5; the colour moves 0.85 of the way to a third of its length.
  const float k = 0.02f, grey = 0.3333f * k;
  // The value is only about 0.00017, since k is 0.02 and comes in twice, so the tolerance has to
  // be far tighter than for the other tints.
  EXPECT_NEAR(p.skyTint[0], (k + (grey - k) * 0.85f) * k, 1e-7f);
  EXPECT_NEAR(p.skyTint[1], grey * 0.85f * k, 1e-7f);
  EXPECT_NEAR(p.sunTint[0], 0.5f + (k + (grey - k) * 0.85f - 0.5f) * 0.1f, 1e-6f) << "a tenth of the way to the sky's";
  EXPECT_NEAR(p.fogTint[0], 0.6f + (0.19998f - 0.6f) * 0.85f, 1e-6f);
  EXPECT_NEAR(p.fogTint[1], 0.19998f * 0.85f, 1e-6f);
  EXPECT_NEAR(p.weather, 1.0f, 1e-6f);
}

TEST_F(SkyParams, TheRowsOfTheHourTheSunAndTheSettings) {
  Env.m_vSkyLightDir = {0.0f, -3.0f, 4.0f};
  Env.m_fSkyFogHeight = 1.5f;
  Env.m_fSkyFogCoef = 0.7f;
  Env.m_fPoraFraction = 0.25f;
  Env.m_fSunU = 0.3f;
  Env.m_fSunV = 0.8f;
  // The filling only copies the offset and does not scroll it, so -0.02 comes out unchanged below.
  Env.m_fCloudOffset[0] = 0.01f;
  Env.m_fCloudOffset[1] = -0.02f;
  Env.m_fWeather = 0.5f;
  g_Settings.SunObjectMultiplier = 2.0f;
  Camera.m_vPosition = {1.0f, 2.0f, 3.0f};
  Env.m_fHour = 16.0f;
  const CBSkyPSData p = Params();
  EXPECT_FLOAT_EQ(p.sunDirection[1], -0.6f);
  EXPECT_FLOAT_EQ(p.sunDirection[2], 0.8f);
  EXPECT_EQ(p.cameraPosition[2], 3.0f);
  EXPECT_FLOAT_EQ(p.skyFogHeight, 1500.0f);
  EXPECT_FLOAT_EQ(p.skyFogCoef, 0.7f);
  EXPECT_NEAR(p.sunDisc, (1.0f - 0.78f) * 2.0f, 1e-6f);
  EXPECT_EQ(p.presetBlend, 0.25f);
  EXPECT_NEAR(p.weather, std::pow(0.5f, 1.2f), 1e-6f);
  // 16:00 is four hours from noon: (4 / 12)^1.6 is about 0.172.
  EXPECT_NEAR(p.lowSun, std::pow(4.0f / 12.0f, 1.6f), 1e-6f);
  EXPECT_EQ(p.subset, 0.0f);
  // This test sets neither desaturation nor brightness. It expects what g_Settings already holds,
  // so a change to those values has to be followed here.
  EXPECT_FLOAT_EQ(p.desaturate, 0.3f) << "SkyDesaturate";
  EXPECT_FLOAT_EQ(p.brightness, 1.0f) << "SkyBrightness";
  EXPECT_EQ(p.sunUV[0], 0.3f);
  EXPECT_EQ(p.sunUV[1], 0.8f);
  EXPECT_EQ(p.cloudOffset[1], -0.02f);
  EXPECT_NEAR(p.sunsetColor[1], (137.0f + 90.0f) / 2.0f / 255.0f, 1e-5f) << "halfway through the sunset";
  EXPECT_EQ(p.white[0], 1.0f);
  EXPECT_EQ(p.white[3], 0.0f);
}

// Night falls from 1 to 0 between 5 and 6 and rises again between 20 and 21. The low sun is (hours
// from noon / 12)^1.6 on both sides of noon, so 5:00 gives (7 / 12)^1.6 = 0.4222. At midnight that
// would be 1, but 0.7 is expected, so the value is held down there.
TEST_F(SkyParams, NightAndLowSunByTheHour) {
  struct Case {
    float hour, night, lowSun;
  } cases[] = {
      {0.0f, 1.0f, 0.7f},     {5.0f, 1.0f, 0.4222f},  {5.5f, 0.5f, 0.3749f},
      {6.0f, 0.0f, 0.3299f},  {12.0f, 0.0f, 0.0f},    {20.0f, 0.0f, 0.5227f},
      {20.5f, 0.5f, 0.5759f}, {21.0f, 1.0f, 0.6311f}, {21.5f, 1.0f, 0.6881f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hour);
    Env.m_fHour = c.hour;
    const CBSkyPSData p = Params();
    EXPECT_FLOAT_EQ(p.night, c.night);
    EXPECT_NEAR(p.lowSun, c.lowSun, 1e-4f);
  }
}

}  // namespace
