#include "world/greenhouse.h"

CGrhouseMgr Greenhouse;

void CGrhouseMgr::OnEnterWorld() {}
void CGrhouseMgr::OnLeaveWorld() {}
void CGrhouseMgr::Update() {}
void CGrhouseMgr::OnNewDay() {}  // filled in by the greenhouses' own work
void CGrhouseMgr::ThreadUpdate() { ++m_nThreadTicks; }
void CGrhouseMgr::SaveBlock(SaveStream*) {}
void CGrhouseMgr::LoadBlock(SaveStream*) {}
void CGrhouseMgr::Render(gpu::DeviceContext*) {}
void CGrhouseMgr::RenderAfterScene() {}

void CGreenhouse::Watering(bool on) { Greenhouse.m_bWatering = on; }
