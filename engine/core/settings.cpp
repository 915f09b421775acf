#include "engine/settings.h"

EngineSettings g_Settings;
