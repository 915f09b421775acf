#pragma once
// The per-frame work on engine objects: actions, doors, ties, detail levels,
// their set-up and their sounds.
#include <cstdint>

#include "engine/object.h"

class SaveStream;

class EEngineObject {
 public:
  void OnEnterWorld();
  void OnLeaveWorld();
  void Update();
  // Completes a new object: physics, kinds, shadows.
  void SetupObject(HOBJECT object);
  // The object's sound follows its position.
  void MoveObjectSound(HOBJECT object);
  // Runs the object's action: mode 0 from a name or a script, 1 triggered
  // by another object.
  void RunAction(HOBJECT object, int mode);
  // The object the HUD's direction pointer points to (none for a null or
  // empty name).
  void SetDirectionTarget(const char* name);
  // Every object of the sector (not 0) is hidden, or shown again.
  void SetSectorDisabled(int32_t sector, bool disabled);
  // The save block: the direction target's name. Loading looks the object
  // up again; the handle is null when it is gone.
  void Save(SaveStream* stream);
  void Load(SaveStream* stream);

  char m_szDirectionTarget[32] = {};
  HOBJECT m_hDirectionTarget = nullptr;
  bool m_bZoomActive = false;         // an action's camera zoom is on (no saving meanwhile)
  bool m_bRefreshVisibility = false;  // the visibility pass must decide again
};

extern EEngineObject EngineObject;
