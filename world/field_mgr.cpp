// The field manager: its tables, world entry and leave, the frame's step and
// the grid lookups every other subsystem finds plants with.
#include "world/field_mgr.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>

#include "engine/core/math_helpers.h"
#include "engine/core/settings.h"
#include "engine/engine.h"
#include "render/d3dmain.h"
#include "ui/panel.h"
#include "world/fill_copies.h"
#include "world/terrain.h"

// Holds the one global manager and the code that resets the field table between worlds and maps
// points to plants. Entering a world empties queues and table before the field file fills them;
// leaving frees what the fields own. The lookups are layered: GetPlantIndex does the grid
// arithmetic, GetPlantAt adds the test that the plant belongs to the field, and FindPlantAt tries
// the loaded fields in turn. All of them depend on m_dwFields, so a world whose file fails to load
// simply has no fields to find.
EFieldMgr FieldMgr;

namespace {

constexpr float kYieldFactors[kCropTableKinds] = {12, 15, 11, 16, 8, 4.5f, 6, 8, 40, 80, 30};
constexpr float kSalePrices[kCropTableKinds] = {400, 500, 425, 720, 990, 646, 756, 336, 405, 333, 72};
constexpr float kPurchasePrices[kCropTableKinds] = {500, 400, 450, 610, 850, 680, 650, 360, 200, 310, 310};
constexpr float kShopFactors[3] = {2.0f, 5.0f, 3.0f};
// The inverse of the factor 2 in GetPlantIndex; the two must change together.
constexpr float kPlantSpacing = 0.5f;
constexpr float kEnteredBlockValue = 80.0f;

}  // namespace

void FieldWarningQueue::Raise(int32_t code) {
  std::lock_guard lock(m_Lock);
  // A ninth distinct code is dropped while eight are waiting.
  if (std::find(m_Codes, m_Codes + m_nCodes, code) != m_Codes + m_nCodes || m_nCodes == kCapacity) return;
  m_Codes[m_nCodes++] = code;
}

// Copies the codes out under the lock and shows them after releasing it, so Raise never waits for
// the panel. A code raised meanwhile is kept for the next call.
void FieldWarningQueue::ShowWaiting() {
  int32_t codes[kCapacity];
  uint32_t n = 0;
  {
    std::lock_guard lock(m_Lock);
    n = m_nCodes;
    std::copy_n(m_Codes, n, codes);
    m_nCodes = 0;
  }
  for (uint32_t i = 0; i < n; ++i) ShowPanelWarning(codes[i]);
}

void RequestTerrainRefresh() {
  int32_t idle = 0;
  Terrain.m_iRebuildRequest.compare_exchange_strong(idle, 2);
}

EFieldMgr::EFieldMgr() {
  std::copy(std::begin(kYieldFactors), std::end(kYieldFactors), CropYieldFactor);
  std::copy(std::begin(kSalePrices), std::end(kSalePrices), CropSalePrice);
  std::copy(std::begin(kPurchasePrices), std::end(kPurchasePrices), CropPurchasePrice);
  std::copy(std::begin(kShopFactors), std::end(kShopFactors), ShopFactor);
  // Must precede RandomizeYearFactors, which steps the factors from their present values.
  std::fill(std::begin(YearPriceFactor), std::end(YearPriceFactor), 1.0f);
  RandomizeYearFactors();
}

void EFieldMgr::OnEnterWorld() {
  m_fFrameTime = m_fWarningTime = 0.0f;
  m_dwWorkQueue = m_dwHarvestQueue = m_dwWorkerWorkQueue = m_dwWorkerHarvestQueue = 0;
  m_dwFields = 0;
  m_bFieldsLoaded = false;
  m_fMowTimer = m_fPickUpTimer = 0.0f;
  // Remade in place: a temporary record per slot, built and moved, cost
  // more than the reading of a whole field file.
  FillByDoubling(m_HarvestedFX, std::size(m_HarvestedFX), HarvestedFXSlot{});
  for (FieldRec& field : m_Fields) {
    // Destroying the record also frees any plant array it still owns.
    std::destroy_at(&field);
    std::construct_at(&field)->fFactor116 = 1.0f;
  }
  fBlockValue = kEnteredBlockValue;
  LoadFieldFile();
}

void EFieldMgr::OnLeaveWorld() {
  DeleteAllHarvestedFX();
  for (uint32_t f = 0; f < m_dwFields; ++f) {
    SafeRelease(&m_pPlayerFieldVB[f]);
    SafeRelease(&m_pLineVB[f]);
    FieldRec& field = m_Fields[f];
    field.pPlants.reset();
    field.dwPlants = 0;
    field.bWorkable = 0;
    field.iFlag124 = 0;
    field.dwHarvestList = 0;
  }
  // Covers the whole table, not just the loaded fields.
  for (FieldInfo& info : m_FieldInfo) {
    Engine.DeleteObject(info.hMarker);
    info.hMarker = nullptr;
  }
  m_dwFields = 0;
}

bool EFieldMgr::GetPlantIndex(const math::Float3& point, uint32_t field, uint32_t* index, uint32_t* column,
                              uint32_t* row) const {
  if (!index || field >= m_dwFields) return false;
  const FieldRec& f = m_Fields[field];
  if (!f.pPlants || !f.dwPlants) return false;
  // A coordinate that is no number passes every comparison below and would
  // round to the first cell: its point would lie in field 0.
  if (!std::isfinite(point.x) || !std::isfinite(point.z)) return false;
  if (point.x < f.vMin.x || point.z < f.vMin.z || point.x > f.vMax.x || point.z > f.vMax.z) return false;
  const float dx = point.x - f.vMin.x, dz = point.z - f.vMin.z;
  if (dx < 0.0f || dz < 0.0f) return false;
  // Each plant's cell reaches 0.25 m to either side of it: dx = 0.8 gives 1.6, so column 2. A
  // point near the far edge can round to a column or row past the grid, which the next test
  // rejects.
  const uint32_t c = RoundToUInt(2.0f * dx), r = RoundToUInt(2.0f * dz);
  if (c >= f.dwColumns || r >= f.dwRows) return false;
  // Computed in 64 bits: a grid of a damaged file may not fit 32.
  const uint64_t n = uint64_t{r} * f.dwColumns + c;
  // The plant count comes from the file separately from columns and rows, so a cell inside the
  // grid may still have no plant.
  if (n >= f.dwPlants) return false;
  *index = static_cast<uint32_t>(n);
  if (column) *column = c;
  if (row) *row = r;
  return true;
}

PlantRec* EFieldMgr::GetPlantAt(const math::Float3& point, uint32_t field, uint32_t* index, uint32_t* column,
                                uint32_t* row) const {
  uint32_t n = 0;
  // Column and row are already written when the flag test below fails, so callers may use them
  // only with a non-null result; index is written only on success.
  if (!GetPlantIndex(point, field, &n, column, row)) return nullptr;
  PlantRec* plant = &m_Fields[field].pPlants[n];
  if (!(PlantFlags(*plant) & PF_IN_FIELD)) return nullptr;
  if (index) *index = n;
  return plant;
}

bool EFieldMgr::IsPointInField(uint32_t field, const math::Float3& point) const {
  return GetPlantAt(point, field) != nullptr;
}

bool EFieldMgr::FindFieldAt(const math::Float3& point, uint32_t* field) const {
  return FindPlantAt(point, field) != nullptr;
}

PlantRec* EFieldMgr::FindPlantAt(const math::Float3& point, uint32_t* field, uint32_t* index, uint32_t* column,
                                 uint32_t* row) const {
  // Where fields overlap, the lowest index wins.
  for (uint32_t f = 0; f < m_dwFields; ++f) {
    PlantRec* plant = GetPlantAt(point, f, index, column, row);
    if (!plant) continue;
    if (field) *field = f;
    return plant;
  }
  return nullptr;
}

PlantRec* EFieldMgr::GetPlantPosition(uint32_t field, uint32_t index, math::Float3* position) const {
  if (field >= m_dwFields) return nullptr;
  const FieldRec& f = m_Fields[field];
  if (!f.pPlants || index >= f.dwPlants || !f.dwColumns || !position) return nullptr;
  // Undoes the row-major numbering: with 20 columns, index 45 is column 5, row 2, thus 2.5 m and 1
  // m from the corner.
  const uint32_t column = index % f.dwColumns, row = index / f.dwColumns;
  position->x = f.vCentre.x - (f.vMax.x - f.vMin.x) / 2 + kPlantSpacing * static_cast<float>(column);
  position->y = f.pPlants[index].fHeight;
  position->z = f.vCentre.z - (f.vMax.z - f.vMin.z) / 2 + kPlantSpacing * static_cast<float>(row);
  // This is the start of the array, not the plant asked for; the caller still has to apply index.
  return f.pPlants.get();
}
