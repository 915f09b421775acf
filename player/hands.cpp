// The hands in front of the camera, the hand tools and the held objects.
#include "player/player.h"

void CPlayer::HideHands() {}
void CPlayer::UpdateHandsModel() {}
void CPlayer::UpdateHeldObject() {}
