#include "render/env_probe.h"

EEnvProbe EnvProbe;

void EEnvProbe::Update() {}
