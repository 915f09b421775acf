#pragma once
// The machine slots: a table of four machines.

class CMachineSlots {
 public:
  void OnLeaveWorld();
  void Update();
  void Render();

  bool m_bReady = false;  // set once from the 23rd game frame
};

extern CMachineSlots MachineSlots;
