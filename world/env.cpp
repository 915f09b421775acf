#include "world/env.h"

EEnv Env;

void EEnv::Update() {}
void EEnv::OnEnterWorld() {}
void EEnv::OnLeaveWorld() {}
