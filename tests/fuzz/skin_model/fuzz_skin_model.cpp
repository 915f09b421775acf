// Any bytes as a skinned model file, read by Assimp through our file
// system: refused, or a record whose tables hold (meshes, bones, indices
// inside their vertices, bone slots inside the skeleton). The same bytes as
// an animation file, played on the model for a few steps. The run happens
// in a scratch folder (the log goes there); there is no device.
#include <cstddef>
#include <cstdint>

#include "engine/core/console.h"
#include "engine/engine.h"
#include "render/skin_mesh.h"
#include "render/skin_mesh_mgr.h"
#include "tests/fuzz/fuzz_scratch.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

bool Setup() {
  fuzzing::EnterScratchFolder();
  fuzzing::CreateFolders({"models", "prefabs", "prefabs\\models", "prefabs\\models\\animations"});
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Setup();
  (void)ready;
  fuzzing::WriteFile("models\\fuzz.x", data, size);
  fuzzing::WriteFile("prefabs\\models\\animations\\fuzz.x", data, size);
  const strSkinMesh* model = SkinMeshMgr.GetModel("models\\fuzz.x");
  if (model) {
    Check(!model->bones.empty() && model->bones.size() <= MAX_BONES);
    Check(model->meshes.size() <= MAX_SKINMESH_MESHES);
    for (const strSkinMeshPart& part : model->meshes) {
      Check(part.indices.size() % 3 == 0);
      for (uint32_t i : part.indices) Check(i < part.vertices.size());
      for (const SkinVertex& v : part.vertices)
        for (uint32_t bone : v.blendIndices) Check(bone < model->bones.size());
    }
    SkinMeshMgr.ReadAnimationFile("prefabs\\models\\animations\\fuzz.x");
    static StrObject owner;
    owner.type = OBJ_SKINNED;
    ESkinMesh skin;
    skin.Create(&owner, "models\\fuzz.x");
    Check(skin.IsCreated());
    for (const strSkinMesh& record : SkinMeshMgr.Records())
      if (record.bAnimation && record.szName[0]) skin.SetAnimation(0.1f, record.szName, size % 2 == 0, 1.0f);
    for (int step = 0; step < 4; ++step) {
      Engine.m_fFrameTime = 0.3f;
      skin.Animate();
    }
    skin.Release();
  }
  SkinMeshMgr.FreeAll();
  return 0;
}
