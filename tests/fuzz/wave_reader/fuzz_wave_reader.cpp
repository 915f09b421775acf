// Sound files come from the game folder, so the WAVE reader takes them as
// untrusted bytes: any bytes as a ".wav" file are read or refused without
// reading past the file or trusting a chunk's size. What is read is a
// format the sound buffers play and no more data than the file held; it
// then makes a buffer and is mixed, so the mixer reads the wave too.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "audio/sound_wave.h"
#include "platform/os/window.h"
#include "platform/sound/device.h"
#include "tests/fuzz/fuzz_scratch.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

sound::Device* TheDevice() {
  static sound::Device* device = [] {
    os::WindowClass wc;
    wc.procedure = os::DefWindowProc;
    wc.className = "FuzzWave";
    os::RegisterClassEx(wc);
    os::WindowHandle window =
        os::CreateWindowEx(0, "FuzzWave", "FuzzWave", os::WS_POPUP, 0, 0, 64, 64, nullptr, nullptr, nullptr, nullptr);
    sound::Device* d = nullptr;
    sound::DirectSoundCreate8(&d);
    d->SetCooperativeLevel(window, sound::DSSCL_PRIORITY);
    d->SetPacing(sound::Pacing::Callback);
    return d;
  }();
  return device;
}

void MixIt(const CSoundWave& wave) {
  sound::Buffer* buffer = nullptr;
  const uint32_t flags = sound::DSBCAPS_CTRLVOLUME | sound::DSBCAPS_CTRLFREQUENCY |
                         (wave.m_Format.channels == 1 ? sound::DSBCAPS_CTRL3D : sound::DSBCAPS_CTRLPAN);
  if (FAILED(TheDevice()->CreateSoundBuffer({flags, wave.m_dwDataSize, &wave.m_Format}, &buffer))) return;
  void* bytes = nullptr;
  uint32_t size = 0;
  Check(buffer->Lock(0, 0, &bytes, &size, nullptr, nullptr, sound::DSBLOCK_ENTIREBUFFER) == sound::DS_OK);
  Check(size == wave.m_dwDataSize);
  std::memcpy(bytes, wave.m_pData.get(), size);
  buffer->Unlock(bytes, size, nullptr, 0);
  buffer->SetFrequency(wave.m_Format.samplesPerSec * 3 / 2 + 1);
  buffer->Play(0, 0, sound::DSBPLAY_LOOPING);
  int16_t mix[2 * 512];
  TheDevice()->Render(mix, 512);
  buffer->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::EnterScratchFolder();
  fuzzing::WriteFile("fuzz.wav", data, size);

  CSoundWave wave;
  if (!wave.LoadWaveFromFile("fuzz.wav")) {
    Check(wave.m_dwDataSize == 0 && !wave.m_pData && wave.m_Format.channels == 0 && wave.m_szFileName[0] == 0);
    return 0;
  }
  const sound::WaveFormat& f = wave.m_Format;
  Check(f.formatTag == sound::WAVE_FORMAT_PCM && (f.channels == 1 || f.channels == 2));
  Check((f.bitsPerSample == 8 || f.bitsPerSample == 16) && f.blockAlign == f.channels * f.bitsPerSample / 8);
  Check(wave.m_dwDataSize + 20u <= size);  // the RIFF header and two chunk heads at least
  MixIt(wave);
  return 0;
}
