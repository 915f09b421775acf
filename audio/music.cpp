#include "audio/music.h"

CMusic Music;

void CMusic::OnEnterWorld() {}

void ResetMusicState() {}
void StopMusic() {}
void UpdateMusic() {}
