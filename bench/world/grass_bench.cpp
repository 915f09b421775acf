// One full rebuild of the grass worker: the 256 instance tables filled from
// a meadow of grass cells around the camera and two crop fields under it,
// against a plain memcpy of the 256 x 64,000 table bytes in the same run:
// the ratio is what a rebuild costs in plain copies of what it fills.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "engine/core/settings.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "world/env.h"
#include "world/field_mgr.h"
#include "world/grass.h"
#include "world/plants.h"

namespace {

constexpr float kCellSize = 0.4f;
constexpr uint32_t kCells = 600;  // along each side: 240 m, the camera in the middle
constexpr uint32_t kFieldSide = 100;
constexpr uint32_t kTableBytes = kTableInstances * sizeof(GrassInstance);

uint32_t UsedTables() {
  uint32_t used = 0;
  for (uint32_t t = 0; t < MAX_FIELDS_INSTANCE_TABLES; ++t) used += PGrsMgr.m_pTables[t].dwWorkerCount > 0;
  return used;
}

// The crate mesh as the grass prefab and as the ripe crop; a grass cell of
// kind 1 everywhere; two fields of 10,000 ripe plants about the camera.
class Meadow {
 public:
  Meadow() : folder_("grass") {
    if (!bench::CopyCrateMesh(folder_)) return;
    Engine.Construct();
    HOBJECT grass = Engine.CreateObject(OBJ_MESH, bench::kCrateMesh, 128, 0, nullptr, nullptr, nullptr);
    HOBJECT crop = Engine.CreateObject(OBJ_MESH, bench::kCrateMesh, 128, 0, nullptr, nullptr, nullptr);
    if (!grass || !crop) return;
    PGrsMgr.m_dwPrefabs = 1;
    PGrsMgr.m_Prefabs[0].pDsc = &PlantDsc.m_Dsc[0];
    PGrsMgr.m_hPrefabObjects[0] = grass;
    CropPrefabGroup& ripe = PGrsMgr.m_Crops[0].groups[3];
    ripe.dwCount = 1;
    ripe.hObjects[0] = crop;

    PgrHeader& header = PGrsMgr.m_Header;
    header.fMaxX = header.fMaxZ = kCellSize * kCells;
    header.dwColumns = header.dwRows = kCells;
    header.dwRecords = kCells * kCells;
    PGrsMgr.m_pRecords = std::make_unique<PgrRecord[]>(header.dwRecords);
    for (uint32_t i = 0; i < header.dwRecords; ++i) {
      PGrsMgr.m_pRecords[i].kind = 1;
      PGrsMgr.m_pRecords[i].offset = static_cast<uint8_t>(i * 37);
    }
    PGrsMgr.m_bGrassFileRead = true;

    const float middle = kCellSize * kCells / 2;
    for (uint32_t f = 0; f < 2; ++f) {
      FieldRec& field = FieldMgr.m_Fields[f];
      field.vCentre = {middle + 10.0f * static_cast<float>(f), 0.0f, middle};
      field.vMin = field.vCentre - math::Float3{25.0f, 0.0f, 25.0f};
      field.vMax = field.vCentre + math::Float3{25.0f, 0.0f, 25.0f};
      field.dwColumns = field.dwRows = kFieldSide;
      field.dwPlants = kFieldSide * kFieldSide;
      field.pPlants = std::make_unique<PlantRec[]>(field.dwPlants);
      for (uint32_t p = 0; p < field.dwPlants; ++p)
        field.pPlants[p].dwFlags = PF_IN_FIELD | PF_ARABLE | PF_SOWN | WithStage(WithCropCode(0, 1), 4);
    }
    FieldMgr.m_dwFields = 2;

    g_Settings.grass_density = kCellSize;
    g_D3DMain.m_VideoSettings.VegetationDetail = 2;
    Camera.PublishPosition({middle, 0.0f, middle});
    MainGame.m_nFrame = 100;
    Env.m_dwDayOfYear = 50;
    ready_ = true;
  }
  ~Meadow() {
    PGrsMgr.ClearPgr();
    PGrsMgr.m_bGrassFileRead = false;
    FieldMgr.OnLeaveWorld();
    Engine.DeleteAllObjects();
  }
  bool Ready(benchmark::State& state) const {
    return bench::Premise(state, ready_, "the scratch game folder with the sample mesh could not be made");
  }

 private:
  bench::ScratchFolder folder_;
  bool ready_ = false;
};

// Both write the same 256 x 64,000 bytes of instance tables: the rebuild fills them, the copy copies them.
void BM_GrassRebuild(benchmark::State& state) {
  Meadow meadow;
  if (!meadow.Ready(state)) return;
  PGrsMgr.m_bReady = false;
  PGrsMgr.InvalidateRebuildPosition();
  PGrsMgr.ThreadUpdate();
  const uint32_t used = UsedTables();
  if (!bench::Premise(state, used > 250 && PGrsMgr.m_pTables[0].dwWorkerCount == kTableInstances,
                      "the rebuild did not fill the tables (" + std::to_string(used) + " used)"))
    return;
  for (auto _ : state) {
    PGrsMgr.m_bReady = false;
    PGrsMgr.InvalidateRebuildPosition();
    PGrsMgr.ThreadUpdate();
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * MAX_FIELDS_INSTANCE_TABLES * kTableBytes);
  state.SetLabel(std::to_string(used) + " tables of grass and crops");
  PGrsMgr.m_bReady = false;
}
BENCHMARK(BM_GrassRebuild)->Unit(benchmark::kMillisecond);

void BM_CopyOfTheTableBytes(benchmark::State& state) {
  std::vector<uint8_t> from(size_t{MAX_FIELDS_INSTANCE_TABLES} * kTableBytes, 1), to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(from.size()));
  state.SetLabel("memcpy of 256 x 64,000 bytes");
}
BENCHMARK(BM_CopyOfTheTableBytes)->Unit(benchmark::kMillisecond);

}  // namespace
