#include "world/greenhouse.h"

CGrhouseMgr Greenhouse;

void CGrhouseMgr::SaveBlock(SaveStream*) {}
void CGrhouseMgr::LoadBlock(SaveStream*) {}
