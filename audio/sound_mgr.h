#pragma once
// Sounds: the sound device, the playing sounds and the cache of loaded waves.
#include <cstdint>
#include <list>

#include "platform/math/vector.h"
#include "platform/os/window.h"

// A 3D sound the manager keeps until it is released.
struct SoundRecord {
  char szFile[256] = {};
  math::Float3 position;
  float fMaxDistance = 0.0f;
  int32_t nMode = 0;  // 1 loops
  bool bPlaying = false;
};

class CSoundMgr {
 public:
  // Creates the sound device on the window.
  void Init(os::WindowHandle window);
  void Release();
  void Update();
  bool IsSoundPlaying(SoundRecord* sound);
  void StopSound(SoundRecord* sound);
  void ReleaseSound(SoundRecord* sound);  // stops and frees it
  void ReleaseAllSounds();
  void SetSoundPosition(SoundRecord* sound, const math::Float3& position);
  void ClearWaveCache();
  // Loads a wave into the cache so its first play does not wait for the file.
  void PreloadWave(const char* fileName);
  void SetListenerPosition(const math::Float3& position);
  // Places the 3D listener and commits the deferred listener settings.
  void SetListener(const math::Float3& position, const math::Float3& front, const math::Float3& top);
  void SetMasterVolume(float volume);  // 0..1
  void Music_SetVolume(float volume);  // 0..1
  bool Music_IsPlaying() const { return m_bMusicPlaying; }
  void Music_Stop();
  void Music_Release();

  // A sound started and kept (null when it cannot be made).
  SoundRecord* Play3D(const char* file, const math::Float3& position, float maxDistance, int mode);

  std::list<SoundRecord> m_Sounds;  // every kept sound
  uint32_t m_nPlayedOnce = 0;       // sounds played once and let go
  SoundRecord m_LastPlayedOnce;     // the latest of them
  // The listener as last placed, and how often it was committed whole.
  math::Float3 m_vListener, m_vListenerFront, m_vListenerTop;
  uint32_t m_nListenerCommits = 0;
  float m_fMasterVolume = 1.0f;
  float m_fMusicVolume = 1.0f;
  bool m_bMusicPlaying = false;
};

extern CSoundMgr SoundMgr;

// Creates, places and starts a 3D sound of the range and play mode (1
// loops); the caller keeps and releases it. Null on failure.
SoundRecord* PlaySound3DAt(float maxDistance, const char* file, const math::Float3& position, int mode, int, int);
// Plays the sound once at volume 1 and lets it go when it ends.
void PlaySound3DOnce(const char* file, const math::Float3& position, float maxDistance);
