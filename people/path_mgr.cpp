#include "people/path_mgr.h"

CPathMgr PathMgr;

void CPathMgr::OnEnterWorld() {}
void CPathMgr::OnLeaveWorld() {}
void CPathMgr::Update() {}
void CPathMgr::ProcessPathRequests() { ++m_nThreadTicks; }
void CPathMgr::RenderDebugPaths(gpu::DeviceContext*) {}
