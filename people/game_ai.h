#pragma once
// The level scripts: the script variables that object actions, bezier
// nodes, quests and the music set, clear and test, and the level records of
// "scripts\ai\*.txt", one per world, that choose the world's options at its
// start and the sounds it preloads. The records' actions are kept as read
// and checked for repeated names; nothing runs them.
#include <cstdint>
#include <forward_list>
#include <string>
#include <vector>

#include "engine/object.h"

// Variable kinds.
constexpr int32_t AIVAR_BOOL = 0;
constexpr int32_t AIVAR_COUNTER = 1;
constexpr int32_t AIVAR_INT = 2;

struct AIVariable {
  char szName[64] = {};
  int32_t nKind = AIVAR_BOOL;
  uint8_t bValue = 0;  // a bool's
  int32_t nCounter = 0;
  int32_t nValue = 0;  // an int's
  HOBJECT hSetBy = nullptr;      // the object that set it last (may be null)
  HOBJECT hClearedBy = nullptr;  // the object that cleared it last
};

// One action of a level: its name, flags and its condition and effect lines
// as read ("keyword words..."). An effect followed by another line starts a
// chained action, which has no name of its own.
struct AILevelAction {
  char szName[64] = {};
  bool bEditor = false;
  bool bOnce = false;
  bool bChained = false;
  std::vector<std::string> lines;
  std::string music;  // its "music" and "sound" files
  std::string sound;
};

// One "level" of a level file.
struct AILevel {
  char szName[128] = {};  // compared with the world file path
  char szLoadingScreen[128] = "misc\\loading\\loading1.bmp";
  bool bExIntro = false;
  char szLevelData[128] = {};  // "level_d": the world's map path
  char szMusic[256] = {};
  char szLensFlare[128] = {};
  std::forward_list<AILevelAction> actions;  // the newest first
  char szShootingDisplay[128] = {};
  bool bNoClip = false;
  bool bNoStats = false, bClearWeapons = false, bHighAutoMap = false, bPoglos = false, bNoWaterSpecular = false;
  char szMap[128] = {};
  float fSightMultiplier = 1.0f;
  float fLightPowerMultiplier = 1.0f;
  bool bWinter = false;
  bool bRain = false;
};

class CGameAI {
 public:
  // For the selected level: its actions' sounds and ".wav" music into the
  // sound cache, then a line for each repeated action name.
  void OnEnterWorld();

  bool m_bLevelStart = false;  // raised by the game frame on the world's 21st frame
  bool m_bCharacterFlash = false;  // "blyski_postaci"
  std::forward_list<AILevel> m_Levels;  // the newest first
  const AILevel* m_pLevel = nullptr;    // the level of the world entered, or null
  // The frame values the level reads (UpdateAIFrameValues).
  int32_t m_nScreenWidth = 0, m_nScreenHeight = 0;
  float m_fFrameTime = 0.0f;
};

extern CGameAI GameAI;

// Game start: every "scripts\ai\*.txt" of the program folder, no level selected.
void ReadAIScripts();
// One level file; false when it cannot be opened.
bool ReadAIScript(const char* fileName);
// Before a world loads: the first level named as the world (without regard
// to case) gives the default world path, the world's map paths, the
// environment's winter flag and the light power multiplier. The once-actions
// of every level named alike are reported.
void SelectAILevel();
// The current level's no_clip flag: the player flies through the world.
bool CurrentLevelHasNoClip();
// Per frame from the 15th game frame while the selected level runs.
void UpdateAIFrameValues();

// --- script variables (names without regard to case) ---
// Sets a variable (a bool to 1; a counter or an int back to 0), made as a
// bool when missing, and remembers the setter. Nothing for an empty name or
// one beginning with a blank. "Crouch" makes the player crouch and leaves
// no variable; "credits" also stores the key settings.
void SetAIVariable(const char* name, HOBJECT setter = nullptr);
// Clears a variable (made, cleared, when missing) and remembers the object.
void UnsetAIVariable(const char* name, HOBJECT clearer = nullptr);
// The bool value; false for an empty name or a missing variable.
bool IsAIVariableSet(const char* name);
bool TestAIVariable(const char* name);
// The variable, or null.
AIVariable* FindAIVariable(const char* name);
// World leave: every value and both objects cleared, the lookup cache emptied.
void ResetAIVariables();
// New game: the same, the cache kept.
void ClearAIVariables();
// Exit and game load: every variable deleted.
void FreeAIVariables();
