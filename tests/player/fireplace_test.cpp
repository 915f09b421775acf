// The fireplace: lighting makes a point light that rises and flickers, a
// looping crackle and puffs of smoke; one fire at a time; it burns down
// after 7200 s and rain above 0.7 puts it out after 10 s of burning; the
// 33-byte block of the materials file keeps it, a damaged block harms
// nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "audio/sound_mgr.h"
#include "engine/core/save_stream.h"
#include "engine/engine.h"
#include "player/fireplace.h"
#include "tests/world/world_objects_fixture.h"
#include "world/env.h"

namespace {

using world_testing::Near;

// Drives the one global Fireplace through lighting, updates, putting out, saving and loading, and
// checks its fields against what it leaves in the world: light objects, sound records and running
// smoke effects. Time passes through Frames, which sets the engine's frame time by hand, so a test
// can stand exactly on a limit or just past it. The save tests compare Save's bytes with a block
// built by hand, and feed such blocks, whole, cut or damaged, to Load. Since the fire outlives a
// single test, teardown puts it out.
class FireplaceTest : public world_testing::WorldObjectsTest {
 protected:
  void SetUp() override {
    WorldObjectsTest::SetUp();
    StartSound({"sfx\\objects\\fireplace.wav"});
    // Puffs are counted as effects still running, so the smoke used here must not end during a
    // test.
    Effect("dymekflame", "Type Spark\nLife_Time -1\n");
    // Dry enough that a fire lit for more than ten seconds keeps burning unless a test raises the
    // value.
    Env.m_fWeather = 0.2f;
  }
  void TearDown() override {
    // Goes before the base teardown, while the world that holds the light and the sound is still
    // up; a fire left burning would reach the next test through the global.
    Fireplace.Extinguish();
    WorldObjectsTest::TearDown();
  }
  static HOBJECT Hearth(const math::Float3& at = {5.0f, 0.0f, 7.0f}) { return Place("meshes\\box.x", at); }
  // Calls Update alone, with no engine frame around it, so n calls add n * seconds to the burn
  // time: Frames(72, 100.0f) passes two hours in 72 calls.
  static void Frames(int n, float seconds) {
    Engine.m_fFrameTime = seconds;
    for (int i = 0; i < n; ++i) Fireplace.Update();
  }
  static int Sounds() {
    int n = 0;
    for (SoundRecord* s = SoundMgr.m_pFirstSound; s; s = s->pNext) ++n;
    return n;
  }
  static std::vector<uint8_t> Saved() {
    SaveStream stream;
    Fireplace.Save(&stream);
    return stream.Bytes();
  }
};

void Append(std::vector<uint8_t>& bytes, const void* data, size_t n) {
  const auto* b = static_cast<const uint8_t*>(data);
  bytes.insert(bytes.end(), b, b + n);
}

// The block as the file lays it out: the byte, the 12-byte id, three floats,
// a float 0 and an int 0.
std::vector<uint8_t> Block(uint8_t burning, const Pesel& id, float burn, float value, float target) {
  std::vector<uint8_t> bytes{burning};
  Append(bytes, &id, sizeof id);
  // Together with the byte and the id this gives 1 + 12 + 4 * 4 + 4 = 33 bytes, with no padding
  // between the fields.
  for (float f : {burn, value, target, 0.0f}) Append(bytes, &f, 4);
  const int32_t zero = 0;
  Append(bytes, &zero, 4);
  return bytes;
}

TEST_F(FireplaceTest, LightingMakesALightALoopingCrackleAndWaitsForTheFirstPuff) {
  HOBJECT hearth = Hearth();
  Fireplace.Light(hearth);
  EXPECT_TRUE(Fireplace.IsBurning(hearth));
  EXPECT_FALSE(Fireplace.IsBurning(nullptr));
  EXPECT_EQ(Fireplace.GetObject(), hearth);
  EXPECT_TRUE(Near(Fireplace.m_vPosition, hearth->position));

  ASSERT_EQ(CountObjects(OBJ_LIGHT), 1);
  const HOBJECT light = Objects(OBJ_LIGHT)[0];
  EXPECT_EQ(Fireplace.m_hLight, light);
  EXPECT_TRUE(Near(light->position, {5.0f, 0.0f, 7.0f}));
  EXPECT_TRUE(Near(light->colour, {1.0f, 0.5f, 0.2f}, 0.0f));
  EXPECT_EQ(light->fRadius, 28.0f);
  EXPECT_EQ(light->fPower, 0.02f);
  EXPECT_EQ(light->flags, 1u);
  EXPECT_STREQ(light->szFileName, "");

  const SoundRecord* sound = Fireplace.m_pSound;
  ASSERT_NE(sound, nullptr);
  EXPECT_STREQ(sound->szName, "sfx\\objects\\fireplace.wav");
  EXPECT_TRUE(sound->bLoop);
  EXPECT_NE(sound->p3DBuffer, nullptr);
  EXPECT_EQ(sound->fMaxDistance, 40.0f);
  EXPECT_TRUE(Near(sound->position, {5.0f, 0.0f, 7.0f}));
  EXPECT_TRUE(SoundMgr.IsSoundPlaying(Fireplace.m_pSound));

  EXPECT_EQ(Fireplace.m_fBurnTime, 0.0f);
  // The flicker starts at the light's own first power and heads for 1, which is the rise a later
  // test follows.
  EXPECT_EQ(Fireplace.m_fFlickerValue, 0.02f);
  EXPECT_EQ(Fireplace.m_fFlickerTarget, 1.0f);
  // The first wait may last up to 0.8 s, while the later ones stay below 0.6 s.
  EXPECT_GE(Fireplace.m_fSmokeTimer, 0.2f);
  EXPECT_LT(Fireplace.m_fSmokeTimer, 0.8f);
}

TEST_F(FireplaceTest, NothingIsLitAtANullOrUnusedObject) {
  Fireplace.Light(nullptr);
  // Made outside the engine and left in its default state: a pointer that is not null is not
  // enough for a fire.
  StrObject unused;
  Fireplace.Light(&unused);
  EXPECT_EQ(Fireplace.GetObject(), nullptr);
  EXPECT_EQ(CountObjects(OBJ_LIGHT), 0);
  EXPECT_EQ(Sounds(), 0);
}

TEST_F(FireplaceTest, TheLightRisesToOneInAboutASecondThenFlickersUpToOnePointThree) {
  Fireplace.Light(Hearth());
  // The power rises by one a second: 0.02 + 0.5 = 0.52. The 0.48 s after that lands on the target
  // 1, and reaching it makes Update draw a new target from 1 up to 1.3.
  Frames(1, 0.5f);
  EXPECT_NEAR(Fireplace.m_hLight->fPower, 0.52f, 1e-6f);
  Frames(1, 0.48f);
  EXPECT_NEAR(Fireplace.m_hLight->fPower, 1.0f, 1e-6f);
  EXPECT_GE(Fireplace.m_fFlickerTarget, 1.0f);
  EXPECT_LT(Fireplace.m_fFlickerTarget, 1.3f);

  float low = 2.0f, high = 0.0f;
  int targets = 0;
  float target = Fireplace.m_fFlickerTarget;
  for (int i = 0; i < 400; ++i) {
    Frames(1, 0.025f);
    const float power = Fireplace.m_hLight->fPower;
    low = std::fmin(low, power);
    high = std::fmax(high, power);
    EXPECT_EQ(power, Fireplace.m_fFlickerValue);
    // A new target that happens to equal the last goes uncounted, so this counts the draws from
    // below.
    if (Fireplace.m_fFlickerTarget != target) ++targets;
    target = Fireplace.m_fFlickerTarget;
  }
  EXPECT_GE(low, 1.0f);
  EXPECT_LT(high, 1.3f);
  EXPECT_GT(targets, 10) << "a new target each time the last is reached";
}

TEST_F(FireplaceTest, SmokePuffsEveryFifthToThreeFifthsOfASecondAtTheFire) {
  const math::Float3 at{-3.0f, 1.0f, 2.0f};
  Fireplace.Light(Hearth(at));
  const float first = Fireplace.m_fSmokeTimer;
  // Leaves about 0.01 s on the timer, so there is no puff yet; the next 0.02 s takes it below 0,
  // which makes the puff and draws a new wait.
  Frames(1, first - 0.01f);
  EXPECT_EQ(RunningEffects("dymekflame"), 0);
  Frames(1, 0.02f);
  EXPECT_EQ(RunningEffects("dymekflame"), 1) << "at 0 or below";
  EXPECT_GE(Fireplace.m_fSmokeTimer, 0.2f);
  EXPECT_LT(Fireplace.m_fSmokeTimer, 0.6f);
  Frames(200, 0.05f);  // ten seconds: between 10 / 0.6 and 10 / 0.2 more
  const int puffs = RunningEffects("dymekflame") - 1;
  // A wait below 0.6 s ends within 12 frames of 0.05 s and one of 0.2 s takes 4, so 200 frames
  // bring 16 to 50 puffs.
  EXPECT_GE(puffs, 16);
  EXPECT_LE(puffs, 50);
  for (const strFXInstance& fx : FX.m_Instances) {
    if (!fx.m_bUsed) continue;
    EXPECT_TRUE(Near(fx.m_vPos, at));
  }
}

TEST_F(FireplaceTest, RainAbove0Point7PutsTheFireOutOnceItHasBurnedForTenSeconds) {
  const struct {
    float weather;
    // Exactly 0.7 keeps the fire, since the limit has to be passed.
    bool burningAfter;
  } cases[] = {{0.71f, false}, {0.7f, true}, {1.0f, false}};
  for (const auto& c : cases) {
    Env.m_fWeather = c.weather;
    Fireplace.Light(Hearth());
    // Twenty halves add up to exactly 10 in a float, so the fire stands on the limit and the 0.01
    // s further down takes it over.
    Frames(20, 0.5f);
    EXPECT_NE(Fireplace.GetObject(), nullptr) << c.weather << ": 10 s is not more than 10";
    EXPECT_GT(RunningEffects("dymekflame"), 0) << c.weather << ": smoke meanwhile";
    EXPECT_GT(Fireplace.m_hLight->fPower, 0.9f) << c.weather << ": and light";
    Frames(1, 0.01f);
    EXPECT_EQ(Fireplace.GetObject() != nullptr, c.burningAfter) << c.weather;
    EXPECT_EQ(CountObjects(OBJ_LIGHT), c.burningAfter ? 1 : 0) << c.weather;
    EXPECT_EQ(Sounds(), c.burningAfter ? 1 : 0) << c.weather;
    // Ends the fire of the 0.7 case; in the other two it is already out and the call changes
    // nothing.
    Fireplace.Extinguish();
  }
}

TEST_F(FireplaceTest, TheFireBurnsDownAfter7200Seconds) {
  Fireplace.Light(Hearth());
  // 72 * 100 is exactly 7200 s, which the fire survives; the 0.1 s after it does not pass
  // unnoticed.
  Frames(72, 100.0f);
  EXPECT_NE(Fireplace.GetObject(), nullptr);
  Frames(1, 0.1f);
  EXPECT_EQ(Fireplace.GetObject(), nullptr);
  EXPECT_EQ(Fireplace.m_hLight, nullptr);
  EXPECT_EQ(Fireplace.m_pSound, nullptr);
  EXPECT_EQ(CountObjects(OBJ_LIGHT), 0);
  EXPECT_EQ(Sounds(), 0);
  EXPECT_EQ(Fireplace.m_fBurnTime, 0.0f);
}

TEST_F(FireplaceTest, LightingASecondFireplacePutsTheFirstOut) {
  HOBJECT first = Hearth({0.0f, 0.0f, 0.0f}), second = Hearth({20.0f, 0.0f, 0.0f});
  Fireplace.Light(first);
  // Gives the first fire 5 s, so the 0 checked at the end shows that the second starts its own
  // count.
  Frames(10, 0.5f);
  Fireplace.Light(second);
  EXPECT_FALSE(Fireplace.IsBurning(first));
  EXPECT_TRUE(Fireplace.IsBurning(second));
  ASSERT_EQ(CountObjects(OBJ_LIGHT), 1) << "the first light is deleted";
  EXPECT_TRUE(Near(Objects(OBJ_LIGHT)[0]->position, {20.0f, 0.0f, 0.0f}));
  EXPECT_EQ(Sounds(), 1);
  EXPECT_EQ(Fireplace.m_fBurnTime, 0.0f);
}

TEST_F(FireplaceTest, TheBurnTimeCountsWithoutAFireAndStartsAgainWhenOneIsLitOrPutOut) {
  // No fire is lit, yet 10 * 0.5 = 5 s are counted. Light has to reset the time, or a new fire
  // would start partly burned down.
  Frames(10, 0.5f);
  EXPECT_EQ(Fireplace.m_fBurnTime, 5.0f);
  Fireplace.Light(Hearth());
  EXPECT_EQ(Fireplace.m_fBurnTime, 0.0f);
  Frames(4, 0.5f);
  Fireplace.Extinguish();
  EXPECT_EQ(Fireplace.m_fBurnTime, 0.0f);
  EXPECT_EQ(CountObjects(OBJ_LIGHT), 0);
  EXPECT_EQ(Sounds(), 0);
  Fireplace.Extinguish();  // nothing burns: nothing more happens
}

TEST_F(FireplaceTest, TheBlockHoldsTheFireInThirtyThreeBytes) {
  EXPECT_EQ(Saved(), Block(0, Pesel{}, 0.0f, 0.0f, 0.0f)) << "no fire";
  HOBJECT hearth = Hearth();
  Fireplace.Light(hearth);
  // Quarters add up exactly, 3 * 0.25 = 0.75, so the burn time can be compared byte for byte.
  Frames(3, 0.25f);
  const std::vector<uint8_t> bytes = Saved();
  ASSERT_EQ(bytes.size(), 33u);
  EXPECT_EQ(bytes, Block(1, hearth->pesel, 0.75f, Fireplace.m_fFlickerValue, Fireplace.m_fFlickerTarget));
  Fireplace.Save(nullptr);  // nothing for no stream
}

TEST_F(FireplaceTest, LoadingLightsTheSavedFireplaceWithItsBurnTimeAndFlicker) {
  HOBJECT hearth = Hearth();
  SaveStream block(Block(1, hearth->pesel, 123.5f, 0.8f, 1.25f));
  Fireplace.Load(&block);
  EXPECT_TRUE(Fireplace.IsBurning(hearth));
  EXPECT_EQ(CountObjects(OBJ_LIGHT), 1);
  EXPECT_EQ(Sounds(), 1);
  // Lighting alone leaves 0, 0.02 and 1, so these three values show that the saved ones replace
  // those of a fresh fire.
  EXPECT_EQ(Fireplace.m_fBurnTime, 123.5f);
  EXPECT_EQ(Fireplace.m_fFlickerValue, 0.8f);
  EXPECT_EQ(Fireplace.m_fFlickerTarget, 1.25f);
  // The zeros at the end must be read too, or data after the block would be read from the wrong
  // place.
  EXPECT_TRUE(block.AtEnd());
  EXPECT_TRUE(Logged("Fireplace load: ON"));
  Fireplace.Load(nullptr);  // nothing for no stream
}

TEST_F(FireplaceTest, AFireplaceThatIsGoneOrNotBurningIsNotLit) {
  HOBJECT hearth = Hearth();
  Pesel gone = hearth->pesel;
  // One changed part is enough for an id that matches no object here.
  gone.random += 1;
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {{"gone", Block(1, gone, 5.0f, 1.0f, 1.1f)}, {"out", Block(0, hearth->pesel, 5.0f, 1.0f, 1.1f)}};
  for (const auto& c : cases) {
    SaveStream block(c.bytes);
    Fireplace.Load(&block);
    EXPECT_EQ(Fireplace.GetObject(), nullptr) << c.what;
    EXPECT_EQ(CountObjects(OBJ_LIGHT), 0) << c.what;
    EXPECT_EQ(Fireplace.m_fBurnTime, 5.0f) << c.what << ": the values are read all the same";
    EXPECT_TRUE(block.AtEnd()) << c.what;
    EXPECT_TRUE(Logged("Fireplace load: OFF")) << c.what;
  }
}

TEST_F(FireplaceTest, ASavedFireJustBelowTwoHoursGoesOutWithinASecondOfLoading) {
  HOBJECT hearth = Hearth();
  // The loaded time counts on: 7199.5 s plus 10 * 0.1 s passes 7200 about halfway through the
  // frames.
  SaveStream block(Block(1, hearth->pesel, 7199.5f, 1.0f, 1.1f));
  Fireplace.Load(&block);
  ASSERT_NE(Fireplace.GetObject(), nullptr);
  Frames(10, 0.1f);
  EXPECT_EQ(Fireplace.GetObject(), nullptr);
}

TEST_F(FireplaceTest, AShortBlockChangesNothingAndDamagedValuesAreKeptInRange) {
  HOBJECT hearth = Hearth();
  Fireplace.Light(hearth);
  Frames(2, 0.5f);
  const float burn = Fireplace.m_fBurnTime;
  std::vector<uint8_t> bytes = Block(0, Pesel{}, 9.0f, 9.0f, 9.0f);
  // 20 bytes hold the burning byte, the id and the whole burn time, but only three of the flicker
  // value's four bytes. Load may apply nothing until the block is known to be complete, or this
  // one would put the fire out.
  bytes.resize(20);
  SaveStream shortBlock(bytes);
  Fireplace.Load(&shortBlock);
  EXPECT_TRUE(Fireplace.IsBurning(hearth));
  EXPECT_EQ(Fireplace.m_fBurnTime, burn);
  EXPECT_TRUE(Logged("Fireplace load: the block is cut short, the fire stays as it was"));

  const float nan = std::numeric_limits<float>::quiet_NaN();
  // NaN fails every ordering comparison, so a burn time of NaN would never exceed 7200; it becomes
  // 0. The value -5 is raised to 0 and the target 1e30 is cut to 1.3.
  SaveStream damaged(Block(1, hearth->pesel, nan, -5.0f, 1e30f));
  Fireplace.Load(&damaged);
  EXPECT_EQ(Fireplace.m_fBurnTime, 0.0f);
  EXPECT_EQ(Fireplace.m_fFlickerValue, 0.0f);
  EXPECT_EQ(Fireplace.m_fFlickerTarget, 1.3f);
  // Near -1e9 neighbouring floats lie 64 apart, so adding a short frame time would change nothing
  // and the count would never move.
  SaveStream forever(Block(1, hearth->pesel, -1e9f, 1.0f, 1.0f));
  Fireplace.Load(&forever);
  EXPECT_EQ(Fireplace.m_fBurnTime, 0.0f) << "no fire that never burns down";
}

}  // namespace
