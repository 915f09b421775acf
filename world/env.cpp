#include "world/env.h"

EEnv Env;

void EEnv::Update() {}
