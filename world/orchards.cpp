#include "world/orchards.h"

COrchards Trees;

void COrchards::OnEnterWorld() {}
void COrchards::OnLeaveWorld() {}
