#include "render/object_mgr.h"

#include "engine/core/console.h"

EObjectMgr ObjectMgr;

void EObjectMgr::PreLoadWorld() {}
void EObjectMgr::LoadWorld(const char*) {}
void EObjectMgr::OnEnterWorld() {}
void EObjectMgr::OnLeaveWorld() {}
void EObjectMgr::Update() {}
void EObjectMgr::Render(gpu::DeviceContext*) {}

void EObjectMgr::Dump() {
  Console.Print("");
  Console.Print("Dumping OM contents:");
}
