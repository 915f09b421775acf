#include "world/ground_fx.h"

CPGroundMgr PGroundMgr;

void CPGroundMgr::Update() {}
