#pragma once
// Sounds: the sound device, the playing sounds and the cache of loaded waves.
#include "platform/math/vector.h"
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
  // Places the 3D listener and commits the deferred listener settings.
  void SetListener(const math::Float3& position, const math::Float3& front, const math::Float3& top);

  // The listener as last committed, and how often it was.
  math::Float3 m_vListenerPosition, m_vListenerFront, m_vListenerTop;
  uint32_t m_nListenerCommits = 0;
};

extern CSoundMgr SoundMgr;
