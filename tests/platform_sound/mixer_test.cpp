// What comes out of the mix, measured on the mixed samples: volume and pan
// in hundredths of a decibel, the frequency setting, DirectSound's 3D
// model (sides, minimum and maximum distance, rolloff), the deferred
// settings, and the source formats.
#include <cmath>

#include "platform/sound/mixer.h"
#include "tests/platform_sound/sound_fixture.h"

using namespace sound;

namespace {

// Looping tones of known level are played into a device that moves only when Render is called, and
// the interleaved stereo result is measured. Rms gives the level of one side and Crossings its
// pitch, so expected values can be worked out from decibels, distances and rates. Successive
// Render calls carry on from where the last one stopped, which lets a test change a setting and
// measure again. A deferred 3D setting has to be committed before the Render that should hear it.
constexpr uint32_t k2D = DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;
// The mute flag is absent here, unlike in the device tests, because the distance cases add it one
// by one.
constexpr uint32_t k3D = DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME;
constexpr double kAmplitude = 10000.0;
// The RMS of a sine is its peak over the square root of two, here about 7,071.
const double kToneRms = kAmplitude / std::sqrt(2.0);

class Mixing : public SoundDevice {
 public:
  void SetUp() override {
    SoundDevice::SetUp();
    // With callback pacing the clock no longer moves the buffers, so each test sets exactly how
    // many frames are mixed.
    device->SetPacing(Pacing::Callback);
    ASSERT_NE(GetListener(), nullptr);
  }
  std::vector<int16_t> Render(double seconds) {
    // The cast comes before the doubling, so the size is a whole number of stereo frames: 0.25 s
    // gives 11,025 frames and 22,050 samples.
    std::vector<int16_t> mix(static_cast<size_t>(seconds * kMixRate) * 2);
    device->Render(mix.data(), mix.size() / 2);
    return mix;
  }
  // A looping 1 kHz tone at 44.1 kHz, playing.
  Buffer* Tone(uint32_t flags, double hertz = 1000.0, uint32_t rate = 44100) {
    // One second holds a whole number of cycles for any whole hertz, so the loop joins without a
    // jump that would upset the measurements.
    Buffer* b = Filled(flags, testing_support::SineTone(hertz, rate, 1.0, kAmplitude), rate);
    if (b) b->Play(0, 0, DSBPLAY_LOOPING);
    return b;
  }
  // Channel 0 is left and 1 is right. The mix must not be empty, as the sum is divided by its
  // number of frames.
  static double Rms(const std::vector<int16_t>& mix, int channel) {
    double sum = 0.0;
    for (size_t i = channel; i < mix.size(); i += 2) sum += static_cast<double>(mix[i]) * mix[i];
    return std::sqrt(sum / (mix.size() / 2));
  }
  // Counts upward crossings only, so one for each cycle: 1 kHz over half a second gives about 500.
  // It starts at the second frame because it looks back one.
  static int Crossings(const std::vector<int16_t>& mix, int channel) {
    int n = 0;
    for (size_t i = channel + 2; i < mix.size(); i += 2) n += mix[i - 2] < 0 && mix[i] >= 0;
    return n;
  }
};

struct VolumeCase {
  const char* name;
  int32_t volume;
};

class VolumeLevels : public Mixing, public testing::WithParamInterface<VolumeCase> {};

TEST_P(VolumeLevels, ComeOutAtTheirAttenuationInDecibels) {
  Buffer* b = Tone(k2D);
  ASSERT_EQ(b->SetVolume(GetParam().volume), DS_OK);
  const std::vector<int16_t> mix = Render(0.5);
  // Volume is in hundredths of a decibel, so the exponent is volume / 2000: -600 gives 10^-0.3,
  // about 0.501. At -10,000 the formula would still leave a trace, but full silence is expected.
  const double expected = GetParam().volume <= -10000 ? 0.0 : kToneRms * std::pow(10.0, GetParam().volume / 2000.0);
  // The extra 1.0 allows for rounding to whole samples, which matters at -45 dB, where the level
  // is only about 40.
  EXPECT_NEAR(Rms(mix, 0), expected, kToneRms * 0.005 + 1.0);
  EXPECT_NEAR(Rms(mix, 1), expected, kToneRms * 0.005 + 1.0);
}

INSTANTIATE_TEST_SUITE_P(Mixing, VolumeLevels,
                         testing::Values(VolumeCase{"Full", 0}, VolumeCase{"Minus6dB", -600},
                                         VolumeCase{"Minus20dB", -2000}, VolumeCase{"Minus45dB", -4500},
                                         VolumeCase{"Silence", -10000}),
                         [](const testing::TestParamInfo<VolumeCase>& param) { return param.param.name; });

TEST_F(Mixing, APanToOneSideTakesTheOtherSideDown) {
  Buffer* b = Tone(k2D);
  // A pan of 2,000 is 20 dB off the left side, a factor of 0.1, while the right keeps its full
  // level.
  ASSERT_EQ(b->SetPan(2000), DS_OK);
  std::vector<int16_t> mix = Render(0.25);
  EXPECT_NEAR(Rms(mix, 1), kToneRms, kToneRms * 0.005);
  EXPECT_NEAR(Rms(mix, 0), kToneRms * 0.1, kToneRms * 0.005);
  ASSERT_EQ(b->SetPan(DSBPAN_LEFT), DS_OK);
  mix = Render(0.25);
  EXPECT_NEAR(Rms(mix, 0), kToneRms, kToneRms * 0.005);
  // At the end of the pan range the far side is exactly silent and not merely faint.
  EXPECT_EQ(Rms(mix, 1), 0.0);
}

TEST_F(Mixing, TwiceTheFrequencySettingGivesTwiceTheZeroCrossings) {
  Buffer* b = Tone(k3D | DSBCAPS_CTRLFREQUENCY, 1000.0, 22050);
  ASSERT_NE(b, nullptr);
  const int original = Crossings(Render(0.5), 0);
  EXPECT_NEAR(original, 500, 2);
  // The 22,050 Hz source now runs at twice its rate, so the 1 kHz tone sounds at 2 kHz and crosses
  // about 1,000 times in half a second.
  ASSERT_EQ(b->SetFrequency(44100), DS_OK);
  const int doubled = Crossings(Render(0.5), 0);
  EXPECT_NEAR(doubled, 2 * original, 2);
}

TEST_F(Mixing, A48kHzWaveIsResampledToThe441kHzOutput) {
  Tone(k2D, 1000.0, 48000);
  const std::vector<int16_t> mix = Render(0.5);
  // Without resampling, the tone would drop to 1000 x 44,100 / 48,000, about 919 Hz, and cross
  // only some 459 times.
  EXPECT_NEAR(Crossings(mix, 0), 500, 2) << "the pitch stays";
  EXPECT_NEAR(Rms(mix, 0), kToneRms, kToneRms * 0.01);
}

TEST_F(Mixing, A3DToneAtTheListenersLeftIsLouderOnTheLeftTillTheListenerTurns) {
  Buffer* b = Tone(k3D);
  Buffer3D* b3 = Query3D(b);
  ASSERT_EQ(b3->SetPosition(-1, 0, 0, DS3D_IMMEDIATE), DS_OK);
  std::vector<int16_t> mix = Render(0.25);
  EXPECT_NEAR(Rms(mix, 0), kToneRms, kToneRms * 0.005) << "within the minimum distance: full level";
  EXPECT_LT(Rms(mix, 1), Rms(mix, 0) * 0.01);

  // The listener now faces -z with the same top, so its left and right change places and the
  // source at x = -1 is on its right.
  ASSERT_EQ(listener->SetOrientation(0, 0, -1, 0, 1, 0, DS3D_IMMEDIATE), DS_OK);  // turned round
  mix = Render(0.25);
  EXPECT_LT(Rms(mix, 0), Rms(mix, 1) * 0.01);

  // Behind an unturned listener, but straight in front of this one, so both sides get the full
  // level.
  ASSERT_EQ(b3->SetPosition(0, 0, -1, DS3D_IMMEDIATE), DS_OK);  // now ahead
  mix = Render(0.25);
  EXPECT_NEAR(Rms(mix, 0), kToneRms, kToneRms * 0.005);
  EXPECT_NEAR(Rms(mix, 1), kToneRms, kToneRms * 0.005);
}

struct DistanceCase {
  const char* name;
  float distance, minDistance, maxDistance, rolloff;
  bool mute;
  // For example, a distance of 8 with a minimum of 2 and a rolloff of 0.4 gives (2/8)^0.4, about
  // 0.574.
  double level;  // (min / min(d, max)) ^ rolloff, worked out by hand
};

class Distances : public Mixing, public testing::WithParamInterface<DistanceCase> {};

TEST_P(Distances, FollowDirectSoundsModel) {
  const DistanceCase& c = GetParam();
  Buffer* b = Tone(k3D | (c.mute ? DSBCAPS_MUTE3DATMAXDISTANCE : 0));
  Buffer3D* b3 = Query3D(b);
  // The settings are all deferred so that the single commit below brings them into force together.
  b3->SetMinDistance(c.minDistance, DS3D_DEFERRED);
  b3->SetMaxDistance(c.maxDistance, DS3D_DEFERRED);
  b3->SetPosition(0, 0, c.distance, DS3D_DEFERRED);  // straight ahead
  listener->SetRolloffFactor(c.rolloff, DS3D_DEFERRED);
  listener->CommitDeferredSettings();
  const std::vector<int16_t> mix = Render(0.25);
  EXPECT_NEAR(Rms(mix, 0), kToneRms * c.level, kToneRms * 0.005 + 1.0);
  EXPECT_NEAR(Rms(mix, 1), kToneRms * c.level, kToneRms * 0.005 + 1.0);
}

// The cases past the maximum differ only in the mute flag: at 20 with a maximum of 10, the level
// stays at 1/10 without it and is 0 with it. At exactly 10 the muting has not begun. A rolloff of
// 0 makes the exponent 0, so the level stays 1 at every distance.
INSTANTIATE_TEST_SUITE_P(
    Mixing, Distances,
    testing::Values(DistanceCase{"AtTheMinimum", 2, 2, 100, 1, false, 1.0},
                    DistanceCase{"FourTimesTheMinimum", 8, 2, 100, 1, false, 0.25},
                    DistanceCase{"FourTimesTheMinimumAtTheGamesRolloff", 8, 2, 100, 0.4f, false, 0.5743491775},
                    DistanceCase{"PastTheMaximumItFallsNoFurther", 20, 1, 10, 1, false, 0.1},
                    DistanceCase{"PastTheMaximumItIsMuted", 20, 1, 10, 1, true, 0.0},
                    DistanceCase{"AtTheMaximumItIsStillHeard", 10, 1, 10, 1, true, 0.1},
                    DistanceCase{"NoRolloffNoFall", 50, 1, 100, 0, false, 1.0}),
    [](const testing::TestParamInfo<DistanceCase>& param) { return param.param.name; });

TEST_F(Mixing, ADeferredPositionIsHeardOnlyAfterTheCommit) {
  Buffer3D* b3 = Query3D(Tone(k3D));
  ASSERT_EQ(b3->SetPosition(3, 0, 0, DS3D_DEFERRED), DS_OK);  // to the right
  std::vector<int16_t> mix = Render(0.1);
  EXPECT_NEAR(Rms(mix, 0), Rms(mix, 1), 1.0) << "still at the listener";
  listener->CommitDeferredSettings();
  mix = Render(0.1);
  EXPECT_LT(Rms(mix, 0), Rms(mix, 1) * 0.01);
}

TEST_F(Mixing, BuffersAddUpAndClipAtFullScale) {
  Tone(k2D);
  Tone(k2D);
  std::vector<int16_t> mix = Render(0.1);
  // Two tones in step peak at 20,000, which still fits in 16 bits.
  EXPECT_NEAR(Rms(mix, 0), 2 * kToneRms, kToneRms * 0.01);
  Tone(k2D);
  Tone(k2D);
  // The render before lasted 100 whole cycles, so the new tones are in step with the old. Four
  // would reach 40,000 and must stop at 32,767, not wrap round to negative.
  mix = Render(0.1);
  int16_t peak = 0;
  for (int16_t s : mix) peak = std::max<int16_t>(peak, s);
  EXPECT_EQ(peak, 32767);
}

TEST_F(Mixing, EightBitAndStereoSourcesPlay) {
  Buffer* eight = Make(k2D, Pcm(1, 44100, 8), 4410);
  // 192 is 64 above the eight-bit midpoint of 128, and widening to 16 bits multiplies that by 256,
  // giving 16,384.
  std::vector<uint8_t> level(4410, 128 + 64);
  Write(eight, 0, level.data(), 4410);
  eight->Play(0, 0, DSBPLAY_LOOPING);
  std::vector<int16_t> mix = Render(0.01);
  EXPECT_EQ(mix[100], 64 * 256);
  EXPECT_EQ(mix[101], 64 * 256);
  // Stopped so that its constant level is not added to the stereo samples checked below.
  eight->Stop();

  std::vector<int16_t> sides(2 * 4410);
  for (size_t i = 0; i < sides.size(); i += 2) {
    sides[i] = 1000;
    sides[i + 1] = -3000;
  }
  Filled(k2D, sides, 44100, 2)->Play(0, 0, DSBPLAY_LOOPING);
  mix = Render(0.01);
  // Indexes 200 and 201 are the two sides of frame 100; each keeps its own value, with nothing
  // crossing over.
  EXPECT_EQ(mix[200], 1000);
  EXPECT_EQ(mix[201], -3000);
}

TEST_F(Mixing, AOneShotEndsInTheMixAtItsLastFrame) {
  Buffer* exact = Filled(k2D, std::vector<int16_t>(100, 5000), 44100);
  exact->Play(0, 0, 0);
  std::vector<int16_t> once(2 * 100);
  device->Render(once.data(), 100);
  // The buffer must stop in the same Render that plays its last frame, not at the start of the
  // next.
  EXPECT_FALSE(Playing(exact)) << "its end fell on the last frame asked for";

  Buffer* b = Filled(k2D, std::vector<int16_t>(100, 5000), 44100);
  b->Play(0, 0, 0);
  std::vector<int16_t> mix(2 * 200);
  device->Render(mix.data(), 200);
  EXPECT_EQ(mix[2 * 98], 5000);
  // Frame 100 is the first after the buffer's frames 0 to 99, and the rest of the request is
  // filled with silence.
  EXPECT_EQ(mix[2 * 100], 0);
  EXPECT_EQ(mix[2 * 199], 0);
  EXPECT_FALSE(Playing(b));
}

TEST_F(Mixing, WithCallbackPacingTheClockMovesNothing) {
  Buffer* b = Filled(k2D, std::vector<int16_t>(100, 5000), 44100);
  b->Play(0, 0, 0);
  // Five seconds is far more than the buffer's 100 frames, so any pull from the clock would have
  // ended it.
  os::AdvanceVirtualClock(5.0);
  EXPECT_TRUE(Playing(b));
  EXPECT_EQ(PlayCursor(b), 0u);
}

}  // namespace
