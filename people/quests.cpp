#include "people/quests.h"

CQuestSystem QuestSystem;

void CQuestSystem::OnEnterWorld() {}
void CQuestSystem::OnLeaveWorld() {}
void CQuestSystem::Update() {}
