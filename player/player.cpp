#include "player/player.h"

#include <string>

#include "audio/sound_mgr.h"
#include "engine/core/console.h"
#include "engine/core/strings.h"
#include "engine/core/text_mgr.h"
#include "engine/engine.h"
#include "physics/physics.h"

CPlayer Player;
PlayerData g_PlayerData{};

void InventoryBlock::Reset(int32_t owner, const char* name) {
  *this = InventoryBlock{};
  ownerId = owner;
  CopyLeft(ownerName, name, sizeof ownerName - 1);
}

void CPlayer::ClearFrameFlags() {
  for (bool& f : m_bFrameFlags) f = false;
}

void CPlayer::UpdateLookAndHighlight() {}
void CPlayer::OnEnterWorld() {}
void CPlayer::OnLeaveWorld() {}
void CPlayer::Update() {
  ++m_nUpdates;
  Physics.Update();
}
void CPlayer::Render() {}

// Built with the player's driving, which owns the ramp and its rate.
void CPlayer::RaiseEngineStartRamp() {}
void CPlayer::LowerEngineStartRamp() {}

// The plain form: both sounds alike, with frequency control, since the
// vehicle sets the main one's frequency by its rpm.
SoundRecord* CPlayer::PlayVehicleSound(const char* file, bool) {
  constexpr float kEngineSoundDistance = 180.0f;
  return PlaySound3DAt(file, &m_vPosition, kEngineSoundDistance, true, true, false);
}
void CPlayer::SetHandMode(int mode) { m_nHandMode = mode; }
void CPlayer::Save(SaveStream*) {}
void CPlayer::Load(SaveStream*) {}
void CPlayer::SetStartingInventory() {}
void CPlayer::ThrowHaybox() {}
void CPlayer::DropCarriedObject() {}  // filled in by the player's own work

namespace {

const char* ConditionText(float condition) {
  if (condition > 0.9f) return TextMgr.GetText(">M69");
  if (condition > 0.7f) return TextMgr.GetText(">M70");
  if (condition > 0.5f) return TextMgr.GetText(">M71");
  if (condition > 0.25f) return TextMgr.GetText(">M72");
  return TextMgr.GetText(">M73");
}

}  // namespace

std::string CPlayer::GetSaveSummary() const {
  const PlayerData& d = g_PlayerData;
  std::string family = TextMgr.GetText(">GP15");
  if (d.married) {
    const char* kids = d.children == 1 ? ">GP18" : d.children == 2 ? ">GP19" : ">GP17";
    family = std::string(TextMgr.GetText(">GP16")) + ", " + TextMgr.GetText(kids);
  }
  std::string summary = std::string(TextMgr.GetText(">M04")) + ": " + FormatMoney(d.money) + " " +
                        TextMgr.GetText(">MCash") + ", " + std::to_string(d.socialPoints) + " " +
                        TextMgr.GetText(">MSP") + ". " + family + ". " + ConditionText(d.condition) + ".";
  return summary.substr(0, 255);
}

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

bool CPlayer::GetCraneHookState(HOBJECT* hook, Orientation* orientation, math::Float3* position) const {
  if (!m_hCraneHook) return false;
  *hook = m_hCraneHook;
  *orientation = m_CraneHookOrientation;
  *position = m_vCraneHookPosition;
  return true;
}

void CPlayer::RenderSecondEffectPass(gpu::DeviceContext*) {}
