#include "world/lamps.h"

CLampMgr LampMgr;

void CLampMgr::Update() {}
