// One second of the mix with 64 playing 3D buffers (volume, distance and
// side from the listener, resampling from their own rates), against the
// floor: a plain loop that sums the same samples into the same output
// without volume, pan or resampling. The ratio of the two is the mixer's
// cost over the bare adds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/os/window.h"
#include "platform/sound/device.h"
#include "platform/sound/mixer.h"

namespace {

constexpr int kBuffers = 64;
constexpr uint32_t kSourceRate = 22050;
constexpr size_t kOutputFrames = sound::kMixRate;  // one second

// A second of a different tone for each buffer.
std::vector<std::vector<int16_t>> Tones() {
  // Buffer b sounds at 200 + 37 * b Hz, from 200 up to 2531 for b = 63, well under half the source
  // rate. Each is a whole number of cycles in the one second held, so a looping buffer has no jump
  // at its seam.
  std::vector<std::vector<int16_t>> tones(kBuffers, std::vector<int16_t>(kSourceRate));
  for (int b = 0; b < kBuffers; ++b)
    for (uint32_t i = 0; i < kSourceRate; ++i)
      tones[b][i] = static_cast<int16_t>(3000.0 * std::sin(2.0 * 3.14159265 * (200.0 + 37.0 * b) * i / kSourceRate));
  return tones;
}

// All buffers are made, filled and started before the timed loop, so an iteration measures Render
// alone.
void Mix64Buffers3D(benchmark::State& state) {
  os::WindowClass wc;
  wc.procedure = os::DefWindowProc;
  wc.className = "SoundBench";
  os::RegisterClassEx(wc);
  os::WindowHandle window = os::CreateWindowEx(0, "SoundBench", "SoundBench", os::WS_POPUP, 0, 0, 64, 64, nullptr,
                                               nullptr, nullptr, nullptr);
  sound::Device* device = nullptr;
  sound::DirectSoundCreate8(&device);
  device->SetCooperativeLevel(window, sound::DSSCL_PRIORITY);
  device->SetPacing(sound::Pacing::Callback);
  sound::Buffer* primary = nullptr;
  device->CreateSoundBuffer({sound::DSBCAPS_PRIMARYBUFFER | sound::DSBCAPS_CTRL3D, 0, nullptr}, &primary);
  sound::Listener* listener = nullptr;
  primary->QueryInterface(&listener);
  // The primary buffer was needed just to reach the listener, which holds a reference of its own.
  primary->Release();
  listener->SetRolloffFactor(0.4f, sound::DS3D_IMMEDIATE);

  const std::vector<std::vector<int16_t>> tones = Tones();
  // Mono 16-bit PCM: 2 bytes a sample, so 22050 * 2 = 44100 bytes a second.
  const sound::WaveFormat format{sound::WAVE_FORMAT_PCM, 1, kSourceRate, kSourceRate * 2, 2, 16, 0};
  const uint32_t flags = sound::DSBCAPS_CTRL3D | sound::DSBCAPS_CTRLVOLUME | sound::DSBCAPS_CTRLFREQUENCY;
  std::vector<sound::Buffer*> buffers;
  std::vector<sound::Buffer3D*> buffers3D;
  for (int b = 0; b < kBuffers; ++b) {
    sound::Buffer* buffer = nullptr;
    device->CreateSoundBuffer({flags, kSourceRate * 2, &format}, &buffer);
    void* bytes = nullptr;
    uint32_t size = 0;
    buffer->Lock(0, 0, &bytes, &size, nullptr, nullptr, sound::DSBLOCK_ENTIREBUFFER);
    // The whole buffer is locked, and its 44100 bytes match the 22050 samples of one tone, so the
    // copy stays inside the vector. Changing either size means changing both.
    std::memcpy(bytes, tones[b].data(), size);
    buffer->Unlock(bytes, size, nullptr, 0);
    // In hundredths of a decibel: from -6 dB for the first buffer to -18.6 dB for the last.
    buffer->SetVolume(-600 - 20 * b);
    // Rates run from 22050 to 31500 Hz, a different one for each buffer.
    buffer->SetFrequency(kSourceRate + 150 * b);
    sound::Buffer3D* b3 = nullptr;
    buffer->QueryInterface(&b3);
    // Spreads the buffers 360 / 64 = 5.625 degrees apart on a circle of radius 30, between the
    // minimum distance of 8 and the maximum of 80, where distance lowers the volume.
    const float angle = 6.2831853f * b / kBuffers;
    b3->SetPosition(30.0f * std::cos(angle), 0.0f, 30.0f * std::sin(angle), sound::DS3D_IMMEDIATE);
    b3->SetMinDistance(8.0f, sound::DS3D_IMMEDIATE);
    b3->SetMaxDistance(80.0f, sound::DS3D_IMMEDIATE);
    // Looping is needed: at 31500 Hz a tone lasts 22050 / 31500 = 0.7 s, less than the second
    // rendered.
    buffer->Play(0, 0, sound::DSBPLAY_LOOPING);
    buffers.push_back(buffer);
    buffers3D.push_back(b3);
  }
  std::vector<int16_t> out(kOutputFrames * 2);
  for (auto _ : state) {
    device->Render(out.data(), kOutputFrames);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kOutputFrames * kBuffers);
  for (auto* b3 : buffers3D) b3->Release();
  for (auto* b : buffers) b->Release();
  listener->Release();
  device->Release();
  os::DestroyWindow(window);
}

void PlainSumFloor(benchmark::State& state) {
  const std::vector<std::vector<int16_t>> tones = Tones();
  // Floats, because 64 tones of peak 3000 can add up to 192000, far past the 16-bit range.
  std::vector<float> mix(kOutputFrames * 2);
  std::vector<int16_t> out(kOutputFrames * 2);
  for (auto _ : state) {
    std::fill(mix.begin(), mix.end(), 0.0f);
    for (const std::vector<int16_t>& tone : tones) {
      size_t at = 0;
      for (size_t i = 0; i < kOutputFrames; ++i) {
        const float s = tone[at];
        mix[2 * i] += s;
        mix[2 * i + 1] += s;
        // Starts the tone over at its end, since an output second may hold more frames than the
        // tone has samples.
        if (++at == tone.size()) at = 0;
      }
    }
    sound::ToPcm16(mix.data(), out.data(), out.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kOutputFrames * kBuffers);
}

BENCHMARK(PlainSumFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(Mix64Buffers3D)->Unit(benchmark::kMillisecond);

}  // namespace
