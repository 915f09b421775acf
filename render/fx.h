#pragma once
// Running effects.

struct strFXInstance;

class CFX {
 public:
  void DeleteInstance(strFXInstance* instance);
  // Every running effect.
  void DeleteAllInstances();
};

extern CFX FX;
