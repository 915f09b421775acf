#include "world/field_mgr.h"

EFieldMgr FieldMgr;

void EFieldMgr::Update() {}
