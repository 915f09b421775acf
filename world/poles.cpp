#include "world/poles.h"

CPoleMgr PoleMgr;

void CPoleMgr::Update() {}
