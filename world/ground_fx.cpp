#include "world/ground_fx.h"

CPGroundMgr PGroundMgr;

void CPGroundMgr::Update() {}
void CPGroundMgr::ClearAll() {}  // filled in by the ground effects' own work
void CPGroundMgr::Init() {}
void CPGroundMgr::OnEnterWorld() {}
void CPGroundMgr::OnLeaveWorld() {}
void CPGroundMgr::Render(gpu::DeviceContext*) {}
void CPGroundMgr::Save(SaveStream*) {}
void CPGroundMgr::Load(SaveStream*) {}
