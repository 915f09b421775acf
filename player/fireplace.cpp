#include "player/fireplace.h"

CFireplace Fireplace;

void CFireplace::OnLeaveWorld() {}
void CFireplace::Update() {}
