#include "engine/core/file_mgr.h"

EFileMgr FileMgr;

void EFileMgr::DeleteContainer(const char*) {}

void EFileMgr::PackDirectory(const char*, const char*, const char*, bool) {}

void EFileMgr::AddFile(const char*, const char*, bool) {}
