/*
 * Clears Engine's render flag and world-to-start name, ignoring its argument.
 */
#include "engine/engine.h"

void ProcessStartWorld(const char*) {
  Engine.m_bRenderWorld = false;
  Engine.m_szWorldToStart[0] = 0;
}
