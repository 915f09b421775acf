// The scene: the frame's texture lists and the order of the scene's passes
// and of the other subsystems' draws between them.
#include <algorithm>

#include "engine/core/console.h"
#include "engine/core/settings.h"
#include "engine/debug.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "player/materials.h"
#include "render/d3dmain.h"
#include "render/object_mgr.h"
#include "render/post_process.h"
#include "render/render_states.h"
#include "render/renderer.h"
#include "render/shader_slots.h"
#include "render/subset_pass.h"
#include "world/dust.h"
#include "world/grass.h"
#include "world/greenhouse.h"
#include "world/ground_fx.h"
#include "world/poles.h"
#include "world/terrain.h"

namespace {

// The comparison with this value is strict: a quality slider at 0.66 still gets the plain linear
// sampler, while 0.7 gets the sharp anisotropic one.
constexpr float kSharpSamplerQuality = 0.66f;
// The frame number must exceed this, so a world loaded from a save first draws its skinned meshes
// at frame 6. Other worlds do not wait.
constexpr uint32_t kSkinnedFramesAfterLoad = 5;

// Users without an object are skipped, and an empty list gives false. bDrawn is always required;
// FLAG_VISIBLE counts only when mustBeVisible is set.
template <typename User>
bool AnyUserDrawn(const std::list<User>& users, bool mustBeVisible) {
  return std::any_of(users.begin(), users.end(), [mustBeVisible](const User& user) {
    return user.object && user.object->bDrawn && (!mustBeVisible || (user.object->flags & FLAG_VISIBLE));
  });
}

// Removes in place the textures the test refuses; the list stays
// null-terminated.
template <typename Keep>
void KeepTextures(strTexture** list, Keep keep) {
  // The kept textures move forward in their old order, so a list with its translucent textures
  // last stays that way. An empty list just gets its null written again.
  strTexture** end = list;
  while (*end) ++end;
  *std::remove_if(list, end, [&keep](strTexture* t) { return !keep(*t); }) = nullptr;
}

void SetPixelSampler(gpu::DeviceContext* context, uint32_t slot, Sampler sampler) {
  gpu::SamplerState* state = g_D3DMain.GetSampler(sampler);
  context->SetSamplers(gpu::Stage::Pixel, slot, 1, &state);
}

}  // namespace

// Loops over these lists stop at the first null, so ending each at its first slot empties it;
// stale pointers behind it are not reached.
void ERenderer::ClearTextureLists() {
  m_MeshTextures[0] = nullptr;
  m_SkinTextures[0] = nullptr;
}

// Visibility is not tested here, only bDrawn; PruneTextureLists narrows the lists by it. A texture
// with both drawn mesh users and drawn skin users goes into both lists.
void ERenderer::BuildTextureLists() {
  m_bWaterObjects = false;
  strTexture** mesh = m_MeshTextures;
  strTexture** skin = m_SkinTextures;
  for (strTexture& record : m_Records) {
    if (record.flags.doNotRender) continue;
    if (AnyUserDrawn(record.meshUsers, false)) *mesh++ = &record;
    if (AnyUserDrawn(record.skinUsers, false)) *skin++ = &record;
  }
  *mesh = nullptr;
  *skin = nullptr;
  MoveTranslucentLast(m_MeshTextures);
  MoveTranslucentLast(m_SkinTextures);
}

// Textures drawn by the transparent passes stay whoever shows them; the
// others only while a drawn user is visible.
void ERenderer::PruneTextureLists() {
  KeepTextures(m_MeshTextures, [](const strTexture& t) {
    const TextureDrawFlags& f = t.flags;
    return f.rayOfLight || f.translucent || f.transparent || f.additive || AnyUserDrawn(t.meshUsers, true);
  });
  KeepTextures(m_SkinTextures, [](const strTexture& t) {
    const TextureDrawFlags& f = t.flags;
    return f.translucent || f.transparent || f.additive || AnyUserDrawn(t.skinUsers, true);
  });
}

// Partitions the list in place, with last marking the start of the translucent tail. With T for
// translucent, T1 A T2 B becomes B A T2 T1: T1 swaps with B, then the search from T2 meets itself
// and stops. The order within either group is not kept.
void ERenderer::MoveTranslucentLast(strTexture** list) {
  strTexture** last = list;
  while (*last) ++last;
  for (strTexture** t = list; t < last; ++t) {
    if (!(*t)->flags.translucent) continue;
    // Steps back before testing, because last starts on the terminating null and after a swap
    // rests on a translucent texture.
    do --last;
    while (last > t && (*last)->flags.translucent);
    // Nothing opaque is left behind t, so the rest is already the tail.
    if (last == t) break;
    std::swap(*t, *last);
  }
}

void ERenderer::RenderScene(gpu::DeviceContext* context) {
  if (!context) return;
  // The passes add to these counts, so they must be zeroed before RenderScenePasses and published
  // after it.
  m_nOpaqueSubsets = m_nTransparentSubsets = m_nNoninstancedSubsets = 0;
  AdvanceMovementPhases(Engine.m_fFrameTime);
  RenderScenePasses(context);
  // The passes leave their own states bound. Whatever draws next starts with back faces culled,
  // opaque blending, and depth tested but not written.
  SetRasterizerState(context, true, 0, false);
  SetBlendState(context, 0);
  SetDepthStencilState(context, true, false);
  static KeptConsoleVar kNumRenderedOpaqueSubsets{"NumRenderedOpaqueSubsets"};
  Console.SetVariable(kNumRenderedOpaqueSubsets, static_cast<float>(m_nOpaqueSubsets));
  static KeptConsoleVar kNumRenderedTransparentSubsets{"NumRenderedTransparentSubsets"};
  Console.SetVariable(kNumRenderedTransparentSubsets, static_cast<float>(m_nTransparentSubsets));
}

void ERenderer::RenderScenePasses(gpu::DeviceContext* context) {
  SetPixelSampler(context, kSamplerSlotLinear, Sampler::Linear);
  SetPixelSampler(context, kSamplerSlotAnisotropic, Sampler::Anisotropic);
  SetPixelSampler(context, kSamplerSlotLinear2,
                  g_D3DMain.m_VideoSettings.QualitySlider > kSharpSamplerQuality ? Sampler::AnisotropicSharp
                                                                                 : Sampler::Linear);
  m_fFrameTime = Engine.m_fFrameTime;
  {
    PassEvent event(context, "ETerrain::Render");
    Terrain.Render(context);
  }

  if (m_bMeshDrawn && g_Settings.DrawSkylightLitObjects) {
    // Set again here, so the mesh passes do not depend on the states the terrain left.
    SetDepthStencilState(context, true, true);
    SetBlendState(context, 0);
    if (g_Settings.DrawOpaque) {
      if (RenderMeshesOpaque(context)) RenderMeshesTessellated(context);
      if (m_bRashObjects) RenderMeshesRash(context);
      Materials.Render(context);
    }
    if (g_Settings.DrawTransparent) {
      // Both the tree and the transparent pass can set this, so the camera-facing pass has to wait
      // for the two of them.
      bool bOutRTC = false;
      RenderMeshesTrees(context, &bOutRTC);
      RenderMeshesTransparent(context, &bOutRTC);
      if (bOutRTC) RenderMeshesCameraFacing(context);
    }
  }
  Greenhouse.Render(context);
  PGroundMgr.Render(context);

  // Skinned meshes settle for a few game frames after a save is loaded.
  const bool settled = !m_bWorldFromSave || MainGame.m_nFrame > kSkinnedFramesAfterLoad;
  if (m_bSkinDrawn && g_Settings.DrawSkylightLitObjects && g_Settings.DrawModels && settled) {
    RenderSkinMeshesOpaque(context);
    if (m_bSkinTransparentTextures) RenderSkinMeshesTransparent(context);
  }

  PGrsMgr.Render(context);
  Dust.Render(context);
  // The poles and ObjectMgr draw after this call, so their output is not yet there when it runs.
  PostProcess.RenderAO(context);
  PoleMgr.Render(context);
  ObjectMgr.Render(context);
  static KeptConsoleVar kNumRenderedNoninstancedSubsets{"NumRenderedNoninstancedSubsets"};
  Console.SetVariable(kNumRenderedNoninstancedSubsets, static_cast<float>(m_nNoninstancedSubsets));
  if (g_Settings.DebugLights) Debug.DrawLightLabels();
}
