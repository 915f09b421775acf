// The scene's subset passes. Each walks the frame's texture list, takes the
// textures it is responsible for, binds a texture's material once and then
// draws every qualifying subset of every user of it: opaque, tessellated,
// rash, tree, transparent, camera-facing and the two skinned passes. Every
// pass opens an event of its own name, so the device's record counts its
// draws.
#include <string>

#include "engine/core/console.h"
#include "engine/core/settings.h"
#include "engine/debug.h"
#include "engine/engine.h"
#include "render/d3dmain.h"
#include "render/gpu_objects.h"
#include "render/mesh_mgr.h"
#include "render/render_states.h"
#include "render/renderer.h"
#include "render/shader_effects.h"
#include "render/shader_slots.h"
#include "render/skin_mesh.h"
#include "render/subset_pass.h"

namespace {

// The mask covers bits 11 to 13 of flags3, and DrawOpaqueSubset takes the sharper sampler as soon
// as one of them is set.
constexpr uint32_t kVehicleKinds = 0x3800;  // vehicles and vehicle parts
// The limit itself is outside: at 149.9 the machine shader can still be chosen, at 150.0 it can't.
constexpr float kMachineDistance = 150.0f;
// A level has to be above this value, not equal to it, so one that has all but faded out costs no
// draw.
constexpr float kCrossFadeVisible = 0.01f;

// During a cross-fade an object shows each detail level that is still
// visible, coarsest first.
template <typename Draw>
void ForEachCrossFadeLevel(const StrObject& o, Draw draw) {
  // These are the levels MapSubset understands: 1 is pLod2, 0 is pLod1 and -1 the base mesh. In
  // the middle of a fade two of them can pass the test, and the subset is then drawn twice within
  // the same pass, each time with the fade of its own level.
  for (const int level : {1, 0, -1}) {
    // The level can be -1, so it must be turned into an array index before it is used on
    // bLodVisible and fLodFade.
    const int i = DetailLevelIndex(level);
    if (o.bLodVisible[i] && o.fLodFade[i] > kCrossFadeVisible) draw(level);
  }
}

}  // namespace

// --- the pass frame ---

PassEvent::PassEvent(gpu::DeviceContext* context, const char* name) : m_context(context) { context->BeginEvent(name); }
// Ending the event here closes it on whichever path the pass returns. The object must be a named
// local that lives as long as the draws it is to cover; a temporary would close the event at once.
PassEvent::~PassEvent() { m_context->EndEvent(); }

// Binds one buffer to the same slot number in each listed stage. Stages that aren't listed keep
// what they had, so a shader stage that starts to read a buffer needs its stage added at the call.
void BindCB(gpu::DeviceContext* context, std::initializer_list<gpu::Stage> stages, uint32_t slot,
            gpu::Buffer* buffer) {
  for (gpu::Stage stage : stages) context->SetConstantBuffers(stage, slot, 1, &buffer);
}

// The matrices' stages come first and the lights' stages second. Both lists have the same type, so
// swapping them compiles and binds the buffers to the wrong stages.
void BindSceneConstants(gpu::DeviceContext* context, std::initializer_list<gpu::Stage> matrixStages,
                        std::initializer_list<gpu::Stage> lightStages) {
  BindCB(context, lightStages, kSlotCBLightParams, g_pCBLightParams);
  BindCB(context, matrixStages, kSlotCBMatrices, CBMatrices);
}

void BindMovementParams(gpu::DeviceContext* context, std::initializer_list<gpu::Stage> stages) {
  BindCB(context, stages, kSlotCBMovementParams, g_pCBMovementParams);
}

// Sets every slot and sampler pair in every listed stage: two stages with three pairs make six
// calls. Slots that aren't named keep the sampler of an earlier pass.
void BindSamplers(gpu::DeviceContext* context, std::initializer_list<gpu::Stage> stages,
                  std::initializer_list<std::pair<uint32_t, Sampler>> samplers) {
  for (gpu::Stage stage : stages)
    for (const auto& [slot, sampler] : samplers) {
      gpu::SamplerState* state = g_D3DMain.GetSampler(sampler);
      context->SetSamplers(stage, slot, 1, &state);
    }
}

// One flag of the four is enough. The opaque, tessellated and rash passes skip such textures
// whole, before they look at a single user.
bool SeeThrough(const strTexture& t) {
  return t.flags.transparent || t.flags.translucent || t.flags.additive || t.flags.rayOfLight;
}

// A negative setting turns the filter off. With DrawSubset at 3, subset 2 is excluded and subset 3
// is not; with -1 nothing is excluded.
bool SubsetExcluded(int subset) { return g_Settings.DrawSubset >= 0 && subset != g_Settings.DrawSubset; }

// Turns a subset of the base mesh into the mesh and subset that stand for it at a detail level.
// With level 0 and iLod1Subset[4] equal to 2, subset 4 becomes subset 2 of pLod1. A level other
// than 0 and 1 means the base mesh with the number unchanged.
bool MapSubset(strMesh* base, int level, int subset, strMesh** mesh, int* index) {
  // The range is tested first because the number indexes the tables of subsets just below.
  if (!base || subset < 0 || subset >= kMaxSubsets) return false;
  *mesh = level == 1 ? base->pLod2 : level == 0 ? base->pLod1 : base;
  *index = level == 1 ? base->iLod2Subset[subset] : level == 0 ? base->iLod1Subset[subset] : subset;
  // A missing level mesh or a negative table entry means that nothing is drawn at this level;
  // there is no fall-back to the base mesh. The outputs have been written by then, so callers may
  // use them only after a true result.
  return *mesh && *index >= 0 && *index < kMaxSubsets;
}

// CBWorld is one buffer shared by all objects, so this has to run after the previous object's draw
// and before this object's own.
void BindObjectWorld(gpu::DeviceContext* context, StrObject* object, const SubsetDrawRules& rules) {
  Engine.UploadWorldCB(object);
  BindCB(context, {gpu::Stage::Vertex}, kSlotCBWorld, CBWorld);
  if (rules.domainStage) BindCB(context, {gpu::Stage::Domain}, kSlotCBWorld, CBWorld);
  // A negative worldAlsoStage means no further stage. The tree pass names the pixel stage here and
  // the camera-facing pass the geometry stage.
  if (rules.worldAlsoStage >= 0) BindCB(context, {static_cast<gpu::Stage>(rules.worldAlsoStage)}, kSlotCBWorld, CBWorld);
}

// --- pieces shared by the passes ---

void ERenderer::BindPassMaterial(gpu::DeviceContext* context, const StrObject* object, strTexture* texture,
                                 int subset, const SubsetDrawRules& rules, SubsetPassCache& cache) {
  // An object with a texture override binds every subset again; the
  // subset it names shows the override texture.
  const bool overridden = rules.overrideAndTwoSided && object->bTextureOverride;
  // The listed texture stays in use unless a replacement is found, so an override number that
  // GetTexture can't resolve still leaves the subset with a material.
  strTexture* material = texture;
  // The comparison uses the subset number of the base mesh, not the mapped index, so the override
  // follows the same surface through all detail levels.
  if (overridden && subset == object->nOverrideSubset && object->nOverrideTexture > 0)
    if (strTexture* replacement = GetTexture(object->nOverrideTexture)) material = replacement;
  // Users of one texture share a single binding until an overridden object comes between them. For
  // an ordinary, an overridden and another ordinary object the material is bound three times; for
  // three ordinary ones, once.
  if (!cache.materialBound || overridden) {
    BindMaterialTextures(context, material, true, true);
    BindCollectedViews(context, kMaterialViews, rules.domainStage);
    BindCB(context, kPixel, kSlotCBTextureParams, material->params);
    if (rules.domainStage) BindCB(context, {gpu::Stage::Hull, gpu::Stage::Domain}, kSlotCBTextureParams, material->params);
    if (rules.detailView && material->detail) BindShaderResource(context, kTextureSlotDetail, material->detail->view);
    // After an overridden object the slots may hold the replacement, so the cache is marked
    // unbound and the next object binds its material again.
    cache.materialBound = !overridden;
  }
  if (!rules.overrideAndTwoSided) return;
  // Culling follows the listed texture even where a replacement is shown.
  const bool twoSided = texture->flags.twoSided;
  // The cache mirrors the culling last set here, which saves a state change per object. Code
  // inside a pass that changes the culling by other means must update cullNone too, or the next
  // change is missed.
  if (twoSided == cache.cullNone) return;
  SetRasterizerState(context, !twoSided, 0, false);
  cache.cullNone = twoSided;
}

void ERenderer::BindSubsetConstants(gpu::DeviceContext* context, const StrObject* object, int subset,
                                    SubsetPassCache& cache) {
  // A byte becomes a value from 0 to 1, for example 51 gives 0.2. Only the first 32 subsets have
  // such a byte; from subset 32 on the value is 0 and the array isn't read.
  const float param = subset < 32 ? static_cast<float>(object->customParams[subset]) / 255.0f : 0.0f;
  if (param != cache.customParam) {
    m_TempCB.x = param;
    m_TempCB.y = object->fShaderValue;
    UploadTempCB(context);
    BindCB(context, {gpu::Stage::Vertex}, kSlotCBTempCB, m_pTempCB);
    cache.customParam = param;
  }
  // The light level belongs to the object, so it is bound even when the parameter above was found
  // unchanged.
  BindLightLevel(object->fLightLevel);
}

// A subset with triangles counts as drawn: in the debug statistics, the
// pass's counter (if it has one) and the counter of all subset passes.
void ERenderer::DrawCountedSubset(gpu::DeviceContext* context, strMesh* mesh, int subset,
                                  const VertexBufferHolder* holder, uint32_t* passCounter) {
  // DrawSubset's result is taken as the number of triangles drawn, which is what decides whether
  // the subset counts.
  CountDrawnSubset(MeshMgr.DrawSubset(context, mesh, subset, holder), passCounter);
}

void ERenderer::CountDrawnSubset(int triangles, uint32_t* passCounter) {
  // Zero or a negative result leaves all counters untouched, so a subset that drew nothing doesn't
  // show up in the statistics.
  if (triangles <= 0) return;
  ++Debug.m_nSwitchedSubsets;
  Debug.m_nMeshPolygons += static_cast<uint32_t>(triangles);
  // The pass counter is optional: the overlay passes hand in null and still add to the shared
  // counters.
  if (passCounter) ++*passCounter;
  ++m_nNoninstancedSubsets;
}

// The passes that choose one detail level by distance. A `DrawSubset`
// choice applies to the mapped index only where the pass says so; the
// others have applied it to the user's own index already.
void ERenderer::DrawAtDistance(gpu::DeviceContext* context, StrObject* object, const TextureMeshUser& user,
                               strTexture* texture, const SubsetDrawRules& rules, SubsetPassCache& cache,
                               uint32_t* passCounter) {
  // The factor comes from the pass's rules, so a pass can shift where its detail levels change;
  // the glow pass uses 2 instead of 1 at the highest vegetation setting.
  const int level = DetailLevelForDistance(user.mesh, object->fCameraDistance, rules.distanceFactor);
  const int subset = static_cast<int>(user.subset);
  strMesh* mesh = nullptr;
  int index = 0;
  // Nothing has been bound yet, so an object without this detail level leaves both the device
  // state and the cache as they were.
  if (!MapSubset(user.mesh, level, subset, &mesh, &index)) return;
  // With DrawSubset at 2, a user of subset 5 is drawn at a level that maps 5 to 2 and dropped at
  // one that maps it elsewhere.
  if (rules.filterMappedSubset && SubsetExcluded(index)) return;
  // The material, the override and the subset constants go by the user's own subset number; only
  // the draw at the end uses the mapped index. Mixing the two would give distant objects the wrong
  // settings.
  BindPassMaterial(context, object, texture, subset, rules, cache);
  BindObjectWorld(context, object, rules);
  // The buffer belongs to the object while the slot is shared, so it is bound for each draw and
  // can't be kept in the cache.
  if (rules.rashBuffer && object->pCBRash) BindCB(context, kVertexPixel, kSlotCBRash, object->pCBRash);
  if (rules.subsetConstants) BindSubsetConstants(context, object, subset, cache);
  DrawCountedSubset(context, mesh, index, nullptr, passCounter);
}

void ERenderer::BindMeshBuffers(gpu::DeviceContext* context) {
  BindCB(context, kVertexPixel, kSlotCBMatrices, CBMatrices);
  BindCB(context, kPixel, kSlotCBLightParams, g_pCBLightParams);
  // Clears the parameter that an earlier pass may have left. Only x is reset: the other members
  // keep their values and are uploaded with it, which is why RenderObjectColor sets z and w after
  // this call and uploads once more.
  m_TempCB.x = 0.0f;
  UploadTempCB(context);
  BindCB(context, {gpu::Stage::Vertex}, kSlotCBTempCB, m_pTempCB);
}

// --- opaque ---

bool ERenderer::RenderMeshesOpaque(gpu::DeviceContext* context) {
  PassEvent event(context, "RenderMeshesOpaque");
  context->IASetInputLayout(g_pArVertexLayout);
  SetEffect(context, EffectId(Fx::Mesh));
  BindSamplers(context, kPixel,
               {{kSamplerSlotLinear, Sampler::Linear},
                {kSamplerSlotAnisotropic, Sampler::Anisotropic},
                {kSamplerSlotPoint, Sampler::Point},
                {kSamplerSlotShadow, Sampler::ShadowComparison}});
  SetBlendState(context, 0);
  SetDepthStencilState(context, true, true);
  SetRasterizerState(context, true, 0, false);
  BindCB(context, kPixel, kSlotCBEditorLightStatic, g_pCBEditorLightStatic);
  BindMeshBuffers(context);
  if (m_pDirty) {
    BindShaderResource(context, kTextureSlotDirtSystem, m_pDirty->view);
    if (m_pDirty->normal) BindShaderResource(context, kTextureSlotDirtSystemNormal, m_pDirty->normal->view);
  }
  if (m_pNoiseGray) BindShaderResource(context, kTextureSlotNoise, m_pNoiseGray->view);

  SubsetPassCache cache;
  // Tells the caller that a near subset was left out here for the tessellated pass. Held objects
  // and loads can set it too, since the distance is tested before they are sorted out.
  bool nearTessellated = false;
  // The list ends with a null pointer, not with a count.
  for (strTexture** t = m_MeshTextures; *t; ++t) {
    strTexture* texture = *t;
    if (SeeThrough(*texture)) continue;
    // The texture is still drawn here as an ordinary surface; the flag only records that the glow
    // pass has something to add on top.
    if (texture->flags.fbiam) m_bFbiamTextures = true;
    // A new texture makes the bound material stale. Without this reset its users would be drawn
    // with the textures of the one before.
    cache.materialBound = false;
    for (const TextureMeshUser& user : texture->meshUsers) {
      StrObject* o = user.object;
      if (!o || !user.mesh || !o->bDrawn || (o->flags & FLAG_NO_SUBSET_PASSES)) continue;
      // Measures to the near side of the object's sphere. With a distance of 60, a radius of 15
      // and a limit of 50, 45 is below the limit and the subset is left out.
      // RenderMeshesTessellated tests the same sum with the opposite comparison, so the two passes
      // don't both draw it.
      if (texture->flags.tessellated && o->fCameraDistance - o->fRadius < texture->flags.tessellation[1]) {
        nearTessellated = true;
        continue;
      }
      // Loads are drawn by RenderMeshesRash, which takes only objects with this flag.
      if (o->bRash) continue;
      if (o->bWater) {
        m_bWaterObjects = true;
        continue;
      }
      if (o->bHeld || o->nScaffoldState) continue;
      if (o->bRashOverlay) {
        // An overlay is never drawn here. It asks for its own pass only when its amount is above
        // zero, so empty vehicles don't cause that pass to be requested.
        if (o->fRashOverlayAmount > 0.0f) m_bRashOverlayObjects = true;
        continue;
      }
      ForEachCrossFadeLevel(*o, [&](int level) {
        DrawOpaqueSubset(context, o, user.mesh, level, static_cast<int>(user.subset), texture, cache);
      });
    }
  }
  // The last texture may have been two-sided, so culling is put back for whatever is drawn next.
  SetRasterizerState(context, true, 0, false);
  // The last object may have been a vehicle that left the sharper sampler in this slot.
  BindSamplers(context, kPixel, {{kSamplerSlotAnisotropic, Sampler::Anisotropic}});
  return nearTessellated;
}

void ERenderer::DrawOpaqueSubset(gpu::DeviceContext* context, StrObject* object, strMesh* mesh, int level,
                                 int subset, strTexture* texture, SubsetPassCache& cache) {
  strMesh* drawn = nullptr;
  int index = 0;
  // The filter is applied to the mapped index, so it selects a subset of the mesh that is really
  // drawn.
  if (!MapSubset(mesh, level, subset, &drawn, &index) || SubsetExcluded(index)) return;
  const SubsetDrawRules rules{.detailView = true, .overrideAndTwoSided = true};
  BindPassMaterial(context, object, texture, subset, rules, cache);

  // Vehicles and their parts are sampled sharper.
  const bool sharp = object->flags3 & kVehicleKinds;
  // The sampler is switched only when the kind of object changes, so a run of vehicles costs one
  // switch.
  if (sharp != cache.sharpSampler) {
    BindSamplers(context, kPixel,
                 {{kSamplerSlotAnisotropic, sharp ? Sampler::AnisotropicSharp : Sampler::Anisotropic}});
    cache.sharpSampler = sharp;
  }
  BindObjectWorld(context, object, rules);

  // Near objects whose texture has a dirt or colour map show their dirt,
  // wear and paint through the machine shader.
  const bool machine =
      object->fCameraDistance < kMachineDistance && CBDirtyWorn && (texture->dirt || texture->color);
  // All three conditions must hold, so without the CBDirtyWorn buffer every object stays with the
  // plain shader, whatever its distance or maps.
  if (machine) {
    // Consecutive machine objects keep the shader; it is set only on the change from a plain one.
    if (!cache.machineEffect) SetEffect(context, EffectId(Fx::MeshMachine));
    cache.machineEffect = true;
    // A map that the texture lacks isn't bound and its slot keeps the previous view; the matching
    // flag in the constants below is then 0.
    if (texture->dirt) BindShaderResource(context, kTextureSlotDirtCompanion, texture->dirt->view);
    if (texture->color) BindShaderResource(context, kTextureSlotColorCompanion, texture->color->view);
    // The values are given by position, so their order must stay that of the structure's members.
    // The 1 and 0 tell which of the two maps the texture has.
    const CBDirtyWornData dirt{texture->dirt ? 1 : 0,
                               object->fDirt,
                               0.0f,
                               object->fWear,
                               texture->color ? 1 : 0,
                               {object->paintColour.x, object->paintColour.y, object->paintColour.z}};
    // Dirt, wear and paint differ from object to object, so the buffer is filled again for every
    // draw by this shader.
    g_D3DMain.MapAndCopy(context, CBDirtyWorn, &dirt, sizeof dirt, "CBDirtyWorn");
    BindCB(context, kPixel, kSlotCBDirtyWorn, CBDirtyWorn);
  } else if (cache.machineEffect) {
    // A far object, or one whose texture has neither map, needs the plain shader back after a
    // machine. The cached flag and the bound shader must change together.
    SetEffect(context, EffectId(Fx::Mesh));
    cache.machineEffect = false;
  }
  BindSubsetConstants(context, object, subset, cache);
  // The fade is set per level because the levels of a cross-fade carry different values; it has to
  // come right before the draw of its level.
  SetObjectFade(object, level);
  // The object's own vertex buffers, if it has them, are handed on with the draw; the other passes
  // here pass null.
  DrawCountedSubset(context, drawn, index, object->pVBOverride, &m_nOpaqueSubsets);
}

// --- tessellated and rash ---

namespace {

// The set-up shared by the tessellated and rash passes. It is no member of the renderer, so the
// temporary constants and their buffer are passed in, and the change to temp.x stays visible in
// the renderer.
void SetUpTessellation(gpu::DeviceContext* context, Fx effect, strTempCB& temp, gpu::Buffer* tempBuffer) {
  SetEffect(context, EffectId(effect));
  // Direct3D needs patches as input when a hull shader is active. The topology stays set until
  // EndTessellation, so each pass that calls this must end with that function, or later meshes
  // would be fed as patches.
  context->IASetPrimitiveTopology(gpu::Topology::PatchList3);
  SetRasterizerStateWireframe(context, g_Settings.WireFrame != 0);
  BindSamplers(context, {gpu::Stage::Pixel, gpu::Stage::Domain},
               {{kSamplerSlotLinear, Sampler::Linear},
                {kSamplerSlotAnisotropic, Sampler::Anisotropic},
                {kSamplerSlotShadow, Sampler::ShadowComparison}});
  SetBlendState(context, 0);
  SetDepthStencilState(context, true, true);
  // The hull and domain stages place the new vertices, so they need the matrices as well, unlike
  // in the plain passes.
  BindCB(context, {gpu::Stage::Vertex, gpu::Stage::Pixel, gpu::Stage::Domain, gpu::Stage::Hull}, kSlotCBMatrices,
         CBMatrices);
  BindCB(context, {gpu::Stage::Pixel, gpu::Stage::Domain, gpu::Stage::Hull}, kSlotCBLightParams, g_pCBLightParams);
  temp.x = 0.0f;
  g_D3DMain.MapAndCopy(context, tempBuffer, &temp, sizeof temp, "strTempCB");
  BindCB(context, {gpu::Stage::Vertex}, kSlotCBTempCB, tempBuffer);
}

// Gives back filled triangles as plain triangle lists, which the other passes expect without
// setting the topology themselves.
void EndTessellation(gpu::DeviceContext* context) {
  SetRasterizerStateWireframe(context, false);
  context->IASetPrimitiveTopology(gpu::Topology::TriangleList);
}

}  // namespace

void ERenderer::RenderMeshesTessellated(gpu::DeviceContext* context) {
  PassEvent event(context, "RenderMeshesTessellated");
  SetUpTessellation(context, Fx::MeshTessellated, m_TempCB, m_pTempCB);
  // domainStage makes the material and the world matrix reach the domain stage too, where the
  // tessellated vertices are worked out.
  const SubsetDrawRules rules{
      .detailView = true, .overrideAndTwoSided = true, .domainStage = true, .filterMappedSubset = true};
  SubsetPassCache cache;
  for (strTexture** t = m_MeshTextures; *t; ++t) {
    strTexture* texture = *t;
    if (!texture->flags.tessellated || SeeThrough(*texture)) continue;
    cache.materialBound = false;
    for (const TextureMeshUser& user : texture->meshUsers) {
      StrObject* o = user.object;
      if (!o || !user.mesh || !o->bDrawn) continue;
      // At or beyond the limit the subset has been left to the opaque pass, which draws it without
      // tessellation.
      if (o->fCameraDistance - o->fRadius >= texture->flags.tessellation[1] || o->bHeld) continue;
      if (o->bRashOverlay) {
        if (o->fRashOverlayAmount > 0.0f) m_bRashOverlayObjects = true;
        continue;
      }
      if (o->bRash || o->nScaffoldState) continue;
      DrawAtDistance(context, o, user, texture, rules, cache, &m_nOpaqueSubsets);
    }
  }
  EndTessellation(context);
}

void ERenderer::RenderMeshesRash(gpu::DeviceContext* context) {
  PassEvent event(context, "RenderMeshesRash");
  SetUpTessellation(context, Fx::MeshTessellatedRash, m_TempCB, m_pTempCB);
  // There is no detail view here, but rashBuffer brings in each load's own constants.
  const SubsetDrawRules rules{
      .overrideAndTwoSided = true, .domainStage = true, .filterMappedSubset = true, .rashBuffer = true};
  SubsetPassCache cache;
  for (strTexture** t = m_MeshTextures; *t; ++t) {
    strTexture* texture = *t;
    // The texture needn't be marked as tessellated: a load goes through the tessellation shader
    // whichever solid texture it has, and at any distance.
    if (SeeThrough(*texture)) continue;
    cache.materialBound = false;
    for (const TextureMeshUser& user : texture->meshUsers) {
      StrObject* o = user.object;
      if (!o || !user.mesh || !o->bDrawn || o->bHeld || !o->bRash) continue;
      DrawAtDistance(context, o, user, texture, rules, cache, &m_nOpaqueSubsets);
    }
  }
  EndTessellation(context);
}

// --- trees, transparent, camera-facing ---

namespace {

// The set-up the vegetation and transparent passes share: opaque blending,
// the swaying, the camera and the grey noise with the editor light.
void SetUpSeeThroughPass(gpu::DeviceContext* context, const strTexture* noise) {
  // The effect and the culling are left to the calling pass. Depth state and samplers aren't
  // touched either, so those bound earlier stay in force.
  BindCB(context, kPixel, kSlotCBLightParams, g_pCBLightParams);
  SetBlendState(context, 0);
  BindCB(context, {gpu::Stage::Vertex}, kSlotCBMovementParams, g_pCBMovementParams);
  BindCB(context, kVertexPixel, kSlotCBMatrices, CBMatrices);
  if (noise) BindShaderResource(context, kTextureSlotNoise, noise->view);
  BindCB(context, kPixel, kSlotCBEditorLightStatic, g_pCBEditorLightStatic);
}

bool FacesCamera(const strTexture& t) { return t.flags.rotateToCamera || t.flags.rotateToCameraM; }

}  // namespace

bool ERenderer::RenderMeshesTrees(gpu::DeviceContext* context, bool* bOutRTC) {
  PassEvent event(context, "RenderMeshesTrees");
  context->IASetInputLayout(g_pArVertexLayout);
  SetEffect(context, EffectId(Fx::MeshTree));
  SetRasterizerState(context, false, 0, false);
  SetUpSeeThroughPass(context, m_pNoiseGray);
  // Counts tree subsets per user, not per draw. A tree in the middle of a cross-fade adds 1 here
  // but up to one for each visible level to m_nTransparentSubsets.
  m_nTreeSubsets = 0;
  // Becomes the result: true when a drawn object that isn't a tree uses one of these textures and
  // so is left for RenderMeshesTransparent.
  bool notTree = false;
  SubsetPassCache cache;
  for (strTexture** t = m_MeshTextures; *t; ++t) {
    strTexture* texture = *t;
    const TextureDrawFlags& f = texture->flags;
    if (!f.transparent || f.translucent || f.additive || f.rayOfLight) continue;
    // The whole texture is left to RenderMeshesCameraFacing. The output is only ever set to true,
    // so the caller must clear it beforehand; here it may also be null.
    if (FacesCamera(*texture)) {
      if (bOutRTC) *bOutRTC = true;
      continue;
    }
    cache.materialBound = false;
    for (const TextureMeshUser& user : texture->meshUsers) {
      StrObject* o = user.object;
      if (!o || !user.mesh || SubsetExcluded(static_cast<int>(user.subset)) || !o->bDrawn) continue;
      if (!o->bTree) {
        notTree = true;
        continue;
      }
      if (o->bRash) continue;
      ForEachCrossFadeLevel(*o, [&](int level) {
        DrawTreeSubset(context, o, user.mesh, level, static_cast<int>(user.subset), texture, cache);
      });
      ++m_nTreeSubsets;
    }
  }
  // Being static, the variable's handle is set up once and reused on later frames.
  static KeptConsoleVar kNumRenderedTreeSubsets{"NumRenderedTreeSubsets"};
  Console.SetVariable(kNumRenderedTreeSubsets, static_cast<float>(m_nTreeSubsets));
  SetRasterizerState(context, true, 0, false);
  return notTree;
}

void ERenderer::DrawTreeSubset(gpu::DeviceContext* context, StrObject* object, strMesh* mesh, int level, int subset,
                               strTexture* texture, SubsetPassCache& cache) {
  strMesh* drawn = nullptr;
  int index = 0;
  if (!MapSubset(mesh, level, subset, &drawn, &index)) return;
  // The tree shader also gets the world matrix in its pixel stage. Overrides and two-sided flags
  // play no part, because the pass has switched culling off for all trees.
  const SubsetDrawRules rules{.worldAlsoStage = static_cast<int>(gpu::Stage::Pixel)};
  BindPassMaterial(context, object, texture, subset, rules, cache);
  BindObjectWorld(context, object, rules);
  SetObjectFade(object, level);
  DrawCountedSubset(context, drawn, index, nullptr, &m_nTransparentSubsets);
}

bool ERenderer::RenderMeshesTransparent(gpu::DeviceContext* context, bool* bOutRTC) {
  // Unlike the tree pass, this one writes through the pointer without a further test, so null has
  // to end it here, before an event is opened or any state is changed.
  if (!bOutRTC) {
    Console.Print("RenderMeshesTransparent bOutRTC == 0!");
    return false;
  }
  PassEvent event(context, "RenderMeshesTransparent");
  SetEffect(context, EffectId(Fx::MeshTransparent));
  SetRasterizerState(context, false, 1, false);
  SetUpSeeThroughPass(context, m_pNoiseGray);
  const SubsetDrawRules rules{.subsetConstants = true};
  bool tessellated = false;
  SubsetPassCache cache;
  for (strTexture** t = m_MeshTextures; *t; ++t) {
    strTexture* texture = *t;
    const TextureDrawFlags& f = texture->flags;
    if (!f.transparent || f.translucent) continue;
    // Tested before the additive and rayOfLight flags, so a texture with one of those is reported
    // too, although the camera-facing pass then skips it.
    if (FacesCamera(*texture)) {
      *bOutRTC = true;
      continue;
    }
    if (f.additive || f.rayOfLight) continue;
    cache.materialBound = false;
    for (const TextureMeshUser& user : texture->meshUsers) {
      StrObject* o = user.object;
      if (!o || !user.mesh || SubsetExcluded(static_cast<int>(user.subset)) || !o->bDrawn) continue;
      if (o->bHeld || o->bRash) continue;
      if (o->bRashOverlay) {
        if (o->fRashOverlayAmount > 0.0f) m_bRashOverlayObjects = true;
        continue;
      }
      if (o->nScaffoldState) continue;
      // Tessellated transparent subsets are left out at any distance, not just near ones; the
      // result tells the caller that there were some.
      if (f.tessellated) {
        tessellated = true;
        continue;
      }
      // Trees have been drawn by RenderMeshesTrees with their cross-fade and would otherwise
      // appear twice.
      if (o->bTree) continue;
      if (o->bAppearFade || o->bFadeOverride) SetObjectFade(o, -1);
      DrawAtDistance(context, o, user, texture, rules, cache, &m_nTransparentSubsets);
    }
  }
  SetRasterizerState(context, true, 0, false);
  return tessellated;
}

void ERenderer::RenderMeshesCameraFacing(gpu::DeviceContext* context) {
  PassEvent event(context, "RenderMeshesCameraFacing");
  SetEffect(context, EffectId(Fx::MeshTransparentRTC));
  SetRasterizerState(context, false, 0, false);
  // The quads are turned in the geometry stage, so that stage needs the light, movement and matrix
  // buffers as well.
  BindCB(context, {gpu::Stage::Pixel, gpu::Stage::Geometry}, kSlotCBLightParams, g_pCBLightParams);
  SetBlendState(context, 0);
  BindCB(context, {gpu::Stage::Vertex, gpu::Stage::Geometry}, kSlotCBMovementParams, g_pCBMovementParams);
  BindCB(context, {gpu::Stage::Vertex, gpu::Stage::Geometry, gpu::Stage::Pixel}, kSlotCBMatrices, CBMatrices);
  BindCB(context, kPixel, kSlotCBEditorLightStatic, g_pCBEditorLightStatic);
  const SubsetDrawRules rules{.worldAlsoStage = static_cast<int>(gpu::Stage::Geometry)};
  // This must match the buffer bound to the geometry stage above, or the first change of buffer
  // could be missed.
  gpu::Buffer* movement = g_pCBMovementParams;  // what geometry slot 3 holds
  SubsetPassCache cache;
  for (strTexture** t = m_MeshTextures; *t; ++t) {
    strTexture* texture = *t;
    const TextureDrawFlags& f = texture->flags;
    // Trees aren't singled out in this pass: their camera-facing textures are drawn here together
    // with those of other objects.
    if (!f.transparent || !FacesCamera(*texture) || f.translucent || f.additive || f.rayOfLight) continue;
    // Quads turned by rotate_to_camera stand still; rotate_to_camera_M ones sway.
    gpu::Buffer* wanted = f.rotateToCamera ? g_pCBMovementParamsZero : g_pCBMovementParams;
    // Two standing textures followed by a swaying one cause two rebinds: one at the first and one
    // at the third.
    if (wanted != movement) {
      BindCB(context, {gpu::Stage::Geometry}, kSlotCBMovementParams, wanted);
      movement = wanted;
    }
    cache.materialBound = false;
    for (const TextureMeshUser& user : texture->meshUsers) {
      StrObject* o = user.object;
      if (!o || !user.mesh || SubsetExcluded(static_cast<int>(user.subset))) continue;
      if (o->nScaffoldState || !o->bDrawn || o->bHeld || o->bRash) continue;
      DrawAtDistance(context, o, user, texture, rules, cache, &m_nTransparentSubsets);
    }
  }
  SetRasterizerState(context, true, 0, false);
}

// --- skinned meshes ---

// Opaque parts are culled by their front faces (the models face the other
// way) and get the detail view; transparent parts are not culled.
void ERenderer::RenderSkinPass(gpu::DeviceContext* context, bool transparent) {
  PassEvent event(context, transparent ? "RenderSkinMeshesTransparent" : "RenderSkinMeshesOpaque");
  context->IASetInputLayout(g_pSkinmeshVertexLayout);
  SetEffect(context, EffectId(transparent ? Fx::SkinmeshT : Fx::Skinmesh));
  BindSamplers(context, kPixel,
               {{kSamplerSlotLinear, Sampler::Linear},
                {kSamplerSlotAnisotropic, Sampler::Anisotropic},
                {kSamplerSlotShadow, Sampler::ShadowComparison}});
  SetBlendState(context, 0);
  SetDepthStencilState(context, true, true);
  SetRasterizerState(context, !transparent, 0, true);
  BindCB(context, kVertexPixel, kSlotCBMatrices, CBMatrices);
  BindCB(context, kPixel, kSlotCBLightParams, g_pCBLightParams);
  const SubsetDrawRules rules{.detailView = !transparent};
  // Both variants share the loop, so the counter is picked once and skinned parts add to the same
  // totals as ordinary meshes.
  uint32_t* counter = transparent ? &m_nTransparentSubsets : &m_nOpaqueSubsets;
  SubsetPassCache cache;
  for (strTexture** t = m_SkinTextures; *t; ++t) {
    strTexture* texture = *t;
    const TextureDrawFlags& f = texture->flags;
    // These textures are dropped before the transparent flag is compared, so they can't raise the
    // request for the transparent pass.
    if (f.translucent || f.additive || f.rayOfLight) continue;
    // The opaque run skips transparent textures but records that they exist; the transparent run
    // skips opaque ones without a record. The flag is therefore known only after the opaque run.
    if (f.transparent != transparent) {
      if (f.transparent) m_bSkinTransparentTextures = true;
      continue;
    }
    cache.materialBound = false;
    for (const TextureSkinUser& user : texture->skinUsers) {
      StrObject* o = user.object;
      if (!o || !user.mesh || !(o->flags & FLAG_VISIBLE) || !o->bDrawn || o->bHeld) continue;
      // The part number is signed and comes from the user entry, so both ends of the range are
      // checked before it is used. There are no detail levels here, so the filter applies to it
      // directly.
      if (user.part < 0 || user.part >= kMaxSubsets || SubsetExcluded(user.part)) continue;
      BindPassMaterial(context, o, texture, user.part, rules, cache);
      BindObjectWorld(context, o, rules);
      // A skinned mesh draws its part itself and reports the triangles, so only the counting half
      // of DrawCountedSubset is used.
      CountDrawnSubset(user.mesh->RenderSubset(context, user.part), counter);
    }
  }
  SetRasterizerState(context, true, 0, false);
}

void ERenderer::RenderSkinMeshesOpaque(gpu::DeviceContext* context) { RenderSkinPass(context, false); }

void ERenderer::RenderSkinMeshesTransparent(gpu::DeviceContext* context) { RenderSkinPass(context, true); }
