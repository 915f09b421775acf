#pragma once
// The player on foot and at the wheel.
#include "engine/object.h"

class CPlayer {
 public:
  // The six one-frame flags the engine clears at the start of its update.
  void ClearFrameFlags();
  void UpdateLookAndHighlight();

  bool m_bFrameFlags[6] = {};
  HTRUCK m_hTruck = nullptr;         // the vehicle the player drives
  HOBJECT m_hTruckObject = nullptr;  // its engine object
};

extern CPlayer Player;
