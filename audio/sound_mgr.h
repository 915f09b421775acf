#pragma once
// The sound manager: the sound device and its 3D listener, one record per
// sound that some part of the game created (one-shot 3D and 2D sounds that
// free themselves, kept sounds whose record the caller holds and releases),
// the volume curve, the per-frame distance fade, and the front door of the
// streamed music.
//
// Threads: the main thread and the field worker (the HUD's message sounds)
// both create sounds; the record list is kept under a lock, and a one-shot
// shortcut holds it from the creation to the start. Every device call also
// takes the music thread's semaphore while a music thread exists.
#include <cstdint>
#include <mutex>

#include "platform/math/vector.h"
#include "platform/os/result.h"
#include "platform/os/window.h"
#include "platform/sound/types.h"

namespace sound {
class Buffer;
class Buffer3D;
class Device;
class Listener;
}  // namespace sound
class CMusicThread;
class CSoundWave;

// One sound. The pointer is the caller's handle until ReleaseSound,
// ReleaseAllSounds or, for one-shots, the release after the sound ended.
struct SoundRecord {
  char szName[256] = {};  // the wave file, also the key for reloading a lost buffer
  sound::Buffer* pBuffer = nullptr;
  sound::WaveFormat format;
  uint8_t bOneShot = 0;  // freed once its buffer no longer plays
  uint8_t bLoop = 0;
  uint8_t bFrequencyControl = 0;
  float fVolumeFactor = 1.0f;
  float fBaseVolume = 1.0f;
  uint8_t bDistanceFade = 0;  // every 3D sound: faded by distance each frame
  uint8_t bVoice = 0;         // spoken lines: the voice volume, a stronger fade
  math::Float3 position;
  float fMaxDistance = 0.0f;
  sound::Buffer3D* p3DBuffer = nullptr;  // null for 2D sounds
  SoundRecord* pNext = nullptr;          // older
};

class CSoundMgr {
 public:
  // --- set-up and shutdown ---
  // Opens the sound device on the window; on a failure logs one of the four
  // "Sound Initialize Failed" lines and the game runs silent.
  void Init(os::WindowHandle window);
  // Every sound, the wave cache, the listener, the music and the device.
  void Release();
  void ReleaseAllSounds();
  void ClearWaveCache();
  // Loads the wave into the wave cache; false for a null name or a failed load.
  bool PreloadSound(const char* name);

  // --- creating sounds: null while the sound setting is off or
  // fast-forward is on, without a device, for an empty name, or when the
  // wave or its buffer cannot be made (logged) ---
  SoundRecord* NewSound(const char* name, uint32_t flags);
  SoundRecord* NewSound2D(const char* name, bool voice);
  // A 3D sound at the origin: faded by distance, max distance 80.
  SoundRecord* CreateSound3D(const char* name, bool frequencyControl);

  // --- one sound; a null record does nothing ---
  // From the current position; nothing while the sound setting is off or
  // fast-forward is on. A lost buffer is restored and filled again first.
  void PlaySound(SoundRecord* sound, bool loop);
  void StopSound(SoundRecord* sound);  // keeps the position
  void SetSoundPanCentre(SoundRecord* sound);
  bool IsSoundPlaying(SoundRecord* sound);
  // Stops and frees it; the caller's pointer dangles afterwards. A record
  // that is not in the list is left alone.
  void ReleaseSound(SoundRecord* sound);
  // 3D sounds only; a null position does nothing. Applies the fade.
  void SetSoundPosition(SoundRecord* sound, const math::Float3* position);
  // 3D sounds only: max distance (at least 1.0) and a tenth of it as min.
  void SetSoundMaxDistance(SoundRecord* sound, float distance);
  // The factor through the volume curve: full level 0 dB, half -20 dB, a
  // quarter -45, an eighth -70, silence -100, linear between.
  void SetSoundVolume(SoundRecord* sound, float factor);
  // Sounds made with frequency control only; clamped to 100..200000 Hz.
  void SetSoundFrequency(SoundRecord* sound, int hertz);
  // The fade by the distance to the listener, as the record's volume factor.
  void UpdateDistanceFade(SoundRecord* sound);

  // --- the listener (deferred until CommitDeferred) ---
  void SetListenerPosition(const math::Float3& position);
  void SetListenerOrientation(const math::Float3& front, const math::Float3& top);
  void CommitDeferred();

  // --- per frame and volume ---
  // The fade of every 3D sound, the commit, then the finished one-shots.
  void Update();
  void ReleaseFinishedSounds();
  // Master level = the square root of v; every sound's volume again.
  void SetMasterVolume(float v);

  // Restores a lost buffer, fills it with silence and the wave; 0, 1 for a
  // null wave or buffer, or the failing device result.
  HRESULT FillBuffer(CSoundWave* wave, sound::Buffer* buffer);
  // 1 when the buffer is not lost, 0 (and `restored`) once restored, or an
  // error: CO_E_NOTINITIALIZED for no buffer, DSERR_BUFFERLOST when a few
  // tries 20 ms apart did not bring it back.
  HRESULT RestoreBuffer(sound::Buffer* buffer, bool* restored);

  // --- the music (what plays is the music manager's choice) ---
  void Music_Play(const char* path, bool loop);
  void Music_Stop();
  void Music_Release();
  void Music_Pause();
  void Music_Resume();
  bool Music_IsPlaying();
  void Music_SetVolume(float v);

  // Holds the record list for a sequence of calls: other threads' creators
  // and the release of finished sounds wait meanwhile.
  [[nodiscard]] std::unique_lock<std::recursive_mutex> LockRecords() {
    return std::unique_lock<std::recursive_mutex>(m_RecordLock);
  }

  sound::Device* m_pDevice = nullptr;
  sound::Listener* m_pListener = nullptr;
  SoundRecord* m_pFirstSound = nullptr;  // the newest
  float m_fMasterLevel = 0.0f;
  CMusicThread* m_pMusicThread = nullptr;
  float m_fMusicVolume = 0.0f;
  math::Float3 m_vListenerPosition;

 private:
  std::recursive_mutex m_RecordLock;
};

extern CSoundMgr SoundMgr;

// Plays a 3D sound once at the position (none: at the origin) and lets it go
// when it ends. Nothing while the sound setting is off or fast-forward is on.
void PlaySound3DOnce(const char* name, const math::Float3* position, float maxDistance);
// Plays a 2D sound once, centred, and lets it go when it ends.
void PlaySound2DOnce(const char* name);
// Creates, places and starts a 3D sound the caller keeps and releases (a
// looping engine, fire or machine sound). Null for a null name or position,
// a file that does not exist, or a sound that cannot be made.
SoundRecord* PlaySound3DAt(const char* name, const math::Float3* position, float maxDistance, bool loop,
                           bool frequencyControl, bool voice);
