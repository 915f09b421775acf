// Field sprayers: while command 3 is on they spend their liquid every
// 0.05 s and queue spraying work on the strip under their boom, with spray
// effects at the nozzles of the unfolded booms.
#include <algorithm>
#include <cstdio>

#include "engine/engine.h"
#include "physics/physics.h"
#include "physics/truck_features.h"
#include "render/fx.h"
#include "ui/panel.h"
#include "world/field_mgr.h"

namespace {

constexpr float kTickEvery = 0.05f;  // seconds
constexpr double kSupplyPerTick = 0.4;
constexpr int32_t kEmptyWarning = 10;
constexpr uint8_t kSprayWork = 0x20;
constexpr const char* kSprayFx = "afx_spray";
constexpr const char* kBoomSocket = "spryskiwacz";
constexpr float kBoomNozzles[4] = {-2.0f, -0.75f, 0.75f, 2.0f};  // along the socket's right axis
constexpr int kNozzleSockets = 20;
constexpr float kNozzleStripBehind = 0.1f;
constexpr float kPlainStripBehind = 0.14f;

// The gating and timer both sprayers share: true when this update is a
// spray tick with liquid left.
bool SprayTick(HOBJECT sprayer, HTRUCK& s) {
  if (!s.bCmd3) return false;
  if (s.bPrzyczepa && !s.hRearPartner) {
    s.bCmd3 = 0;
    return false;
  }
  s.fSprayTimer -= Physics.m_fPhysicsFrameTime;
  if (s.fSprayTimer > 0.0f) return false;
  s.fSprayTimer = kTickEvery;
  if (s.dSupply <= 0.0) {
    s.dSupply = 0.0;
    ShowPanelWarning(kEmptyWarning);
    ToggleTruckCmd3(sprayer);
    return false;
  }
  return true;
}

// The strip from +right x halfWidth to -right x halfWidth, a little behind
// the sprayer, and the liquid it takes.
void Spray(HOBJECT sprayer, HTRUCK& s, float halfWidth, float behind) {
  const Orientation& o = sprayer->orientation;
  const math::Float3 centre = sprayer->position - o.forward * behind;
  FieldMgr.QueueFieldWork(kSprayWork, FieldMgr.m_iCurrentField, centre + o.right * halfWidth,
                          centre - o.right * halfWidth, o.forward, static_cast<uint8_t>(s.dwCargoKind), true);
  s.dSupply -= kSupplyPerTick;
  if (s.dSupply <= 0.0) {
    ShowPanelWarning(kEmptyWarning);
    s.dSupply = 0.0;
  }
  const double capacity = s.pDsc ? s.pDsc->grain_capacity : 0.0;
  if (capacity != 0.0) s.dSupplyRatio = s.dSupply / capacity;
}

void SprayAtNozzles(HOBJECT boom) {
  math::Float3 at;
  Orientation o;
  if (Engine.GetObjectSocket(boom, kBoomSocket, &at, &o)) {
    for (float along : kBoomNozzles) FX.CreateEffect(kSprayFx, at + o.right * along);
    return;
  }
  for (const char* pattern : {"sl%i", "sr%i", "s%i"}) {
    for (int i = 0; i < kNozzleSockets; ++i) {
      char socket[8];
      std::snprintf(socket, sizeof socket, pattern, i);
      if (Engine.GetObjectSocket(boom, socket, &at, nullptr)) FX.CreateEffect(kSprayFx, at);
    }
  }
}

}  // namespace

void UpdateSprayer(HOBJECT sprayer) {
  HTRUCK* truck = sprayer ? sprayer->hTruck : nullptr;
  if (!truck || !truck->pDsc || !SprayTick(sprayer, *truck)) return;
  HTRUCK& s = *truck;
  for (uint32_t i = 0; i < std::min(s.dwAttachments, kMaxVehicleSlots); ++i)
    if (s.hAttachments[i] && s.fCmd4Angle[i] != 0.0f) SprayAtNozzles(s.hAttachments[i]);
  Spray(sprayer, s, s.pDsc->width, kNozzleStripBehind);
}

void UpdateSprayerNoNozzles(HOBJECT sprayer) {
  HTRUCK* truck = sprayer ? sprayer->hTruck : nullptr;
  if (!truck || !truck->pDsc || !SprayTick(sprayer, *truck)) return;
  HTRUCK& s = *truck;
  for (uint32_t i = 0; i < std::min(s.pDsc->dwWorkingFx, kMaxVehicleSlots); ++i)
    FieldMgr.UpdateWorkingFX(sprayer, i, 0, false, false, false);
  Spray(sprayer, s, s.pDsc->width * 0.5f, kPlainStripBehind);
}
