// Implement commands and balers: commands 0 to 4 switch work, lifting,
// tipping and folding with their sounds.
#include <btBulletDynamicsCommon.h>

#include "audio/sound_mgr.h"
#include "engine/engine.h"
#include "physics/physics.h"
#include "physics/three_point.h"

namespace {

constexpr float kCommandSoundDistance = 100.0f;
constexpr float kSilentDistance = 80.0f;

void PlayCommandSound(HOBJECT vehicle, const char* sound) {
  if (sound && sound[0]) PlaySound3DOnce(sound, &vehicle->position, kCommandSoundDistance);
}

bool IsTurning(const HTRUCK* plough) {
  return plough && plough->bPlug && (plough->iPloughState == 5 || plough->iPloughState == -5);
}

}  // namespace

// The three-point branch; the other kinds come with the implement commands.
void ToggleTruckCmd0(HOBJECT vehicle) {
  HTRUCK* t = vehicle ? vehicle->hTruck : nullptr;
  if (!t || !t->pDsc) return;
  WakeTruck(vehicle);
  if (t->m_carChassis) t->m_carChassis->activate();
  HOBJECT partner = t->hRearPartner;
  HTRUCK* p = partner ? partner->hTruck : nullptr;
  const VehicleDsc& d = *t->pDsc;
  if (!t->bTraktor || (!d.zaczep3p && !d.zaczep_front3p)) return;
  if (t->dw3PState == 0 || t->dw3PState == 1) {
    t->dw3PState = 2;
    PlayCommandSound(vehicle, d.sound_cmd0_on);
  } else if (t->dw3PState == 3 && !IsTurning(p)) {
    t->dw3PState = 4;
    PlayCommandSound(vehicle, d.sound_cmd0_off);
  }
  if (!p) return;
  if (p->bPlug && (t->dw3PState == 2 || t->dw3PState == 4)) SetPloughLift(partner, t->dw3PState == 2);
  if (p->bNawoz) {
    p->bCmd3 = 0;
    Engine.SetObjectSound(partner, "", kSilentDistance, nullptr);
  }
}

// Built with the implement commands.
void ToggleTruckCmd2(HOBJECT) {}
void ToggleTruckCmd3(HOBJECT) {}
void ToggleFrontCmd3(HOBJECT) {}
void ToggleTruckCmd4(HOBJECT) {}
void StopTruckCommandLoop(HOBJECT) {}
