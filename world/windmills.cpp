#include "world/windmills.h"

CWindmills Windmills;

void CWindmills::ReadScript() {}
void CWindmills::OnLeaveWorld() {}
void CWindmills::Update() {}
void CWindmills::RegisterObject(HOBJECT object) { m_hOffered.push_back(object); }
