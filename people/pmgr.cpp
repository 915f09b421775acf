#include "people/pmgr.h"

CPMgr PMgr;

void CPMgr::OnEnterWorld() {}
void CPMgr::OnLeaveWorld() {}
void CPMgr::Update() {}
void CPMgr::Render() {}
void CPMgr::RenderDebug(gpu::DeviceContext*) {}
void CPMgr::FreeLists() {}

void ReadActorScripts() {}
void CPMgr::Save(SaveStream*) {}
void CPMgr::Load(SaveStream*) {}
void CPMgr::DeleteAllNPCs() {}
NPC* CPMgr::GetCurrentNPC() { return nullptr; }
const char* CPMgr::GetName(const NPC*) const { return ""; }
void CPMgr::SetLiking(NPC*, float) {}

bool SetPhase(NPC*, const char*) { return false; }
