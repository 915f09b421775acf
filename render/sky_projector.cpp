/*
 * Draws the depth of the scene as seen from the sun into shadow maps, one per cascade: 0 around
 * the camera, 1 for the distance. Update comes first: it rebuilds the maps when the quality
 * setting has changed and computes the light matrices in m_Cascades. RenderShadows then fills the
 * maps, multiplying each object's world matrix by its cascade's light matrix into one shared
 * constant buffer. The near map is drawn on each call, the far one mainly when m_bUpdateFar asks
 * for it. That flag stays set from Update until RenderShadows has dealt with it.
 */
#include "render/sky_projector.h"

#include <algorithm>
#include <cmath>

#include "engine/core/console.h"
#include "engine/debug.h"
#include "engine/engine.h"
#include "player/player.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/gpu_objects.h"
#include "render/mesh_mgr.h"
#include "render/render_states.h"
#include "render/renderer.h"
#include "render/shader_effects.h"
#include "render/shader_slots.h"
#include "ui/menu.h"
#include "world/env.h"
#include "world/terrain.h"

ESkyProjector SkyProjector;

namespace {

constexpr float kFarCascadeMove = 8.0f;  // camera travel that redraws the far cascade
constexpr float kCameraMove = 0.5f;      // camera travel that counts as a change
constexpr float kGridStep = 4.0f;        // the light cameras snap to this grid
constexpr float kNearPlane = 0.1f;
constexpr float kShadowObjectRange = 600.0f;
constexpr float kSmallObjectRadius = 0.8f;
constexpr float kCheapNearShadows = 46.0f;  // quality 1: farther near objects need detailed shadows
constexpr float kLowestTree = 1.0f;
constexpr uint32_t kOwnShadowFlag = 0x10000000u;  // bit 28 of the flags or of flags2: no sun shadow
constexpr uint32_t kKindBits = 0xFFFFFu;          // the low 20 bits of the kind word
// Far enough from an ordinary camera position that storing it as m_vFarPosition makes the next
// distance test in Update redraw the far cascade.
const math::Float3 kFarReset{9999.0f, 0.0f, 9999.0f};

// A reference into the live video settings, so lowering the quality through it changes the setting
// itself; writing it to disk takes a separate SaveVideoSettings.
uint8_t& DrawShadows() { return g_D3DMain.m_VideoSettings.DrawShadows; }

float Distance(const math::Float3& a, const math::Float3& b) { return math::Length(a - b); }

// The sun direction in tenths, normalised (a zero length counts as 1).
math::Float3 QuantisedSun(const math::Float3& sun) {
  // The cast drops the further digits toward zero: 0.57 becomes 0.5 and -0.57 becomes -0.5. A
  // slowly moving sun therefore turns the light in steps instead of changing the matrices on every
  // call.
  auto tenth = [](float v) { return static_cast<float>(static_cast<int>(v * 10.0f)) / 10.0f; };
  const math::Float3 d{tenth(sun.x), tenth(sun.y), tenth(sun.z)};
  float length = math::Length(d);
  if (length == 0.0f) length = 1.0f;
  return d * (1.0f / length);
}

// Truncates toward zero: 10.5 gives 8 and -10.5 gives -8. The cell around zero is therefore twice
// as wide, everything between -4 and 4 giving 0.
float Snapped(float v) { return static_cast<float>(static_cast<int>(v / kGridStep)) * kGridStep; }

// An orthographic box with the near plane 0.1 and the far plane at `depth`.
math::Matrix LightProjection(float width, float depth) {
  // Laid out for row vectors, with the translation in the last row. Depth becomes (z - 0.1) /
  // (depth - 0.1), so the near plane lands on 0 and the far plane on 1; x or y of width / 2 lands
  // on 1.
  math::Matrix p{};
  p.m[0][0] = 2.0f / width;
  p.m[1][1] = 2.0f / width;
  p.m[2][2] = 1.0f / (depth - kNearPlane);
  p.m[3][2] = -kNearPlane / (depth - kNearPlane);
  p.m[3][3] = 1.0f;
  return p;
}

// Draws one subset into a map and counts it with the shadow statistics.
void DrawShadowSubset(gpu::DeviceContext* context, strMesh* mesh, int subset) {
  const int triangles = MeshMgr.DrawSubset(context, mesh, subset);
  ++Debug.m_nSwitchedShadowSubsets;
  Debug.m_nShadowPolygons += static_cast<uint32_t>(triangles);
}

// The mesh and subset a shadow draws for a base subset: that of the
// second detail level when it is wanted and there, else of the first, else
// the subset itself; subset -1 when the level has no counterpart.
struct ShadowSubset {
  strMesh* mesh;
  int subset;
};
ShadowSubset CheapestSubset(strMesh* mesh, int subset, bool useSecondLevel) {
  // The detail level tables are indexed by the subset, so a number outside them must be turned
  // away before the lookups below.
  if (subset < 0 || subset >= kMaxSubsets) return {mesh, -1};
  int mapped = subset;
  strMesh* drawn = mesh;
  // A second level without a counterpart for the subset yields -1 at once; the first level is not
  // tried after it.
  if (useSecondLevel && mesh->pLod2) {
    drawn = mesh->pLod2;
    mapped = mesh->iLod2Subset[subset];
  } else if (mesh->pLod1) {
    drawn = mesh->pLod1;
    mapped = mesh->iLod1Subset[subset];
  }
  return {drawn, mapped >= kNoLodSubset ? -1 : mapped};
}

}  // namespace

// The side of a square map in texels. Qualities 0 and 1 share the smallest size, though no map is
// made for 0.
uint32_t ESkyProjector::MapSize(int quality) {
  if (quality >= 3) return 4000;
  return quality == 2 ? 1536 : 712;
}

void ESkyProjector::Init() {
  CreateMapsWithFallback();
  m_bUpdateFar = true;
}

void ESkyProjector::Release() { ReleaseMaps(); }

// Every pointer is null afterwards, so this may run on half-made maps or twice in a row, and
// RenderCascade can tell from a null depth view that there is nothing to draw into.
void ESkyProjector::ReleaseMaps() {
  for (int i = 0; i < kShadowCascades; ++i) {
    gpu::ReleaseAndNull(m_pSRView[i]);
    gpu::ReleaseAndNull(m_pZView[i]);
    gpu::ReleaseAndNull(m_pRTZ[i]);
  }
}

bool ESkyProjector::CreateMaps() {
  // Overrides the setting before the size is read, so with FastRender the first failed attempt
  // already leads the caller to quality 0.
  if (g_D3DMain.FastRender) DrawShadows() = 1;
  gpu::Device* device = g_D3DMain.g_pd3dDevice;
  if (!device) return false;
  const uint32_t side = MapSize(DrawShadows());
  gpu::Texture2DDesc texture;
  texture.width = texture.height = side;
  // The typeless format lets one texture carry both views: D32_FLOAT while depth is written,
  // R32_FLOAT while shaders read it.
  texture.format = gpu::Format::R32_TYPELESS;
  texture.bindFlags = gpu::BIND_DEPTH_STENCIL | gpu::BIND_SHADER_RESOURCE;
  gpu::DepthStencilViewDesc depth;
  depth.format = gpu::Format::D32_FLOAT;
  depth.viewDimension = gpu::ViewDimension::Texture2D;
  gpu::ShaderResourceViewDesc shader;
  shader.format = gpu::Format::R32_FLOAT;
  shader.viewDimension = gpu::ViewDimension::Texture2D;
  shader.mipLevels = 1;
  for (int i = 0; i < kShadowCascades; ++i) {
    const char* failure = nullptr;
    // The chain stops at the first failure, so a view is only requested once its texture exists.
    if (FAILED(device->CreateTexture2D(&texture, nullptr, &m_pRTZ[i])))
      failure = "Failed to create SkyProjector m_pRTZ ";
    else if (FAILED(device->CreateDepthStencilView(m_pRTZ[i], &depth, &m_pZView[i])))
      failure = "Failed to create SkyProjector m_pZView ";
    else if (FAILED(device->CreateShaderResourceView(m_pRTZ[i], &shader, &m_pSRView[i])))
      failure = "Failed to create SkyProjector m_pSRView ";
    if (failure) {
      Console.PrintStrInt(failure, i);
      ReleaseMaps();  // no half-made cascade stays behind
      return false;
    }
  }
  // Recorded only after every cascade succeeded. It tells which size the maps really have, and
  // Update compares it with the setting.
  m_nQuality = DrawShadows();
  return true;
}

void ESkyProjector::CreateMapsWithFallback() {
  ReleaseMaps();
  if (!g_D3DMain.g_pd3dDevice) return;  // nothing to step down for
  // Quality 0 asks for no maps at all.
  if (DrawShadows() == 0) {
    m_nQuality = 0;
    return;
  }
  bool steppedDown = false;
  // Each failure lowers the quality by one and tries again: 3, 2, 1, then 0 without maps. Setting
  // and m_nQuality agree on both ways out, which keeps Update from repeating the attempts on its
  // next call.
  while (!CreateMaps()) {
    steppedDown = true;
    if (DrawShadows() <= 1) {
      DrawShadows() = 0;
      m_nQuality = 0;
      break;
    }
    --DrawShadows();
  }
  // Keeps the lowered quality, so the next run does not begin with the one that failed.
  if (steppedDown) g_D3DMain.SaveVideoSettings();
}

// Returns true when the camera or a light eye has moved enough to count as a change, and while the
// player sleeps; false when shadows are off.
bool ESkyProjector::Update() {
  if (DrawShadows() != m_nQuality) {
    // New maps hold no shadows yet, so the far cascade has to be redrawn even if the camera stands
    // still.
    m_vFarPosition = kFarReset;
    CreateMapsWithFallback();
  }
  if (DrawShadows() == 0) return false;
  const math::Float3 camera = Camera.m_vPosition;
  const bool sleeping = Player.m_bSleeping;
  if (Distance(camera, m_vFarPosition) > kFarCascadeMove || sleeping) {
    m_bUpdateFar = true;
    m_vFarPosition = camera;
  }
  bool changed = false;
  // The reference point moves only when the limit is passed, so slow travel adds up: two steps of
  // 0.3 in one direction report a change on the second.
  if (Distance(camera, m_vLastCamera) > kCameraMove || sleeping) {
    changed = true;
    m_vLastCamera = camera;
  }
  const math::Float3 sun = QuantisedSun(Env.m_vSkyLightDir);
  UpdateCascade(0, sun, sleeping, &changed);
  // The far matrices change only when the far map is about to be redrawn. Changing them alone
  // would make lookups disagree with the depths already stored in it.
  if (m_bUpdateFar) UpdateCascade(1, sun, sleeping, &changed);
  return changed;
}

void ESkyProjector::UpdateCascade(int cascade, const math::Float3& sun, bool sleeping, bool* changed) {
  const ShadowCascadeShape& shape = kShadowCascadeShapes[cascade];
  ShadowCascade& c = m_Cascades[cascade];
  const math::Float3 camera = Camera.m_vPosition;
  const math::Float3 snapped{Snapped(camera.x), Snapped(camera.y), Snapped(camera.z)};
  // Backing off by half the depth puts the snapped camera position in the middle of the box, with
  // equal room toward the sun and away from it.
  const math::Float3 eye = snapped - sun * (shape.depth / 2.0f);
  const math::Float3 moved = eye - c.eye;
  // The squared length is compared, so the limit is one unit. A step of the 4-unit grid passes it;
  // camera travel inside a grid cell does not move the eye.
  if (math::Dot(moved, moved) > 1.0f || sleeping) {
    c.eye = eye;
    *changed = true;
  }
  c.projection = LightProjection(shape.width, shape.depth);
  const math::Float3 up = Orientation::LookAlong(sun).up;
  c.view = math::MatrixLookAtLH(c.eye, eye + sun, up);
  c.projectionTransposed = math::MatrixTranspose(c.projection);
  c.viewTransposed = math::MatrixTranspose(c.view);
  // Kept untransposed, because SetObjectShadowWorld still multiplies it by the object's world
  // matrix and transposes only the product.
  c.light = math::MatrixMultiply(c.view, c.projection);
}

void ESkyProjector::RenderShadows(gpu::DeviceContext* context) {
  if (DrawShadows() == 0 || !context) return;
  RenderCascade(context, 0);
  // The menu scene and sleep redraw the far map on each call, without waiting for the camera to
  // travel.
  if (m_bUpdateFar || (Menu.m_bActive && Menu.m_bMenuScene) || Player.m_bSleeping) {
    RenderCascade(context, 1);
    m_bUpdateFar = false;
  }
}

void ESkyProjector::RenderCascade(gpu::DeviceContext* context, int cascade) {
  if (!m_pZView[cascade]) return;
  uint32_t viewports = 1;
  gpu::Viewport saved;
  context->RSGetViewports(&viewports, &saved);
  gpu::RenderTargetView* targets[gpu::kRenderTargetSlots] = {};
  gpu::DepthStencilView* depth = nullptr;
  // This call adds a reference to every view it returns, which is why they are released once they
  // have been bound again at the end.
  context->OMGetRenderTargets(gpu::kRenderTargetSlots, targets, &depth);

  // Taken from the quality the maps were built with, not from the setting, which may have changed
  // since; the viewport has to match the real texture.
  const float side = static_cast<float>(MapSize(m_nQuality));
  const gpu::Viewport map{0, 0, side, side, 0, 1};
  context->RSSetViewports(1, &map);
  context->OMSetRenderTargets(0, nullptr, m_pZView[cascade]);
  // 1.0 is the depth of the far plane, so texels that nothing covers count as unshadowed.
  context->ClearDepthStencilView(m_pZView[cascade], gpu::CLEAR_DEPTH, 1.0f, 0);

  DrawOpaqueObjects(context, cascade);
  // Below quality 2 this pass is left out; DrawOpaqueObjects then draws the transparent subsets of
  // objects with a detailed shadow.
  if (m_nQuality >= 2) DrawAlphaTestedTrees(context, cascade);
  Renderer.RenderSkinMeshesShadow(context, cascade);
  Terrain.RenderShadow(context, cascade);

  context->RSSetViewports(viewports, &saved);
  context->OMSetRenderTargets(gpu::kRenderTargetSlots, targets, depth);
  for (gpu::RenderTargetView*& target : targets) gpu::ReleaseAndNull(target);
  gpu::ReleaseAndNull(depth);
}

// Depth only: the shadow vertex shader and no pixel shader at all.
void ESkyProjector::DrawOpaqueObjects(gpu::DeviceContext* context, int cascade) {
  SetEffect(context, EffectId(Fx::ShadowMap));
  context->PSSetShader(nullptr);
  context->IASetInputLayout(g_pArVertexLayout);
  SetBlendState(context, 0);
  SetRasterizerState(context, true, 0, false);
  SetDepthStencilState(context, true, true);
  const ShadowCascadeShape& shape = kShadowCascadeShapes[cascade];
  const bool cheap = m_nQuality == 1;
  for (int32_t slot = FIRST_MESH_SLOT; slot < g_nEndMeshes; ++slot) {
    StrObject& o = Engine.m_Objects[slot];
    if (!o.bUsed || !(o.flags & FLAG_VISIBLE) || (o.flags & kOwnShadowFlag) || !o.pStrMesh) continue;
    if (o.fCameraDistance > shape.farthest || o.fCameraDistance < shape.nearest) continue;
    if (o.nEditorRadius != 0 || o.bPodmienionyNaDuzyBuildingMesh || o.bCut) continue;
    if (cascade == 0 && cheap && !Menu.m_bActive && !o.bDetailedShadow && o.fCameraDistance > kCheapNearShadows)
      continue;
    // All objects share one constant buffer, so it must be filled for this object before its
    // subsets are drawn. A refusal means the object casts no shadow.
    if (!SetObjectShadowWorld(&o, cascade)) continue;
    context->SetConstantBuffers(gpu::Stage::Vertex, kSlotCBShadowWorld, 1, &m_pCBSkyShadowWorldView);
    strMesh* mesh = o.pStrMesh;
    for (int s = 0; s < mesh->dwSubsets && s < kMaxSubsets; ++s) {
      if (mesh->bTranslucent[s]) continue;
      // At quality 1 an object with a detailed shadow has these subsets drawn too, as solid
      // shapes, since no pixel shader is bound to cut out texels.
      if (mesh->bTransparent[s] && !(cheap && o.bDetailedShadow)) continue;
      const ShadowSubset drawn = CheapestSubset(mesh, s, false);
      if (drawn.subset >= 0) DrawShadowSubset(context, drawn.mesh, drawn.subset);
    }
  }
}

// Trees whose leaves are cut out of their texture, at the higher qualities.
void ESkyProjector::DrawAlphaTestedTrees(gpu::DeviceContext* context, int cascade) {
  SetEffect(context, EffectId(Fx::ShadowMapTree));
  gpu::SamplerState* linear = g_D3DMain.GetSampler(Sampler::Linear);
  context->SetSamplers(gpu::Stage::Pixel, kSamplerSlotLinear, 1, &linear);
  SetBlendState(context, 0);
  SetRasterizerState(context, false, 0, false);
  SetDepthStencilState(context, true, true);
  context->SetConstantBuffers(gpu::Stage::Vertex, kSlotCBMovementParamsShadow, 1, &g_pCBMovementParams);
  const ShadowCascadeShape& shape = kShadowCascadeShapes[cascade];
  // Goes through the textures rather than the objects, so the flags of a texture rule out all its
  // users at once. A null entry ends the table.
  for (strTexture** entry = Renderer.m_MeshTextures; *entry; ++entry) {
    strTexture* texture = *entry;
    const TextureDrawFlags& f = texture->flags;
    if (!f.transparent || f.translucent || f.additive || f.rayOfLight) continue;
    for (const TextureMeshUser& user : texture->meshUsers) {
      StrObject* o = user.object;
      if (!o || !user.mesh || !o->bTree) continue;
      if (o->fCameraDistance > shape.farthest || o->fCameraDistance < shape.nearest) continue;
      // The absolute difference makes the order of the two corners irrelevant. Only flags is
      // tested here; the same bit in flags2 is tested by SetObjectShadowWorld.
      if (std::fabs(o->corners[1].y - o->corners[0].y) < kLowestTree || o->fRadius < kSmallObjectRadius ||
          (o->flags & kOwnShadowFlag))
        continue;
      const ShadowSubset drawn = CheapestSubset(user.mesh, static_cast<int>(user.subset), true);
      // The subset is checked first, so no matrix is uploaded for a tree that has nothing to draw.
      if (drawn.subset < 0 || !SetObjectShadowWorld(o, cascade)) continue;
      Renderer.BindTextureRecord(context, kTextureSlotDiffuse, texture);
      context->SetConstantBuffers(gpu::Stage::Vertex, kSlotCBShadowWorld, 1, &m_pCBSkyShadowWorldView);
      DrawShadowSubset(context, drawn.mesh, drawn.subset);
    }
  }
}

// Decides whether the object casts a shadow and, if so, uploads its matrix for the cascade. On
// false the buffer still holds the previous object's matrix, so the caller must not draw.
bool ESkyProjector::SetObjectShadowWorld(HOBJECT object, int cascade) {
  if (!object || !object->bUsed || !m_pCBSkyShadowWorldView || object->fCameraDistance > kShadowObjectRange)
    return false;
  const bool mesh = object->type == OBJ_MESH;
  // Small meshes cast no shadow unless they are of a kind worth one: a
  // vehicle's parts and the loose things the player carries about.
  if (mesh && object->fRadius < kSmallObjectRadius && !(object->flags3 & kKindBits) && !object->bVehicle &&
      !object->bLooseObject)
    return false;
  if (object->flags2 & kOwnShadowFlag) return false;
  const math::Matrix& light = m_Cascades[std::min(cascade, 1)].light;
  // World comes first because vectors are rows here. Objects that are not meshes get the light
  // matrix alone, so their vertices are taken as world positions.
  const math::Matrix matrix = mesh ? math::MatrixMultiply(object->world, light) : light;
  const math::Matrix transposed = math::MatrixTranspose(matrix);
  g_D3DMain.MapAndCopy(g_D3DMain.g_pImmediateContext, m_pCBSkyShadowWorldView, &transposed, sizeof transposed,
                       "g_pCBSkyShadowWorldView");
  return true;
}
