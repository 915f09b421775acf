#pragma once
// Rain drops.

class COpady {
 public:
  // The rain buffers, from the world's 21st game frame.
  void Init();
  void Update();
  void Release();

  bool m_bInitialised = false;
};

extern COpady Opady;
