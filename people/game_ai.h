#pragma once
// The level scripts: their variables and the per-frame values they read.

class CGameAI {
 public:
  void OnEnterWorld();

  bool m_bLevelStart = false;  // raised by the game frame on the world's 21st frame
};

extern CGameAI GameAI;

void ReadAIScripts();
// Takes the level record of the current world (before it is loaded).
void SelectAILevel();
// The current level's no_clip flag: the player flies through the world.
bool CurrentLevelHasNoClip();
void UpdateAIFrameValues();
// Clears every variable (world leave).
void ResetAIVariables();
// Blank names are ignored.
void SetAIVariable(const char* name);
void UnsetAIVariable(const char* name);
// False for an empty name.
bool IsAIVariableSet(const char* name);
