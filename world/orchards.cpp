#include "world/orchards.h"

COrchards Trees;

void COrchards::Save(SaveStream*) {}
void COrchards::Load(SaveStream*) {}
