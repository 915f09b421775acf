#include "world/dust.h"

CDust Dust;

void CDust::OnEnterWorld() {}
void CDust::OnLeaveWorld() {}
void CDust::Update() {}
