#pragma once
// The per-frame work on engine objects: actions, doors, ties, detail levels.

class EEngineObject {
 public:
  void Update();
};

extern EEngineObject EngineObject;
