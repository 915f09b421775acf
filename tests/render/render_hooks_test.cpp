// The engine's passes over the finished scene as the device's record shows
// them: the load overlays after the sky, then the effects pass in its order
// (the crane hook's objects in a flat colour, translucent surfaces with a
// second run for bales, the glow of lit lamps), and the frame render that
// reaches them after the scene.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/action_params.h"
#include "engine/engine.h"
#include "physics/physics.h"
#include "physics/truck.h"
#include "physics/vehicle_dsc.h"
#include "player/player.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/post_process.h"
#include "render/render_states.h"
#include "render/renderer.h"
#include "render/shader_effects.h"
#include "render/shader_slots.h"
#include "tests/render/scene_fixture.h"
#include "ui/panel.h"
#include "world/env.h"

namespace {

using gpu::SlotKind;
using gpu::Stage;

class Hooks : public render_testing::SceneTest {
 protected:
  void TearDown() override {
    for (gpu::Buffer* b : m_Buffers) b->Release();
    SceneTest::TearDown();
  }
  // The scene, then the sky pass and the effects pass over it.
  const gpu::FrameRecord& RenderWithHooks() {
    gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
    BeginFrame();
    Renderer.RenderScene(context);
    Engine.RenderSkyPass(context);
    Engine.RenderEffectsPass(context);
    return EndFrame();
  }
  // The passes that drew, in their order, each once per run of draws; the
  // post-processing's own passes around them are left out.
  static std::vector<std::string> PassOrder(const gpu::FrameRecord& frame) {
    std::vector<std::string> out;
    for (const gpu::DrawCall& d : frame.draws)
      if (!InTheChain(d.pass) && (out.empty() || out.back() != d.pass)) out.push_back(d.pass);
    return out;
  }
  // A vehicle load's rash buffer.
  gpu::Buffer* RashBuffer() {
    gpu::BufferDesc desc;
    desc.byteWidth = 32;
    desc.usage = gpu::Usage::Dynamic;
    desc.bindFlags = gpu::BIND_CONSTANT_BUFFER;
    desc.cpuAccessFlags = gpu::CPU_ACCESS_WRITE;
    gpu::Buffer* buffer = nullptr;
    EXPECT_EQ(g_D3DMain.g_pd3dDevice->CreateBuffer(&desc, nullptr, &buffer), S_OK);
    m_Buffers.push_back(buffer);
    return buffer;
  }

  std::vector<gpu::Buffer*> m_Buffers;
};

// A load overlay is drawn after the sky, blended over the scene without
// writing depth, with its own rash buffer; one without an amount or without
// its buffer is not.
TEST_F(Hooks, LoadOverlaysAreDrawnAfterTheSkyWithTheirBuffer) {
  strMesh* mesh = Mesh({"wood.dds"});
  HOBJECT shown = Object(mesh);
  HOBJECT empty = Object(mesh);
  HOBJECT unbuffered = Object(mesh);
  for (HOBJECT o : {shown, empty, unbuffered}) o->bRashOverlay = true;
  shown->fRashOverlayAmount = unbuffered->fRashOverlayAmount = 0.5f;
  shown->pCBRash = RashBuffer();
  empty->pCBRash = RashBuffer();

  const gpu::FrameRecord& frame = RenderWithHooks();
  EXPECT_TRUE(Draws(frame, "RenderMeshesOpaque").empty());
  const auto overlays = Draws(frame, "RenderMeshesRashOverlay", "wood.dds");
  ASSERT_EQ(overlays.size(), 1u);
  const gpu::DrawCall& d = *overlays[0];
  EXPECT_EQ(d.Bound(Stage::Vertex, SlotKind::ConstantBuffer, kSlotCBRash), BufferId(shown->pCBRash));
  EXPECT_EQ(d.Bound(Stage::Pixel, SlotKind::ConstantBuffer, kSlotCBRash), BufferId(shown->pCBRash));
  EXPECT_EQ(d.StageOf(Stage::Vertex).entry, "RashVS");
  EXPECT_EQ(d.blend, g_EffectTable.m_States.alpha2->Id());
  EXPECT_EQ(d.depthStencil, g_EffectTable.m_States.testOnly->Id());
  EXPECT_EQ(d.rasterizer, g_EffectTable.m_States.cullNone->Id());
}

// After the opaque scene: the load on the driven crane's hook in a flat
// colour where a placing would put it, translucent surfaces, a second run
// for bales, the lamps.
TEST_F(Hooks, TheEffectsPassDrawsInItsOrder) {
  HOBJECT crane = Object(Mesh({"wood.dds", "board.dds"}));
  HOBJECT load = Object(Mesh({"metal.dds"}));
  load->bDrawn = false;  // the hook's load is drawn by the hook alone
  auto dsc = std::make_unique<VehicleDsc>();
  dsc->HDS = 1;
  dsc->iCraneAttachment = 0;
  auto truck = std::make_unique<HTRUCK>();
  truck->pDsc = dsc.get();
  truck->hAttachments[0] = crane;
  truck->hCraneHook = load;
  crane->hTruck = truck.get();
  Player.m_bDrive = true;
  Player.m_hObject = crane;
  strMesh* glass = Mesh({"glass.dds"});
  Object(glass);
  HOBJECT bale = Object(glass);
  bale->bBale = true;
  bale->fShaderValue = 0.25f;
  Object(Mesh({"lamp.dds"}));
  Env.m_fHour = 23.0f;
  Env.m_Pory[Env.m_dwPora].pSkyTexture = Renderer.FindTexture("board.dds");

  const gpu::FrameRecord& frame = RenderWithHooks();
  EXPECT_EQ(PassOrder(frame),
            (std::vector<std::string>{"RenderMeshesOpaque", "RenderObjectColor", "RenderTranslucentSubsets",
                                      "RenderTranslucentSubsets bale wrap", "RenderMeshesFbiam"}));
  const auto colour = Draws(frame, "RenderObjectColor");
  ASSERT_EQ(colour.size(), 1u) << "the load's one subset";
  EXPECT_EQ(colour[0]->vertexBuffers.at(0).buffer, BufferId(load->pStrMesh->pVB));
  EXPECT_EQ(colour[0]->StageOf(Stage::Pixel).entry, "PSKolor");
  const auto translucent = Draws(frame, "RenderTranslucentSubsets");
  ASSERT_EQ(translucent.size(), 1u);
  EXPECT_EQ(translucent[0]->Bound(Stage::Pixel, SlotKind::Resource, kTextureSlotSky),
            IdOf(Env.m_Pory[Env.m_dwPora].pSkyTexture))
      << "the sky reflected";
  EXPECT_EQ(Draws(frame, "RenderTranslucentSubsets bale wrap").size(), 1u);
  EXPECT_FLOAT_EQ(Renderer.m_TempCB.y, 0.25f) << "the bale's wrap value";
  EXPECT_EQ(Draws(frame, "RenderMeshesFbiam", "lamp.dds").size(), 1u);

  bale->bBale = false;  // without bales there is no second run
  EXPECT_EQ(Draws(RenderWithHooks(), "RenderTranslucentSubsets").size(), 2u);
  EXPECT_TRUE(Draws(gpu::GetRecord().lastFrame, "RenderTranslucentSubsets bale wrap").empty());
  Player.m_bDrive = false;
  Player.m_hObject = nullptr;
  crane->hTruck = nullptr;
  Env.m_Pory[Env.m_dwPora].pSkyTexture = nullptr;
}

struct LampCase {
  const char* name;
  float hour;
  bool vehicle, usable, needsEngine, engineRunning;
  bool action, switched, lightOn;
  bool glows;
};
void PrintTo(const LampCase& c, std::ostream* out) { *out << c.name; }

class Lamps : public Hooks, public testing::WithParamInterface<LampCase> {};

// A lamp texture glows at night; on a usable vehicle whose lamps need the
// engine only while it runs; with a switched light only while it is on;
// with an action record that switches no light always.
TEST_P(Lamps, GlowWhileTheirLampIsLit) {
  const LampCase& c = GetParam();
  HOBJECT o = Object(Mesh({"lamp.dds"}));
  HTRUCK truck;
  truck.bUsable = c.usable;
  truck.bLampsNeedEngine = c.needsEngine;
  truck.bEngineOn = c.engineRunning;
  if (c.vehicle) o->hTruck = &truck;
  if (c.action) {
    o->pActionParams = std::make_unique<StrActionParams>();
    o->pActionParams->nSwitchLight = c.switched ? 1 : 0;
    o->bLightOn = c.lightOn;
  }
  Env.m_fHour = c.hour;
  EXPECT_EQ(Draws(RenderWithHooks(), "RenderMeshesFbiam").size(), c.glows ? 1u : 0u);
  o->hTruck = nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Lamps,
    testing::Values(LampCase{"Before5", 4.9f, false, false, false, false, false, false, false, true},
                    LampCase{"At5", 5.0f, false, false, false, false, false, false, false, false},
                    LampCase{"At20", 20.0f, false, false, false, false, false, false, false, false},
                    LampCase{"After20", 20.1f, false, false, false, false, false, false, false, true},
                    LampCase{"UsableVehicleEngineOff", 12.0f, true, true, true, false, false, false, false, false},
                    LampCase{"UsableVehicleEngineOn", 12.0f, true, true, true, true, false, false, false, true},
                    LampCase{"VehicleNotUsable", 12.0f, true, false, true, false, false, false, false, true},
                    LampCase{"LampsWithoutTheEngine", 12.0f, true, true, false, false, false, false, false, true},
                    LampCase{"SwitchedLightOff", 23.0f, false, false, false, false, true, true, false, false},
                    LampCase{"SwitchedLightOn", 12.0f, false, false, false, false, true, true, true, true},
                    LampCase{"ActionWithoutASwitchedLightByDay", 12.0f, false, false, false, false, true, false, false,
                             true}),
    [](const testing::TestParamInfo<LampCase>& p) { return p.param.name; });

// What the frame render runs around its world: the camera hook ties the
// camera to the object pair; the engine's scene and, through the
// post-processing, the sky and effects passes then draw the hooks in their
// order (here with the requests the opaque pass would have raised).
TEST_F(Hooks, TheCameraHookAndTheEngineSceneDrawTheHooksInTheirOrder) {
  PostProcess.CreateResources();
  ASSERT_TRUE(PostProcess.m_bSetupComplete);
  HOBJECT overlay = Object(Mesh({"wood.dds"}));
  overlay->bRashOverlay = true;
  overlay->fRashOverlayAmount = 1.0f;
  overlay->pCBRash = RashBuffer();
  Object(Mesh({"lamp.dds", "wood.dds"}));
  Env.m_fHour = 2.0f;
  HOBJECT eye = &Engine.m_Objects[FIRST_SKINNED_SLOT - 1];
  HOBJECT barn = &Engine.m_Objects[FIRST_SKINNED_SLOT - 2];
  eye->bUsed = barn->bUsed = true;
  eye->position = {0, 2, 0};
  barn->position = {0, 2, 50};
  Engine.SetCameraObject(eye, barn);
  Engine.m_bWorldLoaded = true;
  Renderer.BuildTextureLists();
  Renderer.m_bRashOverlayObjects = Renderer.m_bFbiamTextures = true;

  Engine.UpdateCamera();
  EXPECT_TRUE(Engine.m_bCameraTiedToObject);
  EXPECT_TRUE(Panel.m_bCameraTied);
  EXPECT_EQ(Camera.m_vPosition.y, 2.0f);
  BeginFrame();
  Engine.Render(g_D3DMain.g_pImmediateContext);
  PostProcess.Render(g_D3DMain.g_pImmediateContext);
  EXPECT_EQ(PassOrder(EndFrame()), (std::vector<std::string>{"RenderMeshesRashOverlay", "RenderMeshesFbiam"}));
  Engine.SetCameraObject(nullptr, nullptr);
  eye->bUsed = barn->bUsed = false;
  PostProcess.Release();
}

}  // namespace
