// Drawing the sprite effects: every frame the visible sprites are gathered
// by texture, six vertices each are written into the batch's CPU copy and
// uploaded once, and each batch is drawn with one call per pass. Besides the
// scene pass, water-normal sprites go into a half-size target the water
// reads and distortion sprites into a full-size one the final combine reads.
#include <algorithm>
#include <cmath>
#include <new>

#include "engine/core/color.h"
#include "engine/core/console.h"
#include "engine/core/settings.h"
#include "engine/debug.h"
#include "platform/gpu/context.h"
#include "platform/gpu/device.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/fx.h"
#include "render/fx_math.h"
#include "render/gpu_objects.h"
#include "render/render_states.h"
#include "render/renderer.h"
#include "render/shader_effects.h"
#include "render/shader_slots.h"
#include "render/subset_pass.h"
#include "ui/menu.h"
#include "world/rain.h"

namespace {

// Turns the effect table into draw calls in two steps. PrepareSprites evaluates colour and alpha
// keys for the age of a sprite and lists it under its texture handle, and WriteBatch then expands
// the list into quads and picks the pass. Render and RenderNormalTargets read just the outcome
// (dwQuads, dwPass, the vertex buffer and the first listed sprite), so PrepareSprites has to come
// before them in a frame. One batch serves one of three destinations, chosen by the normal flags
// of its first sprite. Buffers are made on first use and kept until ReleaseSpriteBatches.
constexpr uint32_t kPassAlpha = 0, kPassAdditive = 1, kPassThreshold = 2;
constexpr int kBlendOpaque = 0, kBlendAlpha = 2, kBlendAdditive = 3;
constexpr int kBiasNone = 0, kBiasSprites = 1;  // sprites are drawn with a depth bias of -60
constexpr uint32_t kAtlasCells = 8;             // an animated texture is an 8 x 8 atlas
// The last index of the 8 x 8 atlas, 8 * 8 - 1.
constexpr int32_t kLastAtlasFrame = 63;
// The clear colour of both normal targets. Read as a normal by the usual n * 2 - 1 it is (0, 0,
// 1), so untouched pixels bend nothing.
constexpr float kFlatNormal[4] = {0.5f, 0.5f, 1.0f, 1.0f};

// The two keys around the age t and how far between them it lies: with
// fewer than two keys the first holds, two are blended by the age alone,
// more by their times; past the last time the last key holds.
struct KeyPair {
  // The defaults make both indices 0 with no blend, which is the "first key holds" answer of
  // FindKeys.
  uint32_t a = 0, b = 0;
  float u = 0.0f;
};

// Times are expected in rising order. With times 0, 0.25, 1 and t = 0.5 the loop stops at k = 1
// and gives u = 0.25 / 0.75 = 0.33. A t before the first time is clamped to u = 0, so the first
// key holds there too.
KeyPair FindKeys(const float* times, uint32_t count, float t) {
  // The count comes from the effect's data; capping it keeps the returned indices inside the key
  // arrays.
  count = std::min(count, kFXKeys);
  if (count < 2) return {};
  if (count == 2) return {0, 1, std::clamp(t, 0.0f, 1.0f)};
  for (uint32_t k = 0; k + 1 < count; ++k)
    if (times[k + 1] > t) return {k, k + 1, std::clamp((t - times[k]) / (times[k + 1] - times[k]), 0.0f, 1.0f)};
  return {count - 1, count - 1, 0.0f};
}

// When FindKeys returns the same index twice the difference is zero and the key's value comes out
// unchanged. From 0 to 255 with u = 0.25 the result is 63.75.
float KeyValue(const float* values, const float* times, uint32_t count, float t) {
  const KeyPair k = FindKeys(times, count, t);
  return values[k.a] + (values[k.b] - values[k.a]) * k.u;
}

// Runs from 0 at the start of life to 1 at its end, the opposite way to m_fLifeFraction, and is
// the t that the key times are compared with.
float Age(const strFXInstance& fx) { return 1.0f - fx.m_fLifeFraction; }

// The listed sprite's cell of its animated texture, an 8 x 8 atlas; the
// animation advances here, only while the sprite is drawn. Other sprites
// show the whole texture.
void AtlasCell(strFXInstance& fx, float dt, float* uL, float* vT, float* uR, float* vB) {
  *uL = *vT = 0.0f;
  *uR = *vB = 1.0f;
  if (!fx.Animated_Sprite_Texture) return;
  fx.m_fAnimTime += dt;
  // One length is taken off, not a full modulo. If a long frame leaves the time still too high,
  // the frame test below restarts the animation.
  if (fx.m_fAnimTime > fx.m_fAnimLength) fx.m_fAnimTime -= fx.m_fAnimLength;
  int32_t frame = static_cast<int32_t>(fx.m_fAnimTime / fx.m_fFrameDuration);
  if (frame > fx.m_nNumFrames) {
    frame = 0;
    fx.m_fAnimTime = 0.0f;
  }
  int32_t f = frame + fx.m_nFirstFrame;
  if (f > kLastAtlasFrame) f -= kLastAtlasFrame;  // 64 shows frame 1, not 0
  // Needed for a negative first frame: kAtlasCells is unsigned, so a negative f would be converted
  // to a huge number in the division and give a row far outside the atlas.
  f = std::max(f, 0);
  // Frames run along a row first, then down. Frame 10 is column 2, row 1, so its cell starts at u
  // = 0.25, v = 0.125 and is 0.125 wide and high.
  const float cell = 1.0f / kAtlasCells;
  *uL = static_cast<float>(f % kAtlasCells) * cell;
  *vT = static_cast<float>(f / kAtlasCells) * cell;
  *uR = *uL + cell;
  *vB = *vT + cell;
}

// Builds the quad around m_vWorldPos from two half-extent vectors, U upwards and S sideways. The
// draw scale is the full size, hence the factor 0.5. For light glows the factor grows with the
// root of the distance, so they shrink more slowly on screen: at distance 100 it is 0.5 + 0.15 *
// 10 = 2.
void WriteQuad(const strFXInstance& fx, float uL, float vT, float uR, float vB, FXSpriteVertex* out) {
  const float a = fx.Light_Sprite ? 0.5f + 0.15f * std::sqrt(fx.m_fCameraDistance) : 0.5f;
  const float h = fx.m_vDrawScale.y * a, w = fx.m_vDrawScale.x * a;
  math::Float3 U, S;
  if (fx.m_bRotatingSprite) {
    // The sprite's own axes, as left by the update, decide how it stands; it does not turn to the
    // camera.
    U = fx.m_vUp * h;
    S = fx.m_vSide * w;
  } else if (fx.Flat_Rotation) {
    // U along x and S along z make a quad lying flat on the ground plane.
    U = {h, 0.0f, 0.0f};
    S = {0.0f, 0.0f, w};
  } else {
    // Camera axes keep the quad parallel to the screen.
    U = Camera.m_vUp * h;
    S = Camera.m_vRight * w;
  }
  const math::Float3 side = math::Normalize(S), up = math::Normalize(U);
  math::Float3 n = math::Cross(S, U);
  // The sign of the cross product depends on how the axes lie, so the normal is flipped whenever
  // it points along the view direction. It then faces the viewer from either side of the quad.
  if (math::Dot(n, Camera.m_vForward) > 0.0f) n = -n;
  const math::Float4 c = ColorToFloat4(fx.m_dwColor);
  const math::Float3 p = fx.m_vWorldPos;
  // Two triangles sharing the diagonal from top left to bottom right, both wound the same way.
  // There is no index buffer, so the two shared corners are written twice.
  const struct {
    math::Float3 at;
    float u, v;
  } corners[kFXSpriteVertices] = {{p + U - S, uL, vT}, {p + U + S, uR, vT}, {p + S - U, uR, vB},
                                  {p + S - U, uR, vB}, {p - S - U, uL, vB}, {p + U - S, uL, vT}};
  for (uint32_t i = 0; i < kFXSpriteVertices; ++i)
    out[i] = {corners[i].at, n, corners[i].u, corners[i].v, fx.m_fAlphaThreshold, side, up, c.x, c.y, c.z, c.w};
}

// Room for m_dwMaxInstances + 6 quads of six vertices: 1000 instances give 1006 quads. The vertex
// buffer, the CPU copy and the upload all use this size, so a changed maximum needs
// ReleaseSpriteBatches before the next PrepareSprites.
uint32_t BatchBytes(uint32_t maxInstances) {
  return (maxInstances + kFXSpriteVertices) * kFXSpriteVertices * sizeof(FXSpriteVertex);
}

void Release(FXTarget& target) {
  SafeRelease(&target.pRTV);
  SafeRelease(&target.pSRV);
  SafeRelease(&target.pTexture);
}

// A 2D colour target with its render-target and shader views; false (and
// the message) at the first object that cannot be made.
bool CreateTarget(FXTarget& target, int32_t width, int32_t height) {
  // On a failure the objects made so far stay in the target; ReleaseRenderTargets frees them, and
  // CreateRenderTargets calls it first.
  gpu::Device* device = g_D3DMain.g_pd3dDevice;
  gpu::Texture2DDesc desc;
  desc.width = static_cast<uint32_t>(width);
  desc.height = static_cast<uint32_t>(height);
  desc.format = gpu::Format::R8G8B8A8_UNORM;
  desc.bindFlags = gpu::BIND_RENDER_TARGET | gpu::BIND_SHADER_RESOURCE;
  if (FAILED(device->CreateTexture2D(&desc, nullptr, &target.pTexture))) {
    Console.Print("FAILED to create CFX target texture2D!");
    return false;
  }
  gpu::RenderTargetViewDesc rtv;
  rtv.format = desc.format;
  rtv.viewDimension = gpu::ViewDimension::Texture2D;
  if (FAILED(device->CreateRenderTargetView(target.pTexture, &rtv, &target.pRTV))) {
    Console.Print("FAILED to create CFX target RTV texture2D!");
    return false;
  }
  gpu::ShaderResourceViewDesc srv;
  srv.format = desc.format;
  srv.viewDimension = gpu::ViewDimension::Texture2D;
  srv.mipLevels = 1;
  if (FAILED(device->CreateShaderResourceView(target.pTexture, &srv, &target.pSRV))) {
    Console.Print("FAILED to create CFX target RV texture2D!");
    return false;
  }
  return true;
}

}  // namespace

// --- colours ---

uint32_t CFX::GetSpriteRGB(const strFXInstance* instance) {
  const strFXInstance& fx = *instance;
  // Facing and glow strength are applied to both keys before they are packed and blended. The glow
  // fade goes into the colour for additive sprites, where a darker colour adds less light to the
  // scene.
  const auto shaded = [&fx](math::Float3 c) {
    if (fx.m_bFacing) c = c * fx.m_fFacing;
    if (fx.Light_Sprite && fx.Additive) c = c * fx.m_fLight;
    return fx_math::PackRGB(c);
  };
  const KeyPair k = FindKeys(fx.Color_Time, fx.dwColor, Age(fx));
  return LerpColor(shaded(fx.Color[k.a]), shaded(fx.Color[k.b]), k.u);
}

// The alpha goes into the top byte: a key value of 127.9 is truncated to 127 and gives 0x7F000000.
uint32_t CFX::GetSpriteAlpha(const strFXInstance* instance) {
  const strFXInstance& fx = *instance;
  return fx_math::ChannelByte(KeyValue(fx.Alpha, fx.Alpha_Time, fx.dwAlpha, Age(fx))) << 24;
}

// The OR works because the colour half leaves the top byte zero and the alpha half leaves the
// lower three zero.
uint32_t CFX::GetSpriteColor(const strFXInstance* instance) {
  return GetSpriteRGB(instance) | GetSpriteAlpha(instance);
}

// Keys are stored as 0..255 like the alpha keys, while the vertex carries 0..1: 128 becomes about
// 0.502.
float CFX::GetAlphaThreshold(const strFXInstance* instance) {
  const strFXInstance& fx = *instance;
  return KeyValue(fx.AlphaT, fx.Alpha_TimeT, fx.dwAlphaT, Age(fx)) / 255.0f;
}

// --- preparation ---

// Sprites are listed from the highest slot down; a batch lists at most
// one sprite fewer than the table holds and writes at most seven fewer.
void CFX::PrepareSprites() {
  // With the menu open nothing is listed, animated or uploaded, so the batches keep the quads of
  // the last call.
  if (Menu.m_bActive) return;
  for (int32_t slot = m_UsedSlots.Previous(static_cast<int32_t>(m_dwMaxInstances) - 1, 1); slot >= 1;
       slot = m_UsedSlots.Previous(slot - 1, 1)) {
    strFXInstance& fx = m_Instances[slot];
    if (!fx.m_bUsed || (fx.dwType != FX_SPRITE && fx.dwType != FX_BLOOD_DROP)) continue;
    // Blood drops skip the key evaluation and are drawn with the m_dwColor they already hold.
    if (fx.dwType == FX_SPRITE) {
      fx.m_dwColor = GetSpriteColor(&fx);
      if (fx.Transparent_As_Treshold) fx.m_fAlphaThreshold = GetAlphaThreshold(&fx);
    }
    // A glow that has fully faded out is left out. FadeLightSprite keeps m_bLightVisible set while
    // it is still dimming, so the fade itself is seen.
    const bool drawable = !fx.Light_Sprite || fx.m_bLightVisible;
    if (!drawable || fx.m_fCameraDistance > fx.m_fCullDistance) {
      // Takes a sprite that will not be drawn off the count; the test stops the count from passing
      // below zero.
      if (m_nFXRendered) --m_nFXRendered;
      continue;
    }
    // The texture handle is also the batch index. The sign is tested first so that the cast cannot
    // turn a negative handle into a large index.
    if (fx.m_hTexture <= 0 || static_cast<uint32_t>(fx.m_hTexture) >= kFXSpriteBatches) continue;
    FXSpriteBatch& batch = m_Batches[fx.m_hTexture];
    if (batch.dwListed < m_dwMaxInstances - 1) {
      batch.apInstances[batch.dwListed++] = &fx;
      m_ListedBatches.Set(fx.m_hTexture, true);
    }
  }
  // Batches without sprites are visited as well, because WriteBatch sets their quad count to zero
  // and the quads of the previous frame would be drawn again otherwise.
  for (uint32_t n = 0; n < kFXSpriteBatches; ++n) WriteBatch(n);
  // A filled batch is uploaded at its full size, even for one quad. Old vertices behind the
  // written ones do no harm, since the draw call covers dwQuads quads.
  const uint32_t bytes = BatchBytes(m_dwMaxInstances);
  for (FXSpriteBatch& batch : m_Batches)
    if (batch.pVB && batch.pVertices && batch.bFilled)
      g_D3DMain.MapAndCopy(g_D3DMain.g_pImmediateContext, batch.pVB, batch.pVertices.get(), bytes, "FX spr->pVB");
}

void CFX::WriteBatch(uint32_t n) {
  FXSpriteBatch& batch = m_Batches[n];
  // Reset before the early returns, so an empty batch or a failed allocation is neither uploaded
  // nor drawn.
  batch.dwQuads = 0;
  batch.bFilled = false;
  if (batch.dwListed == 0) return;
  const uint32_t bytes = BatchBytes(m_dwMaxInstances);
  // Made when the texture first has a sprite and then kept. A failed creation leaves no quads this
  // frame and is tried again on the next call.
  if (!batch.pVB &&
      FAILED(g_D3DMain.CreateVertexBuffer(bytes, &batch.pVB, gpu::Usage::Dynamic, gpu::CPU_ACCESS_WRITE))) {
    Console.PrintStrUint("Failed to create FX sprite pVB ", n);
    return;
  }
  if (!batch.pVertices) {
    // The nothrow form returns null instead of throwing, which the test below relies on; the
    // trailing parentheses zero the vertices.
    batch.pVertices.reset(new (std::nothrow) FXSpriteVertex[bytes / sizeof(FXSpriteVertex)]());
    if (!batch.pVertices) {
      Console.PrintStrUint("Failed to create FX sprite buffer VB ", n);
      return;
    }
  }
  for (uint32_t i = 0; i < batch.dwListed; ++i) {
    strFXInstance& fx = *batch.apInstances[i];
    float uL, vT, uR, vB;
    // This advances the animation clock, so it must run once per listed sprite and frame; a second
    // call would play the animation at double speed.
    AtlasCell(fx, m_fFrameTime, &uL, &vT, &uR, &vB);
    if (fx.m_fCameraDistance > fx.m_fCullDistance) continue;
    WriteQuad(fx, uL, vT, uR, vB, &batch.pVertices[batch.dwQuads * kFXSpriteVertices]);
    batch.bFilled = true;
    // The pass belongs to the whole batch and the last sprite written sets it, so sprites sharing
    // a texture should share their blend kind. Additive wins over threshold.
    batch.dwPass = fx.m_bAdditiveBatch ? kPassAdditive : fx.Transparent_As_Treshold ? kPassThreshold : kPassAlpha;
    if (++batch.dwQuads == m_dwMaxInstances - 7) break;
  }
}

// --- drawing ---

void CFX::RenderSpriteBatches(gpu::DeviceContext* context, bool waterNormals, bool distortion) {
  SetEffect(context, EffectId(Fx::Sprite));
  // Remembers the depth state last set, so that the loop changes it only when glows and ordinary
  // sprites alternate. The water target is drawn without a depth buffer, so its test stays off.
  bool depthTest = !waterNormals;
  SetDepthStencilState(context, depthTest, false);
  SetBlendState(context, kBlendAlpha);
  BindCB(context, {gpu::Stage::Vertex}, kSlotCBMatrices, CBMatrices);
  BindCB(context, kPixel, kSlotCBLightParams, g_pCBLightParams);
  // The order must match kPassAlpha, kPassAdditive and kPassThreshold, because the loop index is
  // compared with dwPass.
  const struct {
    Fx effect;
    int blend;
  } passes[] = {{waterNormals || distortion ? Fx::SpriteWaterNormals : Fx::Sprite, kBlendAlpha},
                {Fx::SpriteAdditive, kBlendAdditive},
                {Fx::SpriteTreshold, kBlendAlpha}};
  const uint32_t stride = sizeof(FXSpriteVertex), offset = 0;
  for (uint32_t pass = 0; pass < 3; ++pass) {
    SetEffect(context, EffectId(passes[pass].effect));
    SetBlendState(context, passes[pass].blend);
    for (uint32_t n = 0; n < kFXSpriteBatches; ++n) {
      FXSpriteBatch& batch = m_Batches[n];
      // The first listed sprite speaks for the batch on the normal kinds and on being a glow. It
      // is null after ReleaseSpriteBatches.
      const strFXInstance* first = batch.apInstances[0];
      if (!batch.dwQuads || !batch.pVB || batch.dwPass != pass || !first || first->Water_Normal != waterNormals ||
          first->Distortion_Normal != distortion)
        continue;
      // Light glows ignore the depth buffer: their own occlusion ray hides them.
      if (!waterNormals && first->Light_Sprite == depthTest) {
        // Reached when the state disagrees with the batch: a glow while the test is on, or an
        // ordinary sprite while it is off.
        depthTest = !first->Light_Sprite;
        SetDepthStencilState(context, depthTest, false);
      }
      Renderer.BindTexture(context, kTextureSlotDiffuse, static_cast<int32_t>(n));
      if (const strTexture* texture = Renderer.GetTexture(static_cast<int32_t>(n)); texture && texture->normal)
        Renderer.BindTextureRecord(context, kTextureSlotNormal, texture->normal);
      context->IASetVertexBuffers(0, 1, &batch.pVB, &stride, &offset);
      if (g_Settings.DrawFX) context->Draw(batch.dwQuads * kFXSpriteVertices, 0);
    }
  }
}

void CFX::Render(gpu::DeviceContext* context) {
  if (!g_Settings.DrawFX) return;
  PassEvent event(context, "RenderFX");
  Debug.StartTimeMeasure();
  context->IASetInputLayout(g_pArFXVertexLayout);
  SetRasterizerState(context, false, kBiasSprites, false);
  RenderSpriteBatches(context, false, false);
  // Undoes the sprite bias and the blending, so that they do not carry over into what is drawn
  // next.
  SetRasterizerState(context, true, kBiasNone, false);
  SetBlendState(context, kBlendOpaque);
  Debug.LogTimeMeasure("CFX::Render time ");
}

void CFX::RenderNormalTargets(gpu::DeviceContext* context) {
  if (!g_Settings.DrawFX) return;
  RenderWaterNormals(context);
  RenderDistortion(context);
}

void CFX::RenderWaterNormals(gpu::DeviceContext* context) {
  // No depth view is passed: a depth buffer must match its colour target in size, and this one is
  // half the screen.
  RenderIntoTarget(context, m_WaterTarget, g_D3DMain.ScreenWidth / 2, g_D3DMain.ScreenHeight / 2, nullptr, true,
                   m_bAnyWaterNormal, &m_bWaterTargetClear);
}

// Rain draws its drops' normals into the distortion target too.
void CFX::RenderDistortion(gpu::DeviceContext* context) {
  // Rain alone is enough to open the target, even when no distortion sprite exists.
  m_bAnyDistortion = m_bAnyDistortion || Opady.IsActive();
  RenderIntoTarget(context, m_DistortionTarget, g_D3DMain.ScreenWidth, g_D3DMain.ScreenHeight,
                   g_D3DMain.g_pDepthStencilView, false, m_bAnyDistortion, &m_bDistortionTargetClear);
}

void CFX::RenderIntoTarget(gpu::DeviceContext* context, const FXTarget& target, int32_t width, int32_t height,
                           gpu::DepthStencilView* depth, bool waterNormals, bool any, bool* clear) {
  // An empty target is cleared once and then left alone. After a frame with sprites *clear is
  // false, so the next empty frame still gets in, clears the old normals and sets it; later empty
  // frames return here.
  if (!any && *clear) return;
  context->IASetInputLayout(g_pArFXVertexLayout);
  SetRasterizerState(context, false, kBiasSprites, false);
  uint32_t viewports = 1;
  gpu::Viewport kept;
  context->RSGetViewports(&viewports, &kept);
  gpu::RenderTargetView* keptTarget = nullptr;
  gpu::DepthStencilView* keptDepth = nullptr;
  // This call adds a reference to both views, which is why they are released after being set back.
  context->OMGetRenderTargets(1, &keptTarget, &keptDepth);

  const gpu::Viewport viewport{0, 0, static_cast<float>(width), static_cast<float>(height), 0, 1};
  context->RSSetViewports(1, &viewport);
  context->OMSetRenderTargets(1, &target.pRTV, depth);
  if (target.pRTV) context->ClearRenderTargetView(target.pRTV, kFlatNormal);
  if (any) {
    // Exactly one of the two normal kinds is drawn per target, so the second flag is the opposite
    // of the first.
    RenderSpriteBatches(context, waterNormals, !waterNormals);
    if (!waterNormals) Opady.RenderDistortion(context);
  }
  *clear = !any;

  context->RSSetViewports(viewports, &kept);
  context->OMSetRenderTargets(1, &keptTarget, keptDepth);
  SafeRelease(&keptTarget);
  SafeRelease(&keptDepth);
  SetRasterizerState(context, true, kBiasNone, false);
  SetBlendState(context, kBlendOpaque);
}

// --- resources ---

void CFX::CreateRenderTargets() {
  // Releasing first lets the same call serve a change of screen size.
  ReleaseRenderTargets();
  if (!g_D3DMain.g_pd3dDevice) return;
  // The distortion target is attempted only once the water target has been made.
  if (CreateTarget(m_WaterTarget, g_D3DMain.ScreenWidth / 2, g_D3DMain.ScreenHeight / 2))
    CreateTarget(m_DistortionTarget, g_D3DMain.ScreenWidth, g_D3DMain.ScreenHeight);
}

void CFX::ReleaseRenderTargets() {
  Release(m_WaterTarget);
  Release(m_DistortionTarget);
}

void CFX::ReleaseSpriteBatches() {
  m_ListedBatches.Clear();
  for (FXSpriteBatch& batch : m_Batches) {
    SafeRelease(&batch.pVB);
    batch.pVertices.reset();
    batch.dwListed = batch.dwQuads = 0;
    // RenderSpriteBatches reads this entry before drawing, so the pointer into the instance table
    // must not stay behind. The next WriteBatch with sprites makes the buffers again.
    batch.apInstances[0] = nullptr;
    batch.dwPass = kFXPassNone;
  }
}
