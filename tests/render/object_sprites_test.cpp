// Object sprites: the quads rebuilt from the far instances with their sizes,
// thinning and limits, the one draw, and the per-world capture of the
// sprite images into the texture array with its groups and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/math_helpers.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "platform/gpu/record.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/object_mgr.h"
#include "tests/render/scene_fixture.h"
#include "tests/support/case_name.h"
#include "tests/support/x_meshes.h"

namespace render_testing {
namespace {

// Only the position is set, so a test that wants a live object or a cut instance has to write
// those fields itself afterwards.
ObjectInstance At(const math::Float3& position) {
  ObjectInstance instance;
  instance.position = position;
  return instance;
}

// The one-triangle mesh with its material's texture renamed.
std::string TriangleWith(const std::string& texture) {
  // The 9 is the length of "plain.dds". The find must succeed: with npos the replace throws
  // std::out_of_range, so a change to the shared mesh text ends the test here instead of leaving
  // the old texture name in place.
  std::string x(testing_support::kTriangleX);
  x.replace(x.find("plain.dds"), 9, texture);
  return x;
}

// The tests work on the global ObjectMgr, Engine, Camera and MainGame. Set-up writes two small
// meshes that differ in their texture and creates the sprite buffers; a test then adds definitions
// with Def and calls Rebuild for the quads or Render for the capture and the draw. Teardown leaves
// the world first, while the device of the base fixture still exists.
class ObjectSprites : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    game.Write("prefabs/bush.x", TriangleWith("wood.dds"));
    game.Write("prefabs/fence.x", TriangleWith("leaf.dds"));
    Camera.m_vPosition = {0.0f, 0.0f, 0.0f};
    Camera.m_fFar = 1024.0f;
    // Render captures the sprite images from frame 22 on, as the capture test shows with 21 and
    // 22. At 30 the first Render of a test captures at once.
    MainGame.m_nFrame = 30;
    ObjectMgr.m_nImageWidth = 256;
    ObjectMgr.m_nImageHeight = 128;
    ObjectMgr.CreateBuffers();
  }
  void TearDown() override {
    ObjectMgr.OnLeaveWorld();
    Engine.DeleteAllObjects();
    SceneTest::TearDown();
  }

  // A sprite definition of the group with instances at the positions and
  // the mesh bounds given.
  static ObjectDef& Def(const char* mesh, const char* group, const std::vector<math::Float3>& positions,
                        math::Float3 vMin = {0, 0, 0}, math::Float3 vMax = {1, 1, 0}) {
    // The size is read before the definition is added, so it is the index of the new one. The
    // definition and its sprite slot are paired by that index alone.
    const size_t index = ObjectMgr.m_Defs.size();
    ObjectDef& def = ObjectMgr.m_Defs.emplace_back();
    std::snprintf(def.szFileName, sizeof def.szFileName, "%s", mesh);
    def.bSprite = true;
    def.vMin = vMin;
    def.vMax = vMax;
    for (const math::Float3& p : positions) def.instances.push_back(At(p));
    // The slot gets its own copy of the group name, so a caller may pass the c_str() of a
    // temporary.
    std::snprintf(ObjectMgr.m_SpriteSlots[index].szSpriteGroup, 256, "%s", group);
    return def;
  }
  static void Rebuild() { ObjectMgr.RebuildVB(g_D3DMain.g_pImmediateContext); }
  static void Render() { ObjectMgr.Render(g_D3DMain.g_pImmediateContext); }
};

// Of the four instances only the one at 100 becomes a quad. The one at 200 has a live object, the
// one at 300 is cut, and the one at 2000 lies beyond the camera's far distance of 1024.
TEST_F(ObjectSprites, OneQuadPerFarStoredInstance) {
  ObjectDef& def = Def("prefabs\\bush.x", "bushes", {{100, 0, 0}, {200, 0, 0}, {300, 0, 0}, {2000, 0, 0}},
                       {0, 0, 0}, {2, 4, 0});
  ObjectMgr.m_SpriteSlots[0].nImage = 3;
  const math::Float3 at{200, 0, 0};
  def.instances[1].hObject = Engine.CreateObject(OBJ_MESH, "prefabs\\bush.x", 13, 0, &at, nullptr, nullptr);
  ASSERT_NE(def.instances[1].hObject, nullptr);
  def.instances[2].bCut = 1;
  // CheckRebuild acts on this flag and clears it; Rebuild in the later tests goes to RebuildVB
  // directly.
  ObjectMgr.m_bRebuildSprites = true;
  ObjectMgr.CheckRebuild(g_D3DMain.g_pImmediateContext);
  EXPECT_FALSE(ObjectMgr.m_bRebuildSprites);
  ASSERT_EQ(ObjectMgr.m_nSprites, 1);
  EXPECT_EQ(ObjectMgr.m_nIndices, 6u);
  EXPECT_EQ(std::vector<uint16_t>(ObjectMgr.m_Indices.begin(), ObjectMgr.m_Indices.begin() + 6),
            (std::vector<uint16_t>{0, 2, 3, 0, 1, 2}));
  // Centre (101, 1.6, 0), facing along +x, so right is -z; side 2.2.
  const OmVertex& v = ObjectMgr.m_Vertices[0];
  // The mesh is 2 wide and 4 high, so the larger half is 2 and with a tenth more 2.2. The first
  // vertex is the upper left corner: 1.6 + 2.2 = 3.8 in y, and 2.2 in z because left is +z here.
  EXPECT_NEAR(v.position[0], 101.0f, 1e-4f);
  EXPECT_NEAR(v.position[1], 3.8f, 1e-4f);
  EXPECT_NEAR(v.position[2], 2.2f, 1e-4f);
  EXPECT_FLOAT_EQ(v.normal[1], 1.0f);
  // The third texture coordinate carries the slot's image number, which was set to 3 above.
  EXPECT_FLOAT_EQ(v.uv[2], 3.0f);
  // Vertex 2 is the corner opposite vertex 0. Its u ends at 0.5, so the quad shows half of the
  // image's width and its full height.
  EXPECT_FLOAT_EQ(ObjectMgr.m_Vertices[2].uv[0], 0.5f);
  EXPECT_FLOAT_EQ(ObjectMgr.m_Vertices[2].uv[1], 1.0f);
  // The whole copy went up.
  const std::vector<uint8_t> bytes = ReadBuffer(ObjectMgr.m_VB, kObjectMgrSpriteVertices * sizeof(OmVertex));
  EXPECT_EQ(std::memcmp(bytes.data(), &v, sizeof v), 0);
  // A live object hidden by its sector is drawn as a sprite again.
  def.instances[1].hObject->bSectorDisabled = true;
  // The quads at 100 and 200 remain; the cut instance and the far one stay out.
  Rebuild();
  EXPECT_EQ(ObjectMgr.m_nSprites, 2);
}

struct SizeCase {
  const char* what;
  math::Float3 vMax;
  float side;  // the quad's edge
};

class SpriteSizes : public ObjectSprites, public testing::WithParamInterface<SizeCase> {};

// The camera looks along x at the instance, so the quad's horizontal edge from vertex 0 to vertex
// 1 lies along z and its length is the side.
TEST_P(SpriteSizes, HalfSizesAreCapped) {
  Def("prefabs\\bush.x", "g", {{100, 0, 0}}, {0, 0, 0}, GetParam().vMax);
  Rebuild();
  ASSERT_EQ(ObjectMgr.m_nSprites, 1);
  const OmVertex& a = ObjectMgr.m_Vertices[0];
  const OmVertex& b = ObjectMgr.m_Vertices[1];
  EXPECT_NEAR(std::abs(b.position[2] - a.position[2]), GetParam().side, 1e-3f);
}

// Traced: 80 high gives a half of 40, cut to 30, so the side is 60. 50 wide gives 25, cut to 20,
// so 40. For 2 by 4 the larger half is 2, times 1.1 is 2.2, so 4.4. The extra tenth does not lift
// a capped side above its cap.
INSTANTIATE_TEST_SUITE_P(Meshes, SpriteSizes,
                         testing::Values(SizeCase{"tall and narrow: height capped at 30", {2, 80, 0}, 60.0f},
                                         SizeCase{"wide and low: width capped at 20", {50, 2, 0}, 40.0f},
                                         SizeCase{"small: the larger half and a tenth", {2, 4, 0}, 4.4f}),
                         [](const testing::TestParamInfo<SizeCase>& p) { return testing_support::CaseName(p.param.what); });

// The instances of each set lie on a circle round the camera, so their distance is the same and
// only the hash of the position decides. At 1500 those with an even hash stay, at 1700 those whose
// hash divides by three.
TEST_F(ObjectSprites, FarSpritesAreThinnedByTheirPositionHash) {
  // The fixture's far distance of 1024 would drop both circles before any thinning.
  Camera.m_fFar = 3000.0f;
  std::vector<math::Float3> at1500, at1700;
  int even = 0, third = 0;
  for (int i = 0; i < 40; ++i) {
    const float angle = 0.05f * static_cast<float>(i);
    at1500.push_back({1500.0f * std::cos(angle), 0.0f, 1500.0f * std::sin(angle)});
    at1700.push_back({1700.0f * std::cos(angle), 0.0f, 1700.0f * std::sin(angle)});
    even += PointNoise(&at1500.back()) % 2 == 0;
    third += PointNoise(&at1700.back()) % 3 == 0;
  }
  // The sample must hold both kept and dropped instances; with 40 even hashes the count would also
  // match without thinning.
  ASSERT_GT(even, 0);
  ASSERT_LT(even, 40);
  Def("prefabs\\bush.x", "g", at1500);
  Rebuild();
  EXPECT_EQ(ObjectMgr.m_nSprites, even);
  ObjectMgr.m_Defs[0].instances.clear();
  for (const math::Float3& p : at1700) ObjectMgr.m_Defs[0].instances.push_back(At(p));
  Rebuild();
  EXPECT_EQ(ObjectMgr.m_nSprites, third);
}

// A new world starts from clear tables, whatever the last world's rebuilds
// wrote: its first upload holds its own sprites and zeros past them.
TEST_F(ObjectSprites, ANewWorldUploadsNoSpriteOfTheLastOne) {
  // Instances at the same position are not merged: 40 of them give 40 quads, that is 160 vertices
  // and 240 indices for the next world to be clear of.
  Def("prefabs\\bush.x", "g", std::vector<math::Float3>(40, math::Float3{50, 0, 0}));
  Rebuild();
  ASSERT_EQ(ObjectMgr.m_nSprites, 40);
  ObjectMgr.OnLeaveWorld();
  ObjectMgr.CreateBuffers();
  Def("prefabs\\bush.x", "g", {{60, 0, 0}});
  Rebuild();
  ASSERT_EQ(ObjectMgr.m_nSprites, 1);
  const std::vector<uint8_t> vertices = ReadBuffer(ObjectMgr.m_VB, kObjectMgrSpriteVertices * sizeof(OmVertex));
  const std::vector<uint8_t> indices = ReadBuffer(ObjectMgr.m_IB, kObjectMgrSpriteIndices * sizeof(uint16_t));
  auto zerosFrom = [](const std::vector<uint8_t>& bytes, size_t from) {
    return std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end(), [](uint8_t b) { return b == 0; });
  };
  // The new world's one sprite takes 4 vertices and 6 indices. Any byte set after those would come
  // from the 40 quads of the world before.
  EXPECT_TRUE(zerosFrom(vertices, 4 * sizeof(OmVertex)));
  EXPECT_TRUE(zerosFrom(indices, 6 * sizeof(uint16_t)));
  // The default bounds run from 0 to 1 in x, so the centre is half a metre past the instance's 60.
  EXPECT_NEAR(ObjectMgr.m_Vertices[0].position[0], 60.5f, 1e-4f);
}

TEST_F(ObjectSprites, TheSpriteLimitKeepsTheVerticesInTheBuffer) {
  // At 50 the instances are near enough that neither distance nor thinning removes any, which
  // leaves the limit as the one thing that can.
  Def("prefabs\\bush.x", "g", std::vector<math::Float3>(6601, math::Float3{50, 0, 0}));
  Rebuild();
  EXPECT_EQ(ObjectMgr.m_nSprites, MAX_OBJECTMGR_TREES);
  // One rebuild logs the line once, and the sprites already placed are kept.
  EXPECT_EQ(CountLogged("MAX_OBJECTMGR_TREES EXCEEDED!"), 1);
}

// Definitions share an image when their group names match without regard to case, so the fence in
// "BUSHES" gets the bush's image 0. The one with an empty group loses its sprite flag and takes no
// image.
TEST_F(ObjectSprites, CaptureSharesImagesByGroupAndDrawsInOneCall) {
  Def("prefabs\\bush.x", "bushes", {{100, 0, 0}});
  Def("prefabs\\fence.x", "fences", {{110, 0, 0}});
  Def("prefabs\\fence.x", "BUSHES", {{120, 0, 0}});
  Def("prefabs\\bush.x", "", {{130, 0, 0}});
  MainGame.m_nFrame = 21;
  Render();
  EXPECT_FALSE(ObjectMgr.m_bTexturesBuilt);
  MainGame.m_nFrame = 22;
  BeginFrame();
  Render();
  const gpu::FrameRecord& capture = EndFrame();
  EXPECT_TRUE(ObjectMgr.m_bTexturesBuilt);
  EXPECT_FLOAT_EQ(ObjectMgr.m_vLastUpdate.x, -9999.0f);
  EXPECT_EQ(ObjectMgr.m_SpriteSlots[0].nImage, 0);
  EXPECT_EQ(ObjectMgr.m_SpriteSlots[1].nImage, 1);
  EXPECT_EQ(ObjectMgr.m_SpriteSlots[2].nImage, 0);
  EXPECT_FALSE(ObjectMgr.m_Defs[3].bSprite);
  // Two images, each drawn from the front and from behind.
  EXPECT_EQ(Draws(capture, "ObjectMgr capture").size(), 4u);
  ASSERT_NE(ObjectMgr.m_pTextureArray, nullptr);
  gpu::Texture2DDesc desc;
  ObjectMgr.m_pTextureArray->GetDesc(&desc);
  // One layer for each image, not for each definition: four definitions end up with two layers.
  EXPECT_EQ(desc.arraySize, 2u);
  EXPECT_EQ(desc.mipLevels, 4u);
  EXPECT_EQ(ObjectMgr.m_pRTZ, nullptr);

  Rebuild();
  // The fourth definition is no longer a sprite, so three quads remain, and at 6 indices each they
  // make the 18 of the single draw below.
  EXPECT_EQ(ObjectMgr.m_nSprites, 3);
  BeginFrame();
  Render();
  const std::vector<const gpu::DrawCall*> draws = Draws(EndFrame(), "ObjectMgr sprites");
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0]->kind, gpu::DrawKind::DrawIndexed);
  EXPECT_EQ(draws[0]->count, 18u);
  EXPECT_EQ(draws[0]->indexFormat, gpu::Format::R16_UINT);
  EXPECT_EQ(draws[0]->Bound(gpu::Stage::Pixel, gpu::SlotKind::Resource, 4), ObjectMgr.m_pTextureArrayView->Id());
}

// Images 0 to 63 fit. The next group is refused, its slot stays at -1, and the failure is logged
// with the mesh's name.
TEST_F(ObjectSprites, The65thImageEndsTheCapture) {
  for (int i = 0; i < 65; ++i) Def("prefabs\\bush.x", ("group" + std::to_string(i)).c_str(), {{100, 0, 0}});
  ObjectMgr.CaptureSprites(g_D3DMain.g_pImmediateContext);
  EXPECT_EQ(ObjectMgr.m_SpriteSlots[63].nImage, 63);
  EXPECT_EQ(ObjectMgr.m_SpriteSlots[64].nImage, -1);
  EXPECT_TRUE(Logged("MAX_OBJECTMGR_TEXTURES exceeded!"));
  EXPECT_TRUE(Logged("ObjectMgr failed to render object prefabs\\bush.x"));
}

// The capture counts as done although it failed, so the built flag alone does not prove that there
// is a texture array; the array pointer has to be checked as well.
TEST_F(ObjectSprites, AMissingMeshStopsTheCaptureAndLeavesNoArray) {
  Def("prefabs\\missing.x", "g", {{100, 0, 0}});
  Render();
  EXPECT_TRUE(ObjectMgr.m_bTexturesBuilt);
  EXPECT_TRUE(Logged("EObjectMgr::RenderObject hObj==0!"));
  EXPECT_TRUE(Logged("ObjectMgr failed to render object prefabs\\missing.x"));
  EXPECT_TRUE(Logged("ObjectMgr:: no textures for texture array!"));
  EXPECT_EQ(ObjectMgr.m_pTextureArray, nullptr);
  EXPECT_EQ(ObjectMgr.m_SpriteSlots[0].nImage, -1);
}

}  // namespace
}  // namespace render_testing
