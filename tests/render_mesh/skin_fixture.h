#pragma once
// A game folder with the two-bone skinned model of the test support as
// "models\farmer.x", its animation files and scripts, a headless device,
// and skinned engine objects made the way the world file makes them.
#include <cmath>
#include <string>
#include <string_view>

#include "engine/engine.h"
#include "platform/math/quaternion.h"
#include "render/skin_mesh.h"
#include "render/skin_mesh_mgr.h"
#include "tests/render_mesh/mesh_fixture.h"
#include "tests/support/x_meshes.h"

namespace mesh_testing {

class SkinTest : public MeshTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // "prefabs\models\animations\<name>.x".
  void WriteAnimation(std::string_view name, const std::string& text) const;
  // The scripts as the game data container, then the world's pre-load.
  void PreLoad(std::string_view descriptions = {}, std::string_view substitutes = {}) const;
  // A skinned object of the model at the place, turned by `yaw` degrees.
  HOBJECT Skinned(const char* file = "models\\farmer.x", const math::Float3& position = {},
                  float yaw = 0.0f) const;
  // One animation step of the object after `seconds` of frame time.
  static void Step(HOBJECT object, float seconds);
  static int BoneIndex(const ESkinMesh& mesh, const char* name);
};

// The file's two rotation keys of the neck turn as Assimp gives them, and
// the spherical interpolation between them, computed here.
math::Quaternion NeckKey(int key);
math::Quaternion SlerpByHand(const math::Quaternion& a, const math::Quaternion& b, float t);
bool QuaternionNear(const math::Quaternion& a, const math::Quaternion& b, float tolerance = 1e-4f);

}  // namespace mesh_testing
