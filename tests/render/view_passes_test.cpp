// The subset passes of the other views as the device's record shows them:
// water surfaces, the map screen, the cab mirrors, the environment probe
// and a building part dissolving; which objects each view keeps, at which
// detail level, with what bound.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/debug.h"
#include "engine/engine.h"
#include "platform/math/matrix.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/gpu_objects.h"
#include "render/render_states.h"
#include "render/renderer.h"
#include "render/shader_effects.h"
#include "render/shader_slots.h"
#include "render/subset_pass.h"
#include "tests/render/scene_fixture.h"
#include "ui/menu.h"

namespace {

using gpu::SlotKind;
using gpu::Stage;

// Each test places objects, runs one pass through RenderView and picks that pass's draw calls out
// of the returned record by pass name and, mostly, by texture name. The expectations therefore
// concern what reached the device, not the renderer's own bookkeeping.
class ViewPasses : public render_testing::SceneTest {
 protected:
  // Menu, Renderer and Camera are globals, so what a case sets would carry over into the next
  // test. A map zoom left at 3, for example, would let an object of radius 1.5 onto the menu's map
  // in a case that expects it to be dropped. The base fixture is torn down last.
  void TearDown() override {
    Menu.m_bActive = false;
    Renderer.m_fMapScreenZoom = 1.0f;
    Camera.m_vPosition = {};
    SceneTest::TearDown();
  }
  // One view's pass over the frame's texture lists.
  template <typename Pass>
  const gpu::FrameRecord& RenderView(Pass pass) {
    // The pass has to run between BeginFrame and EndFrame, since the record handed back is that of
    // the frame closed here. State a pass expects from its caller is therefore set inside the
    // callable, not before RenderView.
    BeginFrame();
    pass();
    return EndFrame();
  }
  // An object of one wooden subset at a distance, of a radius.
  HOBJECT Wooden(float distance, float radius) {
    // The first call makes the mesh and later calls reuse it, so two wooden objects in one test
    // share a vertex buffer and a texture and differ only in their own fields.
    HOBJECT o = Object(m_pWood ? m_pWood : (m_pWood = Mesh({"wood.dds"})), distance);
    o->fRadius = radius;
    // The box is two units wide and the world matrix is the identity, so for a test against the
    // box the object sits at the origin whatever distance was passed. The distance reaches the
    // object only through Object.
    o->localMin = {-1, -1, -1};
    o->localMax = {1, 1, 1};
    o->world = o->worldInverse = math::MatrixIdentity();
    // A test that wants the camera somewhere else must move it after this call, because every call
    // puts it back here.
    Camera.m_vPosition = {0, 50, 0};  // outside its box
    return o;
  }
  // Null until the first Wooden call. GoogleTest builds a new fixture object for each test, so the
  // mesh is never carried from one test to another.
  strMesh* m_pWood = nullptr;
};

// One row of the three tables below. The rows are filled by position, so the order of the fields
// matters: seven neighbouring bools would swap meaning without a compile error. The last field is
// the expected outcome; the others are input.
struct ViewCase {
  const char* name;
  float distance, radius;
  bool tree, vehicle, vehiclePart, instance, visible, placeholder, menu;
  float zoom;
  bool drawn;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name in failure messages
// instead of the bytes of the struct.
void PrintTo(const ViewCase& c, std::ostream* out) { *out << c.name; }

// The three classes add nothing to the fixture. They exist because GoogleTest ties a table of
// parameters to a suite, and each view needs its own table over the same row type.
class MapView : public ViewPasses, public testing::WithParamInterface<ViewCase> {};
class MirrorView : public ViewPasses, public testing::WithParamInterface<ViewCase> {};
class ProbeView : public ViewPasses, public testing::WithParamInterface<ViewCase> {};

// Spreads a row over the object and the two globals that the map's rules read. flags3 is replaced
// as a whole, so other bits in it are lost, while flags and flags2 change only in the one bit
// concerned. It must run before the pass, and TearDown undoes the global part.
void Shape(HOBJECT o, const ViewCase& c) {
  o->bTree = c.tree;
  o->flags3 = (c.vehicle ? 0x800u : 0u) | (c.vehiclePart ? 0x2000u : 0u);
  o->bInstance = c.instance;
  if (!c.visible) o->flags &= ~FLAG_VISIBLE;
  if (c.placeholder) o->flags2 |= 0x08000000;
  Menu.m_bActive = c.menu;
  Renderer.m_fMapScreenZoom = c.zoom;
}

// The map shows the farm from above: no trees, vehicles, their parts or
// instanced objects; small objects only in the menu's map, smaller still
// zoomed in; far ones only in the menu's.
TEST_P(MapView, KeepsTheObjectsOfTheFarmFromAbove) {
  const ViewCase& c = GetParam();
  Shape(Wooden(c.distance, c.radius), c);
  // Taken after the object is set up and right before the pass, so the comparison below sees only
  // what the pass itself adds.
  const uint32_t counted = Debug.m_nSwitchedSubsets;
  const auto draws = Draws(RenderView([] { Renderer.RenderMeshesMap(); }), "RenderMeshesMap", "wood.dds");
  // An assertion rather than an expectation, because the checks further down index draws[0] and
  // must not run on an empty list.
  ASSERT_EQ(draws.size(), c.drawn ? 1u : 0u);
  EXPECT_EQ(Debug.m_nSwitchedSubsets, counted) << "the map's subsets are not counted";
  if (!c.drawn) return;
  // A kept object must also be drawn the map's way: the simple pixel shader, the simple matrices
  // at the vertex stage, the parameters belonging to its own texture, and a depth state that both
  // tests and writes.
  EXPECT_EQ(draws[0]->StageOf(Stage::Pixel).entry, "PSSimple");
  EXPECT_EQ(draws[0]->Bound(Stage::Vertex, SlotKind::ConstantBuffer, kSlotCBMatrices), BufferId(CBMatricesSimple));
  EXPECT_EQ(draws[0]->Bound(Stage::Pixel, SlotKind::ConstantBuffer, kSlotCBTextureParams),
            BufferId(Renderer.FindTexture("wood.dds")->params));
  EXPECT_EQ(draws[0]->depthStencil, g_EffectTable.m_States.testAndWrite->Id());
}

// AHouse is the baseline, and each row for a kind of object changes one field of it, so a failing
// row points at one rule. The size and distance rows come in groups: radius 3 is dropped outside
// the menu and kept inside it, radius 1.5 is dropped in the menu at zoom 1 and kept at zoom 3, and
// distance 810 is kept only in the menu.
INSTANTIATE_TEST_SUITE_P(
    Cases, MapView,
    testing::Values(ViewCase{"AHouse", 100, 5, false, false, false, false, true, false, false, 1, true},
                    ViewCase{"ATree", 100, 5, true, false, false, false, true, false, false, 1, false},
                    ViewCase{"AVehicle", 100, 5, false, true, false, false, true, false, false, 1, false},
                    ViewCase{"AVehiclePart", 100, 5, false, false, true, false, true, false, false, 1, false},
                    ViewCase{"AnInstancedObject", 100, 5, false, false, false, true, true, false, false, 1, false},
                    ViewCase{"RadiusThreeOutsideTheMenu", 100, 3, false, false, false, false, true, false, false, 1,
                             false},
                    ViewCase{"RadiusThreeInTheMenu", 100, 3, false, false, false, false, true, false, true, 1, true},
                    ViewCase{"RadiusOneAndAHalfInTheMenu", 100, 1.5f, false, false, false, false, true, false, true, 1,
                             false},
                    ViewCase{"RadiusOneAndAHalfZoomedIn", 100, 1.5f, false, false, false, false, true, false, true, 3,
                             true},
                    ViewCase{"BeyondEightHundred", 810, 5, false, false, false, false, true, false, false, 1, false},
                    ViewCase{"BeyondEightHundredInTheMenu", 810, 5, false, false, false, false, true, false, true, 1,
                             true}),
    [](const testing::TestParamInfo<ViewCase>& p) { return p.param.name; });

// A mirror leaves out what is small for its distance, what is far, hidden
// or a placeholder of the world file.
TEST_P(MirrorView, KeepsWhatIsLargeEnoughForItsDistance) {
  const ViewCase& c = GetParam();
  Shape(Wooden(c.distance, c.radius), c);
  // Only the number of draws is checked here, so a plain expectation on it is enough.
  const auto draws = Draws(RenderView([] { Renderer.RenderMeshesMirror(); }), "RenderMeshesMirror", "wood.dds");
  EXPECT_EQ(draws.size(), c.drawn ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MirrorView,
    testing::Values(ViewCase{"NearAndSmall", 10, 0.5f, false, false, false, false, true, false, false, 1, true},
                    ViewCase{"Beyond15AndSmall", 16, 0.9f, false, false, false, false, true, false, false, 1, false},
                    ViewCase{"Beyond50RadiusBelowTwo", 60, 1.5f, false, false, false, false, true, false, false, 1,
                             false},
                    ViewCase{"Beyond100RadiusBelowEight", 120, 7, false, false, false, false, true, false, false, 1,
                             false},
                    ViewCase{"Beyond100RadiusEight", 120, 8, false, false, false, false, true, false, false, 1, true},
                    ViewCase{"BeyondSixHundred", 620, 10, false, false, false, false, true, false, false, 1, false},
                    ViewCase{"AVehicle", 10, 2, false, true, false, false, true, false, false, 1, true},
                    ViewCase{"Hidden", 10, 2, false, false, false, false, false, false, false, 1, false},
                    ViewCase{"APlaceholder", 10, 2, false, false, false, false, true, true, false, 1, false}),
    [](const testing::TestParamInfo<ViewCase>& p) { return p.param.name; });

// The probe shows trees and vehicles alone, large enough for their
// distance, nothing beyond 160.
TEST_P(ProbeView, ShowsTreesAndVehiclesLargeEnoughForTheirDistance) {
  const ViewCase& c = GetParam();
  Shape(Wooden(c.distance, c.radius), c);
  const auto draws = Draws(RenderView([] {
                             gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
                             // The cube matrices are bound by the caller, for both the vertex and
                             // the geometry stage, before the pass starts. The test plays that
                             // caller.
                             for (Stage stage : {Stage::Vertex, Stage::Geometry})
                               context->SetConstantBuffers(stage, kSlotCBMatricesCubeProbe, 1, &CBMatricesCube);
                             Renderer.RenderMeshesEnvProbe();
                           }),
                           "RenderMeshesEnvProbe", "wood.dds");
  // One draw per kept object is expected: a pass that went over the cube face by face would record
  // six.
  ASSERT_EQ(draws.size(), c.drawn ? 1u : 0u);
  if (c.drawn) {
    EXPECT_EQ(draws[0]->StageOf(Stage::Geometry).entry, "GSCube") << "all six faces at once";
  }
}

// AHouse has the size and distance of the near tree and vehicle and is still dropped, so the kind
// of object decides first; the vehicle part bit alone does not count as a vehicle. At distance 25
// radius 7 fails and 8 passes. Beyond160 uses radius 40 to show that no size makes up for that
// distance.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProbeView,
    testing::Values(ViewCase{"ANearTree", 10, 3, true, false, false, false, true, false, false, 1, true},
                    ViewCase{"ANearVehicle", 10, 3, false, true, false, false, true, false, false, 1, true},
                    ViewCase{"AHouse", 10, 3, false, false, false, false, true, false, false, 1, false},
                    ViewCase{"AVehiclePartAlone", 10, 3, false, false, true, false, true, false, false, 1, false},
                    ViewCase{"RadiusBelowTwo", 10, 1.9f, true, false, false, false, true, false, false, 1, false},
                    ViewCase{"Beyond20RadiusBelowEight", 25, 7, true, false, false, false, true, false, false, 1,
                             false},
                    ViewCase{"Beyond20RadiusEight", 25, 8, true, false, false, false, true, false, false, 1, true},
                    ViewCase{"Beyond30RadiusBelowTen", 40, 9, true, false, false, false, true, false, false, 1, false},
                    ViewCase{"Beyond60RadiusBelowSixteen", 70, 15, true, false, false, false, true, false, false, 1,
                             false},
                    ViewCase{"Beyond160", 161, 40, true, false, false, false, true, false, false, 1, false},
                    ViewCase{"Hidden", 10, 3, true, false, false, false, false, false, false, 1, false}),
    [](const testing::TestParamInfo<ViewCase>& p) { return p.param.name; });

// The probe never shows the object the camera is inside of.
TEST_F(ViewPasses, TheProbeLeavesOutTheObjectAroundTheCamera) {
  HOBJECT tree = Wooden(1, 5);
  tree->bTree = true;
  // Moved after Wooden, which had put the camera at height 50. Height 0.5 lies inside the box,
  // which reaches from -1 to 1. The tree is near and has radius 5, so its size and distance give
  // no other reason to leave it out: the table above keeps radius 3 at distance 10.
  Camera.m_vPosition = {0, 0.5f, 0};
  const auto draws = Draws(RenderView([] {
                             gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
                             for (Stage stage : {Stage::Vertex, Stage::Geometry})
                               context->SetConstantBuffers(stage, kSlotCBMatricesCubeProbe, 1, &CBMatricesCube);
                             Renderer.RenderMeshesEnvProbe();
                           }),
                           "RenderMeshesEnvProbe");
  EXPECT_TRUE(draws.empty());
}

// The map and the probe draw the coarsest level a mesh has, the mirror the
// first.
TEST_F(ViewPasses, SpecialViewsDrawTheCoarseLevels) {
  // All three levels use the same texture, so the filter by texture finds the draw whichever level
  // was chosen, and the vertex buffer then tells which one it was.
  strMesh* base = Mesh({"wood.dds"});
  strMesh* first = Mesh({"wood.dds"});
  strMesh* second = Mesh({"wood.dds"});
  base->pLod1 = first;
  base->pLod2 = second;
  HOBJECT o = Object(base, 10);
  o->fRadius = 5;
  o->bTree = true;
  Camera.m_vPosition = {0, 50, 0};
  // Gives 0 unless the pass made exactly one draw, so a missing or doubled draw shows up as a
  // wrong buffer instead of an access past the list.
  auto drawnBuffer = [&](auto pass, const char* name) {
    const auto draws = Draws(RenderView(pass), name, "wood.dds");
    return draws.size() == 1 ? draws[0]->vertexBuffers.at(0).buffer : 0u;
  };
  EXPECT_EQ(drawnBuffer([] { Renderer.RenderMeshesMirror(); }, "RenderMeshesMirror"), BufferId(first->pVB));
  // The map leaves trees out, so the same object has to stop being one before the second pass.
  o->bTree = false;
  EXPECT_EQ(drawnBuffer([] { Renderer.RenderMeshesMap(); }, "RenderMeshesMap"), BufferId(second->pVB));
  // Unlinks the levels before the fixture is torn down, so base no longer refers to the other two
  // meshes.
  base->pLod1 = base->pLod2 = nullptr;
}

// Water surfaces alone are drawn, blended, with the effect the water
// render made current; a glowing texture on the way asks for the lamps'
// pass.
TEST_F(ViewPasses, WaterObjectsAreTheWaterSurfacesAlone) {
  // The pond and the next object are alike in mesh, texture, distance and radius. Only bWater
  // separates them, so the single draw below shows that the flag does the selecting.
  HOBJECT pond = Wooden(10, 5);
  pond->bWater = true;
  Wooden(10, 5);
  Object(Mesh({"lamp.dds"}));
  // Cleared first, so that finding it true at the end proves the pass met the texture of the lamp
  // object and raised the request.
  Renderer.m_bFbiamTextures = false;
  const auto draws = Draws(RenderView([] {
                             gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
                             // The pass does not choose its own effect: input layout, effect and
                             // scene constants come from the caller and must be set before the
                             // call. The WaterPS check below confirms that the pass kept the
                             // current effect.
                             context->IASetInputLayout(g_pArVertexLayout);
                             SetEffect(context, EffectId(Fx::WaterMesh));
                             BindSceneConstants(context, {Stage::Vertex, Stage::Pixel}, {Stage::Pixel});
                             Renderer.RenderWaterObjects(context);
                           }),
                           "RenderWaterObjects");
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0]->vertexBuffers.at(0).buffer, BufferId(pond->pStrMesh->pVB));
  EXPECT_EQ(draws[0]->StageOf(Stage::Pixel).entry, "WaterPS");
  EXPECT_EQ(draws[0]->blend, g_EffectTable.m_States.alpha2->Id());
  EXPECT_TRUE(Renderer.m_bFbiamTextures);
}

// A building part under repair: only the part's own subsets, of the
// variant's textures, at the placement object, with the dissolve pattern;
// the old part and the new one with their effects; nothing without a part.
TEST_F(ViewPasses, ABuildingPartDissolvesAtItsPlacement) {
  // The part has one subset for each of the three variants, so a pass that ignored the variant
  // would make three draws instead of one. The placement has a mesh of its own with another
  // texture, which makes it visible if the wrong object's geometry were drawn.
  HOBJECT part = Object(Mesh({"wood.dds", "leaf.dds", "glass.dds"}));
  HOBJECT placement = Object(Mesh({"board.dds"}));
  Object(Mesh({"wood.dds"}));  // another object of the same texture
  strTexture* dissolve = Renderer.m_pDissolve;
  // Stands in as the dissolve pattern, so that the check of that slot compares against a known
  // texture; the previous pointer is put back at the end.
  Renderer.m_pDissolve = Renderer.FindTexture("paint.dds");
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  // Holds a pointer to a member function, so one loop can drive the three passes. The old flag
  // picks the shader family: true expects the Pod entries, false the Nad ones.
  struct Run {
    void (ERenderer::*pass)(gpu::DeviceContext*, StrObject*, StrObject*, bool);
    bool old;
    const char* texture;
    const char* vertex;
    const char* pixel;
  };
  const Run runs[] = {
      {&ERenderer::RenderChangeOpaque, true, "wood.dds", "VSPod", "PSPod"},
      {&ERenderer::RenderChangeOpaque, false, "wood.dds", "VSNad", "PSNad"},
      {&ERenderer::RenderChangeTransparent, true, "leaf.dds", "VSPod", "PSPodTransparent"},
      {&ERenderer::RenderChangeTranslucent, false, "glass.dds", "VSNad", "PSNadTranslucent"},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.pixel);
    const auto& frame = RenderView([&] { (Renderer.*run.pass)(context, part, placement, run.old); });
    const auto draws = Draws(frame, "RenderChange");
    ASSERT_EQ(draws.size(), 1u) << "the part's one subset of the variant";
    const gpu::DrawCall& d = *draws[0];
    EXPECT_EQ(d.Bound(Stage::Pixel, SlotKind::Resource, 0), IdOf(Renderer.FindTexture(run.texture)));
    EXPECT_EQ(d.StageOf(Stage::Vertex).entry, run.vertex);
    EXPECT_EQ(d.StageOf(Stage::Pixel).entry, run.pixel);
    EXPECT_EQ(d.Bound(Stage::Pixel, SlotKind::Resource, kTextureSlotDissolve), IdOf(Renderer.m_pDissolve));
    EXPECT_EQ(d.vertexBuffers.at(0).buffer, BufferId(part->pStrMesh->pVB));
  }
  // The placement is still given here, so the empty result comes from the null part alone.
  EXPECT_TRUE(Draws(RenderView([&] { Renderer.RenderChangeOpaque(context, nullptr, placement, true); }),
                    "RenderChange")
                  .empty());
  Renderer.m_pDissolve = dissolve;
}

}  // namespace
