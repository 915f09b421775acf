/*
 * Defines the global PAutoMap, whose enter and leave calls do nothing.
 */
#include "ui/auto_map.h"

CPautoMap PAutoMap;

void CPautoMap::OnEnterWorld() {}
void CPautoMap::OnLeaveWorld() {}
