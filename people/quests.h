#pragma once
// Quests.

class CQuestSystem {
 public:
  void OnEnterWorld();
  void OnLeaveWorld();
  void Update();
};

extern CQuestSystem QuestSystem;
