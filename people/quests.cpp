#include "people/quests.h"

CQuestSystem QuestSystem;

void CQuestSystem::OnEnterWorld() {}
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
