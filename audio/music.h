#pragma once
// The music manager (log name "Music"): which music plays and when the next
// starts. Day and night ambient tracks, the wake-up and quest jingles, and a
// pause while the music volume setting is too low to hear. It runs once per
// game frame on the main thread and is told of gameplay events.
#include <cstdint>

class CMusic {
 public:
  void OnEnterWorld();  // stops and releases the music

  uint8_t m_bPaused = 0;            // paused because the music volume setting is below 0.04
  uint8_t m_bAmbientRequested = 0;  // a gameplay event asked for an ambient track (ambient mode 1)
  uint8_t m_bAmbientPlaying = 0;    // the music loaded is an ambient track (1) or a jingle (0)
};

extern CMusic Music;

// The game layer's start-up: playback and the flags stay as they are.
void ResetMusicState();
// Stops and releases the music (leaving a world, a new game).
void StopMusic();
// Stops and releases what plays, then plays the file once; a null path only
// stops.
void PlayMusicTrack(const char* path);
// One of the three wake-up jingles at random (after the player has slept).
void PlayWakeUpJingle();
void PlayQuestDoneJingle();
// A night track (hour below 5 or above 20) or a day track at random, logged
// as "Ambient track: " and the file.
void PlayAmbientTrack();
// Per game frame: the music setting, the volume and its pause, and from game
// frame 52 the ambient tracks of the ambient mode (0 off, 1 after a
// request, 2 always).
void UpdateMusic();
// A gameplay event: unless an ambient track plays, asks for one from game
// frame 50 on. Returns the request.
bool RequestAmbientMusic();
