#include "world/grass.h"

EPGrsMgr PGrsMgr;

void EPGrsMgr::ClearBendQueue() {}
void EPGrsMgr::ApplyQualitySetting() {}
void EPGrsMgr::Init() {}
void EPGrsMgr::OnEnterWorld() {}
void EPGrsMgr::OnLeaveWorld() {}
void EPGrsMgr::Render(gpu::DeviceContext*) {}
