#include "world/grass.h"

EPGrsMgr PGrsMgr;

void EPGrsMgr::ClearBendQueue() {}
void EPGrsMgr::ApplyQualitySetting() {}
