#include "people/pmgr.h"

CPMgr PMgr;

void CPMgr::OnEnterWorld() {}
void CPMgr::OnLeaveWorld() {}
void CPMgr::Update() {}
void CPMgr::Render() {}
void CPMgr::FreeLists() {}

void ReadActorScripts() {}
