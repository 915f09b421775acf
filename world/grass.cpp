#include "world/grass.h"

EPGrsMgr PGrsMgr;

void EPGrsMgr::ClearBendQueue() {}
void EPGrsMgr::ApplyQualitySetting() {}
void EPGrsMgr::Init() {}
void EPGrsMgr::OnEnterWorld() {}
void EPGrsMgr::OnLeaveWorld() {}
void EPGrsMgr::ThreadUpdate() { ++m_nThreadTicks; }
void EPGrsMgr::SaveCutGrass() {}
void EPGrsMgr::LoadCutGrass() {}
