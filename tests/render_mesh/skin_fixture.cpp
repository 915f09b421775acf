/*
 * Prepares skinned objects for the animation tests and computes the rotations they should show.
 * Setup writes the model file; a test then usually adds its clips, runs the pre-load that packs
 * the scripts and reads the animations, creates an object and steps it. The quaternion helpers
 * work apart from the engine, so expected poses do not come from the code under test.
 */
#include "tests/render_mesh/skin_fixture.h"

#include <filesystem>

#include "engine/core/settings.h"

namespace mesh_testing {

void SkinTest::SetUp() {
  MeshTest::SetUp();
  StartDevice();
  Engine.Construct();
  game.Write("models/farmer.x", testing_support::kSkinnedModelX);
}

// Objects go before the models, since their skinned meshes refer to the manager's models.
void SkinTest::TearDown() {
  Engine.DeleteAllObjects();
  SkinMeshMgr.FreeAll();
  MeshTest::TearDown();
}

void SkinTest::WriteAnimation(std::string_view name, const std::string& text) const {
  game.Write("prefabs/models/animations/" + std::string(name) + ".x", text);
}

void SkinTest::PreLoad(std::string_view descriptions, std::string_view substitutes) const {
  if (!descriptions.empty()) game.Write("scripts/animation_descriptions.txt", descriptions);
  if (!substitutes.empty()) game.Write("scripts/node_substitutes.txt", substitutes);
  // Both texts may be empty, so the folder is made here for the packing in case no file was
  // written.
  std::filesystem::create_directories(game / "scripts");
  PackScripts();
  SkinMeshMgr.PreLoadWorld();
}

HOBJECT SkinTest::Skinned(const char* file, const math::Float3& position, float yaw) const {
  const Orientation orientation = Orientation::FromAngles(yaw * 0.017453292f, 0.0f, 0.0f);
  return Engine.CreateObject(OBJ_SKINNED, file, FLAG_VISIBLE, 0, &position, nullptr, &orientation);
}

// Zero seconds recomputes the pose without moving the clip on.
void SkinTest::Step(HOBJECT object, float seconds) {
  Engine.m_fFrameTime = seconds;
  object->pSkinMesh->Animate();
}

int SkinTest::BoneIndex(const ESkinMesh& mesh, const char* name) {
  for (const auto& bone : mesh.GetModel()->bones)
    if (std::string_view(bone->szName) == name) return bone->nIndex;
  return -1;
}

math::Quaternion NeckKey(int key) {
  // Assimp turns the file's (w, x, y, z) = (1, 0, 0, 0) and (0.707107, 0,
  // 0.707107, 0) into left-handed rotations: their conjugates, negated.
  return key == 0 ? math::Quaternion{0.0f, 0.0f, 0.0f, -1.0f} : math::Quaternion{0.0f, 0.707107f, 0.0f, -0.707107f};
}

// Expects unit quaternions that are neither equal nor opposite, as sin(angle) would then be 0. The
// two neck keys have cosine 0.707107, an angle of 45 degrees, so t = 0.5 weighs both by about
// 0.541.
math::Quaternion SlerpByHand(const math::Quaternion& a, const math::Quaternion& b, float t) {
  const float cosine = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  const float angle = std::acos(cosine);
  const float wa = std::sin((1.0f - t) * angle) / std::sin(angle), wb = std::sin(t * angle) / std::sin(angle);
  return {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
}

bool QuaternionNear(const math::Quaternion& a, const math::Quaternion& b, float tolerance) {
  // q and -q are the same rotation.
  const float sign = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0.0f ? -1.0f : 1.0f;
  return std::fabs(a.x - sign * b.x) < tolerance && std::fabs(a.y - sign * b.y) < tolerance &&
         std::fabs(a.z - sign * b.z) < tolerance && std::fabs(a.w - sign * b.w) < tolerance;
}

}  // namespace mesh_testing
