// What the game's sounds sound like, measured on the mixed samples: a tone
// at the listener's left at the volume curve's level, the frequency
// setting, and real-world WAVE files no one here wrote (Debian's
// alsa-utils, which tools/setup installs).
#include <cmath>
#include <filesystem>

#include "platform/sound/mixer.h"
#include "tests/audio/sound_fixture.h"

namespace {

namespace fs = std::filesystem;

// Checks the sound that comes out rather than the settings that go in: a test starts a sound,
// pulls stereo samples straight from the device and measures their level or pitch. Playback moves
// on with the samples pulled, so the virtual clock stands still here. The recordings measured last
// are copied from this folder into the game folder, because the game opens names relative to it.
const char* const kAlsaSounds = "/usr/share/sounds/alsa";

class SoundMix : public SoundGame {
 protected:
  void SetUp() override {
    SoundGame::SetUp();
    Start();
    SoundMgr.m_pDevice->SetPacing(sound::Pacing::Callback);
  }
  // Returns interleaved left and right samples, so the vector holds two values per frame and half
  // its size is the frame count.
  std::vector<int16_t> Render(double seconds) {
    std::vector<int16_t> mix(static_cast<size_t>(seconds * sound::kMixRate) * 2);
    SoundMgr.m_pDevice->Render(mix.data(), mix.size() / 2);
    return mix;
  }
  // The root mean square of one channel, 0 for left and 1 for right, over a range given in frames.
  // The end is cut to the mix, and an empty range gives 0 instead of a division by zero.
  static double Rms(const std::vector<int16_t>& mix, int channel, size_t from = 0, size_t to = SIZE_MAX) {
    to = std::min(to, mix.size() / 2);
    double sum = 0.0;
    for (size_t i = from; i < to; ++i) sum += static_cast<double>(mix[2 * i + channel]) * mix[2 * i + channel];
    return to > from ? std::sqrt(sum / (to - from)) : 0.0;
  }
  // Counts rises through zero on the left channel, one for each cycle, so one second of a 440 Hz
  // tone gives about 440.
  static int Crossings(const std::vector<int16_t>& mix) {
    int n = 0;
    for (size_t i = 2; i < mix.size(); i += 2) n += mix[i - 2] < 0 && mix[i] >= 0;
    return n;
  }
};

TEST_F(SoundMix, AToneAtVolumeHalfAtTheListenersLeftIsLouderLeftAtTheCurvesLevel) {
  Tone("sfx/tone.wav", 1.0, 1000.0, 44100);
  SoundRecord* sound = SoundMgr.CreateSound3D("sfx\\tone.wav", false);
  ASSERT_NE(sound, nullptr);
  const math::Float3 left{-1, 0, 0};
  SoundMgr.SetSoundPosition(sound, &left);
  SoundMgr.SetSoundMaxDistance(sound, 80.0f);  // within the minimum distance of 8
  SoundMgr.PlaySound(sound, true);
  // Set after the position and range, because moving a sound works out its fade again and would
  // overwrite this factor.
  SoundMgr.SetSoundVolume(sound, 0.5f);  // until the next frame's fade
  SoundMgr.CommitDeferred();
  const std::vector<int16_t> mix = Render(0.5);
  const double toneRms = 10000.0 / std::sqrt(2.0);
  // A sine with a peak of 10000 has an RMS of 7071, and -20 dB is a tenth of that, so about 707 is
  // expected, within 7.
  EXPECT_NEAR(Rms(mix, 0), toneRms * 0.1, toneRms * 0.001) << "0.5 on the curve: -20 dB";
  EXPECT_LT(Rms(mix, 1), Rms(mix, 0) * 0.01);
}

// The sound loops, since the second render at double speed uses up two seconds of a one-second
// wave. 440 whole cycles fit the wave, so the seam adds no crossing.
TEST_F(SoundMix, TwiceTheFrequencySettingGivesTwiceTheZeroCrossings) {
  Tone("sfx/engine.wav", 1.0, 440.0, 22050);
  const math::Float3 here{0, 0, 1};
  SoundRecord* engine = PlaySound3DAt("sfx\\engine.wav", &here, 50.0f, true, true, false);
  ASSERT_NE(engine, nullptr);
  const int normal = Crossings(Render(1.0));
  EXPECT_NEAR(normal, 440, 2);
  SoundMgr.SetSoundFrequency(engine, 44100);
  EXPECT_NEAR(Crossings(Render(1.0)), 2 * normal, 2);
}

TEST_F(SoundMix, RealWorldWavesFromAlsaUtilsLoadAndPlayForTheirLength) {
  ASSERT_TRUE(fs::is_directory(kAlsaSounds)) << kAlsaSounds << " is missing: tools/setup installs alsa-utils";
  int played = 0;
  for (const auto& entry : fs::directory_iterator(kAlsaSounds)) {
    if (entry.path().extension() != ".wav") continue;
    const std::string name = "sfx\\" + entry.path().filename().string();
    fs::create_directories(fs::path(game.path()) / "sfx");
    fs::copy_file(entry.path(), fs::path(game.path()) / "sfx" / entry.path().filename());
    CSoundWave wave;
    ASSERT_TRUE(wave.LoadWaveFromFile(name.c_str())) << name;
    // Length in seconds is the data size over the bytes per second; it sets how long to render and
    // where silence must begin.
    const double seconds = static_cast<double>(wave.m_dwDataSize) / wave.m_Format.avgBytesPerSec;

    ASSERT_TRUE(SoundMgr.PreloadSound(name.c_str())) << name;
    PlaySound2DOnce(name.c_str());
    ASSERT_EQ(Count(), 1) << name;
    const std::vector<int16_t> mix = Render(seconds + 0.5);
    const size_t end = static_cast<size_t>(seconds * sound::kMixRate);
    EXPECT_GT(Rms(mix, 0, 0, end), 300.0) << name << " is heard";
    // Two frames of slack allow for rounding where the wave's rate is converted to the mixer's.
    EXPECT_EQ(Rms(mix, 0, end + 2), 0.0) << name << " ends after its " << seconds << " s";
    SoundMgr.Update();
    EXPECT_EQ(Count(), 0) << name;
    ++played;
  }
  // Without this a folder holding no waves would pass with nothing tested.
  EXPECT_GE(played, 5);
}

}  // namespace
