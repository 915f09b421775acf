#pragma once
// Running effects.
#include <cstdint>

struct strFXInstance;

class CFX {
 public:
  void DeleteInstance(strFXInstance* instance);
  // Every running effect.
  void DeleteAllInstances();

  uint32_t m_nRenderedThisFrame = 0;  // effects drawn in the frame
};

extern CFX FX;
