#include "player/player.h"

#include "engine/core/console.h"
#include "engine/core/strings.h"
#include "engine/engine.h"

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

void CPlayer::TeleportTo(const math::Float3& position) {
  m_vPosition = position;
  if (m_hObject) Engine.SetObjectPosition(m_hObject, position, false);
  m_bRefreshGroundContact = true;
  m_fCameraHold = 4.0f;
}

void CPlayer::SetMovementRadius(float radius) {
  m_fMovementRadius = radius;
  m_vMovementCentre = m_vPosition;
}

void CPlayer::ClearMovementRadius() { m_fMovementRadius = 0.0f; }

// The path manager knows no path yet, so every named path counts as missing.
void CPlayer::StartBezierWalk(const char* path, bool) {
  StopBezierWalk();
  if (path && path[0]) Console.PrintStr3("Player Bezier ", path, " too short or not existing!");
}

void CPlayer::StopBezierWalk() {
  m_bBezierWalk = false;
  m_bBezierWalkRunning = false;
}

void CPlayer::SetCameraSmoothing(float factor) { m_fCameraSmoothing = factor; }
