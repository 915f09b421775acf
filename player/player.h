#pragma once
// The player on foot and at the wheel.
#include <string>

#include "engine/object.h"
#include "platform/math/vector.h"
#include "player/player_data.h"

class SaveStream;

class CPlayer {
 public:
  // The six one-frame flags the engine clears at the start of its update.
  void ClearFrameFlags();
  void UpdateLookAndHighlight();
  // The player's block of a save slot.
  void Save(SaveStream* stream);
  void Load(SaveStream* stream);
  // The starting items, for a save that has no inventory file.
  void SetStartingInventory();
  // Throws a hay box in front of the camera.
  void ThrowHaybox();
  // Puts the player (and its body) at the position.
  void TeleportTo(const math::Float3& position);
  // The one line a save slot is titled with: money, social points, family
  // and condition (at most 255 characters).
  std::string GetSaveSummary() const;

  bool m_bFrameFlags[6] = {};
  bool m_bDrive = false;      // driving a vehicle
  bool m_bTabScreen = false;  // the Tab screen: mouse and pads drive the cursor, not the camera
  bool m_bDrivingOption = false;  // pad throttle values below 0.75 are dropped
  float m_fCondition = 1.0f;  // the status record's condition, 0..1; running with a pad needs 0.3
  HTRUCK m_hTruck = nullptr;         // the vehicle the player drives
  HOBJECT m_hTruckObject = nullptr;  // its engine object
  math::Float3 m_vPosition;
  InventoryBlock m_Inventory{};
};

extern CPlayer Player;
