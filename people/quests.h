#pragma once
// Quests.
#include "engine/object.h"

class CQuestSystem {
 public:
  void OnEnterWorld();
  void OnLeaveWorld();
  void Update();
  // Every quest whose current command waits for this object's action runs
  // that command.
  void OnObjectAction(HOBJECT object);
};

extern CQuestSystem QuestSystem;
