// The time-of-day presets: what "scripts\pory.txt" defines, which preset
// follows which, the blend into the sky light and the fog with the weather,
// the designer's edits while the clock stands, the sky textures by word, the
// fog and sky-light setters and the sunset colour.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/console.h"
#include "engine/core/settings.h"
#include "render/camera.h"
#include "tests/world/env_fixture.h"

namespace {

void ExpectColourNear(const math::Float3& a, const math::Float3& b, float tolerance) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

class Presets : public EnvTest {
 protected:
  static float Variable(const char* name) {
    float value = -1.0f;
    Console.GetVariable(name, value);
    return value;
  }
  // The presets of a script, read.
  void Read(const std::string& script) {
    Pory(script);
    Env.ReadPory();
  }
  // Defined presets of these hours, each with its hour as fog far.
  void Hours(std::initializer_list<int> hours) {
    std::string script;
    for (int hour : hours) script += "pora " + std::to_string(hour) + "\nfog_far " + std::to_string(hour) + "\n";
    Read(script);
  }
};

TEST_F(Presets, EveryKeywordOfAPresetIsRead) {
  Read(
      "skylight 1 1 1\n"  // before the first "pora": no preset's
      "pora 14\n"
      "texture sky_noon.tga\n"
      "lens_flare scripts\\lensflares\\lensflare_dzien.txt\n"
      "skylight 255 0.5 -3\n"
      "skylight_power 1.7\n"
      "skylight_pitch 35.5\n"
      "skylight_rotation 290\n"
      "fog 51 102 153\n"
      "fog_distance_coef 0.35\n"
      "fog_cone 0.6\n"
      "fog_max_overlay 0.8\n"
      "fog_near 15\n"
      "fog_far 2200\n"
      "desaturate 0.25\n"
      "sky_fog_height 1.2\n"
      "sky_fog_coef 0.9\n"
      "bloom_power 0.4\n"
      "bloom_cone 0.3\n"
      "sun_flare_multiplier 1.1\n"
      "ao_power 0.75\n"
      "tree_normal_adjustment 0.2\n");
  const PoraRec& p = Env.m_Pory[14];
  EXPECT_TRUE(p.bDefined);
  EXPECT_STREQ(p.szSkyTexture, "sky_noon.tga");
  EXPECT_STREQ(p.szLensFlare, "scripts\\lensflares\\lensflare_dzien.txt");
  EXPECT_FLOAT_EQ(p.vSkyLightColor.x, 1.0f) << "above 1 counts in 0..255";
  EXPECT_FLOAT_EQ(p.vSkyLightColor.y, 0.5f);
  EXPECT_FLOAT_EQ(p.vSkyLightColor.z, 0.0f) << "negative is 0";
  EXPECT_FLOAT_EQ(p.fSkyLightPower, 1.0f) << "clamped to 0..1";
  EXPECT_FLOAT_EQ(p.fSkyLightPitch, 35.5f);
  EXPECT_FLOAT_EQ(p.fSkyLightRotation, 290.0f);
  EXPECT_FLOAT_EQ(p.vFogColor.x, 0.2f);
  EXPECT_FLOAT_EQ(p.vFogColor.z, 0.6f);
  EXPECT_FLOAT_EQ(p.fFogDistanceCoef, 0.35f);
  EXPECT_FLOAT_EQ(p.fFogCone, 0.6f);
  EXPECT_FLOAT_EQ(p.fFogMaxOverlay, 0.8f);
  EXPECT_FLOAT_EQ(p.fFogNear, 15.0f);
  EXPECT_FLOAT_EQ(p.fFogFar, 2200.0f);
  EXPECT_FLOAT_EQ(p.fDesaturate, 0.25f);
  EXPECT_FLOAT_EQ(p.fSkyFogHeight, 1.2f);
  EXPECT_FLOAT_EQ(p.fSkyFogCoef, 0.9f);
  EXPECT_FLOAT_EQ(p.fBloomPower, 0.4f);
  EXPECT_FLOAT_EQ(p.fBloomCone, 0.3f);
  EXPECT_FLOAT_EQ(p.fSunFlareMultiplier, 1.1f);
  EXPECT_FLOAT_EQ(p.fAOPower, 0.75f);
  EXPECT_FLOAT_EQ(p.fTreeNormalAdjustment, 0.2f);
  EXPECT_EQ(p.fHDRAdd, 0.0f) << "a day hour";
  for (int hour = 0; hour < 24; ++hour) EXPECT_EQ(Env.m_Pory[hour].bDefined, hour == 14) << hour;
}

// A keyword is the line's whole first word in any case: a longer or a
// shorter word is none, and one keyword is not taken for another it begins.
TEST_F(Presets, KeywordsAreWholeWordsInAnyCase) {
  Read(
      "PORA 9\n"
      "FOG_FAR 2200\n"
      "Skylight_Power 0.5\n"
      "fog_farther 7\n"
      "fog_fa 8\n"
      "SKYLIGHT 51 51 51\n"
      "skylight_pitchx 40\n"
      "pora_ 10\n"
      "fog 0 0 255\n");
  const PoraRec& p = Env.m_Pory[9];
  EXPECT_TRUE(p.bDefined);
  EXPECT_FLOAT_EQ(p.fFogFar, 2200.0f);
  EXPECT_FLOAT_EQ(p.fSkyLightPower, 0.5f) << "not skylight's colour";
  EXPECT_FLOAT_EQ(p.vSkyLightColor.x, 0.2f) << "not skylight_power";
  EXPECT_EQ(p.fSkyLightPitch, PoraRec{}.fSkyLightPitch);
  EXPECT_FALSE(Env.m_Pory[10].bDefined) << "\"pora_\" starts no preset";
  EXPECT_FLOAT_EQ(p.vFogColor.z, 1.0f) << "so the fog line is still hour 9's";
}

// Keywords of one length are told apart by every letter; letters outside
// ASCII fold to none of them, and a word one letter longer than the longest
// keyword is none.
TEST_F(Presets, KeywordsOfOneLengthAreToldApart) {
  Read(
      "pora 3\n"
      "SKYLIGHT 255 0 0\n"
      "Fog_Cone 0.25\n"
      "fog_NEAR 12\n"
      "ao_power\t0.75\n"
      "fog_fbr 9\n"
      "fog_f\xC1r 9\n"
      "tree_normal_adjustment 0.5\n"
      "tree_normal_adjustments 0.9\n"
      "sun_flare_multipliex 3\n");
  const PoraRec& p = Env.m_Pory[3];
  EXPECT_FLOAT_EQ(p.vSkyLightColor.x, 1.0f);
  EXPECT_FLOAT_EQ(p.fFogCone, 0.25f);
  EXPECT_FLOAT_EQ(p.fFogNear, 12.0f);
  EXPECT_FLOAT_EQ(p.fAOPower, 0.75f) << "a tab ends the keyword";
  EXPECT_EQ(p.fFogFar, PoraRec{}.fFogFar) << "neither fog_fbr nor an accented letter is fog_far";
  EXPECT_FLOAT_EQ(p.fTreeNormalAdjustment, 0.5f) << "the longer word is none";
  EXPECT_EQ(p.fSunFlareMultiplier, PoraRec{}.fSunFlareMultiplier);
}

TEST_F(Presets, NightHoursAddHDRAndTheNightFlareIsTheDefault) {
  Hours({0, 5, 6, 20, 21, 23});
  for (int hour : {0, 5, 21, 23}) EXPECT_EQ(Env.m_Pory[hour].fHDRAdd, 0.2f) << hour;
  for (int hour : {6, 20}) EXPECT_EQ(Env.m_Pory[hour].fHDRAdd, 0.0f) << hour;
  for (int hour = 0; hour < 24; ++hour) {
    const bool night = (hour >= 1 && hour <= 5) || hour == 22 || hour == 23;
    EXPECT_STREQ(Env.m_Pory[hour].szLensFlare, night ? "scripts\\lensflares\\lensflare_noc.txt" : "") << hour;
  }
}

TEST_F(Presets, AHourOutside0To23DefinesNothingAndItsLinesArePassedOver) {
  Read(
      "pora -1\ntexture minus.tga\nfog_far 1\n"
      "pora 24\ntexture past.tga\n"
      "pora 99\nfog_far 3\n"
      "pora 5\nfog_far 5\n"
      "pora 4294967301\nfog_far 7\n");
  for (int hour = 0; hour < 24; ++hour) EXPECT_EQ(Env.m_Pory[hour].bDefined, hour == 5) << hour;
  EXPECT_EQ(Env.m_Pory[5].fFogFar, 5.0f) << "the lines after a bad hour belong to none";
  for (const PoraRec& p : Env.m_Pory) EXPECT_STREQ(p.szSkyTexture, "");
  EXPECT_FALSE(Env.m_Pory[24].bDefined) << "no line names the 25th";
}

TEST_F(Presets, ALongNameIsCutToItsField) {
  const std::string name(400, 'a');
  Read("pora 3\ntexture " + name + "\nlens_flare " + name + "\n");
  EXPECT_EQ(std::string(Env.m_Pory[3].szSkyTexture), name.substr(0, 255));
  EXPECT_EQ(std::string(Env.m_Pory[3].szLensFlare), name.substr(0, 255));
}

TEST_F(Presets, WithoutTheScriptNoHourIsDefined) {
  Env.ReadPory();
  for (const PoraRec& p : Env.m_Pory) {
    EXPECT_FALSE(p.bDefined);
    EXPECT_STREQ(p.szLensFlare, "") << "no night default either";
  }
}

TEST_F(Presets, TheNextPresetIsTheNextDefinedHour) {
  Hours({6, 12, 20});
  Env.SetHour(12);
  EXPECT_EQ(Env.m_dwPoraNext, 20u);
  EXPECT_EQ(Env.m_fPoraDuration, 8.0f);
  Step(300, 1.0f);  // an hour at clock speed 12
  EXPECT_NEAR(Env.m_fHour, 13.0f, 0.01f);
  EXPECT_EQ(Env.m_dwPora, 12u) << "13 has no preset";
  EXPECT_EQ(Env.m_fPoraDuration, 8.0f);
  EXPECT_NEAR(Env.m_fPoraFraction, 0.125f, 0.002f);
  Env.SetHour(20);
  EXPECT_EQ(Env.m_dwPoraNext, 6u) << "round midnight";
  EXPECT_EQ(Env.m_fPoraDuration, 10.0f);
}

TEST_F(Presets, ClosePresetsSingleOnesAndNone) {
  Hours({23, 0});
  Env.SetHour(23);
  EXPECT_EQ(Env.m_dwPoraNext, 0u);
  EXPECT_EQ(Env.m_fPoraDuration, 1.0f);

  Env = EEnv();
  Env.m_Pory[9].bDefined = true;
  Env.m_dwPora = 9;
  Env.FindNextPreset();
  EXPECT_EQ(Env.m_dwPoraNext, 9u) << "a single preset follows itself";
  EXPECT_EQ(Env.m_fPoraDuration, 24.0f);

  Env.m_Pory[9].bDefined = false;
  Env.FindNextPreset();
  EXPECT_EQ(Env.m_fPoraDuration, 24.0f);
}

TEST_F(Presets, TheClockEntersTheNextPresetWhenItsHourComes) {
  Hours({6, 12, 20});
  Env.SetHour(19);
  EXPECT_EQ(Variable("PoraActive"), 0.0f) << "19 has no preset";
  EXPECT_EQ(Env.m_dwPora, 19u);
  EXPECT_EQ(Env.m_dwPoraNext, 20u);
  EXPECT_EQ(Env.m_fFogFar, 1.0f) << "blending from the empty preset of 19";
  Step(301, 1.0f);
  EXPECT_EQ(Env.m_dwPora, 20u);
  EXPECT_EQ(Env.m_dwPoraNext, 6u);
  EXPECT_LT(Env.m_fPoraElapsed, 0.01f) << "counted from 0 again";
  Env.SetHour(6);
  EXPECT_EQ(Variable("PoraActive"), 1.0f);
}

// Each set hour tells the console whether it has a preset, also after the
// console's variables were freed or that one was set by hand in between.
TEST_F(Presets, EverySetHourPublishesWhetherItHasAPreset) {
  Hours({6, 12});
  enum class Between { Nothing, Freed, SetByHand };
  struct Case {
    Between between;
    uint32_t hour;
    float active;
  };
  const Case cases[] = {
      {Between::Nothing, 6, 1.0f},   {Between::Nothing, 7, 0.0f},   {Between::Freed, 12, 1.0f},
      {Between::Freed, 13, 0.0f},    {Between::SetByHand, 6, 1.0f}, {Between::SetByHand, 5, 0.0f},
      {Between::Nothing, 12, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case of hour " << c.hour << " after " << static_cast<int>(c.between));
    if (c.between == Between::Freed) Console.FreeVariables();
    if (c.between == Between::SetByHand) Console.SetVariable("poraactive", 0.5f);
    Env.SetHour(c.hour);
    EXPECT_EQ(Variable("PoraActive"), c.active);
  }
}

TEST_F(Presets, TheBlendRunsFromOnePresetToTheNext) {
  Read(
      "pora 10\nskylight 0 0 0\nskylight_power 0.2\nfog 0 0 0\nfog_far 1000\nfog_cone 1\nfog_max_overlay 0.2\n"
      "bloom_power 0\nao_power 1\ndesaturate 0\n"
      "pora 14\nskylight 1 0.5 0\nskylight_power 0.6\nfog 1 1 1\nfog_far 3000\nfog_cone 0\nfog_max_overlay 0.6\n"
      "bloom_power 1\nao_power 0.5\ndesaturate 0.4\n");
  Env.m_fWeather = 0.0f;
  Env.SetHour(10);
  Step(300, 1.0f);  // a quarter of the way
  const float t = Env.m_fPoraFraction;
  ASSERT_NEAR(t, 0.25f, 0.002f);
  EXPECT_NEAR(Env.m_vSkyLightColor.x, t, 1e-5f);
  EXPECT_NEAR(Env.m_vSkyLightColor.y, 0.5f * t, 1e-5f);
  EXPECT_NEAR(Env.m_fSkyLightPower, 0.2f + 0.4f * t, 1e-5f);
  EXPECT_NEAR(Env.m_vFogColor.x, t, 1e-5f);
  EXPECT_NEAR(Env.m_fFogFar, 1000.0f + 2000.0f * t, 0.01f);
  EXPECT_NEAR(Env.m_fFogCone, 1.0f - t, 1e-5f);
  EXPECT_NEAR(Env.m_fFogMaxOverlay, 0.2f + 0.4f * t, 1e-5f);
  EXPECT_EQ(Env.m_fFogNear, 0.0f);
  EXPECT_NEAR(Env.m_fBloomPower, t, 1e-5f);
  EXPECT_NEAR(g_Settings.AOPower, 1.0f - 0.5f * t, 1e-5f);
  EXPECT_NEAR(g_Settings.desaturate, 0.4f * t, 1e-5f);
}

// Hours counted before the preset began or past the next one (a clock
// stepped on while the next preset was not yet entered) blend no further
// than the two presets themselves.
TEST_F(Presets, TheBlendStopsAtThePresetsAtEitherEnd) {
  Read(
      "pora 10\nskylight 0 0 0\nfog_far 1000\nbloom_power 0\nao_power 1\n"
      "pora 14\nskylight 1 0.5 0\nfog_far 3000\nbloom_power 1\nao_power 0.5\n");
  Env.m_fWeather = 0.0f;
  struct Case {
    float elapsed;
    float fraction, skyLightRed, fogFar, bloomPower, aoPower;
  } cases[] = {
      {-2.0f, 0.0f, 0.0f, 1000.0f, 0.0f, 1.0f},
      {7.0f, 1.0f, 1.0f, 3000.0f, 1.0f, 0.5f},
      {400.0f, 1.0f, 1.0f, 3000.0f, 1.0f, 0.5f},
  };
  for (const Case& c : cases) {
    Env.SetHour(10);
    ASSERT_EQ(Env.m_fPoraDuration, 4.0f);
    Env.m_fPoraElapsed = c.elapsed;
    Env.BlendPresets(true);
    EXPECT_EQ(Env.m_fPoraFraction, c.fraction) << c.elapsed;
    EXPECT_FLOAT_EQ(Env.m_vSkyLightColor.x, c.skyLightRed) << c.elapsed;
    EXPECT_FLOAT_EQ(Env.m_fFogFar, c.fogFar) << c.elapsed;
    EXPECT_FLOAT_EQ(Env.m_fBloomPower, c.bloomPower) << c.elapsed;
    EXPECT_FLOAT_EQ(g_Settings.AOPower, c.aoPower) << c.elapsed;
  }
}

TEST_F(Presets, BadWeatherThinsTheFogAndTheLight) {
  Read("pora 12\nfog_far 2000\nfog_cone 0.8\nfog_max_overlay 0.7\n");
  struct Case {
    float weather, far, overlay, cone;
  } cases[] = {
      {0.0f, 2000.0f, 0.7f, 0.8f},
      {0.5f, 1000.0f, 0.9f, 0.6f},
      {1.0f, 440.0f, 0.9f, 0.4f},  // 22 % of the far, the overlay capped, the cone halved
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weather);
    Env.m_fWeather = c.weather;
    Env.SetHour(12);
    EXPECT_NEAR(Env.m_fFogFar, c.far, 0.01f);
    EXPECT_NEAR(Env.m_fFogMaxOverlay, c.overlay, 1e-5f);
    EXPECT_NEAR(Env.m_fFogCone, c.cone, 1e-5f);
  }
}

// The published rotation runs from the first preset's to the second's, up
// past 360 when the first is the larger; the sun itself turns from the one
// way to the other along the shorter arc.
TEST_F(Presets, TheRotationRunsOnFromALargerOneAndTheSunTakesTheShortWay) {
  struct Case {
    const char* what;
    int from, to;
    float halfway;  // of the published rotation
    float sunYaw;   // of the sun's way halfway
  } cases[] = {
      {"350 to 10 runs on past 360", 350, 10, 360.0f, 0.0f},
      {"10 to 350 sweeps back 340", 10, 350, 180.0f, 0.0f},
      {"90 to 180", 90, 180, 135.0f, 135.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Env = EEnv();
    Env.m_Pory[8].bDefined = Env.m_Pory[10].bDefined = true;
    Env.m_Pory[8].fSkyLightRotation = static_cast<float>(c.from);
    Env.m_Pory[10].fSkyLightRotation = static_cast<float>(c.to);
    Env.m_Pory[8].fSkyLightPitch = Env.m_Pory[10].fSkyLightPitch = 30.0f;
    Env.SetHour(8);
    Step(300, 1.0f);  // one of the two hours
    ASSERT_NEAR(Env.m_fPoraFraction, 0.5f, 0.002f);
    EXPECT_NEAR(Variable("SkyLightRotation"), c.halfway, 1.0f);  // within the fraction's 0.002
    EXPECT_NEAR(Variable("SkyLightPitch"), 30.0f, 1e-4f);
    // Forward of a turn by the yaw about the vertical after the pitch.
    const float rad = 3.14159265f / 180.0f, yaw = c.sunYaw * rad, pitch = 30.0f * rad;
    const math::Float3 way{std::cos(pitch) * std::sin(yaw), -std::sin(pitch), std::cos(pitch) * std::cos(yaw)};
    ExpectColourNear(Env.m_vSkyLightDir, way, 0.01f);
  }
}

// The sun's way is that of the presets as they stand: presets edited turn
// it at once, and a way met before comes again. A pitch of 90 degrees points
// it straight up or down, a rotation of 90 along x, neither along z.
TEST_F(Presets, TheSunFollowsThePresetsAsTheyStand) {
  const auto expectAlong = [](const math::Float3& axis) {
    EXPECT_NEAR(std::fabs(Env.m_vSkyLightDir.x), axis.x, 1e-5f);
    EXPECT_NEAR(std::fabs(Env.m_vSkyLightDir.y), axis.y, 1e-5f);
    EXPECT_NEAR(std::fabs(Env.m_vSkyLightDir.z), axis.z, 1e-5f);
  };
  Read("pora 12\nskylight_rotation 90\nskylight_pitch 0\npora 13\nskylight_rotation 90\nskylight_pitch 0\n");
  Env.SetHour(12);
  expectAlong({1.0f, 0.0f, 0.0f});
  const auto edit = [](float rotation, float pitch) {
    for (int hour : {12, 13}) {
      Env.m_Pory[hour].fSkyLightRotation = rotation;
      Env.m_Pory[hour].fSkyLightPitch = pitch;
    }
    Env.SetHour(12);
  };
  edit(0.0f, 90.0f);
  expectAlong({0.0f, 1.0f, 0.0f});
  edit(0.0f, 0.0f);
  expectAlong({0.0f, 0.0f, 1.0f});
  edit(90.0f, 0.0f);
  expectAlong({1.0f, 0.0f, 0.0f});
}

TEST_F(Presets, WithTheClockStoppedTheConsoleEditsThePresetOfTheHour) {
  Read("pora 12\nfog_far 2000\nfog_cone 0.5\npora 16\nfog_far 2000\nfog_cone 0.5\n");
  Env.m_fWeather = 0.0f;
  Env.SetHour(12);
  Console.ProcessCommand("PoryUpdate", "0", false);
  ASSERT_FALSE(Env.m_bPoryUpdate);
  Console.ProcessCommand("FogFar", "1234", false);
  Console.ProcessCommand("HDRAdd", "0.3", false);
  Step(5, 1.0f);
  EXPECT_EQ(Env.m_fFogFar, 1234.0f) << "the console's value stands";
  EXPECT_EQ(Env.m_Pory[12].fFogFar, 1234.0f) << "and is the preset's now";
  EXPECT_EQ(Env.m_Pory[12].fHDRAdd, 0.3f);
  EXPECT_EQ(Env.m_fHour, 12.0f) << "the clock stands";
  EXPECT_EQ(Env.m_Pory[16].fFogFar, 2000.0f);

  Console.ProcessCommand("PoryUpdate", "1", false);
  Step(1, 1.0f);
  EXPECT_NEAR(Env.m_fFogFar, 1234.0f, 1.0f) << "the clock blends on from the edited preset";
}

TEST_F(Presets, SkyTexturesByWord) {
  Hours({10});
  Env.SetHour(10);
  Env.SetSkyTexture("foo");
  EXPECT_EQ(CountLogged("Unknown sky texture!"), 1);
  EXPECT_STREQ(Env.m_Pory[10].szSkyTexture, "") << "nothing changed";
  Env.SetSkyTexture("");
  Env.SetSkyTexture(nullptr);
  EXPECT_EQ(CountLogged("Unknown sky texture!"), 1);
  Env.SetSkyTexture("NOON");
  EXPECT_STREQ(Env.m_Pory[10].szSkyTexture, "sky_noon.tga");
  EXPECT_EQ(CountLogged("Env NIE stworzyl tekstury sky_noon.tga"), 1) << "no device to make it on";
  Env.SetSkyTexture("zachodzace");
  EXPECT_STREQ(Env.m_Pory[10].szSkyTexture, "zachodzace.tga");
}

TEST_F(Presets, TheSettersKeepTheirRanges) {
  Env.SetFogNear(50.0f);
  Env.SetFogFar(20.0f);
  EXPECT_EQ(Env.m_fFogFar, 51.0f) << "beyond the near";
  Env.ResetFogNear();
  Env.SetFogFar(0.5f);
  EXPECT_EQ(Env.m_fFogFar, 1.0f);
  Env.SetFogMaxOverlay(1.5f);
  EXPECT_EQ(Env.m_fFogMaxOverlay, 1.0f);
  Env.SetFogMaxOverlay(-1.0f);
  EXPECT_EQ(Env.m_fFogMaxOverlay, 0.0f);
  Env.SetFogCone(-2.0f);
  EXPECT_EQ(Env.m_fFogCone, 0.0f);
  // What a blend of absurd presets gives (no number) becomes the bound.
  const float nan = std::nanf("");
  Env.SetFogFar(nan);
  EXPECT_EQ(Env.m_fFogFar, 1.0f);
  Env.SetFogCone(nan);
  EXPECT_EQ(Env.m_fFogCone, 0.0f);
  Env.SetFogMaxOverlay(nan);
  EXPECT_EQ(Env.m_fFogMaxOverlay, 0.0f);
  Env.SetFogColour({1.0f, 0.5f, 0.0f});
  EXPECT_EQ(Variable("FogR"), 255.0f);
  EXPECT_EQ(Variable("FogG"), 127.5f);
  ExpectColourNear(Camera.m_vBackgroundColour, {1.0f, 127.0f / 255.0f, 0.0f}, 1e-6f);
  Env.SetSkyLightColour({0.2f, 0.4f, 1.0f});
  EXPECT_FLOAT_EQ(Variable("SkyLightB"), 255.0f);
  Env.SetSkyLightDirection({0.0f, -1.0f, 0.0f});
  Env.SetLensFlareDirection({1.0f, 0.0f, 0.0f});
  EXPECT_EQ(Env.m_vSkyLightDir.y, -1.0f);
  EXPECT_EQ(Env.m_vLensFlareDir.x, 1.0f);
}

TEST_F(Presets, TheSunsetColourTurnsRedBetween15And17) {
  const math::Float3 start = math::Float3{249.0f, 137.0f, 37.0f} * (1.0f / 255.0f);
  const math::Float3 end = math::Float3{240.0f, 90.0f, 2.0f} * (1.0f / 255.0f);
  struct Case {
    float hour;
    math::Float3 colour;
  } cases[] = {
      {14.99f, end}, {15.0f, start}, {16.0f, (start + end) * 0.5f}, {17.0f, end}, {3.0f, end}, {23.9f, end},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hour);
    Env.m_fHour = c.hour;
    ExpectColourNear(Env.GetSunsetColor(), c.colour, 1e-5f);
  }
}

}  // namespace
