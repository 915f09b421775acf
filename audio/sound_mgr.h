#pragma once
// Sounds: the sound device, the playing sounds and the cache of loaded waves.
#include "platform/os/window.h"

struct SoundRecord;

class CSoundMgr {
 public:
  // Creates the sound device on the window.
  void Init(os::WindowHandle window);
  void Release();
  bool IsSoundPlaying(SoundRecord* sound);
  void StopSound(SoundRecord* sound);
  void ReleaseSound(SoundRecord* sound);  // stops and frees it
  void ReleaseAllSounds();
  void ClearWaveCache();
  // Loads a wave into the cache so its first play does not wait for the file.
  void PreloadWave(const char* fileName);
};

extern CSoundMgr SoundMgr;
