#include "player/action.h"

#include <algorithm>

#include "ui/panel.h"

namespace {

constexpr float kStorageRange = 9.0f;
constexpr int32_t kFirstKindNotStored = 7;
constexpr float kGrainPerParticle = 5.0f;
constexpr float kOtherKindAbove = 10.0f;
constexpr int32_t kWarningStorageFull = 17, kWarningOtherKind = 28, kWarningNotInUse = 29;

}  // namespace

CAction Action;

// The action definitions arrive with the player's actions; until then none is known.
const CActionDef* CAction::FindActionDef(const char*) const { return nullptr; }
void CAction::AssignObjectAction(HOBJECT object) { m_hAssigned.push_back(object); }

bool CAction::PourIntoStorage(const math::Float3& point, float, int32_t* index) {
  for (int32_t i = 0; i < 2; ++i) {
    const HomeStorage& s = m_HomeStorage[i];
    const float dx = point.x - s.position.x, dz = point.z - s.position.z;
    if (dx * dx + dz * dz >= kStorageRange * kStorageRange) continue;
    if (index) *index = i;
    return true;
  }
  return false;
}

bool CAction::PourIntoStorage(const math::Float3& point, int32_t kind, HOBJECT) {
  int32_t i = 0;
  if (!PourIntoStorage(point, kGrainPerParticle, &i)) return false;
  if (kind >= kFirstKindNotStored) return true;
  HomeStorage& s = m_HomeStorage[i];
  if (!s.bUsed) {
    ShowPanelWarning(kWarningNotInUse);
  } else if (s.nKind != kind && s.fAmount > kOtherKindAbove) {
    ShowPanelWarning(kWarningOtherKind);
  } else {
    s.nKind = kind;
    s.fAmount += kGrainPerParticle;
    if (s.fAmount > s.fCapacity) {
      s.fAmount = s.fCapacity;
      ShowPanelWarning(kWarningStorageFull);
    }
  }
  return true;
}

void CAction::Update() {}
void CAction::PreEnterWorld() {}
void CAction::OnEnterWorld() {}
void CAction::OnLeaveWorld() {}
void CAction::Save(SaveStream*) {}
void CAction::Load(SaveStream*) {}
