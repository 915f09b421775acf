#include "world/field_mgr.h"

EFieldMgr FieldMgr;

void EFieldMgr::Update() {}
void EFieldMgr::OnEnterWorld() {}
void EFieldMgr::OnLeaveWorld() {}
void EFieldMgr::ThreadUpdate() { ++m_nThreadTicks; }
void EFieldMgr::SaveState(SaveStream*) { SaveFieldFile(); }
void EFieldMgr::LoadState(SaveStream*) {}
void EFieldMgr::SaveFieldFile() {}
void EFieldMgr::RandomizeYearFactors() {}  // filled in by the field work
void EFieldMgr::ReplantForeignFields() {}  // filled in by the field work
void EFieldMgr::DebugSowField(int32_t) {}
void EFieldMgr::DebugHarvestField() {}
// A hook until the fields are built: no point lies in a field yet.
bool EFieldMgr::FindFieldAt(const math::Float3&, int32_t*) const { return false; }
