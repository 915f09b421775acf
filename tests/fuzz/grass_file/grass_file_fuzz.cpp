// Any bytes as a world's grass file "<world>.pgr", read on entering the
// world: records only as many as the file holds, one cut day per record,
// grid cells inside the grid, a rebuild from a camera in or around it that
// keeps every table within its 800 instances, and the world left with the
// object table as before.
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "render/d3dmain.h"
#include "tests/fuzz/vegetation_scene.h"

using vegetation_fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vegetation_fuzz::EnterScene().Reset();
  fuzzing::WriteFile("maps\\fuzz.map.pgr", data, size);
  const int32_t objects = Engine.m_TotalObjects;
  PGrsMgr.OnEnterWorld();
  const PgrHeader& header = PGrsMgr.m_Header;
  if (PGrsMgr.m_pRecords) {
    Check(48 + uint64_t{header.dwRecords} * sizeof(PgrRecord) <= size);
    Check(PGrsMgr.m_dwCutDays == header.dwRecords);
  }
  const math::Float3 cameras[] = {{header.fMinX, 0, header.fMinZ},
                                  {(header.fMinX + header.fMaxX) / 2, 0, (header.fMinZ + header.fMaxZ) / 2},
                                  {header.fMaxX + 50, 0, header.fMinZ - 50},
                                  {8, 0, 8}};
  // One rebuild an input, from a camera and at a detail level its size
  // picks: a rebuild walks every cell within the radius, several times the
  // cost of the file's load.
  const math::Float3& camera = cameras[size % std::size(cameras)];
  g_D3DMain.m_VideoSettings.VegetationDetail = static_cast<int32_t>(size / std::size(cameras) % 3);
  Camera.PublishPosition(camera);
  for (const math::Float3& other : cameras) {
    uint32_t column = 0, row = 0;
    PGrsMgr.GetGridCell(&other, &column, &row);
    Check(column <= header.dwColumns && row <= header.dwRows);
  }
  const uint32_t instances = vegetation_fuzz::RebuildAndCheck();
  Check(instances <= (PGrsMgr.m_pRecords ? header.dwRecords : 0));
  PGrsMgr.OnLeaveWorld();
  Check(Engine.m_TotalObjects == objects && !PGrsMgr.m_pRecords && !PGrsMgr.TablesReady());
  return 0;
}
