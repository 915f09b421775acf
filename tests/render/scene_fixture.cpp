/*
 * Builds small scenes in the engine's own object array and draws them through the renderer, so
 * tests can look at the recorded draw calls. SetUp writes textures, shaders and a script to the
 * game folder before the device starts. Tests then make meshes, place objects that use them and
 * render a frame, either whole or between BeginFrame and EndFrame. The engine, renderer and mesh
 * manager are global, so TearDown has to undo what a test left in them.
 */
#include "tests/render/scene_fixture.h"

#include "render/d3dmain.h"
#include "render/render_states.h"
#include "render/renderer.h"
#include "render/shader_effects.h"

namespace render_testing {

namespace {

constexpr const char* kTextures[] = {"wood.dds",  "rock.dds",  "leaf.dds",        "glass.dds", "board.dds",
                                     "paint.dds", "metal.dds", "paint_dirty.dds", "ghost.dds", "skin.dds",
                                     "lamp.dds"};

}  // namespace

// The order matters: files and script come before Start, and the effects and buffers come after
// it, because they need the device.
void SceneTest::SetUp() {
  TextureTest::SetUp();
  CopyGameShaders(game);
  Dds("textures/system_white.dds", 4, 4);
  for (const char* name : kTextures) Dds(std::string("textures/") + name, 4, 4);
  Script("textures.txt",
         "texture rock.dds\nbTessellate 16 64 0.2\n"
         "texture leaf.dds\ntransparent\n"
         "texture glass.dds\ntranslucent\n"
         "texture board.dds\n2sided\n"
         "texture ghost.dds\ndo_not_render\n"
         "texture skin.dds\ntransparent\n"
         "texture lamp.dds\nfbiam\n");
  Start();
  CreateEffects();
  Engine.CreateWorldCBs(g_D3DMain.g_pd3dDevice);
  Renderer.OnEnterWorld();
  Renderer.ResetPassFlags();
}

// Objects are taken off their textures while their slots are still filled, and only then are the
// slots reset. The base fixture goes last, after the meshes and world buffers made on top of it.
void SceneTest::TearDown() {
  // The next test's objects start afresh: a kept rash buffer pointer would
  // name a buffer released with this test.
  for (int i = 0; i < m_nObjects; ++i) Renderer.RemoveObjectFromTextures(&Engine.m_Objects[i]);
  // Lights and projectors a test put in their slots go too.
  for (StrObject& o : Engine.m_Objects)
    if (o.bUsed || &o < Engine.m_Objects + m_nObjects) o = StrObject{};
  Renderer.RemoveSkinMeshFromTextures(&m_Skin);
  MeshMgr.DeleteAllMeshes();
  Engine.ReleaseWorldCBs();
  TextureTest::TearDown();
}

strMesh* SceneTest::Mesh(const std::vector<std::string>& textures) {
  strMesh* mesh = MeshMgr.AllocMesh();
  const int n = static_cast<int>(textures.size());
  mesh->dwSubsets = n;
  mesh->szSubsetTexture = textures;
  mesh->dwVertices = 3 * n;
  mesh->dwIndices = n;
  mesh->pArVertex = std::make_unique<AR_VERTEX[]>(3 * n);
  mesh->pIndices = std::make_unique<uint32_t[]>(3 * n);
  // Indices count from the start of their own subset: subset 2 owns vertices 6 to 8, yet its
  // indices are 0, 1 and 2. A draw therefore has to add dwSubsetVertexStart.
  for (int s = 0; s < n; ++s) {
    mesh->dwSubsetVertexStart[s] = 3 * s;
    mesh->dwSubsetVertexCount[s] = 3;
    mesh->dwSubsetFaceStart[s] = s;
    mesh->dwSubsetFaceCount[s] = 1;
    for (int i = 0; i < 3; ++i) mesh->pIndices[3 * s + i] = static_cast<uint32_t>(i);
  }
  MeshMgr.CreateVideoObjects(mesh, false);
  return mesh;
}

// Takes the next slot of the engine's array, so the handle points into that array and is valid
// until TearDown resets the slot. Entry 2 of the detail arrays is the base mesh, shown here at
// full fade.
HOBJECT SceneTest::Object(strMesh* mesh, float distance) {
  StrObject& o = Engine.m_Objects[m_nObjects++];
  o.bUsed = true;
  o.type = OBJ_MESH;
  o.pStrMesh = mesh;
  o.flags = FLAG_VISIBLE;
  o.bDrawn = true;
  o.fCameraDistance = distance;
  o.fRadius = 1.0f;
  o.bLodVisible[2] = true;
  o.fLodFade[2] = 1.0f;
  for (int s = 0; s < mesh->dwSubsets; ++s)
    mesh->hSubsetTexture[s] = Renderer.AddMeshTexture(mesh->szSubsetTexture[s].c_str(), &o, s);
  return &o;
}

void SceneTest::BeginFrame() {
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  Renderer.BuildTextureLists();
  ResetRenderStateCache();
  Renderer.PrepareFrame();
  context->OMSetRenderTargets(1, &g_D3DMain.g_pRenderTargetView, g_D3DMain.g_pDepthStencilView);
  const gpu::Viewport screen{0, 0, 1280, 720, 0, 1};
  context->RSSetViewports(1, &screen);
  context->IASetPrimitiveTopology(gpu::Topology::TriangleList);
  Renderer.m_bMeshDrawn = true;
}

// Present closes the frame, so its draws are read from lastFrame. The returned reference names
// that same record, and the next frame's present changes what it shows.
const gpu::FrameRecord& SceneTest::EndFrame() {
  g_D3DMain.g_pSwapChain->Present(0, 0);
  const gpu::FrameRecord& frame = gpu::GetRecord().lastFrame;
  for (const gpu::DrawCall& d : frame.draws) EXPECT_TRUE(d.drawn) << d.pass << ": " << d.refusal;
  return frame;
}

const gpu::FrameRecord& SceneTest::RenderFrame() {
  BeginFrame();
  Renderer.RenderScene(g_D3DMain.g_pImmediateContext);
  return EndFrame();
}

// The pointers lead into the given frame and are good only as long as its record is unchanged.
// Without a texture name, every draw of the pass matches.
std::vector<const gpu::DrawCall*> SceneTest::Draws(const gpu::FrameRecord& frame, const std::string& pass,
                                                   const char* texture) {
  std::vector<const gpu::DrawCall*> out;
  for (const gpu::DrawCall& d : frame.draws)
    if (d.pass == pass &&
        (!texture || d.Bound(gpu::Stage::Pixel, gpu::SlotKind::Resource, 0) == IdOf(Renderer.FindTexture(texture))))
      out.push_back(&d);
  return out;
}

}  // namespace render_testing
