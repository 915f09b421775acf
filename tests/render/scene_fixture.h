#pragma once
// A device with the effects, the objects' buffers and a set of textures with
// their descriptions (tessellated, transparent, translucent, two-sided,
// never drawn, glowing), small meshes of one triangle per subset, objects
// that use them, and frames of the scene drawn into the back buffer. The
// device's record shows what each pass drew and with what.
#include <string>
#include <vector>

#include "engine/engine.h"
#include "platform/gpu/record.h"
#include "render/mesh_mgr.h"
#include "render/skin_mesh.h"
#include "tests/render/texture_fixture.h"

namespace render_testing {

class SceneTest : public TextureTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A mesh with one triangle per subset, each subset with its texture.
  strMesh* Mesh(const std::vector<std::string>& textures);
  // A drawn, visible mesh object showing its base mesh, a user of its
  // subsets' textures.
  HOBJECT Object(strMesh* mesh, float distance = 10.0f);
  // A frame as the frame render draws it once the visibility pass asked for
  // meshes: the texture lists, the per-frame caches and the back buffer,
  // then what the test draws, then the present. Every draw must have been
  // drawn.
  void BeginFrame();
  const gpu::FrameRecord& EndFrame();
  // The scene alone.
  const gpu::FrameRecord& RenderFrame();
  // The draws of a pass, of the texture in pixel slot 0 when one is named.
  static std::vector<const gpu::DrawCall*> Draws(const gpu::FrameRecord& frame, const std::string& pass,
                                                 const char* texture = nullptr);
  static uint32_t BufferId(const gpu::Buffer* buffer) { return buffer ? buffer->Id() : 0; }
  // A draw of the post-processing chain itself: in its event or one of its
  // steps' ("EPostProcess::ToneMap" and the like).
  static bool InTheChain(const std::string& pass) {
    return pass == "PostProcess" || pass.rfind("EPostProcess::", 0) == 0;
  }

  int m_nObjects = 0;
  ESkinMesh m_Skin;
};

}  // namespace render_testing
