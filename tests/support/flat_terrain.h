#pragma once
// A flat terrain grid at height 0 for worlds that have no terrain file:
// the physics benchmarks lay it under their ground mesh, the frame tests
// under the sample map.
#include <cstdint>
#include <memory>

#include "world/terrain.h"

// A flat terrain grid at height 0 under the whole ground mesh (vertices
// only, no collision sectors: the tractors drive on the mesh). Without it
// every vehicle would stand outside the world, and the frame would log and
// teleport them back every two seconds.
inline void LayFlatTerrain(float half) {
  const float spacing = Terrain.m_Settings.fSpacing;
  const uint32_t side = 1 + static_cast<uint32_t>(2.0f * half / spacing);
  Terrain.m_dwWidth = Terrain.m_dwLength = side;
  Terrain.m_vPos = std::make_unique<math::Float3[]>(side * side);
  Terrain.m_vNormal = std::make_unique<math::Float3[]>(side * side);
  for (uint32_t j = 0; j < side; ++j)
    for (uint32_t i = 0; i < side; ++i) {
      const float x = spacing * static_cast<float>(i) - half, z = spacing * static_cast<float>(j) - half;
      Terrain.m_vPos[j * side + i] = {x, 0.0f, z};
      Terrain.m_vNormal[j * side + i] = {0.0f, 1.0f, 0.0f};
    }
}
