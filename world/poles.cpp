#include "world/poles.h"

CPoleMgr PoleMgr;

void CPoleMgr::Update() {}
void CPoleMgr::OnEnterWorld() {}
void CPoleMgr::OnLeaveWorld() {}
void CPoleMgr::Render(gpu::DeviceContext*) {}
