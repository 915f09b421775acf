#include "world/grass.h"

EPGrsMgr PGrsMgr;

void EPGrsMgr::ClearBendQueue() {}
void EPGrsMgr::ApplyQualitySetting() {}
void EPGrsMgr::InvalidateRebuildPosition() {}  // filled in by the grass work
void EPGrsMgr::Init() {}
void EPGrsMgr::OnEnterWorld() {}
void EPGrsMgr::OnLeaveWorld() {}
void EPGrsMgr::Render(gpu::DeviceContext*) {}
void EPGrsMgr::ThreadUpdate() { ++m_nThreadTicks; }
void EPGrsMgr::SaveCutGrass() {}
void EPGrsMgr::LoadCutGrass() {}
