// Entering, leaving and driving vehicles. Until the player drives, the
// frames that need it only step the physics world.
#include "engine/engine.h"
#include "physics/physics.h"
#include "player/player.h"

void CPlayer::UpdateEnteringVehicle() {}

void CPlayer::UpdateInVehicle() {
  m_fEnterProgress += Engine.m_fFrameTime;
  Physics.Update();
}

bool CPlayer::RequestVehicleEntry() {
  m_fEnterProgress = 0.0f;
  return false;
}

void CPlayer::EnterVehicle(HOBJECT) {}

void CPlayer::ExitVehicle(const math::Float3&) {
  m_bDrive = m_bEnteringVehicle = m_bInVehicle = false;
  m_hObject = m_hHeroObject;
}

void CPlayer::UpdateHeroModelTest() {}
