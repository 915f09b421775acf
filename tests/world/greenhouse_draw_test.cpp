// The greenhouse plants and the wild plants on the device: the take-over
// uploads each used table whole, the plants are drawn instanced, the
// planting preview and the glow of nearby wild plants.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/engine.h"
#include "player/player_data.h"
#include "render/camera.h"
#include "tests/world/world_draw_fixture.h"
#include "world/greenhouse.h"
#include "world/wild_plants.h"

namespace {

// Each test sets the state of the global greenhouse or wild plant manager by hand, draws one frame
// on the recording device and counts the draws recorded under the render method's name. A single
// hay mesh near the camera stands in for plant, planter bowl and wild plant alike. The managers
// outlive a test, so the teardown takes the borrowed mesh handle out of them before the world is
// left.
class GreenhouseDraw : public world_testing::WorldDrawTest {
 protected:
  void SetUp() override {
    WorldDrawTest::SetUp();
    const math::Float3 at{0.0f, 0.0f, 5.0f};
    m_hHay = Engine.CreateObject(OBJ_MESH, "prefabs\\special\\hay.x", 128, 0, &at, nullptr, nullptr);
    ASSERT_NE(m_hHay, nullptr);
    Camera.PublishPosition({0.0f, 1.0f, 0.0f});
  }
  void TearDown() override {
    Greenhouse.m_hPlanter = nullptr;
    Greenhouse.m_bPreview = false;
    Greenhouse.OnLeaveWorld();
    WildPlants.m_hObjects[0] = nullptr;
    WildPlants.OnLeaveWorld();
    g_PlayerData.highlight = 0.0f;
    WorldDrawTest::TearDown();
  }
  HOBJECT m_hHay = nullptr;
};

TEST_F(GreenhouseDraw, TheTakeOverUploadsEachUsedTableAndTheSceneDrawsItInstanced) {
  // No planter exists here, so this build leaves the tables empty and the three instances are
  // added by hand. The ready flag is then raised by hand too, since the take-over acts on tables
  // marked ready.
  Greenhouse.BuildInstanceTables();
  for (int i = 0; i < 3; ++i) Greenhouse.AddInstance(m_hHay, {static_cast<float>(i), 0.0f, 5.0f}, Orientation{});
  Greenhouse.m_bTablesReady = true;
  // The counter is read before the take-over and compared as a difference, so updates made earlier
  // in the frame do not count. One mesh fills one table, hence one update.
  const uint32_t updates = gpu::GetRecord().frame.updates;
  Greenhouse.CheckIfRebuild();
  EXPECT_EQ(gpu::GetRecord().frame.updates - updates, 1u);
  EXPECT_FALSE(Greenhouse.TablesReady());
  EXPECT_TRUE(Greenhouse.m_bHasInstances);
  const GrhouseInstanceTable& table = Greenhouse.m_pTables[0];
  EXPECT_EQ(table.dwRenderCount, 3u);
  EXPECT_EQ(table.hRenderMesh, m_hHay);
  // The buffer holds 1000 entries of 64 bytes. All of it is compared, including the 997 entries
  // behind the three in use, because the table is uploaded whole.
  const std::vector<uint8_t> bytes = ReadBuffer(table.pBuffer, 64000);
  ASSERT_EQ(bytes.size(), 64000u);
  EXPECT_EQ(std::memcmp(bytes.data(), table.entries, 64000), 0);

  const gpu::FrameRecord& frame = DrawFrame([](gpu::DeviceContext* c) { Greenhouse.Render(c); });
  const auto draws = Draws(frame, "CGrhouseMgr::Render");
  ASSERT_EQ(draws.size(), static_cast<size_t>(m_hHay->pStrMesh->dwSubsets)) << "one draw a subset in the plain pass";
  EXPECT_EQ(draws[0]->instances, 3u);
  EXPECT_EQ(frame.Refused(), 0u);
}

TEST_F(GreenhouseDraw, NothingIsDrawnBeforeATakeOver) {
  const gpu::FrameRecord& frame = DrawFrame([](gpu::DeviceContext* c) { Greenhouse.Render(c); });
  EXPECT_TRUE(Draws(frame, "CGrhouseMgr::Render").empty());
}

TEST_F(GreenhouseDraw, ThePreviewDrawsTheBowlWhileItIsRaised) {
  Greenhouse.m_hPlanter = m_hHay;
  const gpu::FrameRecord& hidden = DrawFrame([](gpu::DeviceContext*) { Greenhouse.RenderAfterScene(); });
  EXPECT_TRUE(Draws(hidden, "CGrhouseMgr::RenderPreview").empty());
  Greenhouse.m_bPreview = true;
  const gpu::FrameRecord& frame = DrawFrame([](gpu::DeviceContext*) { Greenhouse.RenderAfterScene(); });
  EXPECT_EQ(Draws(frame, "CGrhouseMgr::RenderPreview").size(), static_cast<size_t>(m_hHay->pStrMesh->dwSubsets));
  EXPECT_EQ(frame.Refused(), 0u);
}

TEST_F(GreenhouseDraw, NearWildPlantsGlowAtAHighHighlight) {
  WildPlants.m_dwCount = 1;
  WildPlants.m_hObjects[0] = m_hHay;
  m_hHay->flags |= FLAG_VISIBLE;
  // The glow starts somewhere from 0.9 up: 0.9 itself draws nothing, 0.95 does.
  g_PlayerData.highlight = 0.9f;
  const gpu::FrameRecord& dim = DrawFrame([](gpu::DeviceContext*) { WildPlants.Render(); });
  EXPECT_TRUE(Draws(dim, "CWildPlants::Render").empty());
  g_PlayerData.highlight = 0.95f;
  const gpu::FrameRecord& frame = DrawFrame([](gpu::DeviceContext*) { WildPlants.Render(); });
  EXPECT_EQ(Draws(frame, "CWildPlants::Render").size(), static_cast<size_t>(m_hHay->pStrMesh->dwSubsets));
  EXPECT_EQ(frame.Refused(), 0u);
  // The camera stands at (0, 1, 0), so this puts the plant exactly 25 units away, while before it
  // was about 5.1 units off. Highlight and visible flag stay as they were, which leaves distance
  // as the one reason for the missing draw.
  Engine.SetObjectPosition(m_hHay, {0.0f, 1.0f, 25.0f}, false);
  const gpu::FrameRecord& far = DrawFrame([](gpu::DeviceContext*) { WildPlants.Render(); });
  EXPECT_TRUE(Draws(far, "CWildPlants::Render").empty()) << "beyond 24 units";
}

}  // namespace
