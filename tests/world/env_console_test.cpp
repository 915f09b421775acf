// The environment's console commands: the calendar's and the hour's, which
// act once, and the clock's switches and the sky's numbers, which are set
// and replayed after a world entry and come back in the console's snapshot.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/console.h"
#include "render/env_probe.h"
#include "tests/world/env_fixture.h"

namespace {

using EnvConsole = EnvTest;

// Starts from -1, a value no test here expects, so a lookup that leaves it alone cannot pass for a
// match.
float Variable(const char* name) {
  float value = -1.0f;
  Console.GetVariable(name, value);
  return value;
}

TEST_F(EnvConsole, TheCalendarAndTheHourAct) {
  for (const char* name : {"day", "year", "Pora", "Weather", "poratexture"})
    EXPECT_TRUE(Console.IsActingCommand(name)) << name;
  // The commands count from 1 and Env from 0: day 41 is stored as 40, which falls in month 1, and
  // year 3 as 2.
  Console.ProcessCommand("day", "41", false);
  EXPECT_EQ(Env.m_dwDayOfYear, 40u) << "counted from 1";
  EXPECT_EQ(Env.m_dwMonth, 1u);
  Console.ProcessCommand("year", "3", false);
  EXPECT_EQ(Env.m_dwYear, 2u);
  EnvProbe.m_nTimeStep = 5;
  Console.ProcessCommand("Pora", "18", false);
  EXPECT_EQ(Env.m_fHour, 18.0f);
  EXPECT_EQ(EnvProbe.m_nTimeStep, EEnvProbe::kForceStep) << "the probe draws the new hour";
  // Read without a TakeSnapshot call, so the command itself has to bring the variable up to date.
  EXPECT_EQ(Variable("Pora"), 18.0f) << "the snapshot follows the hour";
  // An hour out of range is dropped, not clamped: 18 stays and does not become 0.
  Console.ProcessCommand("Pora", "-3", false);
  EXPECT_EQ(Env.m_fHour, 18.0f) << "no such hour";
  // The bare word becomes "sky_" + word + ".tga" and lands in the preset of the hour set above.
  Console.ProcessCommand("poratexture", "storm", false);
  EXPECT_STREQ(Env.m_Pory[18].szSkyTexture, "sky_storm.tga");
}

TEST_F(EnvConsole, TheClockSwitchesAndTheSkyNumbersAreSetAndShown) {
  // The readers capture nothing, so they convert to plain function pointers; the switches read as
  // 1 or 0 to share one float comparison.
  struct Case {
    const char* name;
    const char* value;
    float (*read)();
    float expected;
  } cases[] = {
      {"PoryUpdate", "0", [] { return Env.m_bPoryUpdate ? 1.0f : 0.0f; }, 0.0f},
      {"TestWywalania", "1", [] { return Env.m_bTestWywalania ? 1.0f : 0.0f; }, 1.0f},
      {"HDRAdd", "0.25", [] { return Env.m_fHDRAdd; }, 0.25f},
      {"SkyFogCoef", "0.5", [] { return Env.m_fSkyFogCoef; }, 0.5f},
      {"SkyFogHeight", "_2", [] { return Env.m_fSkyFogHeight; }, -2.0f},
      {"BloomPower", "0.75", [] { return Env.m_fBloomPower; }, 0.75f},
      {"BloomCone", "0.125", [] { return Env.m_fBloomCone; }, 0.125f},
      {"SkyLightPower", "0.6", [] { return Env.m_fSkyLightPower; }, 0.6f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(Console.IsActingCommand(c.name)) << "replayed after a world entry";
    // Values arrive as text, and an underscore stands for the minus sign: "_2" is read as -2.
    Console.ProcessCommand(c.name, c.value, false);
    EXPECT_FLOAT_EQ(c.read(), c.expected);
  }
  // The snapshot writes what the environment holds, whatever set it.
  Env.m_fBloomCone = 0.5f;
  // Both values differ from what the commands left (0.125 and 0), so the snapshot has to read Env
  // and not repeat the last command.
  Env.m_bPoryUpdate = true;
  Console.TakeSnapshot();
  EXPECT_EQ(Variable("BloomCone"), 0.5f);
  EXPECT_EQ(Variable("PoryUpdate"), 1.0f);
  EXPECT_EQ(Variable("TestWywalania"), 1.0f);
  EXPECT_FLOAT_EQ(Variable("SkyFogCoef"), 0.5f);
}

// The fixture has just assigned a new EEnv and no command runs, so these are its initial values;
// Day and Year are shown counted from 1.
TEST_F(EnvConsole, TheDefaultsAreTheEnvironmentsOwn) {
  Console.TakeSnapshot();
  EXPECT_EQ(Variable("PoryUpdate"), 1.0f) << "the clock runs";
  EXPECT_EQ(Variable("TestWywalania"), 0.0f);
  EXPECT_FLOAT_EQ(Variable("SkyFogCoef"), 0.8f);
  EXPECT_FLOAT_EQ(Variable("SkyFogHeight"), 1.0f);
  EXPECT_FLOAT_EQ(Variable("SkyLightPower"), 1.0f);
  EXPECT_EQ(Variable("HDRAdd"), 0.0f);
  EXPECT_EQ(Variable("Day"), 1.0f);
  EXPECT_EQ(Variable("Year"), 1.0f);
}

}  // namespace
