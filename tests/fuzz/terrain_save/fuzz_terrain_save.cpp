// Any bytes as a slot's terrain save "save%i.trn", read into a table of
// four sectors: a file of another version or sector count changes nothing,
// any other keeps every sector's bytes whole (263169 of them, or none), and
// what is read is written back as the format lays it out.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/save_stream.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "world/terrain.h"

namespace {

constexpr uint32_t kSectors = 4;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool entered = [] {
    fuzzing::EnterScratchFolder();
    return true;
  }();
  (void)entered;
  fuzzing::KeepLogsSmall();
  Terrain.m_pTerrainPhysics = std::make_unique<TerrainSector[]>(kSectors);
  Terrain.m_dwTerrainPhysics = kSectors;
  // Sector 1 holds bytes before the load, the others none.
  Terrain.m_pTerrainPhysics[1].pDeformation = std::make_unique<int8_t[]>(ETerrain::kDetailedSamples);
  Terrain.m_pTerrainPhysics[1].pDeformation[7] = 42;
  const int8_t* before = Terrain.m_pTerrainPhysics[1].pDeformation.get();

  SaveStream in(std::vector<uint8_t>(data, data + size));
  const bool read = Terrain.ReadSave(&in);
  if (!read) Check(Terrain.m_pTerrainPhysics[1].pDeformation.get() == before && before[7] == 42);
  for (uint32_t i = 0; i < kSectors; ++i)
    if (i != 1 && !read) Check(!Terrain.m_pTerrainPhysics[i].pDeformation);

  SaveStream out;
  Terrain.WriteSave(&out);
  uint32_t withBytes = 0;
  for (uint32_t i = 0; i < kSectors; ++i) withBytes += Terrain.m_pTerrainPhysics[i].pDeformation != nullptr;
  Check(out.Bytes().size() == 8 + kSectors + size_t{withBytes} * ETerrain::kDetailedSamples);

  Terrain.m_pTerrainPhysics.reset();
  Terrain.m_dwTerrainPhysics = 0;
  return 0;
}
