#pragma once
// A sound device at the priority level on a test window, on the virtual
// clock, with helpers for the formats and buffers the tests make.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/os/clock.h"
#include "platform/sound/device.h"
#include "platform/sound/faults.h"
#include "tests/support/wave_files.h"

class SoundDevice : public testing::Test {
 public:
  void SetUp() override {
    os::UseVirtualClock(true);
    window = testing_support::CreateTestWindow("SoundTest");
    ASSERT_EQ(sound::DirectSoundCreate8(&device), sound::DS_OK);
    ASSERT_EQ(device->SetCooperativeLevel(window, sound::DSSCL_PRIORITY), sound::DS_OK);
  }
  void TearDown() override {
    for (auto* b : made3D) b->Release();
    for (auto* b : made) b->Release();
    sound::ReleaseAndNull(listener);
    sound::ReleaseAndNull(device);
    sound::ClearFaults();
    os::DestroyWindow(window);
  }

  static sound::WaveFormat Pcm(uint16_t channels, uint32_t rate, uint16_t bits = 16) {
    const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    return {sound::WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0};
  }
  // A secondary buffer, released at the end of the test; null on a refusal.
  sound::Buffer* Make(uint32_t flags, const sound::WaveFormat& format, uint32_t bytes) {
    sound::Buffer* b = nullptr;
    sound::BufferDesc desc{flags, bytes, &format};
    if (device->CreateSoundBuffer(desc, &b) == sound::DS_OK) made.push_back(b);
    return b;
  }
  // A buffer holding the 16-bit samples.
  sound::Buffer* Filled(uint32_t flags, const std::vector<int16_t>& samples, uint32_t rate, uint16_t channels = 1) {
    sound::Buffer* b = Make(flags, Pcm(channels, rate), static_cast<uint32_t>(samples.size() * 2));
    if (b) Write(b, 0, samples.data(), static_cast<uint32_t>(samples.size() * 2));
    return b;
  }
  static void Write(sound::Buffer* b, uint32_t offset, const void* bytes, uint32_t size) {
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    ASSERT_EQ(b->Lock(offset, size, &p1, &n1, &p2, &n2, 0), sound::DS_OK);
    std::memcpy(p1, bytes, n1);
    if (p2) std::memcpy(p2, static_cast<const uint8_t*>(bytes) + n1, n2);
    ASSERT_EQ(b->Unlock(p1, n1, p2, n2), sound::DS_OK);
  }
  sound::Buffer3D* Query3D(sound::Buffer* b) {
    sound::Buffer3D* b3 = nullptr;
    if (b && b->QueryInterface(&b3) == sound::DS_OK) made3D.push_back(b3);
    return b3;
  }
  // The listener, as the game gets it: from a 3D primary buffer it lets go.
  sound::Listener* GetListener() {
    sound::Buffer* primary = nullptr;
    sound::BufferDesc desc{sound::DSBCAPS_PRIMARYBUFFER | sound::DSBCAPS_CTRL3D, 0, nullptr};
    EXPECT_EQ(device->CreateSoundBuffer(desc, &primary), sound::DS_OK);
    if (primary) {
      EXPECT_EQ(primary->QueryInterface(&listener), sound::DS_OK);
    }
    sound::ReleaseAndNull(primary);
    return listener;
  }
  bool Playing(sound::Buffer* b) {
    uint32_t status = 0;
    b->GetStatus(status);
    return status & sound::DSBSTATUS_PLAYING;
  }
  uint32_t PlayCursor(sound::Buffer* b) {
    uint32_t play = 0, write = 0;
    b->GetCurrentPosition(&play, &write);
    return play;
  }

  os::WindowHandle window = nullptr;
  sound::Device* device = nullptr;
  sound::Listener* listener = nullptr;
  std::vector<sound::Buffer*> made;
  std::vector<sound::Buffer3D*> made3D;
};
