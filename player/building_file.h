#pragma once
// The building files: "<world>.bld" beside each world, as the buildings are
// shipped, and "save%i.bld" beside each save slot. Little-endian, strings as
// uint32 length + characters:
//   block 0, the whole buildings: records "01, marker id (12), stored parts
//     (each 01, mesh, name, position, scale, orientation 116, flags, flags2,
//     flags3, draw distance, 00), 00, the merged mesh as the mesh cache's
//     body", then 00;
//   01, block 1 follows;
//   block 1, the buildings shown as parts: records "01, marker id, parts
//     (each 01, object id 12, name 32, mesh 256 (NUL-padded), scale,
//     position, orientation, flags, flags2), 00", then 00.
// A record that the file ends inside, or whose string would overrun its
// field or count its bytes beyond the file, ends the reading.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/orientation.h"
#include "engine/object.h"
#include "platform/math/vector.h"
#include "player/buildings.h"

class SaveStream;
struct strMesh;

constexpr uint32_t kMaxBldRecords = 256;  // block-0 records read
constexpr uint32_t kMaxBldIndex = 511;    // records indexed

// A record of a building file as `EnumBld` indexes it.
struct BldIndexEntry {
  uint32_t start = 0;  // just after the record's lead byte
  uint32_t end = 0;    // just after the record
  Pesel marker;
  int32_t block = 0;  // 1 for block 0, 0 for block 1
  int32_t parts = 0;
  uint8_t complete = 0;
};

using StoredPartRecord = BuildingPartDescription;
struct LivePartRecord {
  Pesel pesel;
  char szName[32] = {};
  char szMesh[256] = {};
  math::Float3 scale{1.0f, 1.0f, 1.0f}, position;
  Orientation orientation;
  int32_t nFlags = 0, nFlags2 = 0;
};
struct BldRecord {
  Pesel marker;
  std::vector<StoredPartRecord> stored;  // block 0
  std::unique_ptr<strMesh> pMesh;        // block 0: the merged mesh
  std::vector<LivePartRecord> live;      // block 1
};

// The records after their lead byte; false when the record is cut or
// damaged (the marker id is read first either way).
bool ReadBlock0Record(SaveStream* stream, const char* label, BldRecord* record);
bool ReadBlock1Record(SaveStream* stream, BldRecord* record);
void WriteStoredPart(SaveStream* stream, const StoredPartRecord& part);
void WriteLivePart(SaveStream* stream, const LivePartRecord& part);

// Indexes the file's records into `entries` (at most 511); returns how many.
uint32_t EnumBld(const char* path, std::vector<BldIndexEntry>* entries);
