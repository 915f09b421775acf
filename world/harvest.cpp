// Harvesting: the combine walking its cut line through the plants into its
// tank and dropping straw behind it, mowers cutting meadows into hay on the
// ground, balers picking straw up, and the short-lived objects of cut
// plants that make the work visible.
#include <algorithm>
#include <cmath>

#include "engine/core/console.h"
#include "engine/core/math_helpers.h"
#include "engine/engine.h"
#include "engine/object_filters.h"
#include "physics/physics.h"
#include "physics/truck.h"
#include "platform/os/clock.h"
#include "platform/os/random.h"
#include "player/player.h"
#include "render/fx.h"
#include "ui/panel.h"
#include "world/env.h"
#include "world/field_mgr.h"
#include "world/field_work_parts.h"
#include "world/grass.h"
#include "world/ground_fx.h"
#include "world/terrain.h"

using field_work::HorizontalDistance;
using field_work::IsForeignField;
using field_work::PlayerTractor;
using field_work::TruckOf;

namespace {

// The cut line is sampled every 0.25, starting one step in and stopping 0.5 short of its end. A
// line of 6 gives the samples 0.25, 0.5 and so on up to 5.25, which is 21 of them.
constexpr float kWalkStep = 0.25f;
constexpr float kWalkEndMargin = 0.5f;
// Each plant that yields adds 0.25 of straw and each drop takes 0.5, so two plants pay for one
// straw item on the ground.
constexpr float kStrawPerPlant = 0.25f;
constexpr double kStrawMost = 3.0, kStrawPortion = 0.5;
constexpr float kStrawPause = 4.0f, kStrawDropEvery = 0.4f, kStrawFxEvery = 0.3f;
constexpr float kStrawProbe = 8.0f;
constexpr float kFullTank = 0.95f;
constexpr float kFullWarningEvery = 15.0f;
constexpr float kMowerReachFromImplement = 6.0f;
constexpr float kPickUpReach = 10.0f;
// With a multiplier of 1 a bale needs 30 straw items, since 29 give 0.986 and 30 give 1.02.
constexpr double kBaleFillPerStraw = 0.034;
constexpr float kSlowLog = 0.01f;
constexpr int32_t kStrawEffect = 0, kHayEffect = 1;

// The values are the codes handed to ShowPanelWarning, so they must not be renumbered on their
// own.
enum HarvestWarning : int32_t {
  kMixedGrain = 0,
  kUnripe = 6,
  kWithered = 7,
  kCornMisfit = 8,
  kHeaderMisfit = 9,
  kTankFull = 12,
  kTuber = 18,
  kMowNotHay = 19,
  kMowUnripe = 20,
};

// Hay chance divisor by growth stage.
uint32_t HayDivisor(uint32_t stage) {
  // The result is used as "one in n", so a larger number means less hay. Stages 2 and 3 take the
  // default of 5; MowPlants rules out hay below stage 2 before it asks.
  switch (stage) {
    case 4: return 6;
    case 5: return 7;
    case 6: return 8;
    case 7: return 15;
    default: return 5;
  }
}

// The plant the header met, as the rule chain sees it.
struct HeaderFind {
  uint32_t code = 0, stage = 0;
  bool tuber = false, withered = false, cornMisfit = false, headerMisfit = false, mixedGrain = false;
};

// True when a rule of the chain ends the find without yield (with its warning).
bool EndsWithoutYield(const VehicleDsc& d, const HeaderFind& p, bool traffic) {
  // The order of the rules decides which warning is shown, because the first rule that applies
  // ends the chain. The lambda returns true so that a rule can warn and end the find in one
  // expression.
  auto warn = [](int32_t code) {
    ShowPanelWarning(code);
    return true;
  };
  // For traffic the left side of the || is already true, so the find ends without yield and no
  // warning reaches the player's panel.
  if (p.tuber && !d.potatoes_harvester) return traffic || warn(kTuber);
  if (p.tuber && ((p.code == 10 && d.potatoes_only) || (p.code == 9 && d.beets_only))) return true;
  if (!p.tuber && d.potatoes_harvester) return true;
  // This ends the find in every case, as warn returns true as well. The || only decides whether
  // the warning appears: not for a withered plant and not for traffic.
  if (p.code == 8 && d.kombajn) return p.withered || traffic || warn(kTuber);
  // Traffic is let through here and at the two header rules below, so it still gets yield from a
  // mixed tank or with the wrong header.
  if (p.mixedGrain && !traffic) return warn(kMixedGrain);
  if (p.stage < kRipeStage) return warn(kUnripe);
  if (p.withered) return warn(kWithered);
  if (p.headerMisfit && !traffic) return warn(kHeaderMisfit);
  if (p.cornMisfit && !traffic) return warn(kCornMisfit);
  return false;
}

// The gates of the mowers: the implement behind or in front of the
// player's tractor, or his own vehicle, set to mow.
HOBJECT RearMower() {
  const HTRUCK* tractor = PlayerTractor();
  const HOBJECT mower = tractor ? tractor->hRearPartner : nullptr;
  const HTRUCK* m = TruckOf(mower);
  // m can only be set when there is a tractor, so testing m first makes the later use of tractor
  // valid. A spreader or sprayer on the same hitch is turned away here.
  if (!m || !m->pDsc || tractor->dw3PState != 1 || m->pDsc->nawoz || m->pDsc->sprayer) return nullptr;
  // A machine with bRotateCmd4Given mows only while its fold state is 0.
  if (m->pDsc->bRotateCmd4Given && m->iFoldState != 0) return nullptr;
  return m->bCmd3 ? mower : nullptr;
}

}  // namespace

// Works in two passes over the current field. HarvestWithCombine walks the cut line, books the
// yield and lists the plants it met; the loop below then marks those plants harvested, shows their
// effects and queues them. Straw is dropped in between, so it can use what this frame's plants
// have just added.
void EFieldMgr::UpdateKoszenie(HOBJECT object) {
  HTRUCK* t = TruckOf(object);
  const uint32_t f = m_iCurrentField;
  if (!t || !t->pDsc || f >= m_dwFields) return;
  FieldRec& field = m_Fields[f];
  if (!field.bWorkable || !field.iFlag124 || !field.pPlants || !field.dwPlants) return;
  uint64_t started = 0, frequency = 0;
  os::QueryPerformanceCounter(started);
  // Both resets must come before the early returns below and before the walk. DropCombineStraw
  // runs once for each clearing of this flag, and a list that was not emptied would harvest the
  // previous plants again.
  t->bStrawThisFrame = 0;
  field.dwHarvestList = 0;
  // A kombajn cuts only with bCmd3 set and bCmd0 clear; other machines are not held to this. When
  // the player's own vehicle reverses, nothing is cut and no straw falls.
  if (t->pDsc->kombajn && (t->bCmd0 || !t->bCmd3)) return;
  if (object == Player.m_hObject && Player.m_fSpeed < 0.0f) return;
  HarvestWithCombine(f, object);
  DropCombineStraw(f, object);
  // Only the corn effect is moved forward by this 1.5; the other effects appear at the plant.
  const math::Float3 ahead = Player.m_hObject ? Player.m_hObject->orientation.forward * 1.5f : math::Float3{};
  for (uint32_t i = 0; i < field.dwHarvestList; ++i) {
    const uint32_t index = field.aHarvestList[i];
    math::Float3 at;
    if (!GetPlantPosition(f, index, &at)) continue;
    PlantRec& plant = field.pPlants[index];
    SetPlantFlags(plant, PF_HARVESTED);
    const uint32_t flags = PlantFlags(plant), code = CropCode(flags);
    at.y += 0.5f;
    // On average one plant in four shows an effect, and a plant at stage 0 shows none, which keeps
    // a wide header from starting an effect for every plant in the frame.
    if (Stage(flags) != 0 && os::rand() % 4 == 0) {
      if (code == 2)
        FX.CreateEffect("afx_harvest_corn", at + ahead);
      else
        FX.CreateEffect(code == 4 ? "afx_harvest_canola" : code >= 8 ? "afx_harvest_beets" : "afx_harvest", at);
    }
    QueueHarvest(f, index, code >= 8);
  }
  uint64_t ended = 0;
  os::QueryPerformanceCounter(ended);
  os::QueryPerformanceFrequency(frequency);
  const double seconds = frequency ? static_cast<double>(ended - started) / static_cast<double>(frequency) : 0.0;
  if (seconds > kSlowLog) Console.Printf("Timeof EFieldMgr::UpdateKoszenie == %f", seconds);
}

// Walks from vCutStart towards vCutEnd and looks up the plant at each step. A plant passes three
// stages: it is skipped if there is nothing to cut, then listed as cut, and only then tested for
// yield. A refused plant is therefore still lost from the field.
void EFieldMgr::HarvestWithCombine(uint32_t f, HOBJECT object) {
  HTRUCK* t = TruckOf(object);
  if (!t || !t->pDsc || f >= m_dwFields || !m_Fields[f].pPlants) return;
  const VehicleDsc& d = *t->pDsc;
  if (!d.kombajn && !d.potatoes_harvester) return;
  FieldRec& field = m_Fields[f];
  const math::Float3 line = t->vCutEnd - t->vCutStart;
  const float length = math::Length(line);
  // A line of 0.75 or less has no sample to take. Leaving here also keeps a zero length out of the
  // division below.
  if (length - kWalkEndMargin <= kWalkStep) return;
  const math::Float3 unit = line * (1.0f / length);
  const HTRUCK* header = TruckOf(t->hFrontPartner);
  const VehicleDsc* headerDsc = header ? header->pDsc : nullptr;
  const bool cornHeader = headerDsc && headerDsc->corn;
  const bool traffic = object->bTrafficPart;
  // The player counts as the one harvesting when he is in the machine itself or in the vehicle at
  // its rear.
  const bool forPlayer = object == Player.m_hObject || (t->hRearPartner && t->hRearPartner == Player.m_hObject);

  for (uint32_t k = 1; kWalkStep * static_cast<float>(k) < length - kWalkEndMargin; ++k) {
    uint32_t index = 0;
    PlantRec* plant = GetPlantAt(t->vCutStart + unit * (kWalkStep * static_cast<float>(k)), f, &index);
    if (!plant) continue;
    const uint32_t flags = PlantFlags(*plant);
    HeaderFind find;
    find.code = CropCode(flags);
    if (!find.code || (flags & PF_HARVESTED) || !(flags & PF_ARABLE)) continue;
    find.stage = Stage(flags);
    find.tuber = find.code == 9 || find.code == 10;
    find.withered = find.stage == kWitheredStage;
    find.cornMisfit = find.code == 2 && !cornHeader;
    find.headerMisfit = cornHeader && find.code != 2;
    // The cargo kind is the crop code less one, so crop 2 is kind 1. Below a fill of 0.01 the tank
    // counts as empty and takes the kind of the plant just met, even one that the rules then
    // refuse; from 0.01 on, a different crop counts as mixed.
    if (t->dFill >= 0.01)
      find.mixedGrain = t->dwCargoKind != static_cast<int32_t>(find.code) - 1;
    else
      t->dwCargoKind = static_cast<int32_t>(find.code) - 1;

    // The visible object is made and the plant listed before the rules are asked, so crops cut
    // unripe or with the wrong header disappear too, only without yield.
    math::Float3 at;
    GetPlantPosition(f, index, &at);
    AddHarvestedFXForPlant(object, plant, at, false);
    // The list holds one frame's plants; more would be written past it.
    if (field.dwHarvestList < FieldRec::kHarvestListLength) field.aHarvestList[field.dwHarvestList++] = index;
    if (IsForeignField(*this, f)) field_work::ChargeForeignCut();
    if (EndsWithoutYield(d, find, traffic)) continue;

    t->bOperated = 1;
    const int32_t kind = t->dwCargoKind;
    // The factors multiply. With a crop factor of 1 a ploughed and cultivated plant gives 0.025;
    // with neither it gives 0.025 * 0.5 * 0.65 = 0.008125, and with both plus spreading and
    // spraying 0.036. A kind outside 0 to 9 uses the factor 1 instead of reading past the table.
    double yield = 0.025 * (kind >= 0 && kind <= 9 ? CropYieldFactor[kind] : 1.0f);
    if (!(flags & PF_PLOUGHED)) yield *= 0.5;
    if (!(flags & PF_CULTIVATED)) yield *= 0.65;
    if (!find.tuber && Env.m_fWeather > 0.7f) yield *= 0.6;
    if (flags & PF_SPREAD) yield *= 1.2;
    if (flags & PF_SPRAYED) yield *= 1.2;
    if (Env.m_dwMonth < 3) yield *= 1.2;
    // A header with heder_V3 loses nothing, one with heder_V2 loses 4 percent and any other heder
    // 10 percent.
    if (headerDsc && headerDsc->heder && !headerDsc->heder_V3) yield *= headerDsc->heder_V2 ? 0.96 : 0.9;
    if (d.kombajn_id == 2) yield *= 1.2;

    // The soil work counts for one harvest only. Clearing it does not disturb the yield above,
    // which was worked out from the copy in flags.
    ClearPlantFlags(*plant, PF_SOWN | PF_CULTIVATED | PF_PLOUGHED | PF_SPREAD | PF_SPRAYED);
    QueueFieldWork(FW_RESET, f, t->vCutStart, t->vCutEnd, object->orientation.forward, 0, false);
    // A machine that is neither the player's nor traffic still cuts and resets the ground, but its
    // tank and straw stay as they are.
    if (!forPlayer && !traffic) continue;
    // Without a capacity the fill would divide by zero: the tank stays empty.
    t->dCargo = std::min(t->dCargo + yield, std::max(d.grain_capacity, 0.0));
    t->dFill = d.grain_capacity > 0.0 ? t->dCargo / d.grain_capacity : 0.0;
    if (!d.potatoes_harvester) t->dStraw += kStrawPerPlant;
    // Setting the timer to zero holds the next full-tank warning back until m_fWarningTime has
    // again passed 15; without it every further plant would repeat the warning.
    if (t->dFill >= kFullTank && m_fWarningTime > kFullWarningEvery) {
      ShowPanelWarning(kTankFull);
      m_fWarningTime = 0.0f;
    }
  }
}

// Turns the straw stored by HarvestWithCombine into items on the ground. Three timers are in play:
// a pause before the flow starts, one for the visible effect and one between drops. The flag makes
// a second call in the same frame do nothing, so the timers are not counted down twice.
void EFieldMgr::DropCombineStraw(uint32_t, HOBJECT object) {
  HTRUCK* t = TruckOf(object);
  if (!t || !t->pDsc || !t->pDsc->kombajn || t->bStrawThisFrame) return;
  t->bStrawThisFrame = 1;
  const HTRUCK* header = TruckOf(t->hFrontPartner);
  if (header && header->pDsc && header->pDsc->kombajn_id == 4) return;
  // The pause starts at 4 and runs down only while at least 1.0 of straw is stored, until it has
  // come to 1 or less. After that any amount above zero keeps the flow going. This stops a few
  // plants from switching the straw on and off.
  if (t->dStraw <= 0.0 || (t->fStrawPause > 1.0f && t->dStraw < 1.0)) {
    t->fStrawPause = kStrawPause;
    return;
  }
  t->fStrawPause -= m_fFrameTime;
  if (t->fStrawPause > 0.0f) return;
  math::Float3 at;
  // Without the socket nothing falls and the stored straw is kept.
  if (!Engine.GetObjectSocket(object, "wysyp", &at, nullptr)) return;
  t->fStrawFx -= m_fFrameTime;
  if (t->fStrawFx <= 0.0f) {
    FX.CreateEffect("afx_hay", at);
    t->fStrawFx = kStrawFxEvery;
  }
  // The store is cut to 3.0 here, so once cutting stops at most six more drops follow, about 2.4
  // seconds of straw.
  t->dStraw = std::min(t->dStraw, kStrawMost);
  t->fStrawDrop -= m_fFrameTime;
  if (t->fStrawDrop > 0.0f) return;
  t->fStrawDrop = kStrawDropEvery;
  t->dStraw -= kStrawPortion;
  // A store of 1.2 goes to 0.7, then 0.2, then below zero; it is then set to 0 and the full pause
  // applies before the next flow.
  if (t->dStraw < 0.0) {
    t->dStraw = 0.0;
    t->fStrawPause = kStrawPause;
  }
  // Only cargo kinds 0 and 2, crop codes 1 and 3, leave straw lying. The others have already used
  // up their portion and shown the effect by this point.
  if (t->dwCargoKind != 0 && t->dwCargoKind != 2) return;
  AddTruckWorkTime(object, 0.95f);
  // The item is placed where a line of 8 straight down from the socket meets the ground, and takes
  // the normal found there. If the line hits nothing, the portion is gone without an item.
  const math::Float3 below = at - math::Float3{0.0f, kStrawProbe, 0.0f};
  SegmentQuery query;
  query.from = &at;
  query.to = &below;
  query.filter = FilterGroundSurface;
  query.self = object;
  SegmentHit hit;
  if (IntersectSegment(&query, &hit))
    PGroundMgr.AddEffect(kStrawEffect, &hit.point, &object->orientation.forward, &hit.normal);
}

void EFieldMgr::MowPlants(HOBJECT mower, float reach, bool oddToo, float hayDrop) {
  const HTRUCK* t = TruckOf(mower);
  const uint32_t f = m_iCurrentField;
  if (!t || !t->pDsc || f >= m_dwFields || !m_Fields[f].pPlants) return;
  const VehicleDsc& d = *t->pDsc;
  math::Float3 sockets[kMaxVehicleSlots];
  // The count is held to the size of the sockets array, which would otherwise be overrun.
  const uint32_t entries = std::min(d.dwWorkingFx, kMaxVehicleSlots);
  for (uint32_t e = 0; e < entries; ++e) field_work::ReadWorkingFxSocket(mower, *t, e, &sockets[e], nullptr);
  FieldRec& field = m_Fields[f];
  for (uint32_t i = 0; i < field.dwPlants; ++i) {
    PlantRec& plant = field.pPlants[i];
    const uint32_t flags = PlantFlags(plant), code = CropCode(flags), stage = Stage(flags);
    if (!(flags & PF_IN_FIELD) || !code || (flags & PF_HARVESTED)) continue;
    // A wrong crop or a plant below stage 2 is still cut when in reach; clearing hay only means
    // that nothing is left on the ground.
    bool hay = true;
    if (code != kPerennialCode) {
      ShowPanelWarning(kMowNotHay);
      hay = false;
    }
    if (stage < 2) {
      ShowPanelWarning(kMowUnripe);
      hay = false;
    }
    math::Float3 at;
    GetPlantPosition(f, i, &at);
    // A cheap first test against the mower's own position, before its sockets are compared. A
    // socket mounted further out than 6 plus the reach could therefore cut nothing.
    if (HorizontalDistance(at, mower->position) > kMowerReachFromImplement) continue;
    for (uint32_t e = 0; e < entries; ++e) {
      if (HorizontalDistance(sockets[e], at) >= reach) continue;
      SetPlantFlags(plant, PF_HARVESTED);
      QueueHarvest(f, i, false);
      // At stage 4 the chance is one in 6, and with oddToo one in 12.
      if (hay && os::rand() % HayDivisor(stage) == 0 && (!oddToo || (os::rand() & 1))) {
        const float r1 = RandomFloat(1.0f), r2 = RandomFloat(1.0f);
        const math::Float3 lying = at - math::Float3{0.0f, hayDrop, 0.0f};
        // The small offsets keep the vector from being zero when both draws are 0: it is then
        // (0.001, 0, -0.01) and can still be normalized.
        const math::Float3 direction = math::Normalize(math::Float3{r1 + 0.001f, 0.0f, r2 - 0.01f});
        const math::Float3 up{0.0f, 1.0f, 0.0f};
        PGroundMgr.AddEffect(kHayEffect, &lying, &direction, &up);
      }
      FX.CreateEffect(d.szWorkingFxName[e], at + math::Float3{0.0f, 0.4f, 0.0f});
      // The first socket in reach takes the plant. Without the break a second one could queue it
      // again and drop hay twice.
      break;
    }
  }
}

// Lets the caller through once `every` seconds have gathered. One timer serves all the mowers, and
// each call adds a frame to it, so callers test their other conditions first. Time left over is
// dropped: at 0.1 and frames of 0.04 the third call passes and the count starts again from 0.
bool EFieldMgr::MowerPaced(float every) {
  m_fMowTimer += m_fFrameTime;
  if (m_fMowTimer < every) return false;
  m_fMowTimer = 0.0f;
  return true;
}

void EFieldMgr::MowWithRearMower() {
  const HOBJECT mower = RearMower();
  if (mower && MowerPaced(0.01f)) MowPlants(mower, 1.3f, true, 0.1f);
}

void EFieldMgr::MowWithFrontMower() {
  const HTRUCK* tractor = PlayerTractor();
  const HOBJECT mower = tractor ? tractor->hFrontPartner : nullptr;
  const HTRUCK* m = TruckOf(mower);
  if (!m || !m->pDsc || !m->pDsc->kosiarka || !m->bCmd3) return;
  if (tractor->dwFront3PState != 1 && tractor->dwFront3PState != 4) return;
  if (MowerPaced(0.01f)) MowPlants(mower, 1.3f, true, 0.1f);
}

void EFieldMgr::MowWithSelfPropelledMower() {
  const HTRUCK* m = PlayerTractor();
  if (!m || !m->pDsc->kosiarka || !m->bCmd3) return;
  // Without oddToo a plant leaves hay twice as often as with the towed mowers, and the item is put
  // 0.2 below the plant's position instead of 0.1.
  if (MowerPaced(0.1f)) MowPlants(Player.m_hObject, 1.2f, false, 0.2f);
}

void EFieldMgr::UpdateMotorScythe() {
  const HOBJECT mower = RearMower();
  if (!mower || !MowerPaced(0.01f)) return;
  // RearMower returns only objects with a vehicle record and a description, so both are used here
  // without another test.
  const HTRUCK& t = *mower->hTruck;
  const Orientation& o = mower->orientation;
  for (uint32_t e = 0; e < std::min(t.pDsc->dwWorkingFx, kMaxVehicleSlots); ++e) {
    math::Float3 at;
    field_work::ReadWorkingFxSocket(mower, t, e, &at, nullptr);
    at = at + o.forward * 0.75f;
    // Each socket tries a point 0.75 ahead of it and one 0.5 to the right of that. The break
    // leaves only this inner loop, so a socket cuts at one point per turn and the next socket
    // still gets its own.
    for (const math::Float3& p : {at, at + o.right * 0.5f}) {
      if (!CutPlantAt(p)) continue;
      FX.CreateEffect("afx_motorsense", p);
      FX.CreateEffect(t.pDsc->szWorkingFxName[e], p);
      break;
    }
  }
}

// Collects straw for the baler behind the player's tractor, in passes 0.05 seconds or slightly
// more apart. The fill is tested only before a pass, so a pass that takes several items can carry
// it beyond 1.
void EFieldMgr::PickUpStraw() {
  const HTRUCK* tractor = Player.m_bDrive ? PlayerTractor() : nullptr;
  const HOBJECT baler = tractor ? tractor->hRearPartner : nullptr;
  HTRUCK* b = TruckOf(baler);
  if (!b || !b->pDsc || !b->pDsc->prasa || b->pDsc->samozbierajaca || !b->bCmd0 || b->dBalerFill >= 1.0) return;
  m_fPickUpTimer -= m_fFrameTime;
  if (m_fPickUpTimer > 0.0f) return;
  m_fPickUpTimer = 0.05f + RandomFloat(0.05f);
  // The pick-up is taken to be at the baler's own position with a half width of 1, unless an
  // attachment with a non-zero angle is found; the first such one gives its place and radius.
  math::Float3 middle = baler->position;
  float half = 1.0f;
  for (uint32_t i = 0; i < std::min(b->dwAttachments, kMaxVehicleSlots); ++i) {
    if (!b->hAttachments[i] || b->fCmd0Angle[i] == 0.0f) continue;
    middle = b->hAttachments[i]->position;
    half = b->hAttachments[i]->fRadius;
    break;
  }
  const math::Float3 right = baler->orientation.right;
  const math::Float3 left = middle - right * half, farEnd = middle + right * half;
  GroundEffectType& straw = PGroundMgr.m_Types[kStrawEffect];
  if (PGroundMgr.m_nTypes <= kStrawEffect || !straw.items) return;
  // Items can be removed during this loop because MarkDeleted leaves them in the array; they are
  // dropped later, at compaction, so the indexes stay valid.
  for (uint32_t n = 0; n < straw.count; ++n) {
    const GroundEffect& item = straw.items[n];
    if (item.deleted || HorizontalDistance(item.position, middle) > kPickUpReach) continue;
    // An item is taken within 1 of either end of the pick-up or within 2 of its middle.
    if (HorizontalDistance(item.position, left) >= 1.0f && HorizontalDistance(item.position, farEnd) >= 1.0f &&
        HorizontalDistance(item.position, middle) >= 2.0f)
      continue;
    // The effect needs the item's place, so it must come before MarkDeleted: a deleted item lies
    // at y -1000.
    FX.CreateEffect("afx_baler_front", item.position);
    b->dBalerFill += b->pDsc->mnoznik_napelniania * kBaleFillPerStraw;
    PGroundMgr.MarkDeleted(kStrawEffect, static_cast<int32_t>(n));
    AddTruckWorkTime(baler, 0.6f);
    b->fBaleGrowth += 0.55f;
    b->bBaleReset = 0;
  }
}

// --- harvested-effect objects ---

void EFieldMgr::AddHarvestedFX(HOBJECT source, const char* mesh, const math::Float3& position,
                               const Orientation& orientation, bool throwMode, bool fallMode) {
  // Puts a temporary mesh on the ground and gives it a slot, from which UpdateHarvestedFX animates
  // it until it is removed. The slot is looked for first, so with all slots taken no object is
  // created that nothing would delete.
  if (!source || !mesh || !mesh[0]) return;
  math::Float3 at = position;
  float ground = at.y;
  if (Terrain.GetHeight(&at, &ground)) at.y = ground;
  HarvestedFXSlot* slot = std::find_if(std::begin(m_HarvestedFX), std::end(m_HarvestedFX),
                                       [](const HarvestedFXSlot& s) { return !s.bUsed; });
  if (slot == std::end(m_HarvestedFX)) return;
  const math::Float3 scale{1.0f, 1.0f, 1.0f};
  HOBJECT object = Engine.CreateObject(OBJ_MESH, mesh, 0x81, 0, &at, &scale, &orientation);
  if (!object) {
    Console.Printf("FAILED to add FXHarvested %s", mesh);
    return;
  }
  Engine.SetObjectScale(object, scale);
  Engine.SetObjectTransform(object, at, orientation, false);
  // The flag also keeps the lamp scan from treating the mesh as a possible lamp carrier.
  if (!fallMode) object->bTree = true;
  *slot = HarvestedFXSlot{1, object, source->orientation, at, 0.0f, throwMode, fallMode};
}

void EFieldMgr::AddHarvestedFXForPlant(HOBJECT source, const PlantRec* plant, const math::Float3& position,
                                       bool throwMode) {
  char mesh[256] = {};
  math::Float3 at = position;
  Orientation orientation;
  if (PGrsMgr.GetPlantPrefab(plant, mesh, &at, &orientation))
    AddHarvestedFX(source, mesh, at, orientation, throwMode, false);
}

void EFieldMgr::UpdateAllHarvestedFX() {
  for (uint32_t i = 0; i < kHarvestedFXSlots; ++i)
    if (m_HarvestedFX[i].bUsed) UpdateHarvestedFX(i);
}

// Each frame works the pose out afresh from the starting pose in the slot and the progress t,
// which runs from 0 to 1. Nothing adds up in the object itself, so rounding errors do not grow.
void EFieldMgr::UpdateHarvestedFX(uint32_t i) {
  HarvestedFXSlot& s = m_HarvestedFX[i];
  HOBJECT object = s.hObject;
  // The object may have been deleted elsewhere; the slot is then only emptied.
  if (!object || !object->bUsed) {
    s = HarvestedFXSlot{};
    return;
  }
  const math::Float3 forward = s.orientation.forward, right = s.orientation.right, up = s.orientation.up;
  const float speed = Player.m_fSpeed, t = s.t;
  // Radians reached at t = 1: 54 degrees for the tumble and 27 for each turn of a fall.
  constexpr float kTumble = 0.9424778f, kFallTurn = 0.4712389f;
  math::Float3 at = s.position;
  Orientation o = s.orientation;
  if (s.bFall) {
    // At t = 1 the mesh has sunk by three quarters of its height. The fade runs ahead of that: at
    // t = 0.5 it is already down to about 0.11.
    at.y -= 0.75f * t * (object->localMax.y - object->localMin.y);
    o.RotateAboutAxis(kFallTurn * t, &up);
    o.RotateAboutAxis(kFallTurn * t, &right);
    object->bSinking = true;
    object->fFade = std::pow(std::clamp(1.0f - t, 0.0f, 1.0f), 3.2f);
    s.t += 0.92f * m_fFrameTime;
  } else if (s.bThrow) {
    // The vehicle's speed is held to 2 m/s either way.
    at = at + forward * (0.5f * t * std::clamp(speed, -2.0f, 2.0f));
    o.RotateAboutAxis(kTumble * t, &right);
    s.t += 2.6f * m_fFrameTime;
  } else {
    // The drift follows the player's speed, held between -4 and 6, so it is 2.1 at most by t = 1.
    // Width and depth shrink to 0.35 meanwhile; t is at most 1 here, so the scale cannot turn
    // negative.
    at = at + forward * (0.35f * t * std::clamp(speed, -4.0f, 6.0f));
    at.y -= 0.25f * t;
    o.RotateAboutAxis(kTumble * t, &right);
    Engine.SetObjectScale(object, {1.0f - 0.65f * t, 1.1f, 1.0f - 0.65f * t});
    s.t += m_fFrameTime;
  }
  Engine.SetObjectTransform(object, at, o, false);
  if (s.t > 1.0f) DeleteHarvestedFX(i);
}

// Deletes the object only if it is still in use, and empties the slot in either case so that
// AddHarvestedFX can take it again.
void EFieldMgr::DeleteHarvestedFX(uint32_t i) {
  if (i >= kHarvestedFXSlots) return;
  HarvestedFXSlot& s = m_HarvestedFX[i];
  if (s.hObject && s.hObject->bUsed) Engine.DeleteObject(s.hObject);
  s = HarvestedFXSlot{};
}

void EFieldMgr::DeleteAllHarvestedFX() {
  for (uint32_t i = 0; i < kHarvestedFXSlots; ++i)
    if (m_HarvestedFX[i].bUsed) DeleteHarvestedFX(i);
}
