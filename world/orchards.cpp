#include "world/orchards.h"

COrchards Trees;

void COrchards::OnEnterWorld() {}
void COrchards::OnLeaveWorld() {}
void COrchards::Save(SaveStream*) {}
void COrchards::Load(SaveStream*) {}
