#include "people/pmgr.h"

#include <cmath>

CPMgr PMgr;

// Made before the path worker first runs, which reads the slots from then on.
void CPMgr::OnEnterWorld() {
  if (!m_pNPCs) m_pNPCs = std::make_unique<NPC[]>(kMaxNPCs);
}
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

NPC* CPMgr::FindNPCNear(const math::Float3& point, float radius) const {
  if (!m_pNPCs) return nullptr;
  for (int32_t i = 0; i < kMaxNPCs; ++i) {
    NPC& npc = m_pNPCs[i];
    const float dx = npc.path.position.x - point.x, dz = npc.path.position.z - point.z;
    if (npc.path.bInUse && std::sqrt(dx * dx + dz * dz) < radius) return &npc;
  }
  return nullptr;
}
