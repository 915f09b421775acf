// The mix of a device that follows the clock goes to the process's output:
// a WAV file with its sizes, or a test's own sink.
#include <cmath>

#include "platform/sound/mixer.h"
#include "platform/sound/output.h"
#include "tests/platform_sound/sound_fixture.h"
#include "tests/support/temp_dir.h"

using namespace sound;

namespace {

// A sink in memory collects the interleaved stereo mix of a clock-paced device, so that a test can
// compare it with the time that has run. The sink is set before the device exists and removed
// after the device is gone, and devices are flushed before the samples are read. The WAV tests
// write frames directly to a file, close it, and then check its header and data byte by byte.
class MemoryOutput : public Output {
 public:
  void Write(const int16_t* frames, size_t count) override { samples.insert(samples.end(), frames, frames + 2 * count); }
  std::vector<int16_t> samples;
};

// Reads a little-endian value. Each char goes through uint8_t first, as a signed one from 0x80 up
// would spread its sign over the higher bytes.
uint32_t U32At(const std::string& s, size_t at) {
  return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 | static_cast<uint8_t>(s[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}
uint16_t U16At(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}

class Capture : public SoundDevice {
 public:
  void SetUp() override {
    SetOutput(&output);
    SoundDevice::SetUp();
  }
  void TearDown() override {
    // The device goes first, while its sink is still set; the pointer is then cleared before
    // `output` itself is destroyed.
    SoundDevice::TearDown();
    SetOutput(nullptr);
  }
  MemoryOutput output;
};

TEST_F(Capture, AClockPacedDeviceWritesWhatPlayedAsTheClockRan) {
  const std::vector<int16_t> tone = testing_support::SineTone(500, 22050, 0.2, 12000);
  Buffer* b = Filled(DSBCAPS_CTRLVOLUME, tone, 22050);
  os::AdvanceVirtualClock(0.1);  // silence first
  b->Play(0, 0, 0);
  os::AdvanceVirtualClock(0.5);
  FlushDevices();
  ASSERT_NEAR(output.samples.size() / 2.0, 0.6 * kMixRate, 1.0);
  // Finds the loudest sample of either side between two times. The windows used below stay 0.01 s
  // or less clear of the tone's start at 0.1 s and its end at 0.3 s.
  auto peak = [&](double from, double to) {
    int16_t p = 0;
    for (size_t i = static_cast<size_t>(from * kMixRate) * 2; i < static_cast<size_t>(to * kMixRate) * 2; ++i)
      p = std::max<int16_t>(p, static_cast<int16_t>(std::abs(output.samples[i])));
    return p;
  };
  EXPECT_EQ(peak(0.0, 0.099), 0);
  EXPECT_NEAR(peak(0.11, 0.29), 12000, 20);
  EXPECT_EQ(peak(0.31, 0.6), 0) << "the one-shot ended after its 0.2 s";
  EXPECT_EQ(device->Record().framesRun, output.samples.size() / 2);
}

TEST(WaveFile, HoldsTheMixWithItsSizesOnceClosed) {
  testing_support::TempDir dir;
  std::unique_ptr<WaveFileOutput> file = WaveFileOutput::Create(dir / "mix.wav");
  ASSERT_NE(file, nullptr);
  std::vector<int16_t> frames(2 * 100);
  // Values rise from -10,000 to 9,900 in steps of 100, all different, so a misplaced sample would
  // show.
  for (size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<int16_t>(i * 100 - 10000);
  file->Write(frames.data(), 60);
  // 60 frames are 120 samples, so this second write goes on where the first stopped.
  file->Write(frames.data() + 120, 40);
  ASSERT_TRUE(file->Close());
  const std::string bytes = dir.Read("mix.wav");
  ASSERT_EQ(bytes.size(), 44u + 400u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  // The RIFF size leaves out its own first 8 bytes: 444 - 8 = 436.
  EXPECT_EQ(U32At(bytes, 4), 436u);
  EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(U32At(bytes, 16), 16u);
  EXPECT_EQ(U16At(bytes, 20), 1);
  EXPECT_EQ(U16At(bytes, 22), 2);
  EXPECT_EQ(U32At(bytes, 24), 44100u);
  EXPECT_EQ(U32At(bytes, 28), 176400u);
  EXPECT_EQ(U16At(bytes, 32), 4);
  EXPECT_EQ(U16At(bytes, 34), 16);
  EXPECT_EQ(bytes.substr(36, 4), "data");
  EXPECT_EQ(U32At(bytes, 40), 400u);
  // The last sample written, at byte 442, shows that the data of both writes arrived in order.
  EXPECT_EQ(static_cast<int16_t>(U16At(bytes, 44 + 2 * 199)), frames[199]);
}

TEST(WaveFile, IsNotMadeWhereNoFileCanBe) {
  testing_support::TempDir dir;
  // The missing folders are not created; the caller gets a null pointer and must check for it.
  EXPECT_EQ(WaveFileOutput::Create(dir / "no/such/folder/mix.wav"), nullptr);
}

}  // namespace
