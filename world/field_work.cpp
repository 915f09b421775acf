// Field work by implements: every frame the field manager finds the field
// the player works in and turns the coupled plough, cultivator or seeder
// into queued work, cut plants, working effects and furrows pressed into
// the terrain. Wheels trample the crop they roll over.
#include <algorithm>
#include <cmath>

#include "engine/core/console.h"
#include "engine/core/math_helpers.h"
#include "engine/core/settings.h"
#include "engine/engine.h"
#include "engine/object_filters.h"
#include "physics/physics.h"
#include "physics/truck.h"
#include "physics/work_effects.h"
#include "player/player.h"
#include "player/player_data.h"
#include "render/d3dmain.h"
#include "render/fx.h"
#include "ui/panel.h"
#include "world/env.h"
#include "world/field_mgr.h"
#include "world/field_work_parts.h"
#include "world/grass.h"
#include "world/grass_placement.h"
#include "world/ground_fx.h"
#include "world/plants.h"
#include "world/terrain.h"

using field_work::IsForeignField;
using field_work::PlayerTractor;
using field_work::TruckOf;

namespace {

constexpr float kSoilStep = 0.04f;  // seconds between soil-work steps
constexpr float kProbeAhead = 6.0f;
constexpr float kSnapAbove = 2.0f, kSnapBelow = 4.0f;
constexpr float kEffectCameraDistance = 100.0f;
constexpr float kCutStep = 0.2f;
constexpr float kStampEvery = 0.5f;
constexpr float kStampAlongMove = 1.15f;  // shorter moves give the stamp their own direction
constexpr float kSeedMeasureStep = 1.6f;
constexpr double kSeedPerMetre = 0.075;
constexpr float kGrassHeightReach = 2.0f;
// Counted from the stored cut day, which is already one day ahead; see the example in CutPlantAt.
constexpr uint32_t kGrassRegrowDays = 10;
constexpr int32_t kWarningNoSeed = 10;
constexpr int32_t kWarningTrampleForeign = 21;
constexpr int32_t kWarningCutForeign = 22;

// The sown bit and the crop code go together, so a trampled plant does not stay sown without a
// crop. Its day, stage and soil bits are kept.
constexpr uint32_t kFieldCropMask = PF_SOWN | PF_CROP_MASK;

// Drops the height before normalising, so a slope does not tilt or shorten the direction.
math::Float3 HorizontalUnit(const math::Float3& v) { return math::Normalize(math::Float3{v.x, 0.0f, v.z}); }

bool FoldAtTarget(const HTRUCK& t) { return t.iFoldState == t.iFoldTarget; }

// The working rule of cultivators and seeders: on the rear three-point
// hitch it must be down (and unfolded when it plants on unfolding); a
// trailed one works only unfolded.
bool WorksOnHitch(const HTRUCK& tractor, const HTRUCK& implement) {
  // Read without a check: callers must have made sure that the implement has a description.
  const VehicleDsc& d = *implement.pDsc;
  const bool unfoldRule = d.bRotateCmd4Given && d.plant_on_unfold;
  if (d.zaczep3p) return tractor.dw3PState == 1 && (!unfoldRule || FoldAtTarget(implement));
  // A trailed implement without the unfolding rule gets false here whatever its state. A seeder
  // can still work through old_tractors_can_attach.
  return unfoldRule && FoldAtTarget(implement);
}

// A socket of the implement, or its own place (logged) when it has none.
math::Float3 ImplementSocket(HOBJECT implement, const char* socket, const char* missing) {
  math::Float3 at = implement->position;
  if (!Engine.GetObjectSocket(implement, socket, &at, nullptr)) {
    Console.Printf("%s%s", missing, implement->szName);
    // Set again, so that the result does not depend on what a failed read left in it.
    at = implement->position;
  }
  return at;
}

// The work-effect objects of the active entries follow their sockets along
// the ground, rising where the socket reaches into it; the others sink away.
template <typename Active>
void PlaceWorkEffects(HOBJECT implement, HTRUCK& t, float frameTime, Active active) {
  // The description's count is cut to the size of the per-truck arrays, which are indexed by the
  // same entry.
  const uint32_t entries = std::min(t.pDsc->dwWorkingFx, kMaxVehicleSlots);
  for (uint32_t i = 0; i < entries; ++i) {
    if (!t.hWorkEffects[i]) continue;
    if (!active(i)) {
      UpdateTruckWorkEffect(implement, i, implement->position, false);
      continue;
    }
    math::Float3 at;
    field_work::ReadWorkingFxSocket(implement, t, i, &at, nullptr);
    float ground = at.y;
    Terrain.GetHeight(&at, &ground);
    float& smoothed = t.fWorkFxHeight[i];
    // Small differences are followed at no more than 2 units a second, so bumps do not make the
    // effect jump: a frame of 0.02 s moves it by 0.04 at most. A gap above 1, as after a long
    // move, is taken at once because catching up would show.
    if (std::fabs(ground - smoothed) <= 1.0f)
      smoothed += std::clamp(ground - smoothed, -2.0f * frameTime, 2.0f * frameTime);
    else
      smoothed = ground;
    // A socket above the smoothed ground hides its effect; one at or below it has the effect
    // lifted to the surface.
    const bool visible = at.y <= smoothed;
    if (visible) at.y = smoothed;
    UpdateTruckWorkEffect(implement, i, at, visible);
  }
}

// Sets the terrain sample under the point to its rest height plus the
// offset, through the pressing helper; nothing outside a detailed sector.
void PressToRestHeight(const math::Float3& point, float offset) {
  // The index and sample start out of range, so a point for which GetSector sets nothing fails the
  // checks below.
  uint32_t column = 0, row = 0, index = Terrain.m_dwTerrainPhysics, sample = ETerrain::kDetailedSamples;
  Terrain.GetSector(&point, &column, &row, &index, &sample);
  if (index >= Terrain.m_dwTerrainPhysics) return;
  const TerrainSector& sector = Terrain.m_pTerrainPhysics[index];
  if (!sector.bDetailed || !sector.pHeights || !sector.pBase || sample >= sector.dwSamples) return;
  // The helper gets the difference from the present height. With a rest height of 10.0, a present
  // height of 9.95 and an offset of -0.09 that is -0.04; a sample already at its target gets 0, so
  // repeated passes do not dig deeper.
  Terrain.PressGround(point, sector.pBase[sample] + offset - sector.pHeights[sample]);
}

bool HasDeformation(const math::Float3& point) {
  uint32_t column = 0, row = 0, index = Terrain.m_dwTerrainPhysics, sample = ETerrain::kDetailedSamples;
  Terrain.GetSector(&point, &column, &row, &index, &sample);
  if (index >= Terrain.m_dwTerrainPhysics) return false;
  const TerrainSector& sector = Terrain.m_pTerrainPhysics[index];
  return sector.bDetailed && sector.pHeights && sector.pBase && sector.pTouch;
}

// Where an implement's worked ends first lie in the field its furrow
// begins; the seeder measures its seed from there.
void TrackFurrow(HTRUCK& t, uint32_t field, bool inField, const math::Float3& a, const math::Float3& b) {
  // Does nothing while a furrow is open. The update methods clear bFurrow when the implement stops
  // working, and the next worked end inside the field then starts a new one.
  if (t.bFurrow || !inField) return;
  const math::Float3 lift{0.0f, 0.05f, 0.0f};
  t.bFurrow = 1;
  t.dwFurrowField = field;
  t.vFurrowStart[0] = t.vFurrowLast[0] = a + lift;
  t.vFurrowStart[1] = t.vFurrowLast[1] = b + lift;
}

}  // namespace

namespace field_work {

// Gives null for a null or unused object, so callers can chain it on a partner handle without
// checking that first.
HTRUCK* TruckOf(HOBJECT object) { return object && object->bUsed ? object->hTruck : nullptr; }

// Also promises a description: a caller that gets a truck from here may read pDsc at once.
HTRUCK* PlayerTractor() {
  HTRUCK* t = TruckOf(Player.m_hObject);
  return t && t->pDsc ? t : nullptr;
}

float HorizontalDistance(const math::Float3& a, const math::Float3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// An index past the last field is not foreign, so work outside the fields brings no penalty.
bool IsForeignField(const EFieldMgr& fields, uint32_t field) {
  return field < fields.m_dwFields && !fields.m_Fields[field].bOwned && !fields.m_FieldInfo[field].bWorkAllowed;
}

void ChargeForeignCut() {
  ShowPanelWarning(kWarningCutForeign);
  // Money stops at zero: with 3.0 left the cut costs 3.0. The social points have no such floor.
  g_PlayerData.money = std::max(g_PlayerData.money - 5.0f, 0.0f);
  g_PlayerData.socialPoints -= 10;
}

// A number k above 0 means attachment k - 1 of the truck, and 0 or less the implement itself. A
// missing attachment or socket is logged and replaced by the implement or the object's own place,
// so the caller always gets an object and a position. The entry is not checked here; callers keep
// it below kMaxVehicleSlots.
HOBJECT ReadWorkingFxSocket(HOBJECT implement, const HTRUCK& truck, uint32_t entry, math::Float3* position,
                            Orientation* orientation) {
  const VehicleDsc& d = *truck.pDsc;
  HOBJECT attachment = implement;
  const int32_t number = d.iWorkingFxNumber[entry];
  if (number > 0) {
    attachment = number <= static_cast<int32_t>(kMaxVehicleSlots) ? truck.hAttachments[number - 1] : nullptr;
    if (!attachment) {
      Console.Printf("working FX cannot find attachment #%d", number);
      attachment = implement;
    }
  }
  if (!Engine.GetObjectSocket(attachment, d.szWorkingFxSocket[entry], position, orientation)) {
    Console.Printf("Working FX cannot read socket \"%s\" from %s", d.szWorkingFxSocket[entry], attachment->szName);
    *position = attachment->position;
    if (orientation) *orientation = attachment->orientation;
  }
  return attachment;
}

}  // namespace field_work

// The order matters. FindCurrentField comes before the implements because they all read
// m_iCurrentField, the frame time is set before they add it to their timers, and HandOverWork
// follows the steps that queue work. Waiting warnings are shown even when the rest is skipped.
void EFieldMgr::Update() {
  m_Warnings.ShowWaiting();
  if (!m_dwFields || !g_Settings.UpdateGrass) return;
  m_fFrameTime = Engine.m_fFrameTime;
  m_fWarningTime += m_fFrameTime;
  UpdateAllHarvestedFX();
  FindCurrentField();
  UpdateKoszenie(Player.m_hObject);
  UpdateSeeder();
  UpdateCultivator();
  UpdatePlough();
  PickUpStraw();
  HandOverWork();
}

// Tries the player's place, the rear implement if there is one, and a point ahead, so the field is
// already known while the tractor is still driving in and still known while the implement trails
// out.
void EFieldMgr::FindCurrentField() {
  m_iCurrentField = kNoField;
  const HOBJECT player = Player.m_hObject;
  if (!player) return;
  math::Float3 probes[3];
  uint32_t n = 0;
  probes[n++] = player->position;
  const HTRUCK* tractor = TruckOf(player);
  if (tractor && tractor->hRearPartner) probes[n++] = tractor->hRearPartner->position;
  probes[n++] = player->position + player->orientation.forward * kProbeAhead;
  // Fields are the outer loop, so the lowest field number wins, not the first probe: with the
  // tractor in field 5 and the point ahead in field 3, the answer is 3.
  for (uint32_t f = 0; f < m_dwFields; ++f) {
    if (!m_Fields[f].bWorkable) continue;
    for (uint32_t p = 0; p < n; ++p)
      if (IsPointInField(f, probes[p])) {
        m_iCurrentField = f;
        return;
      }
  }
}

// Moves the point and answers a separate question. The point is put on the ground if there is any
// within reach, even when it lies outside the field; the result says just whether it is in the
// current field.
bool EFieldMgr::SnapToFieldGround(math::Float3* point) const {
  const uint32_t field = m_iCurrentField;
  if (!point || field == kNoField) return false;
  const math::Float3 from{point->x, point->y + kSnapAbove, point->z};
  const math::Float3 to{point->x, point->y - kSnapBelow, point->z};
  SegmentQuery query;
  query.from = &from;
  query.to = &to;
  query.filter = FilterGroundSurface;
  SegmentHit hit;
  if (IntersectSegment(&query, &hit)) *point = hit.point;
  return IsPointInField(field, *point);
}

void EFieldMgr::UpdatePlough() {
  HTRUCK* tractor = PlayerTractor();
  const HOBJECT plough = tractor ? tractor->hRearPartner : nullptr;
  HTRUCK* p = TruckOf(plough);
  if (!p || !p->pDsc || !p->pDsc->plug) return;
  const VehicleDsc& d = *p->pDsc;
  // Only 1 and -1 are working sides. In any other state, or in reverse gear, the furrow ends and
  // nothing is worked.
  const int32_t side = p->iPloughState;
  if (tractor->bReverseGear || (side != 1 && side != -1)) {
    p->bFurrow = 0;
    return;
  }
  // The sockets and the forward vector come from the furrow attachment where there is one, but the
  // right vector below stays the plough's own.
  const HOBJECT source = p->hFurrowAtt ? p->hFurrowAtt : plough;
  const bool furrowAttachment = p->hFurrowAtt != nullptr;
  math::Float3 a = ImplementSocket(source, "plow0",
                                   furrowAttachment ? "Can't read socket 0 from FurrowAttachment " : "Can't read socket 0 from ");
  math::Float3 b = ImplementSocket(source, "plow1",
                                   furrowAttachment ? "Can't read socket 1 from FurrowAttachment " : "Can't read socket 1 from ");
  const math::Float3 forward = source->orientation.forward, right = plough->orientation.right;
  // The two ends shift in opposite directions. On side 1, a moves 0.25 against the plough's right
  // vector and b 0.25 along it; side -1 swaps this, and invert_groove swaps it once more.
  float offset = side == 1 ? -0.25f : 0.25f;
  if (d.invert_groove) offset = -offset;
  a = a + right * offset;
  b = b - right * offset;
  if (d.bRotateCmd4Given && !FoldAtTarget(*p)) {
    p->bFurrow = 0;
    return;
  }
  a = a - forward * 0.1f;
  b = b - forward * 0.1f;
  // Two separate calls on purpose: inside the || below, a hit for a would skip the call for b and
  // leave that end off the ground.
  const bool aIn = SnapToFieldGround(&a), bIn = SnapToFieldGround(&b);
  TrackFurrow(*p, m_iCurrentField, aIn || bIn, a, b);
  // UpdateWorkingFX hands on the number less one, so 1 becomes furrow kind 0 with its pressed
  // groove, and 9 becomes kind 8, which gets just the slight random roughness.
  const int32_t coverage = d.flat_groove ? 9 : 1;

  if (tractor->dw3PState == 1 && Player.m_fSpeed > 0.2f && !Player.m_bSleeping) {
    const bool sideFlag = side == 1;
    tractor->fFieldWorkTimer += m_fFrameTime;
    // The timer restarts from zero and drops the excess, so there is at most one step a frame. At
    // frames of 1/60 s the third one reaches 0.05 and works. The timer is the tractor's, and the
    // cultivator and seeder use the same one.
    if (tractor->fFieldWorkTimer > kSoilStep) {
      tractor->fFieldWorkTimer = 0.0f;
      CutPlantsAlongSegment(a, b);
      // Side 1 is reversed unless invert_groove is set, side -1 only when it is set.
      const bool reversed = sideFlag ? !d.invert_groove : d.invert_groove != 0;
      for (uint32_t i = 0; i < std::min(d.dwWorkingFx, kMaxVehicleSlots); ++i)
        if ((d.bWorkingFxFlag[i] != 0) == sideFlag) UpdateWorkingFX(plough, i, coverage, reversed, true, true);
    }
    if (plough->fCameraDistance < kEffectCameraDistance)
      PlaceWorkEffects(plough, *p, m_fFrameTime, [&](uint32_t i) { return (d.bWorkingFxFlag[i] != 0) == sideFlag; });
  }
  QueueFieldWork(FW_PLOUGH, m_iCurrentField, a, b, Player.m_hObject->orientation.forward, 0, true);
}

void EFieldMgr::UpdateCultivator() {
  HTRUCK* tractor = PlayerTractor();
  const HOBJECT cultivator = tractor ? tractor->hRearPartner : nullptr;
  HTRUCK* c = TruckOf(cultivator);
  if (!c || !c->pDsc || !c->pDsc->kultywator) return;
  const VehicleDsc& d = *c->pDsc;
  // Besides the hitch rule, an implement with attachment_wheels_work_on_cmd3 needs bCmd3 set.
  // Failing either ends the furrow, so the next one starts afresh.
  if (!WorksOnHitch(*tractor, *c) || (d.attachment_wheels_work_on_cmd3 && !c->bCmd3)) {
    c->bFurrow = 0;
    return;
  }
  const Orientation& o = cultivator->orientation;
  math::Float3 a = ImplementSocket(cultivator, "s0", "Can't read socket 0 from ") + o.forward * 0.16f;
  math::Float3 b = ImplementSocket(cultivator, "s1", "Can't read socket 1 from ") + o.forward * 0.16f;
  a = a - o.right * 0.1f;
  b = b + o.right * 0.1f;
  const bool aIn = SnapToFieldGround(&a), bIn = SnapToFieldGround(&b);
  TrackFurrow(*c, m_iCurrentField, aIn || bIn, a, b);

  if (Player.m_fSpeed > 1.0f) {
    tractor->fFieldWorkTimer += m_fFrameTime;
    if (tractor->fFieldWorkTimer > kSoilStep) {
      tractor->fFieldWorkTimer = 0.0f;
      CutPlantsAlongSegment(a, b);
      for (uint32_t i = 0; i < std::min(d.dwWorkingFx, kMaxVehicleSlots); ++i)
        UpdateWorkingFX(cultivator, i, 2, false, false, false);
      AddTruckWorkTime(cultivator, 0.1f);
    }
    if (cultivator->fCameraDistance < kEffectCameraDistance)
      PlaceWorkEffects(cultivator, *c, m_fFrameTime, [](uint32_t) { return true; });
  }
  const uint32_t field = m_iCurrentField;
  // Reached after the soil step, so a foreign field still shows the effects and cut plants but
  // gets no cultivating queued.
  if (field < kNoField && IsForeignField(*this, field)) return;
  a.y += 0.06f + RandomFloat(0.05f);
  b.y += 0.06f + RandomFloat(0.05f);
  QueueFieldWork(FW_CULTIVATE, field, a, b, Player.m_hObject->orientation.forward, 0, true);
}

void EFieldMgr::UpdateSeeder() {
  HTRUCK* tractor = PlayerTractor();
  const HOBJECT seeder = tractor ? tractor->hRearPartner : nullptr;
  HTRUCK* s = TruckOf(seeder);
  if (!s || !s->pDsc || !s->pDsc->siewnik || s->pDsc->orchard) return;
  const VehicleDsc& d = *s->pDsc;
  const uint32_t field = m_iCurrentField;
  // The second way lets such a seeder work on any field without the hitch rule; off the fields it
  // still needs the rule.
  const bool working = WorksOnHitch(*tractor, *s) || (d.old_tractors_can_attach && field != kNoField);
  if (tractor->bReverseGear || !working || (field != kNoField && IsForeignField(*this, field))) {
    s->bFurrow = 0;
    return;
  }
  const Orientation& o = seeder->orientation;
  // The same constant sets how far ahead of the sockets the sown ends lie and how far they must
  // move before seed is charged; changing it alters both.
  math::Float3 a = ImplementSocket(seeder, "s0", "Can't read socket 0 from ") + o.forward * kSeedMeasureStep;
  math::Float3 b = ImplementSocket(seeder, "s1", "Can't read socket 1 from ") + o.forward * kSeedMeasureStep;
  a = a + o.right * 0.14f;
  b = b - o.right * 0.14f;
  const bool aIn = SnapToFieldGround(&a), bIn = SnapToFieldGround(&b);
  // Kept from before TrackFurrow. On the frame that opens a furrow the last ends have just been
  // set, so measuring waits for the next frame.
  const bool begun = s->bFurrow;
  TrackFurrow(*s, field, aIn || bIn, a, b);

  if (Player.m_fSpeed > 1.0f) {
    tractor->fFieldWorkTimer += m_fFrameTime;
    if (tractor->fFieldWorkTimer > kSoilStep) {
      tractor->fFieldWorkTimer = 0.0f;
      // 10 becomes furrow kind 9, the raised ridge; 3 becomes kind 2 with plain roughness.
      const int32_t coverage = d.suitable_for[8] ? 10 : 3;
      for (uint32_t i = 0; i < std::min(d.dwWorkingFx, kMaxVehicleSlots); ++i)
        UpdateWorkingFX(seeder, i, coverage, false, false, false);
      if (tractor->dw3PState == 1) AddTruckWorkTime(seeder, 0.1f);
    }
  }
  uint8_t crop = 0;
  // With seed, its own kind is sown. An empty seeder that also cultivates goes on with crop 10,
  // which lies outside the named kinds 0 to 9. Any other empty seeder warns and queues nothing.
  if (s->dFill > 0.0) {
    crop = static_cast<uint8_t>(s->dwCargoKind);
  } else if (d.cultivate_as_well) {
    crop = 10;
  } else {
    ShowPanelWarning(kWarningNoSeed);
    return;
  }
  QueueFieldWork(d.cultivate_as_well ? FW_SOW | FW_CULTIVATE : FW_SOW, field, a, b,
                 Player.m_hObject->orientation.forward, crop, true);

  if (!begun) return;
  const math::Float3 lift{0.0f, 0.05f, 0.0f};
  const math::Float3 ends[2] = {a + lift, b + lift};
  // Waits until one of the ends has moved more than 1.6. Either is enough, so a turn about one end
  // still uses seed.
  if (math::Length(ends[0] - s->vFurrowLast[0]) <= kSeedMeasureStep &&
      math::Length(ends[1] - s->vFurrowLast[1]) <= kSeedMeasureStep)
    return;
  // Charged once per step and by the width alone: a seeder 3 wide uses 0.225 a step, or 0.9 with
  // sadzarka.
  const double use = math::Length(a - b) * kSeedPerMetre * (d.sadzarka ? 4.0 : 1.0);
  // The last step may want more than is left; the cargo then stops at zero, the fill becomes zero
  // and the next frame takes the empty branch above.
  s->dCargo = std::max(s->dCargo - use, 0.0);
  // A seeder without a capacity would divide by zero: it keeps no fill.
  s->dFill = d.grain_capacity > 0.0 ? s->dCargo / d.grain_capacity : 0.0;
  s->vFurrowLast[0] = ends[0];
  s->vFurrowLast[1] = ends[1];
}

// Makes the effect on each call that passes the ground test, but marks the soil by distance: each
// entry remembers where it last stamped, so the spacing does not depend on the frame rate or speed
// of the calls.
void EFieldMgr::UpdateWorkingFX(HOBJECT implement, uint32_t entry, int32_t coverageKind, bool reversed,
                                bool attachEffect, bool onlyBelowGround) {
  HTRUCK* t = TruckOf(implement);
  if (!t || !t->pDsc || entry >= std::min(t->pDsc->dwWorkingFx, kMaxVehicleSlots)) return;
  math::Float3 at;
  Orientation socket;
  const HOBJECT attachment = field_work::ReadWorkingFxSocket(implement, *t, entry, &at, &socket);
  // A socket above the ground, or where the terrain gives no height, makes neither effect nor
  // stamp.
  if (onlyBelowGround) {
    float ground = 0.0f;
    if (!Terrain.GetHeight(&at, &ground) || at.y > ground) return;
  }
  if (strFXInstance* fx = FX.CreateEffect(t->pDsc->szWorkingFxName[entry], &at, &implement->orientation);
      fx && attachEffect)
    fx->m_hAttached = attachment;
  if (coverageKind == 0) return;
  math::Float3& last = t->vWorkFxLastStamp[entry];
  const math::Float3 move = at - last;
  const float moved = math::Length(move);
  if (moved <= kStampEvery) return;
  // A move between 0.5 and 1.15 shows the real heading, even in a turn. A longer one may start
  // from an old stamp far away and say nothing of the heading, so the attachment's forward vector
  // is used.
  math::Float3 direction = moved < kStampAlongMove ? HorizontalUnit(move) : attachment->orientation.forward;
  if (reversed) direction = direction * -1.0f;
  const math::Float3 stamp = coverageKind == 1 ? at - socket.forward * 0.15f : at;
  StampFurrows(coverageKind - 1, stamp, direction);
  if (coverageKind == 1 || coverageKind == 2) PGroundMgr.QueueDelete(stamp);
  // Keeps the socket's place and not the stamp, which may be shifted back, so the next distance is
  // measured from like to like.
  last = at;
}

void EFieldMgr::StampFurrows(int32_t kind, const math::Float3& point, const math::Float3& direction) {
  const int32_t detail = g_D3DMain.m_VideoSettings.TerrainDetail;
  if ((detail != 0 && detail != 1) || !HasDeformation(point)) return;
  // Derived from the given direction, so a reversed one puts the off-centre groove of kind 0 on
  // the other side.
  const math::Float3 right = Orientation::LookAlong(direction).right;
  const math::Float3 corner = point - math::Float3{0.55f, 0.0f, 0.55f} - right * 0.32f;
  Terrain.AddCoverageStamp(RandomFloat(0.1f), kind, corner, direction);
  // Presses a grid of 9 rows from -1 to 1 along the direction and 8 columns from -1 to 0.75 across
  // it, 0.25 apart.
  for (int row = 0; row < 9; ++row) {
    const float h = -1.0f + 0.25f * static_cast<float>(row);
    for (int column = 0; column < 8; ++column) {
      const float t = -1.0f + 0.25f * static_cast<float>(column);
      float v = 0.0f;
      // By column, kind 0 presses 0, 0.5 and 0.75 down by 0.09 and 0.25 by 0.16. Kind 9 raises
      // -0.25 and 0 by 0.15 and lowers -0.5, 0.25 and 0.5 by 0.1. The remaining columns and kinds
      // get the random roughness.
      if (kind == 0 && t > -0.2f && t < 0.9f)
        v = t > 0.1f && t < 0.5f ? -0.16f : -0.09f;
      else if (kind == 9 && t > -0.6f && t < 0.6f)
        v = t < -0.3f || t > 0.2f ? -0.1f : 0.15f;
      else
        v = RandomFloat(0.04f);
      PressToRestHeight(point + direction * h + right * t, v);
    }
  }
}

// Tries the grass cell first and the crop of the current field second, and cuts at most one of
// them. True means that something was cut.
bool EFieldMgr::CutPlantAt(const math::Float3& point) {
  EPGrsMgr& grass = PGrsMgr;
  const PgrHeader& grid = grass.m_Header;
  uint32_t column = 0, row = 0;
  grass.GetGridCell(&point, &column, &row);
  // Widened before the multiplication, so a large grid cannot overflow 32 bits and land on a wrong
  // cell.
  const uint64_t cell = uint64_t{row} * grid.dwColumns + column;
  // The far edge's cell number is one past the last cell of its row: cut
  // nothing there rather than the first cell of the next row.
  if (grass.m_pRecords && column < grid.dwColumns && row < grid.dwRows && cell < grid.dwRecords) {
    PgrRecord& record = grass.m_pRecords[cell];
    if (std::fabs(record.fHeight - point.y) <= kGrassHeightReach && record.kind >= 1 && record.kind <= 254) {
      const bool days = grass.m_pCutDays && cell < grass.m_dwCutDays;
      // The day is stored plus one because 0 stands for a cell not cut. Cut on day 100, the cell
      // holds 101; 101 + 10 is not below tomorrow's number up to day 110, so the grass can be cut
      // again from day 111.
      const uint8_t tomorrow = static_cast<uint8_t>(Env.m_dwDayOfYear + 1);
      const uint8_t cutDay = days ? grass.m_pCutDays[cell].load(std::memory_order_relaxed) : 0;
      if (cutDay && static_cast<uint8_t>(cutDay + kGrassRegrowDays) >= tomorrow) return false;
      const uint32_t entry = record.kind - 1u;
      // Only the world's own prefabs: a kind past the list, or regrowth
      // without a 32nd prefab, would read outside it.
      HOBJECT prefab = nullptr;
      if (entry < grass.m_dwPrefabs) {
        if (cutDay)
          prefab = grass.m_dwPrefabs > kRegrowthPrefab ? grass.m_hPrefabObjects[kRegrowthPrefab] : nullptr;
        else
          prefab = grass.m_hPrefabObjects[std::min(grass.m_Prefabs[entry].dwSlot, MAX_FLD_DEFS_PREFABS)];
      }
      // Without a prefab or a player object just the falling effect is missing; the cell is cut
      // all the same.
      if (prefab && Player.m_hObject) {
        Orientation turned;
        ApplyRandomRotation(grass.m_Prefabs[entry].pDsc ? *grass.m_Prefabs[entry].pDsc : PlantDsc.m_Dsc[0], point,
                            &turned);
        math::Float3 at;
        grass.GetCellPosition(column, row, &at);
        AddHarvestedFX(Player.m_hObject, prefab->szFileName, at, turned, false, true);
      }
      // With a day table the cell keeps its kind and can grow back. Without one there is nowhere
      // to note the day, so the kind itself is cleared.
      if (days)
        grass.m_pCutDays[cell].store(tomorrow, std::memory_order_relaxed);
      else
        record.kind = 0;
      grass.InvalidateRebuildPosition();
      return true;
    }
  }

  const uint32_t field = m_iCurrentField;
  uint32_t index = 0;
  PlantRec* plant = field < m_dwFields ? GetPlantAt(point, field, &index) : nullptr;
  if (!plant) return false;
  const uint32_t flags = PlantFlags(*plant);
  // A plant at stage 0 is left standing even when it has a crop code.
  if (!(flags & PF_ARABLE) || !CropCode(flags) || Stage(flags) < 1) return false;
  math::Float3 at;
  GetPlantPosition(field, index, &at);
  // Asked for while the plant still holds its crop code, which the next line clears.
  AddHarvestedFXForPlant(Player.m_hObject, plant, at, true);
  // Changes the crop bits alone in one atomic step, so soil bits the worker sets at the same time
  // survive.
  ChangePlantFlags(*plant, [](uint32_t f) { return WithCropCode(f, 0); });
  if (IsForeignField(*this, field)) field_work::ChargeForeignCut();
  return true;
}

void EFieldMgr::CutPlantsAlongSegment(const math::Float3& from, const math::Float3& to) {
  const float length = math::Length(to - from);
  // Guards the division below against two ends that coincide.
  if (length < 0.0001f) return;
  const math::Float3 unit = (to - from) * (1.0f / length);
  // Points lie 0.2 apart from the start, and the end itself is left out: a length of 0.5 cuts at
  // 0, 0.2 and 0.4. Each is computed from k, so no rounding error adds up.
  for (uint32_t k = 0; kCutStep * static_cast<float>(k) < length; ++k)
    CutPlantAt(from + unit * (kCutStep * static_cast<float>(k)));
}

void EFieldMgr::TramplePlants(uint32_t field, const math::Float3& point, HOBJECT stampObject, float width) {
  uint32_t plantField = 0, index = 0;
  PlantRec* plant = field < m_dwFields ? FindPlantAt(point, &plantField, &index) : nullptr;
  if (!plant) return;
  // The track is stamped for any plant found, before the tests that may leave it standing.
  if (stampObject) Terrain.AddCoverageStamp(0.1f, 6, point, stampObject->orientation.forward);
  const uint32_t flags = PlantFlags(*plant);
  const uint32_t code = CropCode(flags), stage = Stage(flags);
  // Crop kinds 7 to 9 stand up to wheels from stage 2 on; younger ones are treated like the rest.
  if (code >= 8 && code <= 10 && stage >= 2) return;
  if ((flags & PF_HARVESTED) || !code || !(flags & PF_CULTIVATED) || stage == 0) return;
  // From stage 2 the plant is also queued as harvested and leaves an effect. One at stage 1 just
  // loses its crop. This comes before the clearing, while the crop code is still in the word.
  if (stage >= 2) {
    QueueHarvest(plantField, index, true);
    math::Float3 at;
    GetPlantPosition(plantField, index, &at);
    AddHarvestedFXForPlant(Player.m_hObject, plant, at, true);
  }
  ClearPlantFlags(*plant, kFieldCropMask);
  // A square of the given width about the point: a width of 0.6 reaches 0.3 each way along x and
  // z.
  const math::Float3 half{width / 2, 0.0f, width / 2};
  const math::Float3 forward = Player.m_hObject ? Player.m_hObject->orientation.forward : math::Float3{0.0f, 0.0f, 1.0f};
  // Kind 0 changes no plant; the segment just tells which ground to refresh.
  QueueFieldWork(0, field, point - half, point + half, forward, 0, true);
  // Charged for each trampled plant, in social points alone; cutting costs money as well.
  if (IsForeignField(*this, field)) {
    ShowPanelWarning(kWarningTrampleForeign);
    g_PlayerData.socialPoints -= 1;
  }
}
