#include "render/mesh_mgr.h"

EMeshMgr MeshMgr;

void EMeshMgr::UpdateRenderStats() {}
