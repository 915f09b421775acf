#include "player/scaffold.h"

CScaffold Scaffold;

void CScaffold::Save(SaveStream*) {}
void CScaffold::Load(SaveStream*) {}
