#include "audio/music.h"

#include "audio/sound_mgr.h"

CMusic Music;

void CMusic::OnEnterWorld() { StopMusic(); }

void ResetMusicState() {}

void StopMusic() {
  SoundMgr.Music_Stop();
  SoundMgr.Music_Release();
}

void UpdateMusic() {}
