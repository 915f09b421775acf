#include "people/pmgr.h"

CPMgr PMgr;

void CPMgr::OnEnterWorld() {}
void CPMgr::OnLeaveWorld() {}
void CPMgr::Update() {}
void CPMgr::Render() {}
void CPMgr::DailyUpdate() {}  // filled in by the villagers' own work
void CPMgr::WifeChores() {}   // filled in by the villagers' own work
void CPMgr::AgeKids() {}      // filled in by the villagers' own work
void CPMgr::RenderDebug(gpu::DeviceContext*) {}
void CPMgr::FreeLists() {}

void ReadActorScripts() {}
void CPMgr::Save(SaveStream*) {}
void CPMgr::Load(SaveStream*) {}
void CPMgr::DeleteAllNPCs() {}
NPC* CPMgr::GetCurrentNPC() { return m_pCurrentNPC; }
const char* CPMgr::GetName(const NPC*) const { return ""; }
float CPMgr::GetLiking(const NPC* npc) const { return npc ? npc->liking : 0.0f; }
void CPMgr::SetLiking(NPC* npc, float liking) {
  if (npc) npc->liking = liking;
}

bool SetPhase(NPC*, const char*) { return false; }
