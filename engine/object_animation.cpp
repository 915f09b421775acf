// The animations of skinned objects, passed to their skinned meshes.
#include "engine/engine.h"
#include "render/skin_mesh.h"

namespace {

ESkinMesh* SkinOf(HOBJECT object) {
  return object && object->type == OBJ_SKINNED ? object->pSkinMesh : nullptr;
}

}  // namespace

bool EEngine::SetAnimation(HOBJECT object, const char* name, bool loop, float blend, float speed) {
  ESkinMesh* skin = SkinOf(object);
  // While an object pair or a camera move drives the camera, animations start unblended.
  return skin && skin->SetAnimation(m_bCameraTiedToObject ? 0.0f : blend, name, loop, speed);
}

void EEngine::SetAnimationTime(HOBJECT object, float time) {
  if (ESkinMesh* skin = SkinOf(object)) skin->SetAnimationTime(time);
}

void EEngine::SetSkinMeshTargetValue(HOBJECT object, float value) {
  if (ESkinMesh* skin = SkinOf(object)) skin->SetTargetValue(value);
}

bool EEngine::HasAnimation(HOBJECT object, const char* name) const {
  const ESkinMesh* skin = SkinOf(object);
  return !skin || skin->HasAnimation(name);
}

bool EEngine::IsAnimationFinished(HOBJECT object) const {
  const ESkinMesh* skin = SkinOf(object);
  return !skin || skin->IsAnimationFinished();
}
