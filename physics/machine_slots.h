#pragma once
// The machine slots: vehicles lent to the farm for a job, each with an
// engine sound and a fill bar above it, and the objects they left attached
// to the ground. Nothing in this game fills the tables; the frame, the new
// day and the save request still run their hooks over them.
#include <cstdint>

#include "engine/object.h"

struct SoundRecord;

struct MachineSlot {
  bool bUsed = false;
  HOBJECT hVehicle = nullptr;
  HOBJECT hSecond = nullptr;
  int32_t iResults[2] = {};  // handed to the results table on release
  float fEngineLoad = 0.0f;
  SoundRecord* hEngineSound = nullptr;
  float fValueA = 1.0f, fValueB = 3.0f;
};

struct AttachedSlot {
  bool bUsed = false;
  HOBJECT hObjects[3] = {};
  SoundRecord* hSound = nullptr;
  math::Float3 vPosition;
  math::Float3 vDirection;
  uint8_t bField = 0;
};

struct MachineSlotResult {
  bool bDone = false;
  int32_t iResults[2] = {};
};

class CMachineSlots {
 public:
  static constexpr int kMachineSlots = 4;
  static constexpr int kAttachedSlots = 64;

  // Uncouples what hangs at the slot's vehicle, frees its sound and both
  // objects and hands its results on; indexes outside 0..3 are ignored.
  void ReleaseMachineSlot(int index);
  // Deletes its three objects and frees its sound; outside 0..63 ignored.
  void ReleaseAttachedSlot(int index);
  // A new day or a save request: every machine released, every attached
  // slot's field sprayed whole, then released.
  void ClearVehicleSlots();
  // Leaving the world: every slot freed without effects.
  void OnLeaveWorld();
  // Per frame: each machine's looping engine sound follows it, its pitch
  // rising with the load.
  void UpdateMachineSlotSounds();
  // Per frame: a fill bar over each machine within 100 m in front of the camera.
  void DrawMachineSlotBars();

  MachineSlot m_Machines[kMachineSlots];
  AttachedSlot m_Attached[kAttachedSlots];
  MachineSlotResult m_Results[kMachineSlots];
  bool m_bReady = false;  // set once from the 23rd game frame
};

extern CMachineSlots MachineSlots;
