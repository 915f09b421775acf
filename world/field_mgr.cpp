#include "world/field_mgr.h"

EFieldMgr FieldMgr;

void EFieldMgr::Update() {}
void EFieldMgr::OnEnterWorld() {}
void EFieldMgr::OnLeaveWorld() {}
void EFieldMgr::ThreadUpdate() { ++m_nThreadTicks; }
void EFieldMgr::SaveState(SaveStream*) { SaveFieldFile(); }
void EFieldMgr::LoadState(SaveStream*) {}
void EFieldMgr::SaveFieldFile() {}
void EFieldMgr::DebugSowField(int32_t) {}
void EFieldMgr::DebugHarvestField() {}
void EFieldMgr::CutPlantAt(const math::Float3&) {}
