#include "render/env_probe.h"

EEnvProbe EnvProbe;

void EEnvProbe::Init() {}
void EEnvProbe::Release() {}
void EEnvProbe::Update() {}
