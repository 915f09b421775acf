// Fertiliser and manure spreaders: while command 3 is on they spend their
// supply and queue spreading work on the field behind them.
#include "engine/engine.h"
#include "physics/physics.h"
#include "physics/three_point.h"
#include "physics/truck_features.h"
#include "render/fx.h"
#include "ui/panel.h"
#include "world/field_mgr.h"

namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr float kTickEvery = 0.1f;  // seconds
constexpr float kTickWork = 0.4f;   // seconds of work time a tick adds
constexpr float kKmhToMs = 0.2777778f;
constexpr float kLiquidBehind = 6.0f;
constexpr int32_t kEmptyWarning = 10;
constexpr uint8_t kManureWork = 0x20, kFertiliserWork = 0x10;

HTRUCK* TruckOf(HOBJECT o) { return o ? o->hTruck : nullptr; }

// Where this tick spreads from, with its effects: a spill effect at the
// spill socket, else the atomizer sockets in turn (or the spreader itself)
// with the working effects.
math::Float3 SpreadPoint(HOBJECT spreader, const HTRUCK& s) {
  const VehicleDsc& d = *s.pDsc;
  math::Float3 at = spreader->position;
  if (d.szSpillGrainFx[0]) {
    Orientation o;
    ReadSpillGrainSocket(spreader, s, &at, &o);
    FX.CreateEffectAligned(d.szSpillGrainFx, at, o, s.fSpeedKmh * kKmhToMs);
    return at;
  }
  if (!(s.bAtomizerSide == 0 && Engine.GetObjectSocket(spreader, "atomizer2", &at, nullptr)) &&
      !Engine.GetObjectSocket(spreader, "atomizer1", &at, nullptr))
    at = spreader->position;
  for (uint32_t i = 0; i < d.dwWorkingFx && i < kMaxVehicleSlots; ++i)
    FieldMgr.UpdateWorkingFX(spreader, i, 0, false, false, false);
  return at;
}

}  // namespace

void UpdateFertiliserSpreader(HOBJECT spreader) {
  HTRUCK* truck = TruckOf(spreader);
  if (!truck || !truck->bCmd3) return;
  HTRUCK& s = *truck;
  const HTRUCK* tower = TruckOf(s.hRearPartner);
  const VehicleDsc* d = s.pDsc;
  if (!tower || !d || (d->zaczep3p && tower->dw3PState != 3)) {
    s.bCmd3 = 0;
    return;
  }
  s.fSpinAngle += Physics.m_fPhysicsFrameTime * kTwoPi;
  WakeTruck(spreader);
  s.fSpreadTimer += Engine.m_fFrameTime;
  if (s.dSupply <= 0.0 || s.fSpreadTimer <= kTickEvery) return;
  s.fSpreadTimer = 0.0f;
  math::Float3 at = SpreadPoint(spreader, s);
  const Orientation& o = spreader->orientation;
  if (s.bPlynny) {
    at = at - o.forward * kLiquidBehind;
    at.y = spreader->position.y;
  }
  AddTruckWorkTime(spreader, kTickWork);
  s.bAtomizerSide = !s.bAtomizerSide;
  const bool old = d->old_tractors_can_attach != 0;
  const float reach = d->dung ? (old ? 2.0f : 8.0f) : (old ? 3.0f : 6.0f);
  const double use = d->dung ? (old ? 2.0 : 6.0) : (old ? 0.1 : 0.3);
  const math::Float3 half = o.right * reach;
  FieldMgr.QueueFieldWork(d->dung ? kManureWork : kFertiliserWork, FieldMgr.m_iCurrentField, at - half, at + half,
                          o.forward, 0, true);
  s.dSupply -= use;
  if (s.dSupply <= 0.0) {
    ShowPanelWarning(kEmptyWarning);
    s.dSupply = 0.0;
  }
  // Without a capacity the ratio would be infinite or not a number.
  s.dSupplyRatio = d->grain_capacity > 0.0 ? s.dSupply / d->grain_capacity : 0.0;
}
