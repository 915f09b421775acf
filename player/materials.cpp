#include "player/materials.h"

CMaterials Materials;

void CMaterials::ReadBuildingScripts() {}
void CMaterials::Render(gpu::DeviceContext*) {}
void CMaterials::RenderObjectPass(gpu::DeviceContext*) {}
void CMaterials::OnEnterWorld() {}
void CMaterials::OnLeaveWorld() {}
void CMaterials::Save(SaveStream*) {}
void CMaterials::Load(SaveStream*) {}
void CMaterials::SaveMts() {}
void CMaterials::LoadMts() {}
void CMaterials::UpdatePodmiane() {}
