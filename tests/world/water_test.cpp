// Water: ribbons along the river nodes of the world's bezier file (a quad
// per step, the last one shorter, one strip per path, mesh 1 for the second
// water), collision bodies 1.1 below them that mode-0 queries pass while
// the level is low, the level following the weather with the constant
// buffers it fills, the draws of the post-process stage, the fast render
// and the simple views, and the order in which the engine and the water
// leave a world.
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/orientation.h"
#include "engine/core/settings.h"
#include "engine/engine.h"
#include "people/bezier_nodes.h"
#include "physics/physics.h"
#include "platform/gpu/faults.h"
#include "render/mesh_mgr.h"
#include "render/renderer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_meshes.h"
#include "tests/world/world_draw_fixture.h"
#include "tests/world/world_objects_fixture.h"
#include "world/env.h"
#include "world/water.h"

namespace {

using world_testing::Near;

// One path of the bezier file: straight reaches between the points (the
// control points at the thirds), every node with the river's values;
// nodes are numbered from `firstNr`.
struct RiverPath {
  std::vector<math::Float3> points;
  float width = 8.0f;
  float step = 24.0f;
  bool second = false;
  int firstNr = 1;
  std::vector<bool> river;  // per node; all on when empty
  // The first node written last, so that the node list (newest first)
  // reaches it before the others.
  bool firstAtHead = false;
};

RiverPath Path(std::vector<math::Float3> points, float width = 8.0f, float step = 24.0f, bool second = false,
               int firstNr = 1) {
  RiverPath path;
  path.points = std::move(points);
  path.width = width;
  path.step = step;
  path.second = second;
  path.firstNr = firstNr;
  return path;
}
RiverPath Flagged(RiverPath path, std::vector<bool> river) {
  path.river = std::move(river);
  return path;
}
RiverPath FirstAtHead(RiverPath path) {
  path.firstAtHead = true;
  return path;
}

std::string Vector(const math::Float3& v) {
  return std::to_string(v.x) + " " + std::to_string(v.y) + " " + std::to_string(v.z);
}

std::string PathText(const RiverPath& path) {
  std::vector<std::string> blocks;
  const size_t n = path.points.size();
  for (size_t i = 0; i < n; ++i) {
    const int nr = path.firstNr + static_cast<int>(i);
    std::string text = "bezier_node r" + std::to_string(nr) + "\nnr " + std::to_string(nr) + "\npos " +
                       Vector(path.points[i]) + "\n";
    if (i + 1 < n) {
      const math::Float3 a = path.points[i], b = path.points[i + 1];
      text += "ksztalt1 " + Vector(a + (b - a) * (1.0f / 3.0f)) + "\nksztalt2 " +
              Vector(a + (b - a) * (2.0f / 3.0f)) + "\nnext_in_path_nr " + std::to_string(nr + 1) + "\n";
    } else {
      text += "next_in_path_nr -1\n";
    }
    const bool on = path.river.empty() || (i < path.river.size() && path.river[i]);
    text += "generate_river " + std::to_string(on ? 1 : 0) + " " + std::to_string(path.width) + " " +
            std::to_string(path.step) + " " + (path.second ? "1" : "0") + "\n";
    blocks.push_back(text);
  }
  if (path.firstAtHead) std::reverse(blocks.begin(), blocks.end());
  std::string text;
  for (const std::string& b : blocks) text += b;
  return text;
}

class WaterSurfaces : public world_testing::WorldDrawTest {
 protected:
  void SetUp() override {
    Engine.Construct();
    game.Write("prefabs/special/marker.x", testing_support::kTriangleX);
    Dds("textures/system_water_normal.dds", 4, 4);
    Dds("textures/system_water_foam.dds", 4, 4);
    WorldDrawTest::SetUp();
    Physics.OnEnterWorld();
    ASSERT_TRUE(Physics.HasWorld());
    FreeAllBezierNodes();
    Water.fLevel = 0.2f;
    Water.fScrollU = Water.fScrollV = 0.0f;
    Env.m_fWeather = 0.2f;
    Engine.m_fFrameTime = 0.0f;
    Engine.m_fEngineTime = 0.0f;
    g_Settings.DrawWater = 1;
  }
  void TearDown() override {
    Water.OnLeaveWorld();
    Engine.DeleteAllObjects();
    Physics.OnLeaveWorld();
    FreeAllBezierNodes();
    Engine.m_fFrameTime = 0.0f;
    WorldDrawTest::TearDown();
  }

  // The paths as the world's bezier file, read as the world load reads it,
  // then the water's world entry.
  void Enter(const std::vector<RiverPath>& paths) {
    std::string text;
    for (const RiverPath& p : paths) text += PathText(p);
    game.Write("maps/test.bzr", text);
    ASSERT_TRUE(ReadBezierNodes("maps\\test.bzr"));
    Water.OnEnterWorld();
  }
  static int Triangles(int mesh) { return Water.iNumTriangles[mesh]; }
  static const AR_VERTEX& Vertex(int mesh, int i) { return Water.m_pVertices[mesh][i]; }
  // The first water body under the point, by a ray from 20 above to 20 below.
  static SegmentHit DownRay(float x, float z, uint8_t mode = 0) {
    const math::Float3 from{x, 20.0f, z}, to{x, -20.0f, z};
    SegmentQuery query;
    query.from = &from;
    query.to = &to;
    query.filter = FilterFlaggedObject;
    query.exclusionMode = mode;
    SegmentHit hit;
    IntersectSegment(&query, &hit);
    return hit;
  }
  static int WaterObjects() {
    int n = 0;
    for (const StrObject& o : Engine.m_Objects) n += o.bUsed && std::strncmp(o.szName, "WaterPhysics", 12) == 0;
    return n;
  }
  WaterConstants Constants(int mesh) {
    WaterConstants c{};
    const std::vector<uint8_t> bytes = ReadBuffer(Water.m_pCBsf[mesh], sizeof c);
    if (bytes.size() == sizeof c) std::memcpy(&c, bytes.data(), sizeof c);
    return c;
  }
  // The water's draws in the post-process stage of one frame.
  const gpu::FrameRecord& RenderFrame() {
    return DrawFrame([](gpu::DeviceContext* context) { Water.Render(context); });
  }
};

const math::Float3 kStart{0.0f, 0.0f, 0.0f}, kEnd{100.0f, 0.0f, 0.0f};

TEST_F(WaterSurfaces, ANodeOfLength100WithStep24GivesFiveQuadsTheLastEndingAtItsLength) {
  Enter({Path({kStart, kEnd}, 8.0f, 24.0f)});
  EXPECT_EQ(Triangles(0), 10);
  EXPECT_EQ(Triangles(1), 0);
  // Looking along +x, the right axis; the left edge lies against it.
  const math::Float3 r = Orientation::LookAlong({1.0f, 0.0f, 0.0f}).right * 4.0f;
  const float edges[6] = {0.0f, 24.0f, 48.0f, 72.0f, 96.0f, 100.0f};
  for (int q = 0; q < 5; ++q) {
    const math::Float3 was{edges[q], 0.0f, 0.0f}, now{edges[q + 1], 0.0f, 0.0f};
    const int v = 4 * q;
    EXPECT_TRUE(Near(Vertex(0, v).position, now - r, 1e-3f)) << "quad " << q;
    EXPECT_TRUE(Near(Vertex(0, v + 1).position, now + r, 1e-3f)) << "quad " << q;
    EXPECT_TRUE(Near(Vertex(0, v + 2).position, was - r, 1e-3f)) << "quad " << q;
    EXPECT_TRUE(Near(Vertex(0, v + 3).position, was + r, 1e-3f)) << "quad " << q;
    const uint32_t* i = &Water.m_pIndices[0][6 * q];
    const uint32_t u = static_cast<uint32_t>(v);
    EXPECT_EQ(std::vector<uint32_t>(i, i + 6), (std::vector<uint32_t>{u, u + 3, u + 2, u, u + 1, u + 3}));
  }
  const AR_VERTEX& v = Vertex(0, 7);
  EXPECT_TRUE(Near(v.normal, {0.0f, 1.0f, 0.0f}));
  EXPECT_EQ(v.u, 0.0f);
  EXPECT_EQ(v.v, 0.0f);
  EXPECT_TRUE(Near(v.tangent, {0.0f, 0.0f, 1.0f}));
  EXPECT_TRUE(Near(v.binormal, {1.0f, 0.0f, 0.0f}));
}

TEST_F(WaterSurfaces, TheRiversBodyLies11BelowTheSurfaceOnAStaticWaterObject) {
  Enter({Path({{0.0f, 3.0f, 0.0f}, {100.0f, 3.0f, 0.0f}})});
  const SegmentHit hit = DownRay(50.0f, 1.0f);
  ASSERT_TRUE(hit.found);
  EXPECT_NEAR(hit.point.y, 3.0f - 1.1f, 1e-4f);
  HOBJECT object = Engine.FindObject("WaterPhysics0");
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(hit.object, object);
  EXPECT_TRUE(object->bSurface) << "the water flag of the queries";
  EXPECT_TRUE(object->bWater) << "and of the renderer";
  EXPECT_TRUE(object->bFromWorldFile);
  EXPECT_FALSE(object->flags & FLAG_VISIBLE) << "a hidden marker";
  EXPECT_EQ(object->pbtRigidBody, nullptr) << "the body is the water's, not the object's";
  const btRigidBody* body = Water.m_Physics[0].pBody;
  ASSERT_NE(body, nullptr);
  EXPECT_TRUE(body->isStaticObject());
  EXPECT_FLOAT_EQ(body->getFriction(), 2.0f);
  EXPECT_EQ(body->getUserPointer(), object);
  EXPECT_EQ(Water.m_Physics[1].pBody, nullptr) << "mesh 1 has no triangles";
  EXPECT_EQ(WaterObjects(), 1);
  EXPECT_FALSE(DownRay(50.0f, 5.0f).found) << "beside the ribbon";
}

TEST_F(WaterSurfaces, AtALevelOf01ModeZeroQueriesPassTheSecondWaterButNotTheFirst) {
  const RiverPath pond = Path({{0.0f, 5.0f, 0.0f}, {40.0f, 5.0f, 0.0f}}, 8.0f, 10.0f, true, 10);
  Enter({Path({kStart, {40.0f, 0.0f, 0.0f}}), pond});
  ASSERT_EQ(Triangles(0), 2 * 2);  // 24 and 40
  ASSERT_EQ(Triangles(1), 2 * 4);
  Water.fLevel = 0.1f;
  Env.m_fWeather = 0.1f;
  Water.Update();
  HOBJECT second = Engine.FindObject("WaterPhysics1");
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->flags & 0x80);
  SegmentHit hit = DownRay(20.0f, 0.0f);
  ASSERT_TRUE(hit.found);
  EXPECT_EQ(hit.object, Engine.FindObject("WaterPhysics0"));
  EXPECT_NEAR(hit.point.y, -1.1f, 1e-4f);
  EXPECT_EQ(DownRay(20.0f, 0.0f, 1).object, second) << "mode 1 reads another bit";

  Water.fLevel = 0.11f;
  Water.Update();
  EXPECT_FALSE(second->flags & 0x80);
  hit = DownRay(20.0f, 0.0f);
  EXPECT_EQ(hit.object, second);
  EXPECT_NEAR(hit.point.y, 5.0f - 1.1f, 1e-4f);
}

// The sample map's brook (one path of twenty reaches along the sand) and
// its pond of the second water, 18 long in steps of 4.
TEST_F(WaterSurfaces, TheSampleMapHasABrookAndAPondThatFillsWithRain) {
  game.Write("maps/map1.bzr",
             testing_support::ReadHostFile(std::string(std::getenv("TILLHOLM_SOURCE_DIR")) + "/game/maps/map1.bzr"));
  ASSERT_TRUE(ReadBezierNodes("maps\\map1.bzr"));
  Water.OnEnterWorld();
  int reaches = 0;
  for (const BezierNode& n : BezierNodes()) reaches += n.bRiver && !n.bRiver2 && n.pNextInPath && n.bVisited;
  EXPECT_EQ(reaches, 20);
  // Its nodes stand 20 apart along x, so each reach is shorter than the
  // step of 24: one quad each.
  EXPECT_EQ(Triangles(0), 2 * 20);
  EXPECT_EQ(Triangles(1), 2 * 5);
  EXPECT_EQ(CountLogged("MAX_WATER_VERTICES exceeded!"), 0);
  EXPECT_NE(Engine.FindObject("WaterPhysics1"), nullptr);
}

// Each case: the paths, then the quads of mesh 0 and mesh 1.
struct BuildCase {
  const char* name;
  std::vector<RiverPath> paths;
  int quads0, quads1;
};

class WaterBuild : public WaterSurfaces, public testing::WithParamInterface<BuildCase> {};

TEST_P(WaterBuild, BuildsTheQuadsItsPathsGive) {
  Enter(GetParam().paths);
  EXPECT_EQ(Triangles(0), 2 * GetParam().quads0);
  EXPECT_EQ(Triangles(1), 2 * GetParam().quads1);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, WaterBuild,
    testing::Values(
        BuildCase{"NoRiverNodes", {Flagged(Path({kStart, kEnd}), {false})}, 0, 0},
        BuildCase{"ANodeShorterThanATenth", {Path({kStart, {0.09f, 0.0f, 0.0f}})}, 0, 0},
        BuildCase{"APathOfOneNode", {Path({kStart})}, 0, 0},
        // 0..48 in two quads, then 48..100 in 24, 48 and 52.
        BuildCase{"TwoNodesMakeOneStrip", {FirstAtHead(Path({kStart, {48.0f, 0.0f, 0.0f}, kEnd}))}, 5, 0},
        // Without the middle node's flag: 2 quads, a gap, then the third
        // node's strip starts anew when the list reaches it.
        BuildCase{"AMiddleNodeWithoutTheFlagLeavesAGap",
                  {Flagged(Path({kStart, {48.0f, 0.0f, 0.0f}, {96.0f, 0.0f, 0.0f}, {144.0f, 0.0f, 0.0f}}),
                           {true, false, true})},
                  4, 0},
        BuildCase{"ASecondWaterPathGoesToMesh1", {Path({kStart, kEnd}, 8.0f, 50.0f, true)}, 0, 2},
        // A step of 0 or below: one quad to the node's end.
        BuildCase{"AZeroStepGivesOneQuad", {Path({kStart, kEnd}, 8.0f, 0.0f)}, 1, 0},
        BuildCase{"ANegativeStepGivesOneQuad", {Path({kStart, kEnd}, 8.0f, -5.0f)}, 1, 0}),
    [](const testing::TestParamInfo<BuildCase>& p) { return std::string(p.param.name); });

TEST_F(WaterSurfaces, EveryNodeIsBuiltOnceWhicheverOfAPathsNodesTheListReachesFirst) {
  // The list reaches the second node first: it makes a strip of its own,
  // and the first node's strip ends where that one begins; nothing is built
  // twice.
  Enter({Path({kStart, {48.0f, 0.0f, 0.0f}, {96.0f, 0.0f, 0.0f}})});
  EXPECT_EQ(Triangles(0), 2 * 4);
  for (const BezierNode& n : BezierNodes())
    EXPECT_TRUE(n.bVisited || !n.pNextInPath) << n.szName;
}

TEST_F(WaterSurfaces, AStripTakesANodesWidthFromItsFirstNewEdge) {
  std::string text = PathText(FirstAtHead(Path({kStart, {48.0f, 0.0f, 0.0f}, {96.0f, 0.0f, 0.0f}})));
  // The second node (written before the first) is twice as wide.
  const std::string second = "generate_river 1 8.000000";
  text.replace(text.find(second, text.find("bezier_node r2")), second.size(), "generate_river 1 16.000000");
  game.Write("maps/test.bzr", text);
  ASSERT_TRUE(ReadBezierNodes("maps\\test.bzr"));
  Water.OnEnterWorld();
  ASSERT_EQ(Triangles(0), 2 * 4);
  auto width = [](int v) { return math::Length(Vertex(0, v + 1).position - Vertex(0, v).position); };
  EXPECT_NEAR(width(4 * 1), 8.0f, 1e-3f) << "the first node's last edge";
  EXPECT_NEAR(width(4 * 2), 16.0f, 1e-3f) << "the second node's first new edge";
  EXPECT_NEAR(width(4 * 2 + 2), 8.0f, 1e-3f) << "its old edge is the first node's";
}

TEST_F(WaterSurfaces, AFullMeshLogsForEachNodeAndKeepsWhatFits) {
  // A step of a millimetre would need 100000 quads per node.
  Enter({Path({kStart, kEnd, {200.0f, 0.0f, 0.0f}, {300.0f, 0.0f, 0.0f}}, 8.0f, 0.001f)});
  EXPECT_EQ(Triangles(0), 2 * 9999);
  EXPECT_EQ(CountLogged("MAX_WATER_VERTICES exceeded!"), 3);
  EXPECT_NE(Water.m_Physics[0].pBody, nullptr);
}

TEST_F(WaterSurfaces, AWorldWithoutRiversMakesNoBodiesNoObjectsAndDrawsNothing) {
  const int bodies = Physics.m_dynamicsWorld->getNumCollisionObjects();
  Enter({});
  EXPECT_EQ(Triangles(0), 0);
  EXPECT_EQ(Triangles(1), 0);
  EXPECT_EQ(Physics.m_dynamicsWorld->getNumCollisionObjects(), bodies);
  EXPECT_EQ(WaterObjects(), 0);
  EXPECT_NE(Water.m_pCBsf[0], nullptr) << "the post-process stage binds it from world entry on";
  EXPECT_TRUE(Draws(RenderFrame(), "EWater::Render").empty());
}

TEST_F(WaterSurfaces, TheLevelFollowsTheWeatherAndRaisesTheSecondWater) {
  Enter({Path({kStart, kEnd}), Path({{0.0f, 0.0f, 50.0f}, {100.0f, 0.0f, 50.0f}}, 8.0f, 24.0f, true, 10)});
  Env.m_fWeather = 1.0f;
  Water.fLevel = 0.0f;
  Engine.m_fFrameTime = 0.5f;
  Engine.m_fEngineTime = 7.0f;
  Water.Update();
  // The offset uses the level of the frame before.
  WaterConstants c = Constants(1);
  EXPECT_FLOAT_EQ(c.fScrollU, 1.45f);
  EXPECT_FLOAT_EQ(c.fScrollV, 0.185f);
  EXPECT_FLOAT_EQ(c.fLevelOffset, -1.4f);
  EXPECT_FLOAT_EQ(c.fWorldTime, 7.0f);
  EXPECT_FLOAT_EQ(Water.fLevel, 0.01f);
  const WaterConstants first = Constants(0);
  EXPECT_FLOAT_EQ(first.fScrollU, 1.45f);
  EXPECT_EQ(first.fLevelOffset, 0.0f);

  // From 0.2, 40 seconds bring it to 1.0 and it stays there.
  Water.fLevel = 0.2f;
  Engine.m_fFrameTime = 0.1f;
  for (int i = 0; i < 399; ++i) Water.Update();
  EXPECT_LT(Water.fLevel, 1.0f);
  for (int i = 0; i < 20; ++i) Water.Update();
  EXPECT_EQ(Water.fLevel, 1.0f);
  c = Constants(1);
  EXPECT_NEAR(c.fLevelOffset, 0.0f, 1e-6f);
  EXPECT_GT(c.fScrollU, 1.45f) << "the scroll only grows";

  // And down again toward fair weather, without passing it.
  Env.m_fWeather = 0.5f;
  Engine.m_fFrameTime = 30.0f;
  Water.Update();
  EXPECT_EQ(Water.fLevel, 0.5f);
  EXPECT_NEAR(Constants(1).fLevelOffset, 1.4f * std::pow(1.0f, 0.45f) - 1.4f, 1e-6f);
  Water.Update();
  EXPECT_NEAR(Constants(1).fLevelOffset, 1.4f * std::pow(0.5f, 0.45f) - 1.4f, 1e-6f);
}

TEST_F(WaterSurfaces, ThePostProcessDrawTakesMesh0ThenMesh1WhileTheLevelIsAboveATenth) {
  Enter({Path({kStart, kEnd}), Path({{0.0f, 0.0f, 50.0f}, {100.0f, 0.0f, 50.0f}}, 8.0f, 50.0f, true, 10)});
  Water.Update();
  std::vector<const gpu::DrawCall*> draws = Draws(RenderFrame(), "EWater::Render");
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_TRUE(draws[0]->drawn) << draws[0]->refusal;
  EXPECT_EQ(draws[0]->count, 30u);
  EXPECT_EQ(draws[0]->indexBuffer, BufferId(Water.m_pIB[0]));
  EXPECT_EQ(draws[0]->indexFormat, gpu::Format::R32_UINT);
  EXPECT_EQ(draws[0]->Bound(gpu::Stage::Pixel, gpu::SlotKind::ConstantBuffer, 5), BufferId(Water.m_pCBsf[0]));
  EXPECT_EQ(draws[0]->Bound(gpu::Stage::Vertex, gpu::SlotKind::ConstantBuffer, 5), BufferId(Water.m_pCBsf[0]));
  EXPECT_EQ(draws[0]->Bound(gpu::Stage::Pixel, gpu::SlotKind::Resource, 1), IdOf(Renderer.m_pWaterNormal));
  EXPECT_EQ(draws[0]->Bound(gpu::Stage::Pixel, gpu::SlotKind::Resource, 2), IdOf(g_D3DMain.g_pSRView));
  EXPECT_EQ(draws[0]->Bound(gpu::Stage::Pixel, gpu::SlotKind::Resource, 7), IdOf(Renderer.m_pWaterFoam));
  EXPECT_EQ(draws[1]->count, 12u);
  EXPECT_EQ(draws[1]->indexBuffer, BufferId(Water.m_pIB[1]));
  EXPECT_EQ(draws[1]->Bound(gpu::Stage::Vertex, gpu::SlotKind::ConstantBuffer, 5), BufferId(Water.m_pCBsf[1]));

  Water.fLevel = 0.1f;
  draws = Draws(RenderFrame(), "EWater::Render");
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0]->count, 30u);

  g_Settings.DrawWater = 0;
  EXPECT_TRUE(Draws(RenderFrame(), "EWater::Render").empty());
  // The mirrors and the map still draw it, opaque and depth tested.
  const gpu::FrameRecord& simple = DrawFrame([](gpu::DeviceContext*) { Water.RenderSimple(); });
  draws = Draws(simple, "EWater::RenderSimple");
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0]->count, 30u);
  EXPECT_EQ(draws[0]->Bound(gpu::Stage::Pixel, gpu::SlotKind::Resource, 0), IdOf(Renderer.m_pWaterNormal));
}

TEST_F(WaterSurfaces, AWorldWhoseOnlyWaterIsTheSecondShowsNoneInThePostProcessDraw) {
  Enter({Path({kStart, kEnd}, 8.0f, 24.0f, true)});
  Water.fLevel = 1.0f;
  EXPECT_TRUE(Draws(RenderFrame(), "EWater::Render").empty());
}

TEST_F(WaterSurfaces, TheFastRenderPathDrawsOnlyInFastRender) {
  Enter({Path({kStart, kEnd})});
  const auto fast = [](gpu::DeviceContext* context) { Water.RenderFastRender(context); };
  EXPECT_TRUE(Draws(DrawFrame(fast), "EWater::RenderFastRender").empty());
  g_D3DMain.FastRender = true;
  const std::vector<const gpu::DrawCall*> draws = Draws(DrawFrame(fast), "EWater::RenderFastRender");
  g_D3DMain.FastRender = false;
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0]->count, 30u);
  EXPECT_EQ(draws[0]->Bound(gpu::Stage::Pixel, gpu::SlotKind::Resource, 2), IdOf(Renderer.m_pWaterFoam))
      << "the foam in place of the depth view";
}

TEST_F(WaterSurfaces, AMissingNormalTextureIsLoggedAndNothingIsDrawn) {
  Enter({Path({kStart, kEnd})});
  strTexture* normal = Renderer.m_pWaterNormal;
  Renderer.m_pWaterNormal = nullptr;
  const bool drew = !Draws(RenderFrame(), "EWater::Render").empty();
  const bool simpleDrew =
      !Draws(DrawFrame([](gpu::DeviceContext*) { Water.RenderSimple(); }), "EWater::RenderSimple").empty();
  Renderer.m_pWaterNormal = normal;
  EXPECT_FALSE(drew);
  EXPECT_FALSE(simpleDrew);
  EXPECT_EQ(CountLogged("BRAK normala wody!"), 2);

  strTexture* foam = Renderer.m_pWaterFoam;
  Renderer.m_pWaterFoam = nullptr;
  const bool foamless = !Draws(RenderFrame(), "EWater::Render").empty();
  Renderer.m_pWaterFoam = foam;
  EXPECT_FALSE(foamless);
  EXPECT_EQ(CountLogged("BRAK piany wody!"), 1);
}

TEST_F(WaterSurfaces, AFailedVertexBufferIsLoggedAndTheBodiesAreStillBuilt) {
  gpu::FailNth(gpu::Fault::Buffer, 1);
  Enter({Path({kStart, kEnd})});
  EXPECT_EQ(CountLogged("FAILED to create EWater m_pVB 0"), 1);
  EXPECT_EQ(Water.m_pVB[0], nullptr);
  EXPECT_EQ(Water.m_pCBsf[0], nullptr) << "the step stops at the failure";
  EXPECT_EQ(Triangles(0), 10);
  EXPECT_TRUE(DownRay(50.0f, 0.0f).found);
  Water.Update();  // no constant buffers: nothing to fill
  EXPECT_TRUE(Draws(RenderFrame(), "EWater::Render").empty());
}

// The engine deletes every object before the water leaves: the water then
// deletes no object that took a handle's slot since, and the deletion of
// its objects left the bodies to the water.
TEST_F(WaterSurfaces, LeavingAfterTheEngineDeletedEveryObjectSparesTheSlotsNewObject) {
  Enter({Path({kStart, kEnd}), Path({{0.0f, 0.0f, 50.0f}, {100.0f, 0.0f, 50.0f}}, 8.0f, 24.0f, true, 10)});
  const int bodies = Physics.m_dynamicsWorld->getNumCollisionObjects();
  HOBJECT first = Water.m_hWater[0];
  Engine.DeleteAllObjects();
  EXPECT_EQ(Physics.m_dynamicsWorld->getNumCollisionObjects(), bodies) << "the bodies are the water's";
  HOBJECT newcomer = Engine.CreateObject(OBJ_MESH, "prefabs\\special\\marker.x", 0, 0, nullptr, nullptr, nullptr);
  ASSERT_EQ(newcomer, first) << "the freed slot is taken again";
  Engine.SetObjectName(newcomer, "barn");
  Water.OnLeaveWorld();
  EXPECT_TRUE(newcomer->bUsed);
  EXPECT_STREQ(newcomer->szName, "barn");
  EXPECT_EQ(Physics.m_dynamicsWorld->getNumCollisionObjects(), bodies - 2);
  EXPECT_EQ(Water.m_hWater[0], nullptr);
  EXPECT_EQ(Water.m_Physics[1].pBody, nullptr);
  EXPECT_EQ(Water.m_pVB[0], nullptr);
  EXPECT_EQ(Triangles(0), 10) << "the meshes stay until the next entry";
}

TEST_F(WaterSurfaces, MakingTheBuffersAgainReleasesEveryOneMadeBefore) {
  Water.CreateBuffers();
  const uint32_t live = gpu::GetRecord().Live(gpu::ObjectKind::Buffer);
  Water.CreateBuffers();
  EXPECT_EQ(gpu::GetRecord().Live(gpu::ObjectKind::Buffer), live);
  Water.ReleaseBuffers();
  EXPECT_EQ(gpu::GetRecord().Live(gpu::ObjectKind::Buffer), live - 6);
}

TEST_F(WaterSurfaces, LeavingWhileTheObjectsStandDeletesThem) {
  Enter({Path({kStart, kEnd})});
  ASSERT_EQ(WaterObjects(), 1);
  Water.OnLeaveWorld();
  EXPECT_EQ(WaterObjects(), 0);
  EXPECT_FALSE(DownRay(50.0f, 0.0f).found);
}

}  // namespace
