#include "engine/world_mgr.h"

#include "engine/core/file_helpers.h"

EWorldMgr WorldMgr;

// The keyword reader fills the table; until then a world is a file that
// can be read.
bool EWorldMgr::LoadWorld(const char* fileName) { return FileExists(fileName); }
