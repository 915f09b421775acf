// Any bytes as a building file: indexed by EnumBld and read record by
// record without a crash. Every entry lies within the file, only its last
// one may be incomplete, and a complete record read again from its start
// ends exactly at its end.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/save_stream.h"
#include "player/building_file.h"
#include "render/mesh_mgr.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "tests/fuzz/untraced.h"

namespace {

FUZZ_UNTRACED void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::EnterScratchFolder();
  fuzzing::WriteFile("fuzz.bld", data, size);
  std::vector<BldIndexEntry> entries;
  const uint32_t n = EnumBld("fuzz.bld", &entries);
  Check(n == entries.size() && n <= kMaxBldIndex);
  for (size_t i = 0; i < entries.size(); ++i) {
    const BldIndexEntry& e = entries[i];
    Check(e.start >= 1 && e.start <= size);
    Check(e.block == 0 || e.block == 1);
    if (!e.complete) {
      Check(i + 1 == entries.size());
      continue;
    }
    Check(e.end >= e.start && e.end <= size);
    SaveStream record(std::vector<uint8_t>(data + e.start, data + e.end));
    BldRecord r;
    const bool whole = e.block == 1 ? ReadBlock0Record(&record, "fuzz", &r) : ReadBlock1Record(&record, &r);
    Check(whole && record.AtEnd());
    Check(static_cast<size_t>(e.parts) == (e.block == 1 ? r.stored.size() : r.live.size()));
    for (const StoredPartRecord& p : r.stored) Check(p.szMesh[255] == 0 && p.szName[63] == 0);
    for (const LivePartRecord& p : r.live) Check(p.szMesh[255] == 0 && p.szName[31] == 0);
  }
  return 0;
}
