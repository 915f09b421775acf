// What quests, the HUD and the menus read of the fields: each field's shares
// and crops counted from its plants, its marker object with the overlay and
// outline buffers, its corners and hectares; the work permissions, the crop
// names, the statistics block and the console's "seed" and "cut".
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/color.h"
#include "engine/core/console.h"
#include "engine/core/file_helpers.h"
#include "engine/core/strings.h"
#include "engine/core/text_mgr.h"
#include "engine/engine.h"
#include "physics/physics.h"
#include "platform/gpu/context.h"
#include "platform/os/random.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "world/env.h"
#include "world/field_mgr.h"
#include "world/grass.h"
#include "world/ground_fx.h"

namespace {

constexpr const char* kMarkerMesh = "prefabs\\special\\marker.x";
constexpr uint32_t kMarkerFlags = 0x80;  // segment queries pass over it
constexpr uint32_t kMarkerFlags2 = 0x10000000;
constexpr float kMarkerHeight = 4.0f;   // above the centre
constexpr float kOutlineHeight = 4.0f;  // above the corners
constexpr uint32_t kOverlayColour = 0x5020F020;
constexpr uint32_t kOutlineColour = 0xFF20FF20;
constexpr float kDropAbove = 20.0f;
constexpr float kDropBelow = 80.0f;
constexpr float kSquareMetresToHectares = 0.0001f;
// Bounds the argument of DebugSowField, so the console cannot sow kinds 8 and 9 although they have
// names.
constexpr int32_t kLastDebugCrop = 7;
constexpr int kDebugEffectChance = 20;  // one plant in this many gets straw or hay
constexpr float kDebugEffectLift = 0.1f;
constexpr int32_t kStrawEffect = 0;
constexpr int32_t kHayEffect = 1;

// The unused bytes at the end carry no data; they bring the vertex to the size the assert below
// demands. Changing a member here means changing kOverlayVertexBytes with it.
struct OverlayVertex {
  math::Float3 position;
  math::Float4 colour;
  float u = 0.0f, v = 0.0f;
  uint8_t unused[4] = {};
};
static_assert(sizeof(OverlayVertex) == EFieldMgr::kOverlayVertexBytes);

struct OutlineVertex {
  math::Float3 position;
  math::Float4 colour;
};
static_assert(sizeof(OutlineVertex) == EFieldMgr::kOutlineVertexBytes);

// A buffer of the vertices, or null (logged with the field) when it cannot be made.
template <typename Vertex, size_t N>
gpu::Buffer* CreateFilledBuffer(const Vertex (&vertices)[N], const char* failure, uint32_t field) {
  // The array comes by reference, so sizeof gives the bytes of all N vertices; a plain pointer
  // would give just its own size.
  gpu::Buffer* buffer = nullptr;
  if (FAILED(g_D3DMain.CreateVertexBuffer(sizeof vertices, &buffer, gpu::Usage::Default, 0))) {
    Console.PrintStrUint(failure, field);
    return nullptr;
  }
  // The buffer has default usage, so it is filled through the context after creation. The null box
  // means the whole buffer, and the two pitches have no meaning for a buffer.
  g_D3DMain.g_pImmediateContext->UpdateSubresource(buffer, 0, nullptr, vertices, 0, 0);
  return buffer;
}

}  // namespace

// Counts into locals in one pass and stores the shares at the end, so a reader on another thread
// never meets a running count. The shares are stored one by one, though, so it may see new and old
// ones side by side for a moment.
void EFieldMgr::UpdateFieldStats(uint32_t field) {
  if (field >= m_dwFields) return;
  const FieldRec& f = m_Fields[field];
  FieldInfo& info = m_FieldInfo[field];
  uint32_t arable = 0, ploughed = 0, cultivated = 0, spread = 0, sprayed = 0, sown = 0, harvested = 0, ripe = 0;
  uint32_t crops[kCropKinds] = {};
  if (!f.dwPlants || !f.pPlants) {
    info.iValue = f.iValue;
  } else {
    for (uint32_t p = 0; p < f.dwPlants; ++p) {
      // The word is loaded once per plant. All tests below then judge the same state, even if the
      // other thread changes the plant meanwhile.
      const uint32_t flags = PlantFlags(f.pPlants[p]);
      // Both bits must be set, hence the comparison with the whole mask; a plain non-zero test
      // would let a plant with just one of them through.
      if ((flags & (PF_IN_FIELD | PF_ARABLE)) != (PF_IN_FIELD | PF_ARABLE)) continue;
      ++arable;
      ploughed += (flags & PF_PLOUGHED) != 0;
      cultivated += (flags & PF_CULTIVATED) != 0;
      spread += (flags & PF_SPREAD) != 0;
      sprayed += (flags & PF_SPRAYED) != 0;
      const uint32_t code = CropCode(flags), stage = Stage(flags);
      const bool alive = stage < kFirstDeadStage;
      // The harvested bit is not tested here, so stubble that keeps its sown bit and crop code
      // counts as sown and as harvested.
      sown += (flags & PF_SOWN) && code && alive;
      harvested += (flags & PF_HARVESTED) && alive;
      // The code has four bits and can reach 15, while the array has ten places; the range check
      // keeps code - 1 inside it. Code 1 counts for kind 0, code 10 for kind 9. Ripe takes in
      // stages 3 to 5, as 6 and 7 are dead.
      if (code >= 1 && code <= kCropKinds && alive && !(flags & PF_HARVESTED)) {
        ++crops[code - 1];
        ripe += stage >= kRipeStage;
      }
    }
  }
  // A field without arable plants divides by 1 and gets zero shares instead of a division by zero.
  // With 200 arable plants, 50 of them ploughed, fPloughed becomes 0.25.
  const float divisor = static_cast<float>(arable ? arable : 1);
  info.fPloughed = static_cast<float>(ploughed) / divisor;
  info.fCultivated = static_cast<float>(cultivated) / divisor;
  info.fSown = static_cast<float>(sown) / divisor;
  info.fHarvested = static_cast<float>(harvested) / divisor;
  info.fSpread = static_cast<float>(spread) / divisor;
  info.fSprayed = static_cast<float>(sprayed) / divisor;
  info.fRipe = static_cast<float>(ripe) / divisor;
  for (uint32_t kind = 0; kind < kCropKinds; ++kind) info.afCrop[kind] = static_cast<float>(crops[kind]) / divisor;
}

// Searches from 20 above the point to 80 below it. On a miss the point keeps its old value, so a
// caller may ignore the result and go on with the height it had.
bool EFieldMgr::DropToGround(math::Float3* point) {
  if (!point) return false;
  const math::Float3 from{point->x, point->y + kDropAbove, point->z};
  const math::Float3 to{point->x, point->y - kDropBelow, point->z};
  SegmentQuery query;
  query.from = &from;
  query.to = &to;
  query.filter = FilterGroundSurface;
  SegmentHit hit;
  if (!IntersectSegment(&query, &hit)) return false;
  *point = hit.point;
  return true;
}

// Can run again: the old marker and buffers go before new ones are made. It also withdraws each
// workable field's work permission, so AllowFieldWork has to come after it.
void EFieldMgr::CreateFieldMarkers() {
  const math::Float4 overlay = ColorToFloat4(kOverlayColour), outline = ColorToFloat4(kOutlineColour);
  for (uint32_t f = 0; f < m_dwFields; ++f) {
    const FieldRec& field = m_Fields[f];
    FieldInfo& info = m_FieldInfo[f];
    if (!field.bWorkable) continue;
    Engine.DeleteObject(info.hMarker);
    const math::Float3 top = field.vCentre + math::Float3{0.0f, kMarkerHeight, 0.0f};
    info.hMarker = Engine.CreateObject(OBJ_MESH, kMarkerMesh, kMarkerFlags, kMarkerFlags2, &top, nullptr, nullptr);
    if (info.hMarker) Engine.SetObjectName(info.hMarker, field.szName);

    const float y = field.vCentre.y;
    // The corners run round the rectangle, so neighbours in the array share a side. The triangles
    // and the outline below both depend on this order.
    math::Float3 c[4] = {{field.vMin.x, y, field.vMax.z},
                         {field.vMax.x, y, field.vMax.z},
                         {field.vMax.x, y, field.vMin.z},
                         {field.vMin.x, y, field.vMin.z}};
    // A corner with no ground in reach stays at the height of the field's centre.
    for (math::Float3& corner : c) DropToGround(&corner);
    for (int i = 0; i < 4; ++i) info.vCorner[i] = c[i];
    // The second factor is negative for a proper rectangle, hence the fabs. A field of 200 by 150
    // metres has 30000 square metres, which gives 3 hectares.
    info.fHectares = std::fabs((field.vMax.z - field.vMin.z) * (field.vMin.x - field.vMax.x)) * kSquareMetresToHectares;

    // Two triangles, 0-3-2 and 0-2-1, share the diagonal from corner 0 to corner 2 and wind the
    // same way.
    const OverlayVertex quad[kOverlayVertices] = {{c[0], overlay, 0, 0}, {c[3], overlay, 0, 1}, {c[2], overlay, 1, 1},
                                                  {c[0], overlay, 0, 1}, {c[2], overlay, 1, 1}, {c[1], overlay, 1, 0}};
    const math::Float3 lift{0.0f, kOutlineHeight, 0.0f};
    OutlineVertex edges[kOutlineVertices];
    // Side i takes vertices 2i and 2i + 1. The modulo closes the outline: side 3 runs from corner
    // 3 back to corner 0.
    for (int i = 0; i < 4; ++i) {
      edges[2 * i] = {c[i] + lift, outline};
      edges[2 * i + 1] = {c[(i + 1) % 4] + lift, outline};
    }
    // The old buffers are released before the slots are overwritten, or their references would be
    // lost. If creation fails, the slot holds null.
    SafeRelease(&m_pPlayerFieldVB[f]);
    SafeRelease(&m_pLineVB[f]);
    m_pPlayerFieldVB[f] = CreateFilledBuffer(quad, "Failed to create EFieldMgr m_pPlayerFieldVB ", f);
    m_pLineVB[f] = CreateFilledBuffer(edges, "Failed to create EFieldMgr m_pLineVB ", f);

    info.bWorkAllowed = 0;
    UpdateFieldStats(f);
  }
}

// Ignores case and stops at the first match, so of two fields with the same name just the first
// changes. A null or empty name is dropped silently, an unknown one is reported under the
// command's name.
void EFieldMgr::SetFieldWork(const char* name, uint8_t allowed, const char* command) {
  if (!name || !*name) return;
  for (uint32_t f = 0; f < m_dwFields; ++f) {
    if (CompareNoCase(m_Fields[f].szName, name) != 0) continue;
    m_FieldInfo[f].bWorkAllowed = allowed;
    return;
  }
  char line[256];
  std::snprintf(line, sizeof line, "%s cannot find field %s", command, name);
  LogError(line, "!QSErrors.txt");
  Console.Print(line);
}

void EFieldMgr::AllowFieldWork(const char* name) { SetFieldWork(name, 1, "AllowFieldWork"); }
void EFieldMgr::ForbidFieldWork(const char* name) { SetFieldWork(name, 0, "ForbidFieldWork"); }

// Returns the manager's own buffer, which the next call overwrites; copy the name before asking
// for another. A kind out of range gives an empty string.
const char* EFieldMgr::GetCropName(int32_t kind) {
  m_szCropName[0] = 0;
  if (kind < 0 || kind >= static_cast<int32_t>(kCropKinds)) return m_szCropName;
  // The range check keeps the kind to one digit, so the key has five characters and its end mark:
  // kind 7 asks for ">GR71".
  char key[8];
  std::snprintf(key, sizeof key, ">GR%d1", kind);
  CopyLeft(m_szCropName, TextMgr.GetText(key), sizeof m_szCropName - 1);
  return m_szCropName;
}

void EFieldMgr::ResetStatistics() { m_Stats = FieldStats{}; }

void EFieldMgr::CountBale() { ++m_Stats.dwCounter[FieldStats::kBales]; }

uint32_t EFieldMgr::FieldUnderCamera() const {
  uint32_t field = kNoField;
  if (!FindFieldAt(Camera.m_vPosition, &field)) return kNoField;
  return field;
}

void EFieldMgr::DebugSowField(int32_t kind) {
  // Out-of-range arguments are moved to the nearest end: -3 sows kind 0 and 99 sows kind 7.
  kind = std::clamp(kind, 0, kLastDebugCrop);
  const uint32_t f = FieldUnderCamera();
  if (f == kNoField) return;
  Console.PrintStrUint("Field #", f);
  FieldRec& field = m_Fields[f];
  if (field.pPlants) {
    Console.PrintStrUint("Plants: ", field.dwPlants);
    const uint32_t day = Env.m_dwDayOfYear, year = Env.m_dwYear;
    // The change may run several times for one plant when the worker alters the word in between,
    // so it works purely from the flags it is given. Returning them as they came writes nothing.
    for (uint32_t p = 0; p < field.dwPlants; ++p)
      ChangePlantFlags(field.pPlants[p], [&](uint32_t flags) {
        if (!(flags & PF_ARABLE)) return flags;
        flags = WithCropCode(flags, static_cast<uint32_t>(kind) + 1) | PF_SOWN | PF_CULTIVATED | PF_PLOUGHED;
        return WithSownToday(flags, day, year);
      });
  }
  Console.Print("Sown OK.");
  PGrsMgr.InvalidateRebuildPosition();
}

void EFieldMgr::DebugHarvestField() {
  const uint32_t f = FieldUnderCamera();
  if (f == kNoField || !m_Fields[f].pPlants) return;
  FieldRec& field = m_Fields[f];
  const math::Float3 up{0.0f, 1.0f, 0.0f};
  auto signedDraw = [] {
    const float magnitude = static_cast<float>(os::rand()) / 65536.0f;
    return (os::rand() & 1) ? -magnitude : magnitude;
  };
  for (uint32_t p = 0; p < field.dwPlants; ++p) {
    PlantRec& plant = field.pPlants[p];
    // Taken before the harvested bit is set; the crop code for the effects below comes from this
    // copy.
    const uint32_t flags = PlantFlags(plant);
    if (flags & PF_ARABLE) SetPlantFlags(plant, PF_HARVESTED);
    // The draw is made for each plant, arable or not. A field of 10000 plants gets about 500 draws
    // that pass, and of those only the crops named below leave an effect.
    if (os::rand() % kDebugEffectChance != 0) continue;
    const float x = signedDraw();
    const float z = signedDraw();
    const math::Float3 direction = math::Normalize(math::Float3{x, 0.0f, z});
    math::Float3 position;
    GetPlantPosition(f, p, &position);
    position.y += kDebugEffectLift;
    const uint32_t code = CropCode(flags);
    // Codes are kinds plus one, so straw falls for kinds 0 and 3 and hay for kind 7; other crops
    // leave nothing.
    if (code == 1 || code == 4) PGroundMgr.AddEffect(kStrawEffect, &position, &direction, &up);
    if (code == kPerennialCode) PGroundMgr.AddEffect(kHayEffect, &position, &direction, &up);
  }
}
