/*
 * Defines the shared settings object, started from its in-class defaults.
 */
#include "engine/core/settings.h"

// Constant initialisers only, so it is set before dynamic initialisation runs.
EngineSettings g_Settings;
