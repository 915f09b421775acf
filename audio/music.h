#pragma once
// The music tracks: which one plays and when the next starts.

class CMusic {
 public:
  void OnEnterWorld();
};

extern CMusic Music;

void ResetMusicState();
void StopMusic();
void UpdateMusic();
