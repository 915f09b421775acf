#include "render/object_mgr.h"

EObjectMgr ObjectMgr;

void EObjectMgr::Update() {}
