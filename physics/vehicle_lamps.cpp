// Vehicle lamps: head, rear and reversing lights as glowing sprites at the
// definition's sockets, the headlights' projectors, and the light switch.
#include "physics/vehicle_lamps.h"

#include <cmath>
#include <cstring>

#include "engine/core/console.h"
#include "engine/engine.h"
#include "physics/physics.h"
#include "render/fx.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr const char* kProjectorTexture = "proj_car_lamp.tga";
constexpr float kProjectorCone = 0.6f * kPi;
constexpr float kProjectorRadius = 75.0f;
constexpr float kProjectorLight = 2.0f;
constexpr float kWorkLightProjectorLight = 2.2f;
constexpr float kProjectorTilt = 0.1f;  // radians down about the lamp's right axis
constexpr uint32_t kProjectorFlags = 1;

HTRUCK* TruckOf(HOBJECT o) { return o ? o->hTruck : nullptr; }

}  // namespace

// The sprite of one lamp kind, filled in place at every switch-on.
const strFXDef* LampSprite(const char* texture, float colour, float size) {
  static strFXDef def;
  def.Clear();
  def.dwType = FX_SPRITE;
  std::strcpy(def.Filename[0], texture);
  def.dwFiles = 1;
  def.dwColor = 2;
  for (int k = 0; k < 3; ++k) def.Color[k] = {colour, colour, colour};
  def.Scale = {size, size, size};
  def.Life_Time = -1.0f;  // until switched off
  def.Additive = true;  // a glow seen from every side, fading behind what hides it
  def.Light_Sprite = true;
  return &def;
}

HOBJECT CreateLampProjector(const math::Float3& at, const char* texture, float cone, float radius, float light) {
  HOBJECT p = Engine.CreateObject(OBJ_PROJECTOR, texture, kProjectorFlags, 0, &at, nullptr, nullptr);
  if (!p) return nullptr;
  Engine.SetProjectorTexture(p, texture);
  Engine.SetLightCone(p, cone);
  Engine.SetLightRadius(p, radius);
  p->fPower = p->fSavedPower = light;
  Engine.UpdateObjectMatrices(p, true);
  return p;
}

namespace {

const strFXDef* HeadlightSprite() { return LampSprite("spr_lamp_forward.tga", 215.0f, 0.5f); }
const strFXDef* RearLightSprite() { return LampSprite("spr_lamp_rear.tga", 255.0f, 1.0f); }
const strFXDef* ReversingLightSprite() { return LampSprite("spr_lamp_forward.tga", 255.0f, 0.5f); }

// The object a lamp sits on: attachment number - 1 for 1..31, else the
// vehicle; a missing attachment is logged and the vehicle serves.
HOBJECT LampObject(HOBJECT vehicle, const HTRUCK& t, int32_t number, const char* what) {
  if (number < 1 || number > 31) return vehicle;
  if (HOBJECT on = t.hAttachments[number - 1]) return on;
  Console.Printf("%s - Cannot read %s light attachment #%i", vehicle->szFileName, what, number);
  return vehicle;
}

// The lamp socket lies behind the vehicle (a dot product of 0 counts).
bool FacesBack(HOBJECT vehicle, HOBJECT on, const char* socket) {
  math::Float3 at;
  if (!Engine.GetObjectSocket(on, socket, &at, nullptr)) return false;
  const math::Float3 to = math::Normalize(math::Float3{at.x - vehicle->position.x, 0.0f, at.z - vehicle->position.z});
  const math::Float3 ahead =
      math::Normalize(math::Float3{vehicle->orientation.forward.x, 0.0f, vehicle->orientation.forward.z});
  return math::Dot(to, ahead) <= 0.0f;
}

HOBJECT CreateProjector(HOBJECT vehicle, bool facesBack) {
  return CreateLampProjector(vehicle->position, kProjectorTexture, kProjectorCone, kProjectorRadius,
                             facesBack ? kWorkLightProjectorLight : kProjectorLight);
}

// One lamp set at its sockets; nothing while the set is on or without lamps.
void AddLampSet(HOBJECT vehicle, HTRUCK& t, uint8_t& on, strFXInstance* (&fx)[kMaxVehicleSlots],
                const char (&sockets)[kMaxVehicleSlots][64], const int32_t (&numbers)[kMaxVehicleSlots],
                uint32_t count, const strFXDef* (*sprite)(), const char* what) {
  if (on || count == 0) return;
  for (uint32_t i = 0; i < std::min(count, kMaxVehicleSlots); ++i) {
    HOBJECT object = LampObject(vehicle, t, numbers[i], what);
    fx[i] = FX.CreateInstance(sprite(), object, sockets[i], true);
  }
  on = 1;
}

void RemoveLampSet(uint8_t& on, strFXInstance* (&fx)[kMaxVehicleSlots]) {
  for (strFXInstance*& instance : fx) {
    FX.DeleteInstance(instance);
    instance = nullptr;
  }
  on = 0;
}

void AddRoadLights(HOBJECT vehicle) {
  AddForwardLights(vehicle);
  AddRearLights(vehicle);
}
void RemoveRoadLights(HOBJECT vehicle) {
  RemoveForwardLights(vehicle);
  RemoveRearLights(vehicle);
}

}  // namespace

void ToggleTruckLights(HOBJECT vehicle) {
  HTRUCK* t = TruckOf(vehicle);
  if (!t) return;
  HOBJECT partner = t->hRearPartner;
  // Read before switching: the first add raises the stage.
  const uint32_t stage = t->dwForwardLightStage;
  if (t->bTraktor && stage == 1) {
    AddForwardLights(vehicle);  // the work lights
    return;
  }
  // Any lamp set lit means off: by the headlight stage alone, a vehicle
  // with rear lights and no headlights could never switch them off.
  const bool on = stage == 0 && !t->bRearLightsOn;
  for (HOBJECT v : {vehicle, partner}) {
    if (!v) continue;
    if (on)
      AddRoadLights(v);
    else
      RemoveRoadLights(v);
  }
}

void AddForwardLights(HOBJECT vehicle) {
  HTRUCK* truck = TruckOf(vehicle);
  if (!truck || !truck->pDsc) return;
  HTRUCK& t = *truck;
  const VehicleDsc& d = *t.pDsc;
  if (d.dwFrontLights == 0) return;
  if (t.bTraktor ? t.dwForwardLightStage >= 2 : t.dwForwardLightStage != 0) return;
  const bool wantBack = t.dwForwardLightStage == 1;
  for (uint32_t i = 0; i < std::min(d.dwFrontLights, kMaxVehicleSlots); ++i) {
    HOBJECT on = LampObject(vehicle, t, d.iFrontLightValue[i], "forward");
    bool back = false;
    if (t.bTraktor) {
      back = FacesBack(vehicle, on, d.szFrontLightSocket[i]);
      if (back != wantBack) continue;
      t.bLightFacesBack[i] = back;
    }
    t.hForwardLightFx[i] = FX.CreateInstance(HeadlightSprite(), on, d.szFrontLightSocket[i], true);
    if (d.bFrontLightFlag[i]) t.hLightProjectors[i] = CreateProjector(vehicle, back);
  }
  ++t.dwForwardLightStage;
}

void RemoveForwardLights(HOBJECT vehicle) {
  HTRUCK* t = TruckOf(vehicle);
  if (!t || t->dwForwardLightStage == 0) return;
  for (strFXInstance*& instance : t->hForwardLightFx) {
    FX.DeleteInstance(instance);
    instance = nullptr;
  }
  for (HOBJECT& projector : t->hLightProjectors) {
    if (projector) Engine.DeleteObject(projector);
    projector = nullptr;
  }
  t->dwForwardLightStage = 0;
}

void AddRearLights(HOBJECT vehicle) {
  HTRUCK* t = TruckOf(vehicle);
  if (!t || !t->pDsc) return;
  const VehicleDsc& d = *t->pDsc;
  AddLampSet(vehicle, *t, t->bRearLightsOn, t->hRearLightFx, d.szRearLightSocket, d.iRearLightValue, d.dwRearLights,
             RearLightSprite, "rear");
}

void RemoveRearLights(HOBJECT vehicle) {
  if (HTRUCK* t = TruckOf(vehicle)) RemoveLampSet(t->bRearLightsOn, t->hRearLightFx);
}

void AddBackLights(HOBJECT vehicle) {
  HTRUCK* t = TruckOf(vehicle);
  if (!t || !t->pDsc) return;
  const VehicleDsc& d = *t->pDsc;
  AddLampSet(vehicle, *t, t->bBackLightsOn, t->hBackLightFx, d.szReversingLightSocket, d.iReversingLightValue,
             d.dwReversingLights, ReversingLightSprite, "back");
}

void RemoveBackLights(HOBJECT vehicle) {
  if (HTRUCK* t = TruckOf(vehicle)) RemoveLampSet(t->bBackLightsOn, t->hBackLightFx);
}

void SwitchOffTruckLights(HOBJECT vehicle) {
  RemoveBackLights(vehicle);
  RemoveForwardLights(vehicle);
  RemoveRearLights(vehicle);
}

void UpdateForwardLightProjectors(HOBJECT vehicle) {
  HTRUCK* t = TruckOf(vehicle);
  if (!t || !t->pDsc || t->dwForwardLightStage == 0) return;
  const VehicleDsc& d = *t->pDsc;
  for (uint32_t i = 0; i < std::min(d.dwFrontLights, kMaxVehicleSlots); ++i) {
    HOBJECT projector = t->hLightProjectors[i];
    if (!projector) continue;
    math::Float3 at;
    Orientation o;
    // On the vehicle itself, also for a lamp on an attachment.
    if (!Engine.GetObjectSocket(vehicle, d.szFrontLightSocket[i], &at, &o)) continue;
    math::Float3 right = o.right;
    o.RotateAboutAxis(kProjectorTilt, &right);
    if (t->bLightFacesBack[i]) {
      math::Float3 up = o.up;
      o.RotateAboutAxis(kPi, &up);
    }
    Engine.SetObjectTransform(projector, at, o, true);
  }
}
