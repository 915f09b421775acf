#include "engine/save_mgr.h"

CSaveMgr SaveMgr;

void CSaveMgr::ReadCurrentSlot() {}
