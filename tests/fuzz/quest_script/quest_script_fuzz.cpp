// Any bytes as a quest script under "scripts\quests", checked and read as
// world entry reads it: every quest's texts end within their fields, every
// command has an id of the table and its index in the list, the lists are
// linked both ways, and the quests' save block of what was read passes its
// check and loads back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/save_stream.h"
#include "people/quests.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "tests/fuzz/script_game.h"

namespace {

using fuzzing::Terminated;

FUZZ_UNTRACED void Check(bool condition) {
  if (!condition) __builtin_trap();
}

FUZZ_UNTRACED void CheckQuest(const QuestRecord& q) {
  Check(Terminated(q.szName) && Terminated(q.szTitle) && Terminated(q.szObjective) && Terminated(q.szWaypoint) &&
        Terminated(q.szCurrentWaypoint) && Terminated(q.szGivenBy) && Terminated(q.szAward));
  uint32_t index = 0;
  const QSCommand* previous = nullptr;
  for (const QSCommand* c = q.pFirstCommand; c; previous = c, c = c->pNext, ++index) {
    Check(c->iCommand >= 0 && c->iCommand < QC_COUNT && c->iIndex == index && c->pPrev == previous);
    Check(Terminated(c->szParam1) && Terminated(c->szParam2) && Terminated(c->szParam3) && Terminated(c->szText) &&
          Terminated(c->szComment) && Terminated(c->szCameraStart) && Terminated(c->szObjective) &&
          Terminated(c->szNewWaypoint) && Terminated(c->szGoto) && Terminated(c->szMovingAnim) &&
          Terminated(c->szPhaseOnTarget) && Terminated(c->szDialogueParams[2]));
  }
  Check(index == static_cast<uint32_t>(q.iNumCommands));
}

std::vector<uint8_t> Saved() {
  SaveStream out;
  QuestSystem.Save(&out);
  return out.Bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::EnterScratchFolder();
  const fuzzing::Container& container = fuzzing::EnterScriptGame();
  container.Reset();
  container.Add("scripts\\quests\\fuzz.txt", data, size, true);
  QuestSystem.FreeAll();
  QuestSystem.ReadAllQuests();
  for (const QuestRecord& q : QuestSystem.m_Quests) CheckQuest(q);
  const std::vector<uint8_t> bytes = Saved();
  SaveStream checked(bytes);
  Check(CQuestSystem::CheckBlock(&checked));
  SaveStream in(bytes);
  QuestSystem.Load(&in);
  Check(Saved() == bytes);
  QuestSystem.FreeAll();
  return 0;
}
