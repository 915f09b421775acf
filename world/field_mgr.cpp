#include "world/field_mgr.h"

EFieldMgr FieldMgr;

void EFieldMgr::Update() {}
void EFieldMgr::OnEnterWorld() {}
void EFieldMgr::OnLeaveWorld() {}
void EFieldMgr::ThreadUpdate() { ++m_nThreadTicks; }
