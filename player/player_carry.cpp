// Carrying things, the building store's slots and the crane hook.
#include "player/player.h"

void CPlayer::UpdateStorageSlots() {}
void CPlayer::UpdatePickTarget() {}
void CPlayer::UpdateMaterialTarget() {}
void CPlayer::DropCarriedObject() {}
void CPlayer::ThrowHaybox() {}

bool CPlayer::GetCraneHookState(HOBJECT* hook, Orientation* orientation, math::Float3* position) const {
  if (!m_hCraneHook) return false;
  *hook = m_hCraneHook;
  *orientation = m_CraneHookOrientation;
  *position = m_vCraneHookPosition;
  return true;
}
