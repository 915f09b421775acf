#include "audio/sound_mgr.h"

CSoundMgr SoundMgr;

void CSoundMgr::Init(os::WindowHandle) {}
void CSoundMgr::Release() {}
bool CSoundMgr::IsSoundPlaying(SoundRecord*) { return false; }
void CSoundMgr::StopSound(SoundRecord*) {}
void CSoundMgr::ReleaseSound(SoundRecord*) {}
void CSoundMgr::ReleaseAllSounds() {}
void CSoundMgr::ClearWaveCache() {}
void CSoundMgr::PreloadWave(const char*) {}

void CSoundMgr::SetListener(const math::Float3& position, const math::Float3& front, const math::Float3& top) {
  m_vListenerPosition = position;
  m_vListenerFront = front;
  m_vListenerTop = top;
  ++m_nListenerCommits;
}
