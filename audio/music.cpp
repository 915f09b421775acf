/*
 * Chooses the music and drives the sound manager with it. UpdateMusic applies the settings and
 * starts ambient tracks when nothing plays, while the jingles cut in at once; both go through
 * PlayMusicTrack. The flags in Music carry the pause, the pending request and the kind of track
 * from one call to the next.
 */
#include "audio/music.h"

#include <cstdio>

#include "audio/sound_mgr.h"
#include "engine/command_mgr.h"
#include "engine/core/console.h"
#include "engine/main_game.h"
#include "platform/os/random.h"
#include "world/env.h"

CMusic Music;

namespace {

constexpr float kPauseBelowVolume = 0.04f;
constexpr uint32_t kRequestsFromFrame = 50;
constexpr uint32_t kAmbientFromFrame = 52;
constexpr float kNightBeforeHour = 5.0f;
constexpr float kNightAfterHour = 20.0f;
constexpr int kDayTracks = 4;
constexpr int kNightTracks = 2;
constexpr int kAmbientOff = 0;
constexpr int kAmbientOnRequest = 1;

const char* const kWakeUpJingles[] = {"sfx\\jingles\\Asleep_awake_v1.ogg", "sfx\\jingles\\Asleep_awake_v2.ogg",
                                      "sfx\\jingles\\Asleep_awake_v3.ogg"};

}  // namespace

void CMusic::OnEnterWorld() { StopMusic(); }

void ResetMusicState() {}

// Leaves the flags in Music alone, so a pending ambient request survives a stop.
void StopMusic() {
  SoundMgr.Music_Stop();
  SoundMgr.Music_Release();
}

void PlayMusicTrack(const char* path) {
  if (SoundMgr.Music_IsPlaying()) StopMusic();
  if (path) SoundMgr.Music_Play(path, false);
}

// The flag is cleared so that UpdateMusic does not cut the jingle off when the ambient mode is 0.
void PlayWakeUpJingle() {
  PlayMusicTrack(kWakeUpJingles[os::rand() % 3]);
  Music.m_bAmbientPlaying = 0;
}

void PlayQuestDoneJingle() {
  PlayMusicTrack("sfx\\jingles\\Quest_done.ogg");
  Music.m_bAmbientPlaying = 0;
}

void PlayAmbientTrack() {
  // Both bounds are exclusive: 5.0 and 20.0 exactly are day, 20.5 is night.
  const bool night = Env.m_fHour < kNightBeforeHour || Env.m_fHour > kNightAfterHour;
  char file[64];
  if (night)
    std::snprintf(file, sizeof file, "music\\ambient_night%i.ogg", os::rand() % kNightTracks + 1);
  else
    std::snprintf(file, sizeof file, "music\\ambient_day%i.ogg", os::rand() % kDayTracks + 1);
  Console.Printf("Ambient track: %s", file);
  PlayMusicTrack(file);
  Music.m_bAmbientPlaying = 1;
}

void UpdateMusic() {
  if (!g_KeySettings.MusicOn) {
    if (SoundMgr.Music_IsPlaying()) StopMusic();
    return;
  }
  SoundMgr.Music_SetVolume(g_KeySettings.MusicVolume);
  if (g_KeySettings.MusicVolume < kPauseBelowVolume) {
    if (!Music.m_bPaused) {
      SoundMgr.Music_Pause();
      // Already paused, but a jingle may have been started since, so whatever plays is paused
      // again.
      Music.m_bPaused = 1;
    } else if (SoundMgr.Music_IsPlaying()) {
      SoundMgr.Music_Pause();
    }
  } else if (Music.m_bPaused) {
    SoundMgr.Music_Resume();
    Music.m_bPaused = 0;
  }
  // The settings above apply from the first frame; only the ambient logic below waits.
  if (MainGame.m_nFrame < kAmbientFromFrame) return;
  if (Music.m_bAmbientPlaying && g_KeySettings.MusicMode == kAmbientOff) {
    if (SoundMgr.Music_IsPlaying()) StopMusic();
    Music.m_bAmbientPlaying = 0;
    return;
  }
  // The pause flag is tested by itself, so no new track starts while the volume is too low.
  if (Music.m_bPaused || SoundMgr.Music_IsPlaying()) return;
  if (g_KeySettings.MusicMode == kAmbientOff) return;
  if (g_KeySettings.MusicMode == kAmbientOnRequest && !Music.m_bAmbientRequested) return;
  PlayAmbientTrack();
  // One request starts one track; in mode 2 a waiting request is used up as well.
  Music.m_bAmbientRequested = 0;
}

bool RequestAmbientMusic() {
  // A playing jingle does not block a request. One made in frame 50 or 51 waits until UpdateMusic
  // gets past its frame check at 52.
  if (SoundMgr.Music_IsPlaying() && Music.m_bAmbientPlaying) return Music.m_bAmbientRequested;
  if (MainGame.m_nFrame >= kRequestsFromFrame) Music.m_bAmbientRequested = 1;
  return Music.m_bAmbientRequested;
}
