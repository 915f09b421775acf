#include "player/player.h"

#include "engine/core/strings.h"

CPlayer Player;

void CInventory::Reset(int32_t ownerId, const char* ownerName) {
  nItems = 0;
  nOwnerId = ownerId;
  CopyLeft(szOwnerName, ownerName, sizeof szOwnerName - 1);
}

void CPlayer::ClearFrameFlags() {
  for (bool& f : m_bFrameFlags) f = false;
}

void CPlayer::UpdateLookAndHighlight() {}
void CPlayer::OnEnterWorld() {}
void CPlayer::OnLeaveWorld() {}
void CPlayer::Update() { ++m_nUpdates; }
void CPlayer::Render() {}
void CPlayer::SetHandMode(int mode) { m_nHandMode = mode; }
