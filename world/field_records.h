#pragma once
// The records of the fields: a field as the field file holds it, its plants,
// the state derived from them, the statistics block and the items of the
// field worker's queues.
//
// A plant's whole agronomic state is one 32-bit flag word. The field worker
// and the main thread both change plants without a lock, so every read and
// change of a flag word goes through the functions below, each one atomic
// operation on the word: a bit one thread sets is never lost to the other's
// read-modify-write.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/core/relaxed_atomic.h"
#include "engine/object.h"
#include "platform/math/vector.h"

constexpr uint32_t MAX_FIELDS = 160;
constexpr uint32_t kCropKinds = 10;       // kinds 0..9 have a name and a share
constexpr uint32_t kCropTableKinds = 11;  // the price and yield tables go to kind 10

// --- the plant flag word ---
constexpr uint32_t PF_IN_FIELD = 1u << 0;  // lookups ignore cells without it
constexpr uint32_t PF_ARABLE = 1u << 1;    // growth, statistics and sowing touch only these
constexpr uint32_t PF_SOWN = 1u << 2;
constexpr uint32_t PF_CULTIVATED = 1u << 3;
constexpr uint32_t PF_PLOUGHED = 1u << 4;
constexpr uint32_t PF_CROP_SHIFT = 5;  // crop code: 0 none, else crop kind + 1
constexpr uint32_t PF_CROP_MASK = 0xFu << PF_CROP_SHIFT;
constexpr uint32_t PF_DAY_SHIFT = 9;  // sowing day, the day of the year the age counts from
constexpr uint32_t PF_DAY_MASK = 0xFFu << PF_DAY_SHIFT;
constexpr uint32_t PF_YEAR_PARITY = 1u << 17;  // low bit of the sowing day's year
constexpr uint32_t PF_STAGE_SHIFT = 18;        // 0 new, 1, 2 growing, 3 ripe, 7 withered
constexpr uint32_t PF_STAGE_MASK = 7u << PF_STAGE_SHIFT;
constexpr uint32_t PF_HARVESTED = 1u << 21;  // stubble
constexpr uint32_t PF_SPREAD = 1u << 22;
constexpr uint32_t PF_SPRAYED = 1u << 23;

constexpr uint32_t kPerennialCode = 8;  // crop kind 7: regrows every year and yields hay
constexpr uint32_t kRipeStage = 3;
constexpr uint32_t kWitheredStage = 7;
constexpr uint32_t kFirstDeadStage = 6;  // stages 6 and 7 count as dead

constexpr uint32_t CropCode(uint32_t flags) { return (flags & PF_CROP_MASK) >> PF_CROP_SHIFT; }
constexpr uint32_t SowingDay(uint32_t flags) { return (flags & PF_DAY_MASK) >> PF_DAY_SHIFT; }
constexpr uint32_t Stage(uint32_t flags) { return (flags & PF_STAGE_MASK) >> PF_STAGE_SHIFT; }
constexpr uint32_t YearParity(uint32_t flags) { return (flags & PF_YEAR_PARITY) ? 1u : 0u; }
// Each value is cut to its bits, so it never spills into its neighbours.
constexpr uint32_t WithCropCode(uint32_t flags, uint32_t code) {
  return (flags & ~PF_CROP_MASK) | ((code << PF_CROP_SHIFT) & PF_CROP_MASK);
}
constexpr uint32_t WithSowingDay(uint32_t flags, uint32_t day) {
  return (flags & ~PF_DAY_MASK) | ((day << PF_DAY_SHIFT) & PF_DAY_MASK);
}
constexpr uint32_t WithStage(uint32_t flags, uint32_t stage) {
  return (flags & ~PF_STAGE_MASK) | ((stage << PF_STAGE_SHIFT) & PF_STAGE_MASK);
}
constexpr uint32_t WithYearParity(uint32_t flags, uint32_t year) {
  return (year & 1u) ? flags | PF_YEAR_PARITY : flags & ~PF_YEAR_PARITY;
}
// Sown today: the sowing day and the year's low bit.
constexpr uint32_t WithSownToday(uint32_t flags, uint32_t day, uint32_t year) {
  return WithYearParity(WithSowingDay(flags, day), year);
}
// Growing: below the dead stages and not harvested.
constexpr bool IsGrowing(uint32_t flags) { return Stage(flags) < kFirstDeadStage && !(flags & PF_HARVESTED); }

// One plant, 8 bytes in the field file and in memory.
struct PlantRec {
  float fHeight = 0.0f;  // the world height of the plant's spot, its y
  uint32_t dwFlags = 0;  // read and changed only through the functions below
};
static_assert(sizeof(PlantRec) == 8);

inline std::atomic_ref<uint32_t> FlagWord(const PlantRec& plant) {
  // The plant arrays are never const objects; the cast only lets a reader
  // of a const plant load its word atomically.
  return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(plant.dwFlags));
}
inline uint32_t PlantFlags(const PlantRec& plant) { return FlagWord(plant).load(std::memory_order_relaxed); }
inline void SetPlantFlags(PlantRec& plant, uint32_t bits) { FlagWord(plant).fetch_or(bits, std::memory_order_relaxed); }
inline void ClearPlantFlags(PlantRec& plant, uint32_t bits) {
  FlagWord(plant).fetch_and(~bits, std::memory_order_relaxed);
}
// Replaces the word by change(word) in one compare-exchange loop; returns
// the word it replaced (nothing is written when the change keeps it).
template <typename Change>
uint32_t ChangePlantFlags(PlantRec& plant, Change change) {
  std::atomic_ref<uint32_t> word = FlagWord(plant);
  uint32_t old = word.load(std::memory_order_relaxed);
  for (;;) {
    const uint32_t changed = change(old);
    if (changed == old || word.compare_exchange_weak(old, changed, std::memory_order_relaxed)) return old;
  }
}

// One field, 396 bytes in the field file, written and read member by member
// in this order; the padding and reserved bytes are kept as read. The plant
// array and its count sit at 128 and 132 in the file, where they are
// written as zeros and ignored on reading.
struct FieldRec {
  static constexpr size_t kFileBytes = 396;
  static constexpr size_t kNameLength = 40;
  static constexpr uint32_t kHarvestListLength = 64;

  int32_t iValue = 0;  // copied into the field's state when it has no plants
  uint8_t bOwned = 0;  // the player's own field
  uint8_t bFlag5 = 0;
  uint8_t padding6[2] = {};
  math::Float3 vCentre;  // of the rectangle
  math::Float3 vMin;
  math::Float3 vMax;
  uint8_t reserved44[12] = {};
  uint32_t dwColumns = 0;  // plant grid columns, along x
  uint32_t dwRows = 0;     // along z
  uint8_t reserved64[12] = {};
  char szName[kNameLength] = {};  // always ends within its 40 bytes once read
  float fFactor116 = 0.0f;
  uint8_t bWorkable = 0;  // takes part in the current-field search, gets a marker, can be harvested
  uint8_t padding121[3] = {};
  int32_t iFlag124 = 0;  // non-zero where combines may harvest
  // Plant n lies in column n mod dwColumns and row n div dwColumns.
  std::unique_ptr<PlantRec[]> pPlants;
  uint32_t dwPlants = 0;
  uint32_t aHarvestList[kHarvestListLength] = {};  // plants a combine harvested this frame
  uint32_t dwHarvestList = 0;
};

// The derived and saved state of one field. The shares are written by the
// field worker while the HUD and the menus read them.
struct FieldInfo {
  uint8_t bLinesMarked = 0;  // the outline is marked by a quest
  RelaxedAtomic<int32_t> iValue = 0;
  // Shares 0..1 of the field's arable plants.
  RelaxedAtomic<float> fPloughed, fCultivated, fSown, fHarvested, fSpread, fSprayed, fRipe;
  RelaxedAtomic<float> afCrop[kCropKinds];  // living plants of each crop kind
  float fHectares = 0.0f;                   // of the bounding rectangle
  math::Float3 vCorner[4];                  // the rectangle's corners on the ground
  uint8_t bWorkAllowed = 0;                 // the player may work the field without owning it
  HOBJECT hMarker = nullptr;
};

// The statistics block, 18 counters saved as they are.
struct FieldStats {
  static constexpr uint32_t kCounters = 18;
  static constexpr uint32_t kBales = 1;  // the counter of bales made
  uint32_t dwCounter[kCounters] = {};
};
static_assert(sizeof(FieldStats) == 72);

// The work kinds of a field-work item; several may be combined.
constexpr uint8_t FW_PLOUGH = 0x01;
constexpr uint8_t FW_CULTIVATE = 0x02;  // alone: cultivate; with other bits: also mark cultivated
constexpr uint8_t FW_SOW = 0x04;
constexpr uint8_t FW_RESET = 0x08;   // clears sown, cultivated, ploughed, spread and sprayed
constexpr uint8_t FW_SPREAD = 0x10;  // plants behind the implement
constexpr uint8_t FW_SPRAY = 0x20;   // plants behind the implement
constexpr uint8_t FW_WHOLE_FIELD = 0x80;
// Kind 0 changes no plant: it only asks the terrain for a refresh.

// One piece of field work: the worked segment A..B of a field.
struct FieldWorkItem {
  uint8_t kind = 0;
  uint8_t crop = 0;  // the crop kind sown; for a spray a non-zero value keeps the sprayed mark off
  uint32_t field = 0;
  math::Float3 from, to;
  math::Float3 direction;  // the implement's forward vector; x and z are used
  bool byPlayer = false;   // only the player's own work is warned about
};

// One plant cut by a mower, a combine or trampling.
struct HarvestItem {
  uint32_t field = 0;
  uint32_t plant = 0;
  bool clearCrop = false;  // the spot becomes bare
};
