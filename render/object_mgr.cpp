#include "render/object_mgr.h"

EObjectMgr ObjectMgr;

void EObjectMgr::PreLoadWorld() {}
void EObjectMgr::LoadWorld(const char*) {}
void EObjectMgr::OnEnterWorld() {}
void EObjectMgr::OnLeaveWorld() {}
void EObjectMgr::Update() {}
void EObjectMgr::Render(gpu::DeviceContext*) {}
