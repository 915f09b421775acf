#pragma once
// A quest that watches one kind of game event for tests of the code that
// reports it: a running quest of n waiting commands of that kind, each
// naming the same object, and then one that never moves on. Every event the
// quest system takes as that command's (its hook, or its waiting test in a
// frame of the quest update) moves it one command on, so where it stands
// says how many came, up to n.
#include <cstring>

#include "people/quests.h"

namespace testing_support {

class QuestProbe {
 public:
  QuestProbe(QuestCommandId command, const char* name, int count) {
    quest_ = QuestSystem.GetFreeQuest();
    QuestRecord::Reset(quest_);
    std::strcpy(quest_->szName, "probe");
    for (int i = 0; i <= count; ++i) {
      QSCommand* c = QuestSystem.AppendCommand(quest_);
      c->iCommand = i < count ? command : QC_mission_failed;  // the probe never finishes
      c->iIndex = static_cast<uint32_t>(quest_->iNumCommands++);
      c->fRange = 10.0f;
      std::strncpy(c->szParam1, name, sizeof c->szParam1 - 1);
    }
    quest_->bActive = 1;
    QuestSystem.RunCommands(quest_, quest_->pFirstCommand);
  }
  ~QuestProbe() { QuestSystem.FreeAll(); }
  QuestProbe(const QuestProbe&) = delete;
  QuestProbe& operator=(const QuestProbe&) = delete;

  // The events taken so far (at most n).
  int Count() const { return quest_->pCurrentCommand ? static_cast<int>(quest_->pCurrentCommand->iIndex) : -1; }

 private:
  QuestRecord* quest_;
};

}  // namespace testing_support
