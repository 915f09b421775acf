// The environment's block of a save slot: its 165 bytes in their order, the
// way back, a block cut short, and a damaged one.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "engine/core/save_stream.h"
#include "tests/world/env_fixture.h"

namespace {

// Distinct puts Env into a known state, Saved turns that state into bytes and At reads one value
// back out of them. Comparing two Saved results compares the whole saved state at once, so a field
// added to the block is covered as soon as Distinct sets it.
class EnvSave : public EnvTest {
 protected:
  // Every field of the block a value of its own.
  static void Distinct() {
    Env.m_vFogColor = {0.1f, 0.2f, 0.3f};
    Env.m_fSkyLightPower = 0.7f;
    Env.m_vSkyLightColor = {0.9f, 0.8f, 0.6f};
    Env.m_vSkyLightDir = {-0.5f, -0.7f, 0.5f};
    Env.m_vLensFlareDir = {0.3f, -0.9f, 0.1f};
    Env.m_bInitialised = true;
    // Has more digits than a float can hold, so a blend that passes through a float on its way
    // would come out changed.
    Env.m_dWeatherBlend = 0.123456789012345;
    Env.m_dwDayOfYear = 100;
    Env.m_dwDayInMonth = 9;
    Env.m_dwMonth = 3;
    Env.m_dwYear = 12;
    Env.m_dwPoraNext = 18;
    Env.m_dwPora = 12;
    Env.m_dwPoraFrames = 4321;
    Env.m_fFogMaxOverlay = 0.65f;
    Env.m_fWeather = 0.45f;
    Env.m_fWeatherTarget = 0.55f;
    Env.m_fWeatherPrev = 0.35f;
    Env.m_fHour = 13.25f;
    Env.m_fPoraElapsed = 1.25f;
    Env.m_fPoraFraction = 0.2083f;
    Env.m_fPoraDuration = 6.0f;
    Env.m_fClockSpeed = 24.0f;
    Env.m_fSkyFogCoef = 0.75f;
    Env.m_fSkyFogHeight = 1.5f;
    Env.m_fWindGust = 0.09f;
    Env.m_iAmbience = EEnv::kLightRain;
    Env.m_vWindDir = {0.6f, 0.0f, 0.8f};
    Env.m_vWindNextDir = {-0.8f, 0.0f, 0.6f};
  }
  static std::vector<uint8_t> Saved() {
    SaveStream stream;
    Env.Save(&stream);
    return stream.Bytes();
  }
  template <typename T>
  static T At(const std::vector<uint8_t>& bytes, size_t offset) {
    // Copied and not cast, because the single flag byte at 52 leaves the values after it at odd
    // offsets such as 53 and 61.
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
  }
};

// The offsets follow from the sizes: thirteen floats fill bytes 0 to 51, the flag is byte 52, the
// double takes 53 to 60, and 26 values of four bytes run from 61 to the end, 61 + 104 = 165.
TEST_F(EnvSave, TheBlockIs165BytesInItsOrder) {
  Distinct();
  const std::vector<uint8_t> block = Saved();
  // Stops the test on a wrong size, since At and the memcmp below do not check their offsets.
  ASSERT_EQ(block.size(), 165u);
  EXPECT_EQ(At<float>(block, 0), 0.1f) << "the fog colour first";
  EXPECT_EQ(At<float>(block, 12), 0.7f) << "the sky-light power";
  EXPECT_EQ(At<float>(block, 16), 0.9f) << "the sky-light colour";
  EXPECT_EQ(At<float>(block, 28), -0.5f) << "the sun's direction";
  EXPECT_EQ(At<float>(block, 40), 0.3f) << "the lens flare's";
  EXPECT_EQ(block[52], 1) << "the initialised flag";
  const double blend = Env.m_dWeatherBlend;
  EXPECT_EQ(std::memcmp(block.data() + 53, &blend, 8), 0) << "the weather blend, 8 raw bytes";
  EXPECT_EQ(At<uint32_t>(block, 61), 100u);
  EXPECT_EQ(At<uint32_t>(block, 65), 9u);
  EXPECT_EQ(At<uint32_t>(block, 69), 3u);
  EXPECT_EQ(At<uint32_t>(block, 73), 12u);
  EXPECT_EQ(At<uint32_t>(block, 77), 18u) << "the next preset";
  EXPECT_EQ(At<uint32_t>(block, 81), 12u) << "the current preset";
  EXPECT_EQ(At<uint32_t>(block, 85), 4321u);
  EXPECT_EQ(At<float>(block, 89), 0.65f);
  EXPECT_EQ(At<float>(block, 93), 0.45f);
  EXPECT_EQ(At<float>(block, 105), 13.25f) << "the hour";
  EXPECT_EQ(At<float>(block, 117), 6.0f) << "the blend's duration";
  EXPECT_EQ(At<float>(block, 121), 24.0f) << "the clock speed";
  EXPECT_EQ(At<float>(block, 133), 0.09f) << "the gust";
  EXPECT_EQ(At<int32_t>(block, 137), EEnv::kLightRain);
  EXPECT_EQ(At<float>(block, 141), 0.6f) << "the wind";
  EXPECT_EQ(At<float>(block, 161), 0.6f) << "the next wind's z, last";
}

TEST_F(EnvSave, ABlockReadBackRestoresEveryField) {
  Distinct();
  const std::vector<uint8_t> block = Saved();
  // Wipes what Distinct set, so that the equal bytes below can only come from Load. AtEnd with no
  // short read shows that Load takes exactly as much as Save writes.
  Env = EEnv();
  SaveStream stream(block);
  Env.Load(&stream);
  EXPECT_FALSE(stream.ShortRead());
  EXPECT_TRUE(stream.AtEnd());
  EXPECT_EQ(Saved(), block);
  EXPECT_EQ(Env.m_fHour, 13.25f);
  EXPECT_EQ(Env.m_dwYear, 12u);
}

TEST_F(EnvSave, AShortBlockChangesNothingAndNoStreamReadsNothing) {
  Distinct();
  std::vector<uint8_t> block = Saved();
  Env = EEnv();
  const std::vector<uint8_t> fresh = Saved();
  // One byte short, so only the last float is incomplete. Load must still take none of the whole
  // values before it, and Env stays as it was.
  block.resize(164);
  SaveStream stream(block);
  Env.Load(&stream);
  EXPECT_TRUE(stream.ShortRead());
  EXPECT_EQ(Saved(), fresh);
  Env.Save(nullptr);
  Env.Load(nullptr);
  EXPECT_EQ(Saved(), fresh);
}

TEST_F(EnvSave, ADamagedBlockKeepsTheClockInItsRanges) {
  Distinct();
  std::vector<uint8_t> block = Saved();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The type of the value decides how many bytes are overwritten, so the integers below are
  // spelled with their width; a wider type would spill into the next field.
  auto put = [&block](size_t offset, auto value) { std::memcpy(block.data() + offset, &value, sizeof value); };
  put(61, uint32_t{400});   // day of year
  put(69, uint32_t{77});    // month
  put(77, uint32_t{1000});  // next preset
  put(81, uint32_t{25});    // current preset
  put(93, 7.5f);            // weather
  put(105, nan);            // hour
  put(121, nan);            // clock speed
  put(137, int32_t{42});    // ambience
  SaveStream stream(block);
  Env.Load(&stream);
  // Two kinds of repair follow. The day and the presets wrap round: 400 % 183 = 34, 1000 % 24 = 16
  // and 25 % 24 = 1. The weather of 7.5 and the two NaNs fall to 0, and the ambience of 42 ends at
  // kHeavyRain.
  EXPECT_EQ(Env.m_dwDayOfYear, 400u % 183u);
  // The month of 77 is replaced by one worked out from the repaired day: day 34 is past the 30
  // days of month 0, which leaves month 1, day 4, both counted from 0.
  EXPECT_EQ(Env.m_dwMonth, 1u) << "the calendar of day 34";
  EXPECT_EQ(Env.m_dwDayInMonth, 4u);
  EXPECT_EQ(Env.m_dwPoraNext, 1000u % 24u);
  EXPECT_EQ(Env.m_dwPora, 1u);
  EXPECT_EQ(Env.m_fWeather, 0.0f);
  EXPECT_EQ(Env.m_fHour, 0.0f);
  EXPECT_EQ(Env.m_fClockSpeed, 0.0f);
  EXPECT_EQ(Env.m_iAmbience, EEnv::kHeavyRain);
  Step(10, 1.0f);  // and the clock runs on without leaving its tables
}

}  // namespace
