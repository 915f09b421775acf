#include "render/lens_flare.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/core/console.h"
#include "engine/core/file_mgr.h"
#include "engine/core/math_helpers.h"
#include "engine/core/strings.h"
#include "engine/core/text_reader.h"
#include "engine/debug.h"
#include "engine/engine.h"
#include "engine/object_filters.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/gpu_objects.h"
#include "render/render_states.h"
#include "render/renderer.h"
#include "render/shader_effects.h"
#include "render/shader_slots.h"
#include "render/subset_pass.h"
#include "world/env.h"

ELensFlare LensFlare;

namespace {

constexpr const char* kDayScript = "scripts\\lensflares\\lensflare_dzien.txt";
constexpr size_t kScriptLine = 256;
constexpr uint32_t kVertices = 6;
constexpr uint32_t kVertexBytes = kVertices * sizeof(SpriteVertex);
static_assert(kVertexBytes == 240);
constexpr float kBelowTheWorld = -10000.0f;

// Below this the sprite is the sun disc; above the larger one it is placed
// as a flare (in between it is placed like the disc but drawn).
constexpr float kSunDiscDistance = 0.001f;
constexpr float kFlareDistance = 0.01f;
// The sun is shown while it is less than this many radians off the view
// axis; the last quarter of that range dims it.
constexpr float kVisibleAngle = 1.1309735f;
constexpr float kInverseVisibleAngle = 0.8841941f;
constexpr float kDimmedBelow = 0.25f;
constexpr float kSunPointDistance = 50.0f;
constexpr float kViewCentreDistance = 32.0f;
constexpr float kLineStep = 0.05f;  // a line distance of 20 is the view centre
constexpr float kFadeRate = 8.0f;   // a full fade takes 1/8 s
// The occlusion ray towards the sun, cast every 0.2 to 0.4 s.
constexpr float kRayLength = 200.0f;
constexpr float kRayDistance = 5000.0f;
constexpr float kRayInterval = 0.2f;
constexpr double kSlowRay = 0.03;

bool IsSunDisc(const FlareSprite& s) { return std::fabs(s.fLineDistance) < kSunDiscDistance; }

enum class FlareKey { None, Flare, Distance, Scale, Alpha, Additive, ScalableWithDistance };
struct FlareKeyword {
  std::string_view keyword;
  FlareKey key;
};
constexpr FlareKeyword kFlareKeywords[] = {
    {"flare", FlareKey::Flare},       {"distance", FlareKey::Distance}, {"scale", FlareKey::Scale},
    {"alpha", FlareKey::Alpha},       {"additive", FlareKey::Additive},
    {"scalable_with_distance", FlareKey::ScalableWithDistance},
};

// The line's keyword, its first word found once and compared (without
// regard to case) with the keywords of its length alone: a separate test of
// each keyword scanned the word anew for every one of them.
FlareKey FindFlareKeyword(const char* line) {
  const std::string_view word = LineKeyword(line);
  for (const FlareKeyword& entry : kFlareKeywords)
    if (entry.keyword.size() == word.size() && MatchesPrefix(word.data(), entry.keyword.data())) return entry.key;
  return FlareKey::None;
}

float RestOfLine(const char* line) { return static_cast<float>(std::atof(GetLineValue(line).c_str())); }

// How far from the camera the sun disc sits: inside the far plane.
float SunDiscRadius(float farDistance) {
  const float r = farDistance * 0.31f;
  if (r > 2000.0f) return r - 100.0f;
  if (r > 1000.0f) return r - 50.0f;
  if (r > 500.0f) return r - 10.0f;
  return r - 1.0f;
}

}  // namespace

void ELensFlare::ReleaseSprites() {
  for (uint32_t i = 0; i < m_dwSprites; ++i) {
    FlareSprite& s = m_Sprites[i];
    SafeRelease(&s.pVB);
    s.bAdditive = false;
    s.bScalableWithDistance = false;
  }
  m_dwSprites = 0;
  m_vSunDir = {};
}

void ELensFlare::ReadScript(const char* name) {
  ReleaseSprites();
  if (!name || !*name) return;
  CopyLeft(m_szScript, name, sizeof m_szScript - 1);
  // The container as it is spelled on the disk: another spelling costs a
  // failed look-up of the file at every change of the hour.
  if (!FileMgr.OpenTextFile("GameData", name)) {
    Console.PrintStr2("FAILED to open lensflare script ", name);
    return;
  }
  char line[kScriptLine + 1] = {};
  FlareSprite* current = nullptr;
  while (!FileMgr.TextFileEof()) {
    line[0] = 0;
    FileMgr.ReadTextLineWithKeys(line, kScriptLine);
    const FlareKey key = FindFlareKeyword(line);
    if (key == FlareKey::Flare) {
      if (m_dwSprites == MAX_LENSFLARE_SPRITES) {
        Console.Print("MAX_LENSFLARE_SPRITES exceeded!");
        break;
      }
      current = &m_Sprites[m_dwSprites++];
      current->hTexture = Renderer.AddTexture(GetLineValue(line).c_str(), false);
      if (FAILED(g_D3DMain.CreateVertexBuffer(kVertexBytes, &current->pVB, gpu::Usage::Dynamic,
                                              gpu::CPU_ACCESS_WRITE)))
        Console.Print("FAILED to create lensflare vertex buffer");
      continue;
    }
    if (!current) continue;
    switch (key) {
      case FlareKey::Distance:
        current->fLineDistance = RestOfLine(line);
        break;
      case FlareKey::Scale:
        current->fScale = RestOfLine(line);
        break;
      case FlareKey::Alpha:
        current->fAlpha = RestOfLine(line);
        break;
      case FlareKey::Additive:
        current->bAdditive = true;
        break;
      case FlareKey::ScalableWithDistance:
        current->bScalableWithDistance = true;
        break;
      case FlareKey::None:
      case FlareKey::Flare:
        break;
    }
  }
  FileMgr.CloseTextFile();
  Hide();
  m_fFade = 0.0f;
  m_bActive = true;
}

void ELensFlare::OnEnterWorld() {
  ReadScript(kDayScript);
  for (FlareSprite& s : m_Sprites) s.vPos.y = kBelowTheWorld;
  m_hSunTexture = 0;
}

void ELensFlare::OnLeaveWorld() {
  m_bActive = false;
  m_bShown = false;
  ReleaseSprites();
}

void ELensFlare::Update() {
  if (!m_bActive) return;
  for (uint32_t i = 0; i < m_dwSprites; ++i)
    if (IsSunDisc(m_Sprites[i]) && m_Sprites[i].pVB) {
      m_hSunTexture = m_Sprites[i].hTexture;
      break;
    }
  m_vSunDir = math::Normalize(Env.m_vLensFlareDir);
  const math::Float3 c = m_vCameraPosition = Camera.m_vPosition;
  const math::Float3 f = m_vCameraForward = Camera.m_vForward;

  // Hidden while the view looks away from the sun or the sun lies too far
  // off the view axis; the sprites keep their places and fade out.
  if (math::Dot(f, m_vSunDir) >= 0.0f) {
    Hide();
    return;
  }
  float g = kVisibleAngle - std::acos(std::clamp(-math::Dot(m_vSunDir, f), -1.0f, 1.0f));
  if (g <= 0.0f) {
    Hide();
    return;
  }
  g *= kInverseVisibleAngle;
  m_fAngleFactor = g < kDimmedBelow ? 4.0f * g : 1.0f;
  if (CheckRay())
    Hide();
  else
    Show();

  const math::Float3 sun = c - m_vSunDir * kSunPointDistance;
  const math::Float3 line = c + f * kViewCentreDistance - sun;
  for (uint32_t i = 0; i < m_dwSprites; ++i) {
    FlareSprite& s = m_Sprites[i];
    s.vPos = sun + line * (s.fLineDistance * kLineStep);
    s.vUp = Camera.m_vUp;
    s.vRight = Camera.m_vRight;
    s.fAlphaFactor = 1.0f;
    if (std::fabs(s.fLineDistance) > kFlareDistance) {
      // Turned so that its up axis points at the sun's point, as seen from
      // the camera at the sun's distance.
      const math::Float3 n = math::Normalize(s.vPos - c);
      const math::Float3 q = c + n * math::Length(sun - c);
      s.vUp = math::Normalize(sun - q);
      s.vRight = math::Cross(s.vUp, n);
      s.fSizeFactor = 1.0f;
      if (s.bScalableWithDistance) {
        s.fSizeFactor = math::Length(q - sun) / s.fLineDistance;
        if (s.fSizeFactor < 0.5f) s.fAlphaFactor = 2.0f * s.fSizeFactor;
      }
    } else {
      // The sun disc, moved out along its direction to just inside the far
      // plane and grown to keep its size on the screen.
      const float r = SunDiscRadius(Camera.m_fFar);
      const float d = math::Length(s.vPos - c);
      s.vPos = c + math::Normalize(s.vPos - c) * r;
      s.fSizeFactor = 0.99f * r / d;
    }
  }
}

bool ELensFlare::CheckRay() {
  m_fRayTimer -= Engine.m_fFrameTime;
  if (m_fRayTimer > 0.0f) return m_bOccluded;
  m_fRayTimer = RandomFloat(kRayInterval) + kRayInterval;

  Debug.StartTimeMeasure();
  const math::Float3 from = m_vCameraPosition;
  const math::Float3 to = from - m_vSunDir * kRayLength;
  SegmentQuery query;
  query.from = &from;
  query.to = &to;
  query.filter = FilterNotPlayer;
  query.self = nullptr;
  query.exclusionMode = 0;
  query.maxDistance = kRayDistance;
  SegmentHit hit;
  m_bOccluded = IntersectSegment(&query, &hit);
  const double seconds = Debug.GetMeasuredTime();
  if (seconds > kSlowRay) Console.PrintStrDouble("ELensFlare::CheckRay time == ", seconds);
  return m_bOccluded;
}

void ELensFlare::UpdateVertices() {
  const float step = kFadeRate * Engine.m_fFrameTime;
  m_fFade = m_bShown ? std::min(1.0f, m_fFade + step) : std::max(0.0f, m_fFade - step);
  const float clear = 1.0f - Env.m_fWeather;
  for (uint32_t i = 0; i < m_dwSprites; ++i) {
    const FlareSprite& s = m_Sprites[i];
    if (!s.pVB) continue;
    const float a = IsSunDisc(s) ? s.fAlpha : m_fFade * m_fAngleFactor * s.fAlpha * s.fAlphaFactor;
    const float l = clear * a;
    const float rgb = s.bAdditive ? l : 1.0f;
    const float h = s.fScale * s.fSizeFactor;
    const math::Float3 p = s.vPos, u = s.vUp * h, r = s.vRight * h;
    // Two triangles: (top left, bottom right, bottom left), (bottom right,
    // top left, top right).
    const struct {
      math::Float3 position;
      float u, v;
    } corners[kVertices] = {{p - r + u, 0, 0}, {p + r - u, 1, 1}, {p - r - u, 0, 1},
                            {p + r - u, 1, 1}, {p - r + u, 0, 0}, {p + r + u, 1, 0}};
    SpriteVertex vertices[kVertices];
    for (uint32_t v = 0; v < kVertices; ++v)
      vertices[v] = {{corners[v].position.x, corners[v].position.y, corners[v].position.z},
                     {rgb, rgb, rgb, l},
                     {corners[v].u, corners[v].v, 0.0f}};
    g_D3DMain.MapAndCopy(g_D3DMain.g_pImmediateContext, s.pVB, vertices, kVertexBytes, "lensflare");
  }
}

void ELensFlare::Render(gpu::DeviceContext* context) {
  PassEvent event(context, "RenderLensFlare");
  context->IASetInputLayout(g_pSpriteVertexLayout);
  SetEffect(context, EffectId(Fx::LensFlare));
  SetDepthStencilState(context, false, false);
  SetBlendState(context, 3);
  BindCB(context, kPixel, kSlotCBLightParams, g_pCBLightParams);
  BindCB(context, {gpu::Stage::Vertex}, kSlotCBMatrices, CBMatrices);
  bool additive = true;
  const uint32_t stride = sizeof(SpriteVertex), offset = 0;
  for (uint32_t i = 0; i < m_dwSprites; ++i) {
    FlareSprite& s = m_Sprites[i];
    if (!s.pVB) continue;
    if (s.bAdditive != additive) {
      additive = s.bAdditive;
      SetBlendState(context, additive ? 3 : 2);
    }
    if (IsSunDisc(s)) continue;  // the sky draws it
    Renderer.BindTexture(context, kTextureSlotDiffuse, s.hTexture);
    context->IASetVertexBuffers(0, 1, &s.pVB, &stride, &offset);
    context->Draw(kVertices, 0);
  }
  SetBlendState(context, 0);
  SetDepthStencilState(context, true, false);
}
