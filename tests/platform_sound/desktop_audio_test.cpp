// The mix through a desktop's audio device: SDL's dummy driver stands in
// for a sound card, pulling the mix on its own thread as a card would.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "platform/os/env.h"
#include "platform/sound/desktop.h"
#include "platform/sound/mixer.h"
#include "platform/sound/output.h"
#include "tests/platform_sound/sound_fixture.h"

using namespace sound;

namespace {

// Written by the audio thread, read once the device is gone.
class MemoryOutput : public Output {
 public:
  void Write(const int16_t* frames, size_t count) override { samples.insert(samples.end(), frames, frames + 2 * count); }
  std::vector<int16_t> samples;
};

class DesktopAudio : public SoundDevice {
 public:
  void SetUp() override {
    os::SetEnv("SDL_AUDIODRIVER", "dummy");
    std::string why;
    ASSERT_TRUE(UseDesktopAudio(why)) << why;
    SetOutput(&output);
    SoundDevice::SetUp();
  }
  void TearDown() override {
    SoundDevice::TearDown();
    ReleaseDesktopAudio();
    SetOutput(nullptr);
  }
  // Waits, on the real clock, until the device has played `frames`.
  bool Played(uint64_t frames) {
    for (int i = 0; i < 400 && device->Record().framesRun < frames; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return device->Record().framesRun >= frames;
  }
  MemoryOutput output;
};

TEST_F(DesktopAudio, TheDevicesThreadPullsTheMixAndTheOutputHearsWhatItPlayed) {
  const std::vector<int16_t> tone = testing_support::SineTone(440, 22050, 1.0, 12000);
  Buffer* b = Filled(DSBCAPS_CTRLVOLUME, tone, 22050);
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  os::AdvanceVirtualClock(5.0);  // the card's pace, not the clock's
  EXPECT_TRUE(Played(kMixRate / 10)) << "a tenth of a second is mixed within two seconds";
  const uint64_t framesRun = device->Record().framesRun;
  EXPECT_LT(framesRun, 5ull * kMixRate) << "the virtual clock did not pace it";
  ReleaseAndNull(device);  // the thread leaves the device
  ASSERT_GE(output.samples.size() / 2, framesRun);
  const int16_t peak = *std::max_element(output.samples.begin(), output.samples.end());
  EXPECT_NEAR(peak, 12000, 50) << "the tone was played";
}

TEST_F(DesktopAudio, APacedDeviceRefusesNoRenderAndAReleasedDesktopFollowsTheClockAgain) {
  EXPECT_TRUE(Played(1024));
  EXPECT_EQ(device->Record().refusalsMade, 0u);
  ReleaseDesktopAudio();
  const uint64_t before = device->Record().framesRun;
  os::AdvanceVirtualClock(0.5);
  EXPECT_NEAR(static_cast<double>(device->Record().framesRun - before), 0.5 * kMixRate, 1.0);
}

}  // namespace
