// Any bytes as a slot's cut-grass file "save0.sks", loaded over a world of
// 48 grass cells: one day per cell whatever the file's length (a short file
// leaves the rest uncut), a rebuild on a day of the year that keeps each
// cell to one instance and only ever clears a day, and a save that writes
// back exactly the days then held.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "world/env.h"
#include "tests/fuzz/vegetation_scene.h"

using vegetation_fuzz::Check;

namespace {

constexpr uint32_t kCells = 48;

// An 8 x 6 grid of one tuft a cell, entered once.
void EnterGrassWorld() {
  static const bool entered = [] {
    vegetation_fuzz::EnterScene().Reset();
    std::string file(48, '\0');
    const int32_t version = 2;
    const float grid[7] = {0, 0, 0, 0, 8, 0, 6};
    const uint32_t counts[4] = {8, 6, kCells, 0};
    std::memcpy(&file[0], &version, 4);
    std::memcpy(&file[4], grid, sizeof grid);
    std::memcpy(&file[32], counts, sizeof counts);
    for (uint32_t i = 0; i < kCells; ++i) {
      PgrRecord record;
      record.kind = 1;
      file.append(reinterpret_cast<const char*>(&record), sizeof record);
    }
    fuzzing::WriteFile("maps\\fuzz.map.pgr", file);
    PGrsMgr.OnEnterWorld();
    Check(PGrsMgr.m_Header.dwRecords == kCells);
    return true;
  }();
  (void)entered;
}

std::vector<uint8_t> Days() {
  std::vector<uint8_t> days(PGrsMgr.m_dwCutDays);
  for (uint32_t i = 0; i < PGrsMgr.m_dwCutDays; ++i) days[i] = PGrsMgr.m_pCutDays[i].load();
  return days;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterGrassWorld();
  fuzzing::WriteFile("user\\save\\save0.sks", data, size);
  PGrsMgr.LoadCutGrass();
  Check(PGrsMgr.m_dwCutDays == kCells && PGrsMgr.m_pCutDays);
  const std::vector<uint8_t> before = Days();
  for (uint32_t i = 0; i < kCells; ++i) Check(before[i] == (i < size ? data[i] : 0));

  // One rebuild an input, on a day its size picks: each costs more than
  // the load and the save together.
  constexpr uint32_t kDays[] = {0, 40, 100, 182};
  Env.m_dwDayOfYear = kDays[size % std::size(kDays)];
  Check(vegetation_fuzz::RebuildAndCheck() <= kCells);
  const std::vector<uint8_t> after = Days();
  for (uint32_t i = 0; i < kCells; ++i) Check(after[i] == before[i] || after[i] == 0);

  fuzzing::ForgetFile("user\\save\\save0.sks");
  PGrsMgr.SaveCutGrass();
  std::ifstream saved("user/save/save0.sks", std::ios::binary);
  const std::vector<uint8_t> written{std::istreambuf_iterator<char>(saved), std::istreambuf_iterator<char>()};
  Check(written == after);
  return 0;
}
