// The field worker and its queues: field work and harvesting are queued on
// the main thread, handed to the worker once a frame, and applied to the
// plants' flags by the worker's tick, which also grows every sown plant.
// The yearly steps (replanting the fields nobody tends, the price factors)
// run on the main thread.
#include <algorithm>
#include <cmath>

#include "engine/core/console.h"
#include "engine/core/settings.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "engine/save_mgr.h"
#include "engine/worker_handles.h"
#include "platform/os/random.h"
#include "platform/os/thread.h"
#include "world/env.h"
#include "world/field_mgr.h"

namespace {

// Bounds how long the main thread can stall on the mutex; on a timeout HandOverWork leaves its
// queues as they are for a later call.
constexpr uint32_t kHandOverWaitMs = 10;
constexpr uint32_t kMaxSamples = 128;
constexpr float kSampleStep = 0.5f;
constexpr float kSowReach = 0.7f;         // sowing and cultivating reach this far from a sample point
constexpr float kWorkReach = 1.0f;        // the other work
constexpr float kWellWorkedShare = 0.9f;  // above it the wrong-order warnings keep quiet
// A crop with the other year parity sown after this day gets the age day + 62, whatever its exact
// sowing day. On day 10 that is 72: ripe for most crops (above 60), but not for code 2 (ripe above
// 80).
constexpr uint32_t kLateSowingDay = 120;  // sown later, a crop grows on into the next year
constexpr uint32_t kLateSowingCarry = 62;
// Lies above both withering limits, 180 and 186, so a crop sown by day 120 of last year comes out
// withered.
constexpr int32_t kLastYearAge = 200;
constexpr uint32_t kYearFactorSteps = 10;  // the eleventh factor stays 1.0
constexpr float kYearFactorStep = 0.1f;

// One work item decoded: the operations it runs on each plant in its reach,
// and what they compare with.
struct WorkOperations {
  // The two cultivate flags exclude each other: cultivateOnly needs the kind to be exactly
  // FW_CULTIVATE, alsoCultivate needs that bit along with others.
  bool plough = false, sow = false, cultivateOnly = false, alsoCultivate = false;
  bool reset = false, spread = false, spray = false, wholeField = false;
  uint32_t sowCode = 0;
  uint8_t crop = 0;
  bool byPlayer = false;
  math::Float3 middle;     // of the worked segment
  math::Float3 direction;  // horizontal unit vector of the working direction
  // Copied from the field's statistics before the plants are walked, so the warnings judge the
  // field as it was before this item.
  float ploughedShare = 0.0f, cultivatedShare = 0.0f;
  uint32_t day = 0, year = 0;
};

math::Float3 HorizontalUnit(const math::Float3& v) { return math::Normalize(math::Float3{v.x, 0.0f, v.z}); }
float HorizontalDistance(const math::Float3& a, const math::Float3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// Behind the implement: seen from the plant, the middle of the worked
// segment lies ahead along the working direction, by more than the limit.
bool IsBehind(const math::Float3& plant, const WorkOperations& w, float limit) {
  // With work along +z and the middle at z = 5, a plant at z = 3 on the same line gives a dot
  // product of 1 and passes; one at z = 7 gives -1 and fails.
  const math::Float3 toMiddle = HorizontalUnit(w.middle - plant);
  return w.wholeField || math::Dot(w.direction, toMiddle) > limit;
}

// The item's operations on one plant, in their fixed order; true when any
// ran. Each change is one atomic step on the flag word, and the warnings
// look at the word it replaced.
bool WorkPlant(PlantRec& plant, const math::Float3& position, const WorkOperations& w, FieldWarningQueue* warnings) {
  auto warn = [&](int32_t code) {
    if (w.byPlayer) warnings->Raise(code);
  };
  auto growingCrop = [](uint32_t flags) { return (flags & PF_SOWN) && IsGrowing(flags); };
  bool changed = false;
  if (w.plough) {
    const uint32_t old = ChangePlantFlags(plant, [&](uint32_t f) {
      f = (f & ~(PF_SOWN | PF_CULTIVATED | PF_CROP_MASK | PF_HARVESTED)) | PF_PLOUGHED;
      return w.alsoCultivate ? f | PF_CULTIVATED : f;
    });
    if (growingCrop(old)) warn(EFieldMgr::kCropDestroyed);
    changed = true;
  }
  if (w.reset) {
    ClearPlantFlags(plant, PF_SOWN | PF_CULTIVATED | PF_PLOUGHED | PF_SPREAD | PF_SPRAYED);
    changed = true;
  }
  if (w.cultivateOnly) {
    const uint32_t old = ChangePlantFlags(
        plant, [](uint32_t f) { return (f & ~(PF_SOWN | PF_CROP_MASK | PF_HARVESTED)) | PF_CULTIVATED; });
    if (!(old & PF_PLOUGHED) && w.ploughedShare <= kWellWorkedShare) warn(EFieldMgr::kNotPloughed);
    if (growingCrop(old)) warn(EFieldMgr::kCropDestroyed);
    changed = true;
  }
  // Runs after ploughing, so an item that does both does not wipe its own seed, and the replaced
  // word already carries PF_PLOUGHED, which keeps the wrong-order warning quiet.
  if (w.sow) {
    const uint32_t old = ChangePlantFlags(plant, [&](uint32_t f) {
      // A plant off arable ground keeps its word; the test of the old word below then skips its
      // warnings and does not count it as changed.
      if (!(f & PF_ARABLE)) return f;
      f = WithSownToday(WithCropCode(f, w.sowCode) | PF_SOWN, w.day, w.year);
      if (w.alsoCultivate) f |= PF_CULTIVATED;
      return WithStage(f, 0) & ~PF_HARVESTED;
    });
    if (old & PF_ARABLE) {
      if (!(old & PF_PLOUGHED) && w.ploughedShare <= kWellWorkedShare) warn(EFieldMgr::kSowNotPloughed);
      // Asked only of ploughed plants, so one plant does not raise both wrong-order warnings in a
      // pass.
      if ((old & PF_PLOUGHED) && !(old & PF_CULTIVATED) && !w.alsoCultivate && w.cultivatedShare <= kWellWorkedShare)
        warn(EFieldMgr::kSowNotCultivated);
      // Stage 0 is exempt: samples lie 0.5 apart with a reach of 0.7, so the same item often sows
      // a plant twice and would otherwise meet its own fresh seed.
      if (growingCrop(old) && Stage(old) >= 1) warn(EFieldMgr::kCropDestroyed);
      changed = true;
    }
  }
  // The limit is the cosine of the widest angle allowed between working direction and middle: 0.1
  // is about 84 degrees, the 0.3 for spraying about 73.
  if (w.spread && IsBehind(position, w, 0.1f)) {
    SetPlantFlags(plant, PF_SPREAD);
    changed = true;
  }
  if (w.spray && IsBehind(position, w, 0.3f)) {
    if (!w.crop) SetPlantFlags(plant, PF_SPRAYED);
    changed = true;
  }
  return changed;
}

// A plant's word after a growth step on the day of the year.
uint32_t GrownFlags(uint32_t flags, uint32_t day, uint32_t year) {
  const uint32_t code = CropCode(flags);
  if (!(flags & PF_ARABLE) || !code) return flags;
  // The word keeps only the lowest bit of the year, so it tells this year from the last but not
  // from two years ago.
  const uint32_t thisYear = year & 1u;
  // The perennial regrows from day 0 of every new year.
  if (code == kPerennialCode && YearParity(flags) != thisYear)
    flags = WithYearParity(WithSowingDay(flags, 0) & ~PF_HARVESTED, year);
  // Read after the perennial's reset, so a regrown perennial counts as sown on day 0 of this year
  // and its age is simply the day.
  const uint32_t parity = YearParity(flags), sown = SowingDay(flags);
  // Two cases count as old: a dead crop with the other parity, and a sowing day still ahead under
  // the same parity, such as sown 200 seen on day 10, which cannot be this year's sowing.
  const bool old = (Stage(flags) >= kFirstDeadStage && parity != thisYear) || (sown > day && parity == thisYear);
  int32_t age = 0;
  // Tested before the old case, so a late sowing is carried into the new year instead of being
  // removed.
  if (parity != thisYear && sown > kLateSowingDay) {
    age = static_cast<int32_t>(day + kLateSowingCarry);
  } else if (old) {
    // With the crop code gone, the next growth step returns at the top and leaves the word alone.
    return WithYearParity(flags & ~(PF_SOWN | PF_CULTIVATED | PF_PLOUGHED | PF_CROP_MASK | PF_SPREAD | PF_SPRAYED),
                          year);
  } else {
    age = parity == thisYear ? static_cast<int32_t>(day) - static_cast<int32_t>(sown) : kLastYearAge;
  }
  age = std::max(age, 0);
  const bool slow = code == 2;  // crop kind 1
  const int32_t withered = slow ? 186 : 180, ripe = slow ? 80 : 60, growing = slow ? 40 : 34;
  // The stage is worked out afresh from the dates, not counted up, so the number of worker ticks
  // in a day does not matter. The limits are exclusive: an ordinary crop is at stage 2 at age 60
  // and ripe at 61.
  const uint32_t stage = age > withered  ? kWitheredStage
                         : age > ripe    ? kRipeStage
                         : age > growing ? 2
                         : age > 6       ? 1
                                         : 0;
  return WithStage(flags, stage);
}

}  // namespace

void EFieldMgr::QueueFieldWork(uint8_t kind, uint32_t field, const math::Float3& from, const math::Float3& to,
                               const math::Float3& direction, uint8_t crop, bool byPlayer) {
  // A full queue drops the new item without notice.
  if (m_dwWorkQueue >= kQueueLength) return;
  m_WorkQueue[m_dwWorkQueue++] = FieldWorkItem{kind, crop, field, from, to, direction, byPlayer};
}

void EFieldMgr::QueueHarvest(uint32_t field, uint32_t plant, bool clearCrop) {
  if (m_dwHarvestQueue >= kQueueLength) return;
  m_HarvestQueue[m_dwHarvestQueue++] = HarvestItem{field, plant, clearCrop};
}

void EFieldMgr::HandOverWork() {
  if (os::WaitForSingleObject(g_hFUpdateMutex, kHandOverWaitMs) != os::WaitResult::Signaled) return;
  // A worker queue not yet emptied is left alone; the main queue waits.
  if (m_dwHarvestQueue && !m_dwWorkerHarvestQueue) {
    std::copy_n(m_HarvestQueue, m_dwHarvestQueue, m_WorkerHarvestQueue);
    m_dwWorkerHarvestQueue = m_dwHarvestQueue;
    m_dwHarvestQueue = 0;
  }
  if (m_dwWorkQueue && !m_dwWorkerWorkQueue) {
    std::copy_n(m_WorkQueue, m_dwWorkQueue, m_WorkerWorkQueue);
    m_dwWorkerWorkQueue = m_dwWorkQueue;
    m_dwWorkQueue = 0;
  }
  os::ReleaseMutex(g_hFUpdateMutex);
}

void EFieldMgr::ThreadUpdate() {
  ++m_nThreadTicks;
  // Returning here leaves the worker's queues filled, so HandOverWork adds nothing to them until a
  // later tick gets through.
  if (Engine.m_bQuit || !m_dwFields || !g_Settings.UpdateGrass || !m_bFieldsLoaded || SaveMgr.m_bLoading ||
      MainGame.m_nFrame < kFirstWorkerFrame)
    return;
  for (uint32_t i = 0; i < m_dwWorkerWorkQueue; ++i) {
    const FieldWorkItem& item = m_WorkerWorkQueue[i];
    if (item.field < m_dwFields)
      ApplyFieldWork(&item.from, &item.to, &item.direction, item.field, item.kind, item.crop, item.byPlayer);
  }
  m_dwWorkerWorkQueue = 0;
  if (SaveMgr.m_bFromSave && SaveMgr.m_nFramesSinceLoad < static_cast<int32_t>(kPostLoadRefreshFrames))
    RequestTerrainRefresh();
  // Field work comes first, so fresh seed already gets its stage in this tick; harvesting comes
  // last, so a plant cut now is not regrown before the next tick.
  GrowPlants();
  ApplyHarvestQueue();
  m_dwWorkerHarvestQueue = 0;
  // Read once, so the index checked is the index used.
  const uint32_t current = m_iCurrentField;
  if (current < m_dwFields) UpdateFieldStats(current);
}

bool EFieldMgr::ApplyFieldWork(const math::Float3* from, const math::Float3* to, const math::Float3* direction,
                               uint32_t field, uint8_t kind, uint8_t crop, bool byPlayer) {
  // The direction may be null, the two end points may not.
  if (!from || !to || field >= MAX_FIELDS || field >= m_dwFields || !m_Fields[field].dwPlants) return false;
  if (kind == 0) {
    RequestTerrainRefresh();
    return true;
  }
  FieldRec& f = m_Fields[field];
  WorkOperations w;
  w.plough = kind & FW_PLOUGH;
  w.sow = kind & FW_SOW;
  w.cultivateOnly = kind == FW_CULTIVATE;
  w.alsoCultivate = kind != FW_CULTIVATE && (kind & FW_CULTIVATE);
  w.reset = kind & FW_RESET;
  w.spread = kind & FW_SPREAD;
  w.spray = kind & FW_SPRAY;
  w.wholeField = kind & FW_WHOLE_FIELD;

  const math::Float3 a = *from, b = *to;
  w.middle = (a + b) * 0.5f;
  float reach = w.sow || w.cultivateOnly ? kSowReach : kWorkReach;
  const float along = HorizontalDistance(a, b);
  float fieldReach = std::max(2.0f * reach, 0.6f * along);
  const float length = math::Length(b - a);
  // Equal end points, as ReplantForeignFields queues them, would divide by zero; dividing by 1
  // leaves a zero vector.
  const math::Float3 unit = (b - a) * (1.0f / (length == 0.0f ? 1.0f : length));
  math::Float3 samples[kMaxSamples];
  uint32_t n = 0;
  samples[n++] = a;
  // A segment 2 units long gives samples at 0, 0.5, 1, 1.5 and 2, and then its end point once
  // more. The count also stops at the array's size.
  for (uint32_t k = 1; kSampleStep * static_cast<float>(k) <= along && n < kMaxSamples; ++k)
    samples[n++] = a + unit * (kSampleStep * static_cast<float>(k));
  if (n < kMaxSamples - 1) samples[n++] = b;

  if (!f.pPlants) {
    Console.PrintStr2("!m_Fields[dw].pPlants ", f.szName);
    return false;
  }
  // Shifted by one because code 0 means no crop: crop 1 is stored as code 2.
  w.sowCode = w.sow ? crop + 1u : 0u;
  w.crop = crop;
  w.byPlayer = byPlayer;
  // Without a direction the dot product in IsBehind is 0 and passes no limit, so spreading and
  // spraying then mark plants only in whole-field work.
  w.direction = direction ? HorizontalUnit(*direction) : math::Float3{};
  w.ploughedShare = m_FieldInfo[field].fPloughed;
  w.cultivatedShare = m_FieldInfo[field].fCultivated;
  w.day = Env.m_dwDayOfYear;
  w.year = Env.m_dwYear;
  // Spreading and spraying scale their reach with the segment: length 10 gives 1.8 and a field
  // reach of 4.68, while length 4 would give 0.72 and is raised to 1 and 3.
  if (w.spread || w.spray) {
    reach = 0.18f * length;
    fieldReach = 2.6f * reach;
    if (reach < 1.0f) {
      reach = 1.0f;
      fieldReach = 3.0f;
    }
  }

  bool changed = false;
  for (uint32_t i = 0; i < f.dwPlants; ++i) {
    math::Float3 position;
    GetPlantPosition(field, i, &position);
    // A coarse test around the middle that spares distant plants the walk over the samples.
    if (!w.wholeField && math::Length(position - w.middle) >= fieldReach) continue;
    // WorkPlant must stay left of the ||: on the right it would be skipped for every plant after
    // the first change.
    for (uint32_t s = 0; s < n; ++s)
      if (w.wholeField || HorizontalDistance(position, samples[s]) < reach)
        changed = WorkPlant(f.pPlants[i], position, w, &m_Warnings) || changed;
  }
  if (changed) RequestTerrainRefresh();
  // Refreshed after each item, so the next one in the queue compares with up-to-date shares.
  UpdateFieldStats(field);
  return changed;
}

void EFieldMgr::GrowPlants() {
  const uint32_t day = Env.m_dwDayOfYear, year = Env.m_dwYear;
  for (uint32_t f = 0; f < m_dwFields; ++f) {
    FieldRec& field = m_Fields[f];
    if (!field.pPlants) continue;
    for (uint32_t p = 0; p < field.dwPlants; ++p)
      ChangePlantFlags(field.pPlants[p], [day, year](uint32_t flags) { return GrownFlags(flags, day, year); });
  }
}

void EFieldMgr::ApplyHarvestQueue() {
  const uint32_t day = Env.m_dwDayOfYear, year = Env.m_dwYear;
  bool cleared = false;
  for (uint32_t i = 0; i < m_dwWorkerHarvestQueue; ++i) {
    const HarvestItem& item = m_WorkerHarvestQueue[i];
    if (item.field >= m_dwFields) continue;
    FieldRec& field = m_Fields[item.field];
    if (!field.pPlants || item.plant >= field.dwPlants) continue;
    const uint32_t old = ChangePlantFlags(field.pPlants[item.plant], [&](uint32_t f) {
      f = (f | PF_HARVESTED) & ~(PF_SOWN | PF_CULTIVATED | PF_PLOUGHED | PF_SPREAD | PF_SPRAYED);
      // The perennial regrows from today and stays stubble until the year turns.
      if (CropCode(f) == kPerennialCode) return WithSownToday(f, day, year);
      // Without clearCrop the code stays, and the crop builder uses it to pick the cut plant's
      // model; with it, nothing is left to draw.
      return item.clearCrop ? WithCropCode(f, 0) & ~PF_HARVESTED : f;
    });
    // Looks at the replaced word, since the new one may have lost its code. The perennial is left
    // out because it keeps its code even when clearing is asked for.
    cleared = cleared || (item.clearCrop && CropCode(old) != kPerennialCode);
  }
  if (cleared) RequestTerrainRefresh();
}

void EFieldMgr::ReplantForeignFields() {
  const math::Float3 north{0.0f, 0.0f, 1.0f};
  for (uint32_t f = 0; f < m_dwFields; ++f) {
    const FieldRec& field = m_Fields[f];
    if (!field.pPlants || !field.dwPlants || field.bOwned || m_FieldInfo[f].bWorkAllowed) continue;
    // Both numbers are drawn for every field, even when it is only cleared and the crop goes
    // unused.
    const int sowOrClear = os::rand();
    const int crop = os::rand();
    // The whole-field bit makes reach and direction irrelevant, so the centre serves as both end
    // points. As the item is not the player's, it raises no warnings.
    const uint8_t kind = FW_WHOLE_FIELD | ((sowOrClear & 1) ? FW_SOW : FW_RESET);
    QueueFieldWork(kind, f, field.vCentre, field.vCentre, north, static_cast<uint8_t>(crop % 8), false);
  }
}

void EFieldMgr::RandomizeYearFactors() {
  for (uint32_t kind = 0; kind < kYearFactorSteps; ++kind) {
    // 0 keeps the factor, 1 raises it and 2 lowers it. The steps add up over the years within 0.7
    // to 1.4: a factor at 1.4 that draws a rise stays there.
    const int step = os::rand() % 3;
    float& factor = YearPriceFactor[kind];
    if (step == 1) factor += kYearFactorStep;
    if (step == 2) factor -= kYearFactorStep;
    factor = std::clamp(factor, 0.7f, 1.4f);
  }
}

