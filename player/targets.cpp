// The free-mouse cursor mode with the tab panel, and what the walking
// player points at.
#include "player/action.h"
#include "player/player.h"

namespace {

constexpr int kCmdUse = 18;
constexpr float kUseAfterLeaving = 1.0f;  // seconds since leaving a vehicle
constexpr float kMaterialTargetSettle = 1.0f;

}  // namespace

bool CPlayer::UpdateCursorMode() { return false; }

// The villager or object in front comes with the talk targets; the use key
// already works the place the actions detect.
void CPlayer::UpdateInteractionTarget() { ReadUseKey(); }

// The on-foot use key, once per press: a talk target and a material target
// (their searches come with them) go before the place detected on foot.
void CPlayer::ReadUseKey() {
  if (!Pressed(kCmdUse, m_bUseLatch) || m_fTimeSinceExit <= kUseAfterLeaving) return;
  if (m_hMaterialTarget && m_fMaterialTargetAge > kMaterialTargetSettle)
    UseMaterialTarget();
  else if (Action.m_hFootObject)
    Action.UseFootAction();
}
void CPlayer::UpdatePartTarget() {}
void CPlayer::CycleHandMode() {}
void CPlayer::Render() {}
