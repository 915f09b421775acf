// The free-mouse cursor mode with the tab panel, and what the walking
// player points at.
#include "player/player.h"

bool CPlayer::UpdateCursorMode() { return false; }
void CPlayer::UpdateInteractionTarget() {}
void CPlayer::UpdatePartTarget() {}
void CPlayer::CycleHandMode() {}
void CPlayer::Render() {}
