#include "world/windmills.h"

CWindmills Windmills;

void CWindmills::ReadScript() {}
void CWindmills::OnLeaveWorld() {}
void CWindmills::Update() {}
