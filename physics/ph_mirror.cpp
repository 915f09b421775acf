#include "physics/ph_mirror.h"

EPhysicsMirror PhMirror;

void EPhysicsMirror::OnEnterWorld() {}
void EPhysicsMirror::OnLeaveWorld() {}
void EPhysicsMirror::Render() {}
