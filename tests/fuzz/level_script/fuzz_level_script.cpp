// Any bytes as a level file of "scripts\ai", read at game start, its first
// level selected for the world entered and entered: every kept name is
// terminated within its field, every variable has a kind of the three, and
// a level's actions keep their lines.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/engine.h"
#include "people/game_ai.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "tests/fuzz/untraced.h"

namespace {

FUZZ_UNTRACED void Check(bool condition) {
  if (!condition) __builtin_trap();
}

template <size_t N>
FUZZ_UNTRACED void CheckTerminated(const char (&field)[N]) {
  Check(std::memchr(field, 0, N) != nullptr);
}

FUZZ_UNTRACED void CheckLevel(const AILevel& level) {
  CheckTerminated(level.szName);
  CheckTerminated(level.szLevelData);
  CheckTerminated(level.szMusic);
  CheckTerminated(level.szLoadingScreen);
  CheckTerminated(level.szShootingDisplay);
  for (const AILevelAction& action : level.actions) {
    CheckTerminated(action.szName);
    Check(action.bChained ? action.szName[0] == 0 : true);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool entered = [] {
    fuzzing::EnterScratchFolder();
    fuzzing::CreateFolders({"scripts", "scripts\\ai"});
    Engine.Construct();
    return true;
  }();
  (void)entered;
  FreeAIVariables();
  GameAI.m_Levels.clear();
  fuzzing::WriteFile("scripts\\ai\\level.txt", data, size);
  ReadAIScripts();
  for (const AILevel& level : GameAI.m_Levels) CheckLevel(level);
  if (!GameAI.m_Levels.empty())
    std::memcpy(Engine.m_szCurrentWorld, GameAI.m_Levels.front().szName, sizeof GameAI.m_Levels.front().szName);
  SelectAILevel();
  GameAI.OnEnterWorld();
  for (const char* name : {"cart_round", "gate", "Crouch"}) {
    SetAIVariable(name);
    UnsetAIVariable(name);
    if (const AIVariable* v = FindAIVariable(name)) Check(v->nKind >= AIVAR_BOOL && v->nKind <= AIVAR_INT);
  }
  return 0;
}
