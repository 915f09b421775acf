// The player's section of a save slot.
#include "player/player.h"

void CPlayer::Save(SaveStream*) {}
void CPlayer::Load(SaveStream*) {}
