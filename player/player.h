#pragma once
// The player on foot and at the wheel.

class CPlayer {
 public:
  // The six one-frame flags the engine clears at the start of its update.
  void ClearFrameFlags();
  void UpdateLookAndHighlight();

  bool m_bFrameFlags[6] = {};
};

extern CPlayer Player;
