// Any bytes as a skinned model file, read by Assimp through our file
// system: refused, or a record whose tables hold (meshes, bones, indices
// inside their vertices, bone slots inside the skeleton). The same bytes as
// an animation file, played on the model for a few steps. The run happens
// in a scratch folder (the log goes there); there is no device.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/core/console.h"
#include "engine/engine.h"
#include "platform/os/files.h"
#include "render/skin_mesh.h"
#include "render/skin_mesh_mgr.h"
#include "tests/fuzz/fuzz_scratch.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

constexpr const char* kModel = "models\\fuzz.x";
constexpr const char* kAnimation = "prefabs\\models\\animations\\fuzz.x";

// The animation file is a second name of the model file, so each input is
// written once and both read it.
bool Setup() {
  fuzzing::EnterScratchFolder();
  fuzzing::CreateFolders({"models", "prefabs", "prefabs\\models", "prefabs\\models\\animations"});
  fuzzing::WriteFile(kModel, "");
  if (::link(os::HostPath(kModel).c_str(), os::HostPath(kAnimation).c_str()) != 0) std::abort();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Setup();
  (void)ready;
  fuzzing::WriteFile(kModel, data, size);
  const strSkinMesh* model = SkinMeshMgr.GetModel(kModel);
  if (model) {
    Check(!model->bones.empty() && model->bones.size() <= MAX_BONES);
    Check(model->meshes.size() <= MAX_SKINMESH_MESHES);
    for (const strSkinMeshPart& part : model->meshes) {
      Check(part.indices.size() % 3 == 0);
      for (uint32_t i : part.indices) Check(i < part.vertices.size());
      for (const SkinVertex& v : part.vertices)
        for (uint32_t bone : v.blendIndices) Check(bone < model->bones.size());
    }
    SkinMeshMgr.ReadAnimationFile(kAnimation);
    static StrObject owner;
    owner.type = OBJ_SKINNED;
    ESkinMesh skin;
    skin.Create(&owner, kModel);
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
