#include "people/quests.h"

CQuestSystem QuestSystem;

// The vehicle events of the last world name objects that are gone.
void CQuestSystem::OnEnterWorld() { m_Entered = m_Exited = m_Attached = m_Detached = m_Repaired = m_Rebuilt = {}; }
void CQuestSystem::OnLeaveWorld() {}
void CQuestSystem::Update() {}
void CQuestSystem::OnNewYear() {}  // filled in by the quests' own work
void CQuestSystem::Save(SaveStream*) {}
void CQuestSystem::Load(SaveStream*) {}
Quest* CQuestSystem::FindQuest(const char*) { return nullptr; }
void CQuestSystem::StartQuest(Quest*) {}
void CQuestSystem::Report() {}
void CQuestSystem::JumpToNextQuestLine() {}

// No quest is loaded yet, so none waits for an object.
void CQuestSystem::OnObjectAction(HOBJECT) {}
void CQuestSystem::HandleBale() {}
void CQuestSystem::HandleSpill(const math::Float3& point) {
  ++m_dwSpills;
  m_vLastSpill = point;
}
void CQuestSystem::HandleEnter(HOBJECT vehicle) { m_Entered.Add(vehicle); }
void CQuestSystem::HandleExit(HOBJECT vehicle) { m_Exited.Add(vehicle); }
void CQuestSystem::HandleAttach(HOBJECT implement) { m_Attached.Add(implement); }
void CQuestSystem::HandleDetach(HOBJECT vehicle) { m_Detached.Add(vehicle); }
void CQuestSystem::HandleRepair(HOBJECT part) { m_Repaired.Add(part); }
void CQuestSystem::HandleRebuild(HOBJECT part) { m_Rebuilt.Add(part); }
