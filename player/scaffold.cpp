#include "player/scaffold.h"

CScaffold Scaffold;

void CScaffold::ReadDefinitions() {}
void CScaffold::OnEnterWorld() {}
void CScaffold::OnLeaveWorld() {}
void CScaffold::Update() {}
void CScaffold::Render(gpu::DeviceContext*) {}
void CScaffold::Save(SaveStream*) {}
void CScaffold::Load(SaveStream*) {}
