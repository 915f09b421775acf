// The weather and its forecast, the ambient sound of the hour and the
// weather, and the new year's clean-up of loose objects.
#include <gtest/gtest.h>

#include <string>

#include "audio/sound_mgr.h"
#include "engine/core/console.h"
#include "engine/engine_object.h"
#include "engine/main_game.h"
#include "physics/physics.h"
#include "platform/os/random.h"
#include "render/env_probe.h"
#include "tests/world/env_fixture.h"

namespace {

// Drives the global Env by hand: the tests set the hour, the frame number, the frame time or the
// forecast, make one call and read the result back from Env, EnvProbe or EngineObject. The weather
// tests rest on a move lasting 100 seconds, after which the next one aims at weather[0]. The
// ambience tests put the sound files in place before the first update. The clean-up test needs a
// physics world, because a loose object is one with a dynamic body.
class Weather : public EnvTest {
 protected:
  // The frame time is set once and stays for the whole run, so the simulated time is frames *
  // seconds.
  static void Frames(int frames, float seconds) {
    Engine.m_fFrameTime = seconds;
    for (int i = 0; i < frames; ++i) Env.UpdateWeather();
  }
};

TEST_F(Weather, TheWeatherMovesToTodaysForecastOverAHundredSeconds) {
  g_PlayerData.weather[0] = 1.0f;
  Frames(99, 1.0f);
  EXPECT_EQ(Env.m_fWeather, 0.2f) << "the move to 0.2 runs out first";
  Frames(2, 1.0f);
  ASSERT_EQ(Env.m_fWeatherTarget, 1.0f) << "re-targeted at today's forecast";
  EXPECT_EQ(Env.m_fWeatherPrev, 0.2f);
  // Half of the 100 seconds from 0.2 to 1 gives 0.2 + 0.8 * 0.5 = 0.6. One frame moves the weather
  // by 0.008, so the tolerance of 0.01 allows being one frame off.
  Frames(50, 1.0f);
  EXPECT_NEAR(Env.m_fWeather, 0.6f, 0.01f) << "halfway, linearly";
  Frames(50, 1.0f);
  EXPECT_NEAR(Env.m_fWeather, 1.0f, 0.01f);
}

TEST_F(Weather, TheConsoleSetsTheWeatherAtOnceForTheWholeDay) {
  g_PlayerData.weather[0] = 0.0f;
  EnvProbe.m_nTimeStep = 7;
  Console.ProcessCommand("Weather", "2", false);
  EXPECT_EQ(Env.m_fWeather, 1.0f) << "clamped to 1";
  EXPECT_EQ(Env.m_fWeatherTarget, 1.0f);
  EXPECT_EQ(g_PlayerData.weather[0], 1.0f);
  EXPECT_EQ(Env.m_dWeatherBlend, 1.0);
  EXPECT_EQ(EnvProbe.m_nTimeStep, EEnvProbe::kForceStep) << "the probe draws the new sky";
  // Three rounds of 100 seconds cover several moves. Had the command left weather[0] at the 0 set
  // above, the next move would pull the weather back down.
  for (int i = 0; i < 3; ++i) {
    Frames(100, 1.0f);
    EXPECT_EQ(Env.m_fWeather, 1.0f) << "the next move takes today's forecast, now 1";
  }
  Console.ProcessCommand("Weather", "-0.5", false);
  EXPECT_EQ(Env.m_fWeather, 0.0f);
}

// Four days in five are clear; of the fifth, 4 in 10 are clear too, 2 in 10
// full rain and 4 in 10 a random value: 0.88, 0.04 and 0.08.
TEST_F(Weather, TheForecastIsClearMostDaysAndRainsFully1In25) {
  // A fixed seed makes the draws repeatable. With 40000 days the clear share strays by about
  // 0.0016 (one standard deviation), well inside the tolerances below.
  os::srand(1);
  int clear = 0, rain = 0, between = 0;
  constexpr int kDays = 40000;
  for (int i = 0; i < kDays; ++i) {
    const float day = EEnv::DrawForecast();
    ASSERT_GE(day, 0.0f);
    ASSERT_LE(day, 1.0f);
    clear += day == 0.0f;
    rain += day == 1.0f;
    between += day > 0.0f && day < 1.0f;
  }
  EXPECT_NEAR(clear / double(kDays), 0.88, 0.01);
  EXPECT_NEAR(rain / double(kDays), 0.04, 0.005);
  EXPECT_NEAR(between / double(kDays), 0.08, 0.01);
}

TEST_F(Weather, ShiftingTheForecastDrawsANewDayAfterTomorrow) {
  os::srand(5);
  g_PlayerData.weather[0] = 0.3f;
  g_PlayerData.weather[1] = 0.6f;
  g_PlayerData.weather[2] = 0.9f;
  Env.ShiftForecast();
  EXPECT_EQ(g_PlayerData.weather[0], 0.6f);
  EXPECT_EQ(g_PlayerData.weather[1], 0.9f);
  // Seeding with 5 again replays the draw made inside ShiftForecast, so the expected value needs
  // no number written here. This holds as long as the shift's own draw is the first one after its
  // seeding.
  os::srand(5);
  EXPECT_EQ(g_PlayerData.weather[2], EEnv::DrawForecast());
}

class Ambience : public EnvTest {
 protected:
  void SetUp() override {
    EnvTest::SetUp();
    std::vector<std::string> names;
    for (const char* kind : {"day", "night", "light_rain", "heavy_rain"})
      for (const char* side : {"left", "right"})
        names.push_back(std::string("sfx\\ambient\\") + kind + "_ambience_" + side + ".wav");
    StartSound(names);
  }
  // A null record gives an empty string, so a test can compare the name before any sound has
  // started.
  static std::string Left() {
    const SoundRecord* left = EngineObject.m_hAmbient[0];
    return left ? left->szName : "";
  }
};

TEST_F(Ambience, NothingPlaysBeforeTheHundredthWorldFrame) {
  Env.m_fHour = 12.0f;
  MainGame.m_nFrame = 99;
  Env.UpdateAmbience();
  EXPECT_EQ(Env.m_iAmbience, EEnv::kNoAmbience);
  EXPECT_EQ(Left(), "");
  MainGame.m_nFrame = 100;
  Env.UpdateAmbience();
  EXPECT_EQ(Env.m_iAmbience, EEnv::kDay);
  EXPECT_EQ(Left(), "sfx\\ambient\\day_ambience_left.wav");
  ASSERT_NE(EngineObject.m_hAmbient[1], nullptr);
  EXPECT_STREQ(EngineObject.m_hAmbient[1]->szName, "sfx\\ambient\\day_ambience_right.wav");
}

TEST_F(Ambience, TheHourAndTheWeatherChooseThePair) {
  MainGame.m_nFrame = 100;
  // The rows sit on the limits: 5.4 is still night and 5.5 is day, 0.59 is dry and 0.6 is light
  // rain, 0.8 is still light and 0.81 is heavy. Rain wins over the hour, as the rows at 3.0 and
  // 12.0 show.
  struct Case {
    float hour, weather;
    int32_t ambience;
    const char* left;
  } cases[] = {
      {12.0f, 0.0f, EEnv::kDay, "sfx\\ambient\\day_ambience_left.wav"},
      {19.5f, 0.0f, EEnv::kNight, "sfx\\ambient\\night_ambience_left.wav"},
      {5.4f, 0.59f, EEnv::kNight, "sfx\\ambient\\night_ambience_left.wav"},
      {5.5f, 0.0f, EEnv::kDay, "sfx\\ambient\\day_ambience_left.wav"},
      {19.0f, 0.6f, EEnv::kLightRain, "sfx\\ambient\\light_rain_ambience_left.wav"},
      {3.0f, 0.8f, EEnv::kLightRain, "sfx\\ambient\\light_rain_ambience_left.wav"},
      {12.0f, 0.81f, EEnv::kHeavyRain, "sfx\\ambient\\heavy_rain_ambience_left.wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.hour) + " " + std::to_string(c.weather));
    Env.m_fHour = c.hour;
    Env.m_fWeather = c.weather;
    Env.UpdateAmbience();
    EXPECT_EQ(Env.m_iAmbience, c.ambience);
    EXPECT_EQ(Left(), c.left);
  }
  const SoundRecord* playing = EngineObject.m_hAmbient[0];
  Env.UpdateAmbience();
  EXPECT_EQ(EngineObject.m_hAmbient[0], playing) << "the same ambience is not started again";
}

class NewYear : public EnvTest {
 protected:
  void SetUp() override {
    EnvTest::SetUp();
    Physics.OnEnterWorld();
  }
  void TearDown() override {
    Physics.OnLeaveWorld();
    EnvTest::TearDown();
  }
  // A mesh object with a dynamic body.
  static HOBJECT Loose(const char* name, const math::Float3& position) {
    HOBJECT object = Mesh(name, position);
    Physics.AddBoxBody(object, 10.0f);
    // An object without a dynamic body is kept whatever its place, so a failed body would let the
    // checks for kept objects pass for the wrong reason.
    EXPECT_TRUE(Physics.IsBodyDynamic(object)) << name;
    return object;
  }
};

TEST_F(NewYear, LooseObjectsGoUnlessOfTheWorldNearHomeOrNearAVehicle) {
  HOBJECT stray = Loose("stray", {500.0f, 0.0f, 0.0f});
  HOBJECT placed = Loose("placed", {520.0f, 0.0f, 0.0f});
  // Nearly as far out as the stray, so the flag alone is what spares it.
  placed->bFromWorldFile = true;
  Mesh("home", {0.0f, 0.0f, 0.0f});
  HOBJECT nearHome = Loose("near_home", {89.0f, 0.0f, 0.0f});
  HOBJECT pastHome = Loose("past_home", {0.0f, 0.0f, 91.0f});
  HTRUCK truck;
  HOBJECT tractor = Mesh("tractor", {-300.0f, 0.0f, 0.0f});
  tractor->hTruck = &truck;
  HOBJECT byTractor = Loose("by_tractor", {-300.0f, 0.0f, 9.9f});
  HOBJECT pastTractor = Loose("past_tractor", {-300.0f, 0.0f, 10.1f});
  HOBJECT fixed = Mesh("fixed", {700.0f, 0.0f, 0.0f});  // no body

  Env.ClearStrayObjects();
  EXPECT_TRUE(stray->bMarkedForDeletion);
  EXPECT_FALSE(placed->bMarkedForDeletion);
  EXPECT_FALSE(nearHome->bMarkedForDeletion);
  EXPECT_TRUE(pastHome->bMarkedForDeletion);
  EXPECT_FALSE(byTractor->bMarkedForDeletion);
  EXPECT_TRUE(pastTractor->bMarkedForDeletion);
  EXPECT_FALSE(fixed->bMarkedForDeletion);
  EXPECT_FALSE(tractor->bMarkedForDeletion);
  // The truck is a local of this test, while the tractor object lives on until TearDown, so the
  // pointer is dropped before it dangles.
  tractor->hTruck = nullptr;
}

}  // namespace
