#include "audio/sound_mgr.h"

#include "engine/core/strings.h"

CSoundMgr SoundMgr;

void CSoundMgr::Init(os::WindowHandle) {}
void CSoundMgr::Release() { ReleaseAllSounds(); }
void CSoundMgr::Update() {}

bool CSoundMgr::IsSoundPlaying(SoundRecord* sound) { return sound && sound->bPlaying; }

void CSoundMgr::StopSound(SoundRecord* sound) {
  if (sound) sound->bPlaying = false;
}

void CSoundMgr::ReleaseSound(SoundRecord* sound) {
  m_Sounds.remove_if([sound](const SoundRecord& s) { return &s == sound; });
}

void CSoundMgr::ReleaseAllSounds() { m_Sounds.clear(); }

void CSoundMgr::SetSoundPosition(SoundRecord* sound, const math::Float3& position) {
  if (sound) sound->position = position;
}

void CSoundMgr::ClearWaveCache() {}
void CSoundMgr::PreloadWave(const char*) {}
void CSoundMgr::SetListenerPosition(const math::Float3& position) { m_vListener = position; }

void CSoundMgr::SetListener(const math::Float3& position, const math::Float3& front, const math::Float3& top) {
  m_vListener = position;
  m_vListenerFront = front;
  m_vListenerTop = top;
  ++m_nListenerCommits;
}

void CSoundMgr::SetMasterVolume(float volume) { m_fMasterVolume = volume; }
void CSoundMgr::Music_SetVolume(float volume) { m_fMusicVolume = volume; }
void CSoundMgr::Music_Stop() { m_bMusicPlaying = false; }
void CSoundMgr::Music_Release() { m_bMusicPlaying = false; }

SoundRecord* CSoundMgr::Play3D(const char* file, const math::Float3& position, float maxDistance, int mode) {
  if (!file || !file[0]) return nullptr;
  SoundRecord& sound = m_Sounds.emplace_back();
  CopyLeft(sound.szFile, file, sizeof sound.szFile - 1);
  sound.position = position;
  sound.fMaxDistance = maxDistance;
  sound.nMode = mode;
  sound.bPlaying = true;
  return &sound;
}

SoundRecord* PlaySound3DAt(float maxDistance, const char* file, const math::Float3& position, int mode, int, int) {
  return SoundMgr.Play3D(file, position, maxDistance, mode);
}

void PlaySound3DOnce(const char* file, const math::Float3& position, float maxDistance) {
  if (!file || !file[0]) return;
  ++SoundMgr.m_nPlayedOnce;
  SoundRecord& last = SoundMgr.m_LastPlayedOnce;
  CopyLeft(last.szFile, file, sizeof last.szFile - 1);
  last.position = position;
  last.fMaxDistance = maxDistance;
}
