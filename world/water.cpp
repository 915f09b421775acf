/*
 * Turns the river nodes of the bezier paths into flat ribbons of quads, sorted into two meshes,
 * and draws them, with Bullet bodies lying below. World entry needs its order: the buffers first,
 * then the surface that fills the arrays and uploads them, then the bodies, which read the
 * finished counts and positions. The arrays on the processor side live as long as the object and
 * are shared: the graphics upload copies from them, while the bodies keep pointing into them.
 * Update moves the scroll and the level and writes them to the constant buffers, which the draw
 * methods bind.
 */
#include "world/water.h"

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/core/console.h"
#include "engine/core/orientation.h"
#include "engine/core/settings.h"
#include "engine/core/strings.h"
#include "engine/engine.h"
#include "people/bezier_nodes.h"
#include "physics/physics.h"
#include "render/d3dmain.h"
#include "render/env_probe.h"
#include "render/fx.h"
#include "render/mesh_mgr.h"
#include "render/post_process.h"
#include "render/render_states.h"
#include "render/renderer.h"
#include "render/shader_effects.h"
#include "render/shader_slots.h"
#include "render/simple_camera.h"
#include "render/subset_pass.h"
#include "world/env.h"

EWater Water;

namespace {

constexpr const char* kMarkerMesh = "prefabs\\special\\marker.x";
// A river node shorter than this neither starts a ribbon nor lets one pass through it.
constexpr double kShortestNode = 0.1;
constexpr float kFriction = 2.0f;
constexpr float kScrollUPerSecond = 2.9f;
constexpr float kScrollVPerSecond = 0.37f;
constexpr float kLevelPerSecond = 0.02f;
constexpr float kLevelShown = 0.1f;  // mesh 1 is drawn and collides above this level
constexpr uint32_t kPassedInMode0 = 0x80;
constexpr uint32_t kVertexBytes = MAX_WATER_VERTICES * sizeof(AR_VERTEX);  // 2240000
constexpr uint32_t kIndexBytes = kWaterIndices * sizeof(uint32_t);        // 240000
// Holds AR_VERTEX at 56 bytes (40000 * 56 = 2240000). The uploads copy whole buffers from the
// arrays, so both sizes have to agree.
static_assert(kVertexBytes == 2240000 && kIndexBytes == 240000);
constexpr uint32_t kAlphaBlend = 2;
constexpr uint32_t kOpaque = 0;

// Pixel slots of the water's textures.
constexpr uint32_t kSlotScene = 0, kSlotNormal = 1, kSlotDepthOrFoam = 2;
constexpr uint32_t kSlotEnvironment = 6, kSlotFoam = 7, kSlotEffectNormals = 8;

// CreatePhysics names the object with this and ReleasePhysics recognises it by the same text, so
// both have to go through here.
std::string PhysicsName(int32_t mesh) {
  char name[32];
  std::snprintf(name, sizeof name, "WaterPhysics%i", mesh);
  return name;
}

// Every water vertex has the same normal, texture coordinates and tangent
// frame; the water shaders work from the positions.
AR_VERTEX WaterVertex(const math::Float3& position) {
  AR_VERTEX v;
  v.position = position;
  v.normal = {0.0f, 1.0f, 0.0f};
  v.u = v.v = 0.0f;
  v.tangent = {0.0f, 0.0f, 1.0f};
  v.binormal = {1.0f, 0.0f, 0.0f};
  return v;
}

// The level after one step of `step` toward the target, not past it.
float Approach(float level, float target, float step) {
  // With level 0.2, target 0.21 and step 0.05 the min gives 0.21, not 0.25. A level already at the
  // target takes the max branch and stays there.
  return level < target ? std::min(level + step, target) : std::max(level - step, target);
}

void BindPixelView(gpu::DeviceContext* context, uint32_t slot, gpu::ShaderResourceView* view) {
  context->SetShaderResources(gpu::Stage::Pixel, slot, 1, &view);
}

// Logs on each call while the texture is absent, so a draw method that asks every frame prints
// every frame.
bool NormalTexturePresent() {
  if (Renderer.m_pWaterNormal) return true;
  Console.Print("BRAK normala wody!");
  return false;
}

}  // namespace

// The arrays get their full size once and are never reallocated, so the pointers Bullet holds into
// them stay valid from one world to the next.
EWater::EWater() {
  for (int32_t m = 0; m < kWaterMeshes; ++m) {
    m_pVertices[m] = std::make_unique<AR_VERTEX[]>(MAX_WATER_VERTICES);
    m_pIndices[m] = std::make_unique<uint32_t[]>(kWaterIndices);
    m_pPhysVertices[m] = std::make_unique<PhysVertex[]>(MAX_WATER_VERTICES);
  }
}

// Defined here because the header only forward-declares AR_VERTEX and PhysVertex, and unique_ptr
// needs the complete types to delete them. The buffers and bodies are raw pointers and are
// released by OnLeaveWorld, not here.
EWater::~EWater() = default;

// --- world entry and leave ---

void EWater::OnEnterWorld() {
  CreateBuffers();
  BuildSurface();
  CreatePhysics(0);
  CreatePhysics(1);
}

void EWater::OnLeaveWorld() {
  ReleaseBuffers();
  ReleasePhysics(1);
  ReleasePhysics(0);
}

void EWater::CreateBuffers() {
  // All of them, not only the vertex buffers: a second entry without a
  // leave would otherwise lose the constant and index buffers it made.
  ReleaseBuffers();
  iNumTriangles[0] = iNumTriangles[1] = 0;
  static const char* const kVBFailures[kWaterMeshes] = {"FAILED to create EWater m_pVB 0",
                                                        "FAILED to create EWater m_pVB 1"};
  static const char* const kCBFailures[kWaterMeshes] = {"FAILED to create Water m_pCBsf 0",
                                                        "FAILED to create Water m_pCBsf 1"};
  static const char* const kIBFailures[kWaterMeshes] = {"FAILED  to create ETerrain index buffer 0!",
                                                        "FAILED  to create ETerrain index buffer 1!"};
  // Each kind of buffer is made for both meshes before the next kind, and a failure leaves the
  // later kinds unmade. BuildSurface and DrawSurfaces therefore test the vertex and index buffers
  // before they use them.
  for (int32_t m = 0; m < kWaterMeshes; ++m)
    if (FAILED(g_D3DMain.CreateVertexBuffer(kVertexBytes, &m_pVB[m], gpu::Usage::Default, 0))) {
      Console.Print(kVBFailures[m]);
      return;
    }
  for (int32_t m = 0; m < kWaterMeshes; ++m) {
    // Dynamic with write access because Update maps these every frame. The vertex and index
    // buffers are Default, as UpdateSubresource requires a buffer that is not dynamic.
    const gpu::BufferDesc desc{sizeof(WaterConstants), gpu::Usage::Dynamic, gpu::BIND_CONSTANT_BUFFER,
                               gpu::CPU_ACCESS_WRITE};
    if (!g_D3DMain.g_pd3dDevice || FAILED(g_D3DMain.g_pd3dDevice->CreateBuffer(&desc, nullptr, &m_pCBsf[m]))) {
      Console.Print(kCBFailures[m]);
      return;
    }
  }
  for (int32_t m = 0; m < kWaterMeshes; ++m)
    if (FAILED(g_D3DMain.CreateIndexBuffer(kIndexBytes, &m_pIB[m], gpu::Usage::Default, 0))) {
      Console.Print(kIBFailures[m]);
      return;
    }
}

void EWater::ReleaseBuffers() {
  for (int32_t m = 0; m < kWaterMeshes; ++m) {
    SafeRelease(&m_pVB[m]);
    SafeRelease(&m_pCBsf[m]);
    SafeRelease(&m_pIB[m]);
  }
}

// --- the surfaces ---

void EWater::EdgeAt(const BezierNode* node, double distance, float halfWidth, math::Float3* left,
                    math::Float3* right) {
  // Takes the curve's point and direction at the distance and steps half the width to either side
  // along the right axis. The axis is flattened to x and z and scaled back to length 1, so both
  // edges share the point's height and a tilt does not narrow the river. An axis with x 0.3 and z
  // 0.4 has length 0.5; a half width of 5 then gives the offsets 3 and 4.
  math::Float3 p, direction;
  GetBezierNodePoint(node, &p, &direction, distance);
  const math::Float3 axis = Orientation::LookAlong(direction).right;
  float length = std::sqrt(axis.x * axis.x + axis.z * axis.z);
  // A right axis without any horizontal part would divide by zero; with 1 both edges fall on the
  // curve's point.
  if (length == 0.0f) length = 1.0f;
  const float rx = axis.x / length * halfWidth, rz = axis.z / length * halfWidth;
  *left = {p.x - rx, p.y, p.z - rz};
  *right = {p.x + rx, p.y, p.z + rz};
}

void EWater::BuildSurface() {
  iNumTriangles[0] = iNumTriangles[1] = 0;
  // Marks left by an earlier build would make the loop below skip those nodes.
  for (BezierNode& node : BezierNodes()) node.bVisited = 0;
  // Each unvisited river node starts a ribbon that runs on along its path. If a node stands in the
  // list before its predecessor, it starts its own ribbon, and the predecessor's ribbon later
  // stops where it meets the mark.
  for (BezierNode& node : BezierNodes())
    if (node.bRiver && !node.bVisited && node.dLength >= kShortestNode) BuildPath(&node);
  if (gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext)
    for (int32_t m = 0; m < kWaterMeshes; ++m) {
      // Without a box the whole buffer is copied, so the array must be as large as the buffer. Old
      // entries past the current count go along but are not drawn, since the draw uses
      // iNumTriangles.
      if (m_pVB[m]) context->UpdateSubresource(m_pVB[m], 0, nullptr, m_pVertices[m].get(), 0, 0);
      if (m_pIB[m]) context->UpdateSubresource(m_pIB[m], 0, nullptr, m_pIndices[m].get(), 0, 0);
    }
}

// Walks the path from the first node and lays quads from edge to edge. The last edge is carried
// from one node into the next, so the ribbon has no gap at a node, and a change of width is spread
// over the next node's first quad.
void EWater::BuildPath(BezierNode* first) {
  math::Float3 left, right;
  EdgeAt(first, 0.0, first->fRiverWidth * 0.5f, &left, &right);
  // The curve of a node runs to its successor, so a lone node has nothing to build.
  if (!first->pNextInPath) return;
  // A quad adds four vertices and two triangles, so twice the triangle count is the vertex count.
  // After 9998 quads it is 39992 and one more fits; after 9999 it is 39996 and the mesh is full,
  // with 59994 of the 60000 indices used.
  auto full = [this](int32_t mesh) { return static_cast<uint32_t>(2 * iNumTriangles[mesh]) >= kWaterFullFrom; };
  for (BezierNode* node = first; node && node->bRiver && !node->bVisited && node->dLength >= kShortestNode;) {
    // Marked before the walk moves on, so a path that closes into a ring ends when it comes back
    // here.
    node->bVisited = 1;
    const float half = node->fRiverWidth * 0.5f;
    // Chosen per node, so one path may pass from one mesh to the other.
    const int32_t mesh = node->bRiver2 ? 1 : 0;
    const double length = node->dLength;
    // A step of 0 or below would never reach the node's end (or fill the
    // mesh with empty quads): the node gets one quad to its end.
    const double step = node->fRiverStep > 0.0f ? node->fRiverStep : length;
    if (full(mesh)) {
      Console.Print("MAX_WATER_VERTICES exceeded!");
    } else {
      // The distance is clamped to the node's length, so the last quad ends exactly there. A
      // length of 10 with a step of 4 gives edges at 4, 8 and 10.
      for (double d = std::min(step, length);; d = std::min(d + step, length)) {
        math::Float3 newLeft, newRight;
        EdgeAt(node, d, half, &newLeft, &newRight);
        AddQuad(left, right, newLeft, newRight, mesh);
        left = newLeft;
        right = newRight;
        if (d >= length) break;
        if (full(mesh)) {
          Console.Print("MAX_WATER_VERTICES exceeded!");
          break;
        }
      }
    }
    node = node->pNextInPath;
    // The last node of a path only closes the curve of the node before it.
    if (!node || !node->pNextInPath) break;
  }
}

void EWater::AddQuad(const math::Float3& oldLeft, const math::Float3& oldRight, const math::Float3& newLeft,
                     const math::Float3& newRight, int32_t mesh) {
  if (mesh < 0 || mesh >= kWaterMeshes) return;
  // Quads share no vertices with their neighbours. With 3 quads present the count is 6 triangles,
  // so the next quad starts at vertex 12 and index 18.
  const uint32_t v = 2 * static_cast<uint32_t>(iNumTriangles[mesh]);
  AR_VERTEX* vertices = m_pVertices[mesh].get();
  vertices[v] = WaterVertex(newLeft);
  vertices[v + 1] = WaterVertex(newRight);
  vertices[v + 2] = WaterVertex(oldLeft);
  vertices[v + 3] = WaterVertex(oldRight);
  uint32_t* indices = m_pIndices[mesh].get() + 3 * iNumTriangles[mesh];
  // Two triangles with the same winding that share the diagonal from the new left to the old right
  // corner.
  const uint32_t quad[6] = {v, v + 3, v + 2, v, v + 1, v + 3};
  std::copy(std::begin(quad), std::end(quad), indices);
  iNumTriangles[mesh] += 2;
}

// --- physics ---

void EWater::CreatePhysics(int32_t mesh) {
  if (mesh < 0 || mesh >= kWaterMeshes || iNumTriangles[mesh] <= 0) return;
  WaterPhysics& p = m_Physics[mesh];
  HOBJECT object = Engine.CreateObject(OBJ_MESH, kMarkerMesh, 0, 0, nullptr, nullptr, nullptr);
  m_hWater[mesh] = object;
  if (object) {
    Engine.SetObjectName(object, PhysicsName(mesh).c_str());
    object->bFromWorldFile = true;  // part of the world as loaded
    // The water flag: the ground queries take the object as ground and the
    // wheels report it as water; the renderer keeps it to the water draw.
    object->bSurface = true;
    object->bWater = true;
  } else {
    Console.Print("FAILED to create EWater::m_hWater!");
  }
  // A failed object does not stop the body: it is still built, with a null user pointer.
  p.pMotionState = new btDefaultMotionState(btTransform::getIdentity());

  const int32_t vertices = 2 * iNumTriangles[mesh];
  // The bounds start inside out, so the first vertex with coordinates within 9999 of the origin
  // replaces both.
  btVector3 lo(9999.0f, 9999.0f, 9999.0f), hi(-9999.0f, -9999.0f, -9999.0f);
  for (int32_t i = 0; i < vertices; ++i) {
    const math::Float3& at = m_pVertices[mesh][i].position;
    PhysVertex& out = m_pPhysVertices[mesh][i];
    // The lowered positions need an array of their own because the drawn vertices must stay at the
    // surface: a vertex at height 5.0 collides at 3.9.
    out = {at.x, at.y - kWaterBodyDepth, at.z, 0.0f};
    lo.setMin(btVector3(out.x, out.y, out.z));
    hi.setMax(btVector3(out.x, out.y, out.z));
  }
  // Bullet keeps these pointers and does not copy the data. The index and physics arrays must not
  // be rewritten while the body exists, so release the body before building the surface again.
  p.pIndexVertexArray = new btTriangleIndexVertexArray(
      iNumTriangles[mesh], reinterpret_cast<int*>(m_pIndices[mesh].get()), 3 * sizeof(uint32_t), vertices,
      reinterpret_cast<btScalar*>(m_pPhysVertices[mesh].get()), sizeof(PhysVertex));
  if (!p.pIndexVertexArray) {
    Console.Printf("FAILED to create Water Physics indvertexArray %i", mesh);
    return;
  }
  // The tree's boxes are stored quantized within lo and hi, so these have to enclose the lowered
  // vertices, not the drawn ones.
  p.pShape = new btBvhTriangleMeshShape(p.pIndexVertexArray, true, lo, hi, true);
  if (!p.pShape) {
    Console.Printf("FAILED to create Water Physics trimeshShape %i", mesh);
    return;
  }
  // Mass 0 makes the body static in Bullet, so it needs no inertia.
  btRigidBody::btRigidBodyConstructionInfo info(0.0f, p.pMotionState, p.pShape, btVector3(0.0f, 0.0f, 0.0f));
  p.pBody = new btRigidBody(info);
  // Leads from a collision result on this body back to the water object and its flags.
  p.pBody->setUserPointer(object);
  if (Physics.m_dynamicsWorld) Physics.m_dynamicsWorld->addRigidBody(p.pBody);
  p.pBody->setFriction(kFriction);
}

void EWater::ReleasePhysics(int32_t mesh) {
  if (mesh < 0 || mesh >= kWaterMeshes) return;
  // The engine deletes every object before the water leaves a world: the
  // handle may then name a free slot or another object by now.
  if (HOBJECT o = m_hWater[mesh]; o && o->bUsed && CompareNoCase(o->szName, PhysicsName(mesh).c_str()) == 0)
    Engine.DeleteObject(o);
  m_hWater[mesh] = nullptr;
  WaterPhysics& p = m_Physics[mesh];
  if (p.pBody) {
    // The world holds a pointer to the body, so it has to be taken out before the delete.
    if (Physics.m_dynamicsWorld && p.pBody->isInWorld()) Physics.m_dynamicsWorld->removeRigidBody(p.pBody);
    delete p.pBody;
  }
  // Users go before what they use: the body before its shape and motion state, the shape before
  // its vertex array. Deleting null does nothing, so a mesh that never got a body passes through
  // as well.
  delete p.pShape;
  delete p.pIndexVertexArray;
  delete p.pMotionState;
  // The nulls make a second release harmless.
  p = WaterPhysics{};
}

// --- per frame ---

void EWater::Update() {
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  if (!context) {
    Console.Print("!pImmediateContext");
    return;
  }
  const float dt = Engine.m_fFrameTime;
  fScrollU += dt * kScrollUPerSecond;
  fScrollV += dt * kScrollVPerSecond;
  if (m_pCBsf[0]) {
    const WaterConstants c{fScrollU, fScrollV, 0.0f, Engine.m_fEngineTime};
    g_D3DMain.MapAndCopy(context, m_pCBsf[0], &c, sizeof c, "Water m_pCBsf 0");
  }
  if (m_pCBsf[1]) {
    // The offset runs from -1.4 at level 0 to 0 at level 1, rising fastest at the low end: level
    // 0.2 already gives about -0.72. Only the constants change; the collision body stays where it
    // was built.
    const WaterConstants c{fScrollU, fScrollV, std::pow(fLevel, 0.45f) * 1.4f - 1.4f, Engine.m_fEngineTime};
    g_D3DMain.MapAndCopy(context, m_pCBsf[1], &c, sizeof c, "Water m_pCBsf 1");
    // While the second water is too low to be drawn, its object carries the bit; above that level
    // the bit is cleared.
    Engine.SetObjectFlags(m_hWater[1], fLevel > kLevelShown ? 0 : kPassedInMode0, kPassedInMode0);
  }
  // Stepped last, so the constants written above hold the level from before this step. At 0.02 per
  // second the way from 0 to 1 takes 50 seconds.
  fLevel = Approach(fLevel, Env.m_fWeather, dt * kLevelPerSecond);
}

// --- drawing ---

void EWater::Render(gpu::DeviceContext* context) {
  if (!context || iNumTriangles[0] <= 0 || !g_Settings.DrawWater) return;
  PassEvent event(context, "EWater::Render");
  if (!NormalTexturePresent()) return;
  // Both textures are dereferenced further down, so either one missing ends the draw before any
  // state is changed.
  if (!Renderer.m_pWaterFoam) {
    Console.Print("BRAK piany wody!");
    return;
  }
  context->IASetPrimitiveTopology(gpu::Topology::TriangleList);
  SetInputLayoutOf(context, Fx::Mesh);
  SetDepthStencilState(context, false, true);
  SetBlendState(context, kAlphaBlend);
  SetRasterizerState(context, false, 0, false);
  BindSceneConstants(context, {gpu::Stage::Vertex}, kPixel);
  if (Renderer.m_bWaterObjects) {
    SetEffect(context, EffectId(Fx::WaterMesh));
    // The water objects use the constants of mesh 0, whose level offset is 0.
    BindCB(context, kPixel, kSlotCBWater, m_pCBsf[0]);
    BindPixelView(context, kSlotScene, PostProcess.m_PostTarget.srv);
    BindPixelView(context, kSlotNormal, Renderer.m_pWaterNormal->view);
    BindPixelView(context, kSlotDepthOrFoam, g_D3DMain.g_pSRView);
    BindPixelView(context, kSlotEnvironment, EnvProbe.m_pRV);
    BindPixelView(context, kSlotFoam, Renderer.m_pWaterFoam->view);
    BindPixelView(context, kSlotEffectNormals, FX.m_WaterTarget.pSRV);
    Renderer.RenderWaterObjects(context);
  }
  // Sets the effect, depth state, blend state and textures itself, so the result does not depend
  // on whether the water objects were drawn.
  DrawSurfaces(context, EffectId(Fx::Water), false);
}

void EWater::RenderFastRender(gpu::DeviceContext* context) {
  if (!context || !g_D3DMain.FastRender || iNumTriangles[0] <= 0 || !g_Settings.DrawWater) return;
  PassEvent event(context, "EWater::RenderFastRender");
  if (!NormalTexturePresent()) return;
  if (!Renderer.m_pWaterFoam) {
    Console.Print("BRAK piany wody!");
    return;
  }
  context->IASetPrimitiveTopology(gpu::Topology::TriangleList);
  SetInputLayoutOf(context, Fx::Mesh);
  SetRasterizerState(context, false, 0, false);
  BindSceneConstants(context, {gpu::Stage::Vertex}, kPixel);
  DrawSurfaces(context, EffectId(Fx::WaterFastRender), true);
}

// The caller sets the topology, input layout, rasterizer state and scene constants beforehand, and
// has checked that the normal and foam textures exist.
void EWater::DrawSurfaces(gpu::DeviceContext* context, uint32_t effect, bool fastRender) {
  SetEffect(context, effect);
  SetDepthStencilState(context, fastRender, false);
  SetBlendState(context, kAlphaBlend);
  BindCB(context, kVertexPixel, kSlotCBWater, m_pCBsf[0]);
  BindPixelView(context, kSlotScene, PostProcess.m_PostTarget.srv);
  BindPixelView(context, kSlotNormal, Renderer.m_pWaterNormal->view);
  // The fast path has foam in this slot as well as in its usual one; the other path binds
  // g_pSRView here.
  BindPixelView(context, kSlotDepthOrFoam, fastRender ? Renderer.m_pWaterFoam->view : g_D3DMain.g_pSRView);
  BindPixelView(context, kSlotEnvironment, EnvProbe.m_pRV);
  BindPixelView(context, kSlotFoam, Renderer.m_pWaterFoam->view);
  BindPixelView(context, kSlotEffectNormals, FX.m_WaterTarget.pSRV);
  const uint32_t stride = sizeof(AR_VERTEX), offset = 0;
  for (int32_t m = 0; m < kWaterMeshes; ++m) {
    // Leaving the loop is enough because mesh 1 is the last one.
    if (m == 1 && !(fLevel > kLevelShown)) break;
    if (!m_pVB[m] || !m_pIB[m] || iNumTriangles[m] <= 0) continue;
    // Each mesh needs its own constants, as only those of mesh 1 carry a level offset.
    BindCB(context, kVertexPixel, kSlotCBWater, m_pCBsf[m]);
    context->IASetVertexBuffers(0, 1, &m_pVB[m], &stride, &offset);
    context->IASetIndexBuffer(m_pIB[m], gpu::Format::R32_UINT, 0);
    context->DrawIndexed(static_cast<uint32_t>(iNumTriangles[m]) * 3, 0, 0);
  }
  // Mesh 1 may have left its constants bound; this puts those of mesh 0 back for the vertex stage.
  BindCB(context, {gpu::Stage::Vertex}, kSlotCBWater, m_pCBsf[0]);
  SetRasterizerState(context, true, 0, false);
  SetBlendState(context, kOpaque);
}

// Tests the buffers itself and does not ask g_Settings.DrawWater. It sets no topology, so a
// triangle list has to be in place already.
void EWater::RenderSimple() {
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  if (!context || iNumTriangles[0] <= 0 || !m_pVB[0] || !m_pIB[0]) return;
  PassEvent event(context, "EWater::RenderSimple");
  SetInputLayoutOf(context, Fx::Mesh);
  SetEffect(context, EffectId(Fx::WaterSimple));
  SetDepthStencilState(context, true, true);
  SetBlendState(context, kOpaque);
  SetRasterizerState(context, false, 0, false);
  BindSimpleCamera(context);
  BindCB(context, kVertexPixel, kSlotCBWater, m_pCBsf[0]);
  // A missing texture skips only the draw, so the states below are still put back.
  if (NormalTexturePresent()) {
    // This effect gets the normal texture in slot 0, where the full effects have the scene.
    BindPixelView(context, kSlotScene, Renderer.m_pWaterNormal->view);
    const uint32_t stride = sizeof(AR_VERTEX), offset = 0;
    context->IASetVertexBuffers(0, 1, &m_pVB[0], &stride, &offset);
    context->IASetIndexBuffer(m_pIB[0], gpu::Format::R32_UINT, 0);
    context->DrawIndexed(static_cast<uint32_t>(iNumTriangles[0]) * 3, 0, 0);
  }
  SetRasterizerState(context, true, 0, false);
  SetBlendState(context, kOpaque);
}
