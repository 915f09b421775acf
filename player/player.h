#pragma once
// The player on foot and at the wheel.
#include "engine/object.h"

class CPlayer {
 public:
  // The six one-frame flags the engine clears at the start of its update.
  void ClearFrameFlags();
  void UpdateLookAndHighlight();

  bool m_bFrameFlags[6] = {};
  bool m_bDrive = false;      // driving a vehicle
  bool m_bTabScreen = false;  // the Tab screen: mouse and pads drive the cursor, not the camera
  bool m_bDrivingOption = false;  // pad throttle values below 0.75 are dropped
  float m_fCondition = 1.0f;  // the status record's condition, 0..1; running with a pad needs 0.3
  HTRUCK m_hTruck = nullptr;         // the vehicle the player drives
  HOBJECT m_hTruckObject = nullptr;  // its engine object
  // The camera: the vehicle camera while driving (0, 1 the cab and near
  // cameras, 2 and 3 the far ones) and the zoom, which widens or narrows.
  int32_t m_nCameraMode = 2;
  bool m_bZoom = false;
  bool m_bZoomWiden = false;
  float m_fViewNarrowing = 0.0f;  // the status record's float at byte 112
};

extern CPlayer Player;
