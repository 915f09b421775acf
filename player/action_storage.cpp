// The farm's grain storages and stocks, the grain dump into a trailer, the
// sale of bales and crates at the market, and the action block of a save.
#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/console.h"
#include "engine/core/save_stream.h"
#include "engine/core/strings.h"
#include "engine/core/text_mgr.h"
#include "engine/engine.h"
#include "physics/physics.h"
#include "physics/truck.h"
#include "physics/vehicle_dsc.h"
#include "player/action.h"
#include "player/player.h"
#include "render/fx.h"
#include "ui/panel.h"

namespace {

constexpr float kStorageRange = 9.0f;
// Kinds 0 to 6 can be stocked; a pour of kind 7 or above is accepted at a storage but adds
// nothing.
constexpr int32_t kFirstKindNotStored = 7;
constexpr int32_t kLastKind = kFirstKindNotStored - 1;
constexpr float kGrainPerParticle = 5.0f;
// A remainder of up to this much gives way to a new kind: 8 units of kind 2 become 13 units of
// kind 4 after one pour of kind 4.
constexpr float kOtherKindAbove = 10.0f;
constexpr int32_t kWarningStorageFull = 17, kWarningOtherKind = 28, kWarningNotInUse = 29;
constexpr float kDumpEvery = 0.05f;
constexpr int kDumpEffects = 6;
constexpr float kDumpPerStep = 30.0f;
// Each reach is added to the radius of the market or vehicle at the centre, so larger objects
// search farther out.
constexpr float kSaleReach = 20.0f, kGoodsReach = 30.0f, kCargoReach = 10.0f;
constexpr int32_t kBaleValue = 150;
constexpr int kCrateGoods = 9;
constexpr float kGoodsPrices[kCrateGoods] = {2.0f, 2.2f, 2.4f, 2.6f, 2.5f, 2.8f, 4.5f, 5.0f, 5.4f};
constexpr int kPalletSlots = 8;

// The storages at world entry, and the place objects their fill and take
// points come from (the sale points have no take point).
struct StorageStart {
  const int32_t* fillPlace;
  const int32_t* takePlace;
  bool used;
  float capacity;
};
// The row number is the index into m_HomeStorage, and the HUD reads 0 as the silo and 1 as the
// grain storage, so rows must not be reordered. The places are held as pointers because the ids
// may not be computed yet when this table is initialised.
const StorageStart kStorageStarts[] = {
    {&g_AHomeSiloChute, &g_AHomeSiloDisposal, false, 50000.0f},  // used once "home_silo" is repaired
    {&g_AHomeGrainStorage, &g_AHomeGrainDisposal, true, 20000.0f},
    {&g_AGrainMarket, nullptr, true, 0.0f},
    {&g_AOldMillChute, nullptr, true, 0.0f},
};

bool IsBale(const StrObject& o) { return o.bBale || o.bSquareBale || o.bGrassHay; }
bool IsCrate(const StrObject& o) { return o.bContents; }
bool IsMovable(const StrObject& o) { return !o.bStaticBody; }

// The mesh objects in use within the reach of the object's position (the
// object among them).
template <typename F>
void ForObjectsNear(HOBJECT centre, float reach, F&& visit) {
  for (StrObject& o : Engine.UsedObjects(FIRST_MESH_SLOT, FIRST_SKINNED_SLOT))
    if (math::Length(o.position - centre->position) <= reach) visit(o);
}

// A trailer that carries bales lets them go and drops its loaded items.
bool EmptyBaleTrailer(StrObject& o) {
  // True also promises the caller that hTruck is set, which RemoveSoldCargoNear relies on when it
  // reads the pallet slots.
  if (!o.hTruck || !o.hTruck->pDsc || !o.hTruck->pDsc->bale) return false;
  ReleaseTruckBales(&o);
  DeleteTruckItems(&o);
  return true;
}

// A sold thing goes, out of the player's hands first.
void RemoveSold(StrObject& o) {
  if (Player.m_hCarried == &o) Player.DropCarriedObject();
  o.bMarkedForDeletion = true;
}

bool Finite(float v) { return std::isfinite(v); }
bool Finite(const math::Float3& v) { return Finite(v.x) && Finite(v.y) && Finite(v.z); }

// The field order must match ReadStorage. The used flag takes the first of four bytes and the
// other three are written as zero.
void WriteStorage(SaveStream* s, const HomeStorage& h) {
  const uint8_t record[4] = {static_cast<uint8_t>(h.bUsed ? 1 : 0), 0, 0, 0};
  WriteBytes(s, record, sizeof record);
  WriteFloat(s, h.fAmount);
  WriteFloat(s, h.fCapacity);
  WriteInt(s, h.nKind);
  WriteVector3(s, h.position);
  WriteVector3(s, h.vTakePoint);
}

void ReadStorage(SaveStream* s, HomeStorage* h) {
  uint8_t record[4] = {};
  ReadBytes(s, record, sizeof record);
  h->bUsed = record[0] != 0;
  ReadInt(s, &h->fAmount);
  ReadInt(s, &h->fCapacity);
  ReadInt(s, &h->nKind);
  ReadVector3(s, &h->position);
  ReadVector3(s, &h->vTakePoint);
}

// The kind is checked because it is later passed on as a crop index, for example to GetCropName by
// the HUD. A storage with capacity 0 passes only with an amount of 0.
bool IsSoundStorage(const HomeStorage& h) {
  return Finite(h.fAmount) && Finite(h.fCapacity) && Finite(h.position) && Finite(h.vTakePoint) &&
         h.fAmount >= 0.0f && h.fAmount <= h.fCapacity && h.nKind >= 0 && h.nKind <= kLastKind;
}

}  // namespace

// Needs the world's mesh objects in place, since the fill and take points are read from them. A
// storage whose place object is absent keeps the default points, and if several objects share a
// place the last one found wins.
void CAction::ResetStorages() {
  for (int i = 0; i < kHomeStorages; ++i) {
    HomeStorage& s = m_HomeStorage[i];
    s = HomeStorage{};
    // Storages beyond the table stay at their defaults.
    if (i >= static_cast<int>(std::size(kStorageStarts))) continue;
    const StorageStart& start = kStorageStarts[i];
    s.bUsed = start.used;
    s.fCapacity = start.capacity;
    for (const StrObject& o : Engine.UsedObjects(FIRST_MESH_SLOT, FIRST_SKINNED_SLOT)) {
      if (o.nActionPlace == 0) continue;
      if (o.nActionPlace == *start.fillPlace) s.position = o.worldCentre;
      if (start.takePlace && o.nActionPlace == *start.takePlace) s.vTakePoint = o.worldCentre;
    }
  }
  m_HomeFoodStorage.Reset(kInventoryOwner, TextMgr.GetText(">OBJ01"));
  m_HomeFoodStorage.ownerName[0] = ToUpperChar(m_HomeFoodStorage.ownerName[0]);
  // The first entry spells out std::pair to fix the list's element type; the bare braces after it
  // follow that type.
  for (const auto& [item, count] : {std::pair{"tomato2", 3u}, {"pumpkin2", 3u}, {"milk2", 5u}, {"lvl3_1", 1u}})
    m_HomeFoodStorage.items.Add(item, count);
  m_fFertiliser = 220.0f;
  std::fill(std::begin(m_fSeedStock), std::end(m_fSeedStock), 0.0f);
  m_fSeedStock[0] = 740.0f;
  m_fFuelTank = 40.0f;
}

// Height is ignored and only the two home storages are tried, the first match winning. With dx 5
// and dz 7 the sum 74 is below 81, so the point is inside; dx 6 and dz 7 give 85, outside. Whether
// the storage is in use is left to the caller.
bool CAction::FindStorageAt(const math::Float3& point, int32_t* index) const {
  for (int32_t i = 0; i < 2; ++i) {
    const HomeStorage& s = m_HomeStorage[i];
    const float dx = point.x - s.position.x, dz = point.z - s.position.z;
    if (dx * dx + dz * dz >= kStorageRange * kStorageRange) continue;
    if (index) *index = i;
    return true;
  }
  return false;
}

// The result says whether the point is at a storage, not whether grain was added: it is true even
// when the pour is refused with a warning.
bool CAction::PourIntoStorage(const math::Float3& point, int32_t kind, int32_t* index) {
  int32_t i = 0;
  if (!FindStorageAt(point, &i)) return false;
  if (index) *index = i;
  if (kind >= kFirstKindNotStored) return true;
  HomeStorage& s = m_HomeStorage[i];
  if (!s.bUsed) {
    ShowPanelWarning(kWarningNotInUse);
  } else if (s.nKind != kind && s.fAmount > kOtherKindAbove) {
    ShowPanelWarning(kWarningOtherKind);
  } else {
    s.nKind = kind;
    s.fAmount += kGrainPerParticle;
    // The excess is lost: 19998 of 20000 plus 5 is cut back to 20000. Reaching the capacity
    // exactly gives no warning yet.
    if (s.fAmount > s.fCapacity) {
      s.fAmount = s.fCapacity;
      ShowPanelWarning(kWarningStorageFull);
    }
  }
  return true;
}

void CAction::StartGrainDump(uint32_t storage) {
  m_dwDumpStorage = storage;
  m_bDumpActive = true;
}

void CAction::StepGrainDump() {
  // Cleared first and set again only after the checks below pass, so every early return ends the
  // dump.
  m_bDumpActive = false;
  // Only the silo and the grain storage, indices 0 and 1, can be dumped from.
  if (m_dwDumpStorage > 1) return;
  if (!Player.m_bDrive) {
    Console.Print("!m_bDrive");
    return;
  }
  HTRUCK* truck = Player.DrivenTruck();
  HOBJECT trailer = truck ? truck->hRearPartner : nullptr;
  HTRUCK* t = trailer ? trailer->hTruck : nullptr;
  if (!t || !t->pDsc || !(t->pDsc->grain || t->pDsc->siewnik)) return;
  HomeStorage& s = m_HomeStorage[m_dwDumpStorage];
  if (!IsPointInObjectBox(trailer, &s.vTakePoint, true, false)) {
    Console.Print("Not over trailer");
    return;
  }
  if (t->dFill >= 1.0 || s.fAmount <= 0.0f) return;
  m_bDumpActive = true;
  m_fDumpTimer += Engine.m_fFrameTime;
  // The dump stays active while it waits. The timer restarts from zero, so time beyond the
  // interval is dropped: with frames of 0.02 s a step comes every third frame, at 0.06 s.
  if (m_fDumpTimer < kDumpEvery) return;
  m_fDumpTimer = 0.0f;
  for (int i = 0; i < kDumpEffects; ++i)
    if (strFXInstance* fx = FX.CreateEffect("afx_dump_grain", s.vTakePoint)) {
      fx->m_bPourIntoStorage = true;
      fx->m_dwCargoKind = s.nKind;
    }
  // Taken once per step, however many of the effects could be created. With 20 left the amount
  // falls to -10, is set to 0 and the dump ends; with exactly 30 left it ends at the next step's
  // stock check.
  s.fAmount -= kDumpPerStep;
  if (s.fAmount < 0.0f) {
    s.fAmount = 0.0f;
    m_bDumpActive = false;
  }
}

// The totals are cleared before the null check, so a missing market leaves them at zero. The
// return value is the number of bales and crates, while their worth stays in the members.
int32_t CAction::ValueSaleGoods(HOBJECT market) {
  m_nSaleBales = m_nSaleBaleValue = m_nSaleCrateValue = m_nSaleCrates = 0;
  if (!market) return 0;
  ForObjectsNear(market, market->fRadius + kSaleReach, [this](StrObject& o) {
    if (!IsMovable(o)) return;
    if (IsBale(o)) {
      ++m_nSaleBales;
      m_nSaleBaleValue += kBaleValue;
    } else if (IsCrate(o)) {
      ++m_nSaleCrates;
      // Each good is rounded down by itself: one piece at 2.4 and one at 2.6 add 2 + 2 = 4, not 5.
      for (int i = 0; i < kCrateGoods; ++i)
        m_nSaleCrateValue += static_cast<int32_t>(std::floor(kGoodsPrices[i] * static_cast<float>(o.nContents[i])));
    }
  });
  return m_nSaleCrates + m_nSaleBales;
}

// A bale trailer is emptied but stays in the world; the return keeps it from being tested as goods
// itself.
void CAction::RemoveSoldGoodsNear(HOBJECT vehicle) {
  if (!vehicle) return;
  ForObjectsNear(vehicle, vehicle->fRadius + kGoodsReach, [](StrObject& o) {
    if (EmptyBaleTrailer(o)) return;
    if (IsMovable(o) && (IsBale(o) || IsCrate(o))) RemoveSold(o);
  });
}

// Unlike RemoveSoldGoodsNear, this leaves loose bales alone and also clears the pallet slots of
// bale trailers.
void CAction::RemoveSoldCargoNear(HOBJECT vehicle) {
  if (!vehicle) return;
  ForObjectsNear(vehicle, vehicle->fRadius + kCargoReach, [](StrObject& o) {
    if (EmptyBaleTrailer(o)) {
      for (int slot = 0; slot < kPalletSlots; ++slot)
        if (HOBJECT cargo = o.hTruck->hPalletSlots[slot]) {
          // The cargo's handle is fetched before the drop, so the box can still be marked once it
          // has left its slot.
          DropTruckPalletBox(&o, slot);
          cargo->bMarkedForDeletion = true;
        }
      return;
    }
    if (IsMovable(o) && IsCrate(o)) RemoveSold(o);
  });
}

// ReadBlock expects exactly this order, so a change here needs the same change there, and blocks
// saved earlier would no longer fit.
void CAction::Save(SaveStream* stream) {
  WriteInventoryBlock(stream, m_HomeFoodStorage);
  for (const HomeStorage& s : m_HomeStorage) WriteStorage(stream, s);
  for (float seed : m_fSeedStock) WriteFloat(stream, seed);
  WriteFloat(stream, m_fFertiliser);
  WriteFloat(stream, m_fFuelTank);
  for (bool done : m_bFarmBuildingDone) WriteByte(stream, done ? 1 : 0);
}

// Fills only the given block, which may be partly written when the result is false, so callers
// must not use it then.
bool CAction::ReadBlock(SaveStream* stream, ActionBlock* block) {
  if (!stream) return false;
  ReadInventoryBlock(stream, &block->homeStorage);
  for (HomeStorage& s : block->storages) ReadStorage(stream, &s);
  for (float& seed : block->fSeedStock) ReadInt(stream, &seed);
  ReadInt(stream, &block->fFertiliser);
  ReadInt(stream, &block->fFuelTank);
  ReadBytes(stream, block->bFarmBuildingDone, sizeof block->bFarmBuildingDone);
  // One check after the last read covers the whole block, before any value is judged.
  if (stream->ShortRead()) return false;
  // A damaged slot could hand the storages amounts no pour leaves and the
  // HUD and the menus figures that are no numbers.
  if (!std::all_of(std::begin(block->storages), std::end(block->storages), IsSoundStorage)) return false;
  return std::all_of(std::begin(block->fSeedStock), std::end(block->fSeedStock),
                     [](float v) { return Finite(v); }) &&
         Finite(block->fFertiliser) && Finite(block->fFuelTank);
}

// Reads into a local block that is then discarded, so no stock changes.
bool CAction::CheckBlock(SaveStream* stream) {
  ActionBlock block;
  return ReadBlock(stream, &block);
}

// All or nothing: a block that fails to read leaves the current stocks untouched. A good one also
// replaces the storage points that ResetStorages took from the world.
void CAction::Load(SaveStream* stream) {
  ActionBlock block;
  if (!ReadBlock(stream, &block)) return;
  m_HomeFoodStorage = block.homeStorage;
  std::copy(std::begin(block.storages), std::end(block.storages), m_HomeStorage);
  std::copy(std::begin(block.fSeedStock), std::end(block.fSeedStock), m_fSeedStock);
  m_fFertiliser = block.fFertiliser;
  m_fFuelTank = block.fFuelTank;
  for (int i = 0; i < kFarmBuildingFlags; ++i) m_bFarmBuildingDone[i] = block.bFarmBuildingDone[i] != 0;
}
