#pragma once
// Running effects.

struct strFXInstance;

class CFX {
 public:
  void DeleteInstance(strFXInstance* instance);
};

extern CFX FX;
