/*
 * Looks after two fixed tables of slots whose entries hold handles to world objects and sounds.
 * Releasing a slot deletes what it holds and resets it to its defaults; a machine's two results
 * are copied out first. ClearVehicleSlots releases every used slot and queues field work for the
 * attached ones, while OnLeaveWorld only forgets the handles. The sound and bar updates skip a
 * machine slot unless it is in use and has a vehicle.
 */
#include "physics/machine_slots.h"

#include <algorithm>
#include <cstdio>

#include "audio/sound_mgr.h"
#include "engine/core/math_helpers.h"
#include "engine/engine.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/font.h"
#include "ui/panel.h"
#include "world/field_mgr.h"

CMachineSlots MachineSlots;

namespace {

constexpr uint8_t kWholeFieldSpray = 0xA0;
constexpr const char* kFallbackEngineSound = "sfx\\vehicles\\tractor_engine_work1.wav";
constexpr float kEngineSoundRange = 100.0f;
constexpr float kBarRange = 100.0f;
constexpr float kBarHeightAbove = 4.0f;
constexpr float kBarHalfWidth = 64.0f;
constexpr uint32_t kBarColour = 0xc0202020;
constexpr uint32_t kBarTextColour = 0xffc0c0c0;

// Takes the address of the handle so that it can be cleared; a second call on the same handle then
// does nothing.
void FreeSound(SoundRecord** sound) {
  if (!*sound) return;
  SoundMgr.StopSound(*sound);
  SoundMgr.ReleaseSound(*sound);
  *sound = nullptr;
}

void DeleteSlotObject(HOBJECT* object) {
  if (*object) Engine.DeleteObject(*object);
  *object = nullptr;
}

}  // namespace

void CMachineSlots::ReleaseMachineSlot(int index) {
  if (index < 0 || index >= kMachineSlots) return;
  MachineSlot& slot = m_Machines[index];
  // Detaching has to come first, while the vehicle still exists.
  if (slot.hVehicle) Physics.Detach(slot.hVehicle, true);
  FreeSound(&slot.hEngineSound);
  DeleteSlotObject(&slot.hVehicle);
  DeleteSlotObject(&slot.hSecond);
  m_Results[index].bDone = true;
  // The results must be copied before the slot is reset below, which sets them to zero.
  m_Results[index].iResults[0] = slot.iResults[0];
  m_Results[index].iResults[1] = slot.iResults[1];
  slot = MachineSlot{};
}

void CMachineSlots::ReleaseAttachedSlot(int index) {
  if (index < 0 || index >= kAttachedSlots) return;
  AttachedSlot& slot = m_Attached[index];
  for (HOBJECT& object : slot.hObjects) DeleteSlotObject(&object);
  FreeSound(&slot.hSound);
  slot = AttachedSlot{};
}

void CMachineSlots::ClearVehicleSlots() {
  for (int i = 0; i < kMachineSlots; ++i)
    if (m_Machines[i].bUsed) ReleaseMachineSlot(i);
  for (int i = 0; i < kAttachedSlots; ++i) {
    const AttachedSlot& slot = m_Attached[i];
    if (!slot.bUsed) continue;
    // Queued before the release, because slot refers to the table entry that the release resets.
    // The same position is passed as both start and end.
    FieldMgr.QueueFieldWork(kWholeFieldSpray, slot.bField, slot.vPosition, slot.vPosition,
                            math::Normalize(slot.vDirection), 0, true);
    ReleaseAttachedSlot(i);
  }
}

void CMachineSlots::OnLeaveWorld() {
  // The world's objects and sounds go with it; only the handles are dropped.
  for (MachineSlot& slot : m_Machines) slot = MachineSlot{};
  for (AttachedSlot& slot : m_Attached) slot = AttachedSlot{};
}

void CMachineSlots::UpdateMachineSlotSounds() {
  for (MachineSlot& slot : m_Machines) {
    if (!slot.bUsed || !slot.hVehicle) continue;
    const math::Float3& at = slot.hVehicle->position;
    if (!slot.hEngineSound) {
      const char* name = slot.hVehicle->hTruck ? slot.hVehicle->hTruck->szEngineSound : "";
      // The sound starts on the first update and is then reused. A vehicle without a truck record
      // has an empty name; if no sound comes back, the fallback is tried, and if that fails too,
      // both are tried again next frame.
      slot.hEngineSound = PlaySound3DAt(name, &at, kEngineSoundRange, true, true, false);
      if (!slot.hEngineSound) slot.hEngineSound = PlaySound3DAt(kFallbackEngineSound, &at, kEngineSoundRange, true, true, false);
    }
    SoundMgr.SetSoundPosition(slot.hEngineSound, &at);
    // The pitch rises with the square of the load: 0 gives 10000, 5 gives 17500 and 10 gives
    // 40000.
    const float x = slot.fEngineLoad * 0.1f;
    SoundMgr.SetSoundFrequency(slot.hEngineSound, static_cast<int>(30000.0f * x * x + 10000.0f));
  }
}

void CMachineSlots::DrawMachineSlotBars() {
  const ScreenProjection screen{Camera.m_mView, Camera.m_mProjection, g_D3DMain.ScaleX, g_D3DMain.ScaleY};
  const float s = g_D3DMain.ScaleY;
  for (const MachineSlot& slot : m_Machines) {
    if (!slot.bUsed || !slot.hVehicle) continue;
    const math::Float3 toVehicle = slot.hVehicle->position - Camera.m_vPosition;
    // A vehicle behind the camera is dropped before projection.
    if (math::Dot(toVehicle, Camera.m_vForward) <= 0.0f || math::Length(toVehicle) > kBarRange) continue;
    float x = 0.0f, y = 0.0f;
    ProjectToScreen(slot.hVehicle->position + math::Float3{0.0f, kBarHeightAbove, 0.0f}, screen, &x, &y);
    // The bar is centred on the projected point, 128 wide and 20.48 high before scaling by ScaleY.
    const float left = x - kBarHalfWidth * s, right = x + kBarHalfWidth * s;
    DrawPanelRect(left, y, right, y + 0.32f * kBarHalfWidth * s, kBarColour);
    // The clamp keeps the filled part inside the bar and the number within 0 to 100; a fill of
    // 0.375 prints as 37%, since the cast cuts off the fraction.
    const double fill = slot.hVehicle->hTruck ? std::clamp(slot.hVehicle->hTruck->dFill, 0.0, 1.0) : 0.0;
    if (fill >= 0.01)
      DrawPanelRect(left, y, left + (right - left) * static_cast<float>(fill), y + 0.32f * kBarHalfWidth * s,
                    kPanelFillColour);
    char text[16];
    std::snprintf(text, sizeof text, "%u%%", static_cast<unsigned>(fill * 100.0));
    Font.DrawText(text, kBarTextColour, 14.0f, 0, true, false, x, y + 2.0f * s);
  }
}

void ClearVehicleSlots() { MachineSlots.ClearVehicleSlots(); }
