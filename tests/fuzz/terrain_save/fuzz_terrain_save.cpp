// Any bytes as a slot's terrain save "save%i.trn", read into a table of
// four sectors: a file of another version or sector count changes nothing,
// any other keeps every sector's bytes whole (263169 of them, or none), a
// file the save manager takes for whole reads every sector, and what is
// read is written back as the format lays it out, a file it takes for whole.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/save_stream.h"
#include "platform/os/files.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "world/terrain.h"

namespace {

constexpr uint32_t kSectors = 4;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The table lives across inputs and sector 1 keeps its block: a block is
  // 263169 bytes, and mapping and unmapping a few of them cost more than the
  // rest of an input. The folder is on the disk: every input writes a save
  // of one to four blocks.
  static const bool entered = [] {
    fuzzing::EnterScratchFolder(fuzzing::Scratch::OnDisk);
    Terrain.m_pTerrainPhysics = std::make_unique<TerrainSector[]>(kSectors);
    Terrain.m_dwTerrainPhysics = kSectors;
    Terrain.m_pTerrainPhysics[1].pDeformation = std::make_unique<int8_t[]>(ETerrain::kDetailedSamples);
    return true;
  }();
  (void)entered;
  // Sector 1 holds bytes before the load, the others none.
  for (uint32_t i = 0; i < kSectors; ++i)
    if (i != 1) Terrain.m_pTerrainPhysics[i].pDeformation.reset();
  int8_t* before = Terrain.m_pTerrainPhysics[1].pDeformation.get();
  std::memset(before, 0, ETerrain::kDetailedSamples);
  before[7] = 42;

  SaveStream in(std::vector<uint8_t>(data, data + size));
  SaveStream checked(std::vector<uint8_t>(data, data + size));
  const bool whole = ETerrain::IsWholeSave(&checked);
  const bool read = Terrain.ReadSave(&in);
  if (whole && size >= 8 && data[4] == kSectors && !data[5] && !data[6] && !data[7]) Check(read && in.AtEnd());
  Check(Terrain.m_pTerrainPhysics[1].pDeformation.get() == before);
  if (!read) Check(before[7] == 42);
  for (uint32_t i = 0; i < kSectors; ++i)
    if (i != 1 && !read) Check(!Terrain.m_pTerrainPhysics[i].pDeformation);

  // Written to a file as the slot's save writes it: a memory stream would
  // map a new megabyte for every input.
  fuzzing::ForgetFile("out.trn");
  std::unique_ptr<SaveStream> out = SaveStream::Open("out.trn", "wb");
  Check(out != nullptr);
  Terrain.WriteSave(out.get());
  Check(out->Close());
  uint32_t withBytes = 0;
  for (uint32_t i = 0; i < kSectors; ++i) withBytes += Terrain.m_pTerrainPhysics[i].pDeformation != nullptr;
  uint64_t written = 0;
  Check(os::GetFileSize("out.trn", written));
  Check(written == 8 + kSectors + uint64_t{withBytes} * ETerrain::kDetailedSamples);
  std::unique_ptr<SaveStream> back = SaveStream::Open("out.trn", "rb");
  Check(back && ETerrain::IsWholeSave(back.get()));
  return 0;
}
