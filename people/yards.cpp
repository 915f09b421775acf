// The yards: until they are built no yard is found, made or opened.
#include "people/pmgr.h"

void CPMgr::EnumAllYards() { m_nYards = 0; }
void CPMgr::CreateNPCsFromYards(bool) {}
Yard* CPMgr::FindYardByName(const char*) { return nullptr; }
void CPMgr::UpdateYardDoors() {}
