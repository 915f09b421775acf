// The grass file, the cut days, the grass worker and the instance builder.
#include "world/grass.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>

#include "engine/core/console.h"
#include "engine/core/math_helpers.h"
#include "engine/core/orientation.h"
#include "engine/core/program.h"
#include "engine/core/save_files.h"
#include "engine/core/save_stream.h"
#include "engine/core/settings.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "engine/save_mgr.h"
#include "platform/math/matrix.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "world/env.h"
#include "world/field_mgr.h"
#include "world/grass_placement.h"
#include "world/plants.h"

EPGrsMgr PGrsMgr;

namespace {

constexpr uint32_t kPgrRecordsStart = 4 + kPgrHeaderBytes;
constexpr uint32_t kFirstBuildFrame = 30;  // nothing is built before it
constexpr uint32_t kLastForcedFrame = 59;  // every tick rebuilds until it
constexpr float kForcedCameraZ = -9999.0f;
constexpr float kRebuildMove = 1.0f;
constexpr uint32_t kHiddenDays = 30;
constexpr uint32_t kRegrowthDays = 60;
constexpr float kFastGrassRadius = 40.0f;
constexpr float kFastCropRadius = 120.0f;
constexpr float kFieldReach = 10.0f;
constexpr float kCropColour[3] = {0.45f, 0.41f, 0.26f};

struct GrassDistances {
  float radius, lod1, lod2;
};
constexpr GrassDistances kGrassDistances[3] = {{48, 12, 30}, {64, 20, 80}, {96, 40, 180}};
constexpr float kCropRadius[3] = {180, 240, 320};

uint32_t DetailLevel() { return static_cast<uint32_t>(std::clamp(g_D3DMain.m_VideoSettings.VegetationDetail, 0, 2)); }

float HorizontalDistanceSq(const math::Float3& a, const math::Float3& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return dx * dx + dz * dz;
}

// Read for every cell a rebuild visits: the setting itself, not the
// console's locked lookup by name.
float CellSize() {
  const float size = g_Settings.grass_density;
  return size > 0.0f ? size : 1.0f;
}

// A quarter-unit offset of three bits and a sign bit.
float QuarterOffset(uint8_t bits, uint8_t sign) { return (sign ? -0.25f : 0.25f) * static_cast<float>(bits & 7); }

std::string GrassFilePath(const char* world) { return std::string(world) + ".pgr"; }

// The header after the version of a grass file of `size` bytes, its record
// count cut to the records the file holds; false for another version or a
// file too short for the header.
bool ReadPgrHeader(SaveStream* file, uint64_t size, PgrHeader* h) {
  int32_t version = 0;
  ReadInt(file, &version);
  if (version != static_cast<int32_t>(kPgrVersion) || size < kPgrRecordsStart) return false;
  for (float* value : {&h->fUnused4, &h->fCellHeight, &h->fUnused12, &h->fMinX, &h->fMaxX, &h->fMinZ, &h->fMaxZ})
    ReadInt(file, value);
  for (uint32_t* value : {&h->dwColumns, &h->dwRows, &h->dwRecords, &h->dwIgnored}) ReadInt(file, value);
  // A count beyond the file's records would leave cells the file never
  // filled, read as grass from whatever the memory held.
  h->dwRecords = static_cast<uint32_t>(std::min<uint64_t>(h->dwRecords, (size - kPgrRecordsStart) / sizeof(PgrRecord)));
  return true;
}

// The far or middle LOD object of a description, either standing in for
// the other; null when neither exists.
HOBJECT LodObject(const PlDsc& dsc, bool far) {
  HOBJECT first = far ? dsc.hLOD2 : dsc.hLOD1, second = far ? dsc.hLOD1 : dsc.hLOD2;
  return first ? first : second;
}

// The orientation of an instance: facing the camera for a LOD instance
// that asks for it, else the description's random turn.
Orientation InstanceOrientation(const PlDsc& dsc, const math::Float3& position, bool lod) {
  Orientation orientation;
  if (lod && dsc.bRotateLODToCamera) {
    const math::Float3 camera = Camera.WorkerPosition();
    math::Float3 along{position.x - camera.x, 0.0f, position.z - camera.z};
    if (PointNoise(&position) & 1) along = along * -1.0f;
    float length = std::sqrt(along.x * along.x + along.z * along.z);
    if (length == 0.0f) length = 1.0f;
    orientation = Orientation::LookAlong(along * (1.0f / length));
  } else {
    ApplyRandomRotation(dsc, position, &orientation);
  }
  return orientation;
}

void StoreInstance(GrassInstance& out, const math::Float3& scale, const Orientation& orientation,
                   const math::Float3& at, const float colour[3], float fade) {
  const math::Matrix world =
      math::MatrixMultiply(math::MatrixMultiply(math::MatrixScaling(scale.x, scale.y, scale.z),
                                                math::MatrixRotationQuaternion(orientation.quaternion)),
                           math::MatrixTranslation(at.x, at.y, at.z));
  const math::Matrix transposed = math::MatrixTranspose(world);
  std::memcpy(out.mWorld, transposed.m, sizeof out.mWorld);
  std::copy(colour, colour + 3, out.colour);
  out.fFadeDistance = fade;
}

}  // namespace

void EPGrsMgr::OnEnterWorld() {
  ClearPgr();
  FindGrassDefs();
  ReadPgr();
  CreateHPrefabs();
  CreateCropPrefabs();
  gpu::Device* device = g_D3DMain.g_pd3dDevice;
  const gpu::BufferDesc desc{sizeof m_Bends, gpu::Usage::Dynamic, gpu::BIND_CONSTANT_BUFFER, gpu::CPU_ACCESS_WRITE};
  if (!device || FAILED(device->CreateBuffer(&desc, nullptr, &m_pCBWaveCue))) {
    m_pCBWaveCue = nullptr;
    Console.Print("FAILED to create PGrsMgr.m_pCBWaveCue");
  }
}

void EPGrsMgr::OnLeaveWorld() {
  DeleteCropPrefabs();
  DeleteGrassPrefabs();
  ReleaseTables();
  ClearPgr();
  ClearGrassDefs();
  if (m_pCBWaveCue) m_pCBWaveCue->Release();
  m_pCBWaveCue = nullptr;
}

void EPGrsMgr::ReleaseTables() {
  for (uint32_t t = 0; t < MAX_FIELDS_INSTANCE_TABLES; ++t) {
    GrassInstanceTable& table = m_pTables[t];
    if (table.pBuffer) table.pBuffer->Release();
    table.pBuffer = nullptr;
    table.hWorkerMesh = table.hRenderMesh = nullptr;
    table.dwWorkerCount = table.dwRenderCount = 0;
  }
  m_bReady = false;
}

void EPGrsMgr::ClearPgr() {
  m_pRecords.reset();
  m_Header = PgrHeader{};
}

static_assert(std::endian::native == std::endian::little && std::is_trivially_copyable_v<PgrRecord>);

void ReadPgrRecords(SaveStream* file, PgrRecord* records, uint32_t count) {
  const size_t got = file->Read(records, size_t{count} * sizeof(PgrRecord));
  const size_t cut = got % sizeof(PgrRecord);
  if (cut == 0) return;
  auto* bytes = reinterpret_cast<uint8_t*>(&records[got / sizeof(PgrRecord)]);
  const size_t kept = cut < sizeof(PgrRecord::fHeight) ? 0 : sizeof(PgrRecord::fHeight);
  std::memset(bytes + kept, 0, sizeof(PgrRecord) - kept);
}

void EPGrsMgr::ReadPgr() {
  const std::string path = GrassFilePath(Engine.m_szCurrentWorld);
  std::unique_ptr<SaveStream> file = SaveStream::Open(path, "rb");
  if (!file) {
    Console.Printf("PGrsMgr FAILED to read from %s", path.c_str());
    return;
  }
  PgrHeader& h = m_Header;
  if (!ReadPgrHeader(file.get(), file->Remaining(), &h)) {
    Console.Print("INVALID PGrsMgr file version");
    return;
  }
  if (h.dwRecords) {
    m_pRecords.reset(new (std::nothrow) PgrRecord[h.dwRecords]);
    if (m_pRecords) {
      ReadPgrRecords(file.get(), m_pRecords.get(), h.dwRecords);
    } else {
      h.dwRecords = 0;
    }
    m_pCutDays.reset(new std::atomic<uint8_t>[h.dwRecords]());
    m_dwCutDays = h.dwRecords;
  }
  m_bGrassFileRead = true;
}

uint32_t EPGrsMgr::CountGrassRecords(const char* world) {
  std::unique_ptr<SaveStream> file = world && world[0] ? SaveStream::Open(GrassFilePath(world), "rb") : nullptr;
  PgrHeader h;
  return file && ReadPgrHeader(file.get(), file->Remaining(), &h) ? h.dwRecords : 0;
}

std::string EPGrsMgr::CutGrassPath() {
  return g_UserFolder + "\\save\\save" + std::to_string(static_cast<uint32_t>(SaveMgr.m_nCurrentSlot)) + ".sks";
}

void EPGrsMgr::SaveCutGrass() {
  const std::string path = CutGrassPath();
  // A world without grass writes an empty file: a slot whose file went
  // missing could not be told from it otherwise.
  if (!g_UserFolder.empty() && WriteSaveFile(path, [this](SaveStream* file) {
        for (uint32_t i = 0; i < m_dwCutDays && m_pCutDays; ++i)
          WriteByte(file, m_pCutDays[i].load(std::memory_order_relaxed));
      }))
    return;
  Console.Printf("FAILED to save cut grass data to %s", path.c_str());
}

void EPGrsMgr::LoadCutGrass() {
  m_pCutDays.reset();
  m_dwCutDays = 0;
  const uint32_t count = m_pRecords ? m_Header.dwRecords : 0;
  if (!count) return;
  m_pCutDays.reset(new std::atomic<uint8_t>[count]());
  m_dwCutDays = count;
  // The open file tells its own size: asking for it by name looked the
  // path up a second time.
  std::unique_ptr<SaveStream> file = SaveStream::Open(CutGrassPath(), "rb");
  if (!file) return;
  const uint32_t present = static_cast<uint32_t>(std::min<uint64_t>(file->Remaining(), count));
  for (uint32_t i = 0; i < present; ++i) {
    uint8_t day = 0;
    ReadByte(file.get(), &day);
    m_pCutDays[i].store(day, std::memory_order_relaxed);
  }
}

void EPGrsMgr::GetGridCell(const math::Float3* position, uint32_t* column, uint32_t* row) const {
  if (!position || !column || !row) return;
  const float size = CellSize();
  auto cell = [size](float v, float min, float max, uint32_t cells) -> uint32_t {
    if (!(v >= min)) return 0;
    if (v >= max) return cells;
    const float n = std::trunc((v - min) / size);
    // An infinite position on an infinite edge gives no number, which
    // would be converted to an unsigned cell without a defined result.
    if (!(n >= 0.0f)) return 0;
    return n >= static_cast<float>(cells) ? cells : static_cast<uint32_t>(n);
  };
  *column = cell(position->x, m_Header.fMinX, m_Header.fMaxX, m_Header.dwColumns);
  *row = cell(position->z, m_Header.fMinZ, m_Header.fMaxZ, m_Header.dwRows);
}

void EPGrsMgr::GetCellPosition(uint32_t column, uint32_t row, math::Float3* point) const {
  if (!point) return;
  const float size = CellSize();
  *point = {m_Header.fMinX + static_cast<float>(column) * size, m_Header.fCellHeight,
            m_Header.fMinZ + static_cast<float>(row) * size};
}

// The stored camera is the worker's own: the main thread's set day asks
// through a flag, or it would write the camera while the worker compares it.
void EPGrsMgr::InvalidateRebuildPosition() { m_bForceRebuild.store(true, std::memory_order_relaxed); }

void EPGrsMgr::ThreadUpdate() {
  ++m_nThreadTicks;
  if (Engine.m_bQuit || !m_bGrassFileRead || m_bReady.load(std::memory_order_acquire)) return;
  const uint32_t frame = MainGame.m_nFrame;
  const bool forced = m_bForceRebuild.exchange(false, std::memory_order_relaxed);
  if (forced || (frame >= kFirstBuildFrame && frame <= kLastForcedFrame)) m_vLastCamera.z = kForcedCameraZ;
  const math::Float3 camera = Camera.WorkerPosition();
  const math::Float3 d{camera.x - m_vLastCamera.x, camera.y - m_vLastCamera.y, camera.z - m_vLastCamera.z};
  if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) < kRebuildMove) return;
  m_vLastCamera = camera;
  if (frame <= kFirstBuildFrame) return;
  BuildGrassTables();
  BuildCropTables();
  m_bReady.store(true, std::memory_order_release);
}

void EPGrsMgr::BuildGrassTables() {
  // The tables a build took are the first ones (see TableFor): the first
  // free table ends them, and the tables past it, 64 KB apart, stay untouched.
  for (uint32_t t = 0; t < MAX_FIELDS_INSTANCE_TABLES && m_pTables[t].hWorkerMesh; ++t) {
    m_pTables[t].hWorkerMesh = nullptr;
    m_pTables[t].dwWorkerCount = 0;
  }
  const PgrHeader& h = m_Header;
  if (!h.dwColumns || !h.dwRows || !h.dwRecords || !m_pRecords) return;
  const float radius = g_D3DMain.FastRender ? kFastGrassRadius : kGrassDistances[DetailLevel()].radius;
  const float size = CellSize();
  const int64_t n = static_cast<int64_t>(radius / size);
  const math::Float3 camera = Camera.WorkerPosition();
  uint32_t cameraColumn = 0, cameraRow = 0;
  GetGridCell(&camera, &cameraColumn, &cameraRow);
  const auto first = [n](uint32_t at) { return static_cast<uint32_t>(std::max<int64_t>(0, at - n)); };
  const auto last = [n](uint32_t at, uint32_t cells) {
    return static_cast<uint32_t>(std::min<int64_t>(cells, at + n));
  };
  const uint32_t today = Env.m_dwDayOfYear + 1;
  // Cells are stored row by row: past the last record no later cell has
  // one, so the walk ends there (a grid larger than its file walked every
  // cell in reach).
  for (uint32_t row = first(cameraRow); row < last(cameraRow, h.dwRows); ++row) {
    const uint64_t rowStart = static_cast<uint64_t>(row) * h.dwColumns;
    if (first(cameraColumn) + rowStart >= h.dwRecords) break;
    const uint32_t columnEnd = static_cast<uint32_t>(std::min<uint64_t>(last(cameraColumn, h.dwColumns),
                                                                        h.dwRecords - rowStart));
    for (uint32_t column = first(cameraColumn); column < columnEnd; ++column) {
      const uint64_t index = column + rowStart;
      // An empty cell is passed over before its place is worked out: most
      // cells in reach hold no grass.
      const PgrRecord& record = m_pRecords[index];
      if (record.kind == 0 || record.kind == 255) continue;
      math::Float3 at;
      GetCellPosition(column, row, &at);
      if (HorizontalDistanceSq(at, camera) > radius * radius) continue;
      bool regrowth = false;
      if (m_pCutDays && index < m_dwCutDays) {
        std::atomic<uint8_t>& cut = m_pCutDays[index];
        const uint32_t day = cut.load(std::memory_order_relaxed);
        if (day) {
          if (day > today || today - day > kRegrowthDays) {
            cut.store(0, std::memory_order_relaxed);
          } else if (today - day > kHiddenDays) {
            regrowth = true;
          } else {
            continue;
          }
        }
      }
      const math::Float3 position{at.x + QuarterOffset(record.offset >> 4, record.offset & 0x80), record.fHeight,
                                  at.z + QuarterOffset(record.offset, record.offset & 0x08)};
      AddGrassInstance(record, position, regrowth, radius);
    }
  }
}

GrassInstanceTable* EPGrsMgr::TableFor(HOBJECT mesh) {
  // A build takes tables in order and frees none, so the first free table
  // ends those in use: no table of the mesh lies past it (each new mesh
  // walked all 256).
  for (uint32_t t = 0; t < MAX_FIELDS_INSTANCE_TABLES; ++t) {
    GrassInstanceTable& table = m_pTables[t];
    if (table.hWorkerMesh == mesh && table.dwWorkerCount < kTableInstances) return &table;
    if (!table.hWorkerMesh) {
      table.hWorkerMesh = mesh;
      return &table;
    }
  }
  return nullptr;
}

void EPGrsMgr::AddGrassInstance(const PgrRecord& record, const math::Float3& position, bool regrowth,
                                float radius) {
  if (record.kind == 0 || record.kind == 255) return;
  const uint32_t entry = record.kind - 1u;
  // A kind beyond the world's prefab list would read past it.
  if (entry >= m_dwPrefabs) return;
  const GrassPrefab& prefab = m_Prefabs[entry];
  HOBJECT mesh = regrowth ? m_hPrefabObjects[kRegrowthPrefab] : m_hPrefabObjects[prefab.dwSlot];
  const PlDsc& dsc = prefab.pDsc ? *prefab.pDsc : PlantDsc.m_Dsc[0];
  const GrassDistances& distances = kGrassDistances[DetailLevel()];
  const float s = std::sqrt(HorizontalDistanceSq(position, Camera.WorkerPosition()));
  bool lod = false;
  if (s > distances.lod1) {
    if (HOBJECT stand = LodObject(dsc, s > distances.lod2)) {
      mesh = stand;
      lod = true;
    }
  }
  if (!mesh) return;
  GrassInstanceTable* table = TableFor(mesh);
  if (!table) {
    Console.Print("MAX_FIELDS_INSTANCE_TABLES EXCEEDED 1!");
    return;
  }
  const float height = std::fabs(1.0f + static_cast<float>(record.height) / 127.0f);
  const float colour[3] = {record.rgb[0] / 255.0f, record.rgb[1] / 255.0f, record.rgb[2] / 255.0f};
  StoreInstance(table->entries[table->dwWorkerCount++], {1.0f, height, 1.0f},
                InstanceOrientation(dsc, position, lod), position, colour, radius / 2);
}

void EPGrsMgr::BuildCropTables() {
  const uint32_t detail = DetailLevel();
  const float reach = kCropRadius[detail] + kFieldReach;
  const float radius = g_D3DMain.FastRender ? kFastCropRadius : kCropRadius[detail];
  const math::Float3 camera = Camera.WorkerPosition();
  for (uint32_t f = 0; f < FieldMgr.m_dwFields; ++f) {
    const FieldRec& field = FieldMgr.m_Fields[f];
    if (!field.pPlants || HorizontalDistanceSq(field.vCentre, camera) > reach * reach) continue;
    for (uint32_t p = 0; p < field.dwPlants; ++p) {
      const uint32_t flags = PlantFlags(field.pPlants[p]);
      if ((flags & (PF_IN_FIELD | PF_ARABLE)) != (PF_IN_FIELD | PF_ARABLE)) continue;
      if (!CropCode(flags) && !(flags & (PF_SOWN | PF_CULTIVATED | PF_PLOUGHED))) continue;
      if (Stage(flags) == 0) continue;
      math::Float3 at;
      if (!FieldMgr.GetPlantPosition(f, p, &at)) continue;
      const float d = std::sqrt(HorizontalDistanceSq(at, camera));
      if (d > radius) continue;
      const math::Float3 scaled = at * 0.01f;
      const int32_t u = PointNoise(&scaled);
      float b = 1.0f;
      if (d > 70.0f || detail == 0) {
        if (u & 1) continue;
        b = 2.2f;
      }
      if (d > 110.0f) {
        if (u & 3) continue;
        b = 3.6f;
      }
      if (d > 140.0f) {
        if (u & 7) continue;
        b = 6.0f;
      }
      AddCropInstance(field.pPlants[p], at, b, radius);
    }
  }
}

void EPGrsMgr::AddCropInstance(const PlantRec& plant, const math::Float3& position, float scale, float radius) {
  const uint32_t flags = PlantFlags(plant);
  if (!(flags & PF_ARABLE)) return;
  const uint32_t code = CropCode(flags);
  if (!code && !(flags & (PF_SOWN | PF_CULTIVATED | PF_PLOUGHED))) return;
  const CropDsc& crop = m_Crops[CropIndex(code)];
  const CropPrefabGroup* group = nullptr;
  if (flags & PF_HARVESTED) {
    group = &crop.groups[kCropCutGroup];
  } else if (code) {
    const int32_t g = StageGroup(Stage(flags));
    if (g >= 0) group = &crop.groups[g];
  }
  if (!group || !group->dwCount) return;
  const uint32_t pick = static_cast<uint32_t>(PointNoise(&position)) % group->dwCount;
  HOBJECT mesh = group->hObjects[pick];
  if (!mesh) return;
  const PlDsc& dsc = *group->pDsc[pick];
  const float q = HorizontalDistanceSq(position, Camera.WorkerPosition());
  const bool high = DetailLevel() == 2;
  const bool far = q > (high ? 4096.0f : 1024.0f), middle = q > (high ? 1024.0f : 144.0f);
  bool lod = false;
  if (far || middle) {
    if (HOBJECT stand = LodObject(dsc, far)) {
      mesh = stand;
      lod = true;
    }
  }
  GrassInstanceTable* table = TableFor(mesh);
  if (!table) return;
  const float h = dsc.fRandomHeight > 0.01f ? 1.0f + PointRandom(&position, dsc.fRandomHeight) : 1.0f;
  const math::Float3 offset = RandomOffset(dsc, position);
  const math::Float3 at{position.x + offset.x, position.y, position.z + offset.z};
  StoreInstance(table->entries[table->dwWorkerCount++], {scale, h, scale}, InstanceOrientation(dsc, position, lod),
                at, kCropColour, radius / 2);
}
