#include "people/quests.h"

CQuestSystem QuestSystem;

void CQuestSystem::OnEnterWorld() {}
void CQuestSystem::OnLeaveWorld() {}
void CQuestSystem::Update() {}

// No quest is loaded yet, so none waits for an object.
void CQuestSystem::OnObjectAction(HOBJECT) {}
