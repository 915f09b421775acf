/*
 * Defines the global Greenhouse manager, whose Render here draws nothing.
 */
#include "world/greenhouses.h"

CGrhouseMgr Greenhouse;

void CGrhouseMgr::Render(gpu::DeviceContext*) {}
