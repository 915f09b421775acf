// The scaffold ghosts on the device: nothing while they are not to be
// shown; a selected place in the plain tint at half strength, one a vehicle
// blocks in tint 2, and free places only while the highlight is on.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "player/player_data.h"
#include "player/scaffold.h"
#include "render/camera.h"
#include "render/renderer.h"
#include "tests/world/world_draw_fixture.h"

namespace {

class ScaffoldDraw : public world_testing::WorldDrawTest {
 protected:
  void SetUp() override {
    WorldDrawTest::SetUp();
    const math::Float3 at{0.0f, 0.0f, 5.0f};
    m_hGhost = Engine.CreateObject(OBJ_MESH, "prefabs\\special\\hay.x", 0x81, 0, &at, nullptr, nullptr);
    ASSERT_NE(m_hGhost, nullptr);
    Camera.PublishPosition({0.0f, 1.0f, 0.0f});
  }
  void TearDown() override {
    Scaffold.m_bShow = false;
    g_PlayerData.highlight = 0.0f;
    WorldDrawTest::TearDown();
  }
  size_t GhostDraws(int32_t state) {
    m_hGhost->nScaffoldState = state;
    const gpu::FrameRecord& frame = DrawFrame([](gpu::DeviceContext* c) { Scaffold.Render(c); });
    EXPECT_EQ(frame.Refused(), 0u);
    return Draws(frame, "CScaffold::Render").size();
  }
  HOBJECT m_hGhost = nullptr;
};

TEST_F(ScaffoldDraw, EachDisplayStateIsDrawnInItsTint) {
  const size_t subsets = static_cast<size_t>(m_hGhost->pStrMesh->dwSubsets);
  EXPECT_EQ(GhostDraws(SCAFFOLD_SELECTED), 0u) << "not to be shown";
  Scaffold.m_bShow = true;
  EXPECT_EQ(GhostDraws(SCAFFOLD_NONE), 0u);
  EXPECT_EQ(GhostDraws(SCAFFOLD_SELECTED), subsets);
  EXPECT_FLOAT_EQ(Renderer.m_TempCB.z, 0.0f);
  EXPECT_FLOAT_EQ(Renderer.m_TempCB.w, 0.5f);
  EXPECT_EQ(GhostDraws(SCAFFOLD_BLOCKED), subsets);
  EXPECT_FLOAT_EQ(Renderer.m_TempCB.z, 2.0f);
  EXPECT_FLOAT_EQ(Renderer.m_TempCB.w, 0.5f);
  EXPECT_EQ(GhostDraws(SCAFFOLD_FREE), 0u) << "free places only at a high highlight";
  g_PlayerData.highlight = 0.95f;
  EXPECT_EQ(GhostDraws(SCAFFOLD_FREE), subsets);
  EXPECT_FLOAT_EQ(Renderer.m_TempCB.z, 0.96f);
  const float d = math::Length(m_hGhost->position - Camera.m_vPosition);
  EXPECT_NEAR(Renderer.m_TempCB.w, 0.2f * (1.0f - 0.025f * d), 1e-5f) << "fading over 40 units";
}

}  // namespace
