#include "player/materials.h"

#include "platform/math/vector.h"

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

bool CMaterials::FindCutBush(const math::Float3& position) const {
  for (const math::Float3& bush : m_vCutBushes)
    if (math::Length(bush - position) < 0.1f) return true;
  return false;
}

// The building markers come with the building manager's world set-up.
void CMaterials::AssignBuildingPart(HOBJECT) {}
