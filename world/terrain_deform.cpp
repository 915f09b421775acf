// The pressed and painted ground: coverage stamps, the deformation target
// and the slot's terrain save.
#include "render/d3dmain.h"
#include "world/terrain.h"

void ETerrain::CreateStamps() {}
void ETerrain::ReleaseStampBuffer() {}
void ETerrain::CreateDeformationTarget() {}
void ETerrain::ReleaseNearBuffers() {
  for (gpu::Buffer** buffer : {&m_pVBIn, &m_pIBIn, &m_pVB, &m_pIB, &m_pVBZ, &m_pIBZ}) SafeRelease(buffer);
}
void ETerrain::Save() {}
void ETerrain::Load() {}
