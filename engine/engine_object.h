#pragma once
// The per-frame work on engine objects: actions, doors, ties, detail levels,
// their set-up and their sounds.
#include "engine/object.h"

class EEngineObject {
 public:
  void OnEnterWorld();
  void OnLeaveWorld();
  void Update();
  // Completes a new object: physics, kinds, shadows.
  void SetupObject(HOBJECT object);
  // The object's sound follows its position.
  void MoveObjectSound(HOBJECT object);
  // The object the HUD's direction pointer points to (none for a null or
  // empty name).
  void SetDirectionTarget(const char* name);
  HOBJECT m_hDirectionTarget = nullptr;
};

extern EEngineObject EngineObject;
