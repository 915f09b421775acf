#include "player/player.h"

CPlayer Player;

void CPlayer::ClearFrameFlags() {
  for (bool& f : m_bFrameFlags) f = false;
}

void CPlayer::UpdateLookAndHighlight() {}
