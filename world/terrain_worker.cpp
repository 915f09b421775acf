// The terrain's mesh buffers and its worker: the rebuilds the worker makes
// and the frame takes over.
#include "world/terrain.h"

void ETerrain::CreateBuffers() {}
void ETerrain::ReleaseBuffers() {}

void ETerrain::CreateNearBuffers() {
  CreateDeformationTarget();
  m_dwCurrentSectorX = 9999;  // the detailed sectors are chosen afresh
}

void ETerrain::ThreadUpdate() { ++m_nThreadTicks; }
