// Any bytes as the start of the quests' block of a save slot, followed by
// zeros (a whole block of empty entries: a real block is 967,171 bytes or
// more, far past what an input grows to), loaded as the save manager loads
// a slot: only a block the check accepts. What a taken block loads
// has commands of the table with texts that end within their fields, and it
// saves and loads back to the same bytes, which pass the check again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/save_stream.h"
#include "engine/engine.h"
#include "people/quests.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "tests/fuzz/script_game.h"

namespace {

using fuzzing::Terminated;

FUZZ_UNTRACED void Check(bool condition) {
  if (!condition) __builtin_trap();
}

std::vector<uint8_t> Saved() {
  SaveStream out;
  QuestSystem.Save(&out);
  return out.Bytes();
}

FUZZ_UNTRACED void CheckLoaded() {
  for (const QuestRecord& q : QuestSystem.m_Quests) {
    Check(Terminated(q.szName) && Terminated(q.szTitle) && Terminated(q.szAward));
    for (const QSCommand* c = q.pFirstCommand; c; c = c->pNext)
      Check(c->iCommand >= 0 && c->iCommand < QC_COUNT && Terminated(c->szParam1) && Terminated(c->szMovingAnim));
  }
  Check(!QuestSystem.m_pSelectedQuest ||
        (QuestSystem.m_pSelectedQuest >= QuestSystem.m_Quests &&
         QuestSystem.m_pSelectedQuest < QuestSystem.m_Quests + MAX_QUESTS));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::EnterScriptGame();
  constexpr size_t kEmptyBlock = 515 + MAX_QUESTS * 1888;
  std::vector<uint8_t> input(data, data + size);
  input.resize(size + kEmptyBlock);
  SaveStream checked(input);
  if (!CQuestSystem::CheckBlock(&checked)) return 0;
  SaveStream block(input);
  QuestSystem.Load(&block);
  CheckLoaded();
  const std::vector<uint8_t> after = Saved();
  SaveStream again(after);
  Check(CQuestSystem::CheckBlock(&again));
  SaveStream reload(after);
  QuestSystem.Load(&reload);
  Check(Saved() == after);
  QuestSystem.FreeAll();
  return 0;
}
