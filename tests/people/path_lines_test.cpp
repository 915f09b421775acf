// The walk grid's debug lines: the links of the walkable cells around the
// camera, raised a little, green where the cell is free of obstacles and
// blue where it is not, drawn as one line list; a buffer that cannot be
// made is logged and tried again the next frame.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/settings.h"
#include "people/path_mgr.h"
#include "platform/gpu/faults.h"
#include "platform/gpu/record.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/shader_effects.h"
#include "render/shader_slots.h"
#include "tests/render/render_fixture.h"
#include "tests/support/walk_grid.h"

namespace {

using testing_support::SetCell;

class PathLines : public render_testing::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    render_testing::CopyGameShaders(game);
    ASSERT_EQ(StartDevice(), S_OK);
    CreateEffects();
    g_Settings.DrawPaths = 1;
    Camera.m_vPosition = {0, 10, 0};
    // Nothing walkable but a free cell at the origin linked right to a
    // free one, a blocked one below it linked up to it, and a cell 90 m
    // away linked to its right.
    testing_support::FillWalkGrid(PathMgr, 0, 0);
    SetCell(PathMgr, 800, 800, 1 << 2, PATH_FREE);
    SetCell(PathMgr, 801, 800, 0, PATH_FREE);
    SetCell(PathMgr, 800, 801, 1 << 0, PATH_WALKABLE);
    SetCell(PathMgr, 845, 800, 1 << 2, PATH_FREE);
    SetCell(PathMgr, 846, 800, 0, PATH_FREE);
  }
  void TearDown() override {
    PathMgr.OnLeaveWorld();
    g_Settings.DrawPaths = 0;
    RenderTest::TearDown();
  }
  static size_t Draws() { return gpu::GetRecord().frame.draws.size(); }
};

TEST_F(PathLines, TheLinksNearTheCameraAreDrawnInTheColourOfTheirCell) {
  const size_t before = Draws();
  PathMgr.RenderDebugPaths(g_D3DMain.g_pImmediateContext);
  ASSERT_EQ(Draws(), before + 1);
  const gpu::DrawCall& draw = gpu::GetRecord().frame.draws.back();
  EXPECT_TRUE(draw.drawn) << draw.refusal;
  EXPECT_EQ(draw.topology, gpu::Topology::LineList);
  ASSERT_EQ(draw.count, 4u) << "two lines: the cell 90 m away is too far";

  // The whole buffer: room for 161,000 lines (a copy takes the same size).
  const std::vector<uint8_t> bytes = render_testing::ReadBackBuffer(PathMgr.m_pBezierCurve_VertexBuffer, 9'016'000);
  ASSERT_EQ(bytes.size(), 9'016'000u);
  LineVertex v[4];
  std::memcpy(v, bytes.data(), sizeof v);
  const float expected[4][7] = {{0, 0.1f, 0, 128 / 255.0f, 1, 128 / 255.0f, 1},
                                {2, 0.1f, 0, 128 / 255.0f, 1, 128 / 255.0f, 1},
                                {0, 0.1f, -2, 32 / 255.0f, 32 / 255.0f, 1, 1},
                                {0, 0.1f, 0, 32 / 255.0f, 32 / 255.0f, 1, 1}};
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 7; ++k)
      EXPECT_FLOAT_EQ(k < 3 ? v[i].position[k] : v[i].color[k - 3], expected[i][k]) << i << ", " << k;
}

TEST_F(PathLines, ABufferThatCannotBeMadeIsLoggedAndTriedAgainTheNextFrame) {
  const size_t before = Draws();
  gpu::FailNth(gpu::Fault::Buffer, 1);
  PathMgr.RenderDebugPaths(g_D3DMain.g_pImmediateContext);
  EXPECT_TRUE(Logged("FAILED to create m_pBezierCurve_VertexBuffer"));
  EXPECT_EQ(Draws(), before);
  PathMgr.RenderDebugPaths(g_D3DMain.g_pImmediateContext);
  EXPECT_EQ(Draws(), before + 1);
}

TEST_F(PathLines, NothingIsDrawnUnlessDrawPathsIsSet) {
  g_Settings.DrawPaths = 0;
  const size_t before = Draws();
  PathMgr.RenderDebugPaths(g_D3DMain.g_pImmediateContext);
  EXPECT_EQ(Draws(), before);
  EXPECT_EQ(PathMgr.m_pBezierCurve_VertexBuffer, nullptr);
}

}  // namespace
