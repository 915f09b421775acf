/*
 * Simulates rain around the camera and on its glass, and draws it in two passes. Init makes the
 * vertex buffers and places the falling drops; each frame Update then moves them, respawns those
 * that left, ages the glass drops and writes quads into CPU tables that are copied to the GPU.
 * Render and RenderDistortion only draw the quad counts Update left behind, so Update has to run
 * first. The weather value decides what is filled and drawn, while the simulation itself keeps
 * running in dry weather. Falling drops are in world space; glass drops are kept in window pixels
 * and turned into clip space when their quads are built.
 */
#include "world/rain.h"

#include <algorithm>
#include <cmath>

#include "engine/core/console.h"
#include "engine/core/math_helpers.h"
#include "engine/core/orientation.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "engine/object_filters.h"
#include "physics/physics.h"
#include "platform/os/random.h"
#include "player/player.h"
#include "player/player_data.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/fx.h"
#include "render/render_states.h"
#include "render/renderer.h"
#include "render/shader_effects.h"
#include "render/shader_slots.h"
#include "render/subset_pass.h"
#include "world/env.h"
#include "world/greenhouse.h"

COpady Opady;

namespace {

constexpr uint32_t kQuadVertices = 6;
// Quads are drawn without an index buffer, so two corners are stored twice: 6 vertices of 40 bytes
// make 240.
constexpr uint32_t kQuadBytes = kQuadVertices * sizeof(RainVertex);
static_assert(kQuadBytes == 240);
constexpr uint32_t kLastGlassSlot = MAX_RAINDROPS - 1;
// The test is "greater than", so a quad is still added at a count of 4278 and the count stops at
// 4279, inside the 4286 quads of room.
constexpr uint32_t kGlassQuadLimit = MAX_RAINDROPS - 2;  // a quad count above it is ignored
// Glass drops are placed and sized on this 1024 x 768 screen, then multiplied by ScaleX and ScaleY
// to get window pixels.
constexpr float kVirtualWidth = 1024.0f, kVirtualHeight = 768.0f;
// Life is lost at 0.1 to 0.2 a second, so a main drop lasts 7 to 14 seconds and a trail drop 6 to
// 12.
constexpr float kMainDropLife = 1.4f, kTrailDropLife = 1.2f;
constexpr float kAtlasCell = 0.25f;
constexpr float kSplashInterval = 0.025f;
constexpr float kFloorQueryReach = 80.0f;  // along the drop's velocity
constexpr float kFloorQueryDistance = 34.0f;
constexpr float kCabDistance = 4.0f;
constexpr int kBlendAlpha = 1, kBlendAlpha2 = 2;

// A draw of 0..x with a random sign.
float SignedRandom(float x) {
  // The sign comes from a second draw, so each call advances the random sequence twice.
  const float magnitude = RandomFloat(x);
  return os::rand() & 1 ? -magnitude : magnitude;
}

float HorizontalDistance(const math::Float3& a, const math::Float3& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z));
}

bool Raining() { return Env.m_fWeather >= kRainFromWeather; }
bool HeavyRain() { return Env.m_fWeather >= kHeavyRainFromWeather; }
// The two cab views of the driven vehicle, in which rain stays out of the cab.
bool InCabView() { return Player.m_bDrive && Player.m_iCameraMode < 2; }

void PutVertex(RainVertex& v, const math::Float3& p, float alpha, float u, float t) {
  v = RainVertex{{p.x, p.y, p.z}, {1.0f, 1.0f, 1.0f, alpha}, {u, t}, 0.0f};
}

}  // namespace

// With a window 1920 wide, x = 0 gives -1, 960 gives 0 and 1920 gives 1.
float ScreenToClipX(float x) { return x / static_cast<float>(g_D3DMain.ScreenWidth / 2) - 1.0f; }
// Window y grows downwards and clip y upwards, hence the subtraction: the top row gives 1, the
// bottom edge -1.
float ScreenToClipY(float y) { return 1.0f - y / static_cast<float>(g_D3DMain.ScreenHeight / 2); }

// The CPU tables are made once here and outlive Init and Release, which deal only with the GPU
// buffers and the flag.
COpady::COpady()
    : m_pSmallDrops(std::make_unique<RainDrop[]>(kSmallRainDrops)),
      m_pBigDrops(std::make_unique<RainDrop[]>(kBigRainDrops)),
      m_pGlassDrops(std::make_unique<GlassDrop[]>(MAX_RAINDROPS)),
      m_pSmallVertices(std::make_unique<RainVertex[]>(kSmallRainQuads * kQuadVertices)),
      m_pBigVertices(std::make_unique<RainVertex[]>(kBigRainQuads * kQuadVertices)),
      m_pGlassVertices(std::make_unique<RainVertex[]>(kGlassQuads * kQuadVertices)) {}
COpady::~COpady() = default;
COpady::COpady(COpady&&) noexcept = default;
COpady& COpady::operator=(COpady&&) noexcept = default;

void COpady::Init() {
  // Entering another world calls Init again; the previous buffers are released before their
  // pointers are overwritten.
  Release();
  g_D3DMain.CreateVertexBuffer(kSmallRainQuads * kQuadBytes, &m_pVB, gpu::Usage::Dynamic, gpu::CPU_ACCESS_WRITE);
  g_D3DMain.CreateVertexBuffer(kBigRainQuads * kQuadBytes, &m_pBigVB, gpu::Usage::Dynamic, gpu::CPU_ACCESS_WRITE);
  // In fast render the glass buffer stays null, and UpdateGlassDrops skips its upload on the same
  // setting.
  if (!g_D3DMain.FastRender)
    g_D3DMain.CreateVertexBuffer(kGlassQuads * kQuadBytes, &m_pKropleVB, gpu::Usage::Dynamic,
                                 gpu::CPU_ACCESS_WRITE);
  // The respawns below place drops around this copy of the camera, so it has to be taken first.
  m_vCamera = Camera.m_vPosition;
  m_vCameraForward = Camera.m_vForward;
  // The initial flag spreads the first drops over a taller range of heights, so the rain does not
  // start as one thin layer falling together.
  for (uint32_t i = 0; i < kSmallRainDrops; ++i) RespawnSmallDrop(m_pSmallDrops[i], true);
  for (uint32_t i = 0; i < kBigRainDrops; ++i) RespawnBigDrop(m_pBigDrops[i], true);
  m_nRaindropTexture = Renderer.AddTexture("system_raindrop.tga", false);
  m_nBillboardTexture = Renderer.AddTexture("system_raindrop_billboard.tga", false);
  m_nNormalTexture = Renderer.AddTexture("system_raindrop_normal.tga", false);
  // Registered twice: the second handle is the one drawn.
  Renderer.AddTexture("system_raindrops_glass_normal.tga", false);
  m_nGlassNormalTexture = Renderer.AddTexture("system_raindrops_glass_normal.tga", false);
  m_bInitialised = true;
}

void COpady::Release() {
  SafeRelease(&m_pVB);
  SafeRelease(&m_pBigVB);
  SafeRelease(&m_pKropleVB);
  m_bInitialised = false;
}

void COpady::Update() {
  if (!m_bInitialised) return;
  // Frame time and camera are copied once, so every step of this update works from the same
  // values.
  m_fFrameTime = Engine.m_fFrameTime;
  m_dRunTime += m_fFrameTime;
  m_vCamera = Camera.m_vPosition;
  m_vCameraForward = Camera.m_vForward;
  MoveDrops(m_pSmallDrops.get(), kSmallRainDrops, false);
  // A count of 0 in dry weather leaves nothing to draw, although the buffer still holds the last
  // rain's vertices.
  m_dwSmallQuads = Raining() ? FillDropBuffer(m_pSmallDrops.get(), kSmallRainDrops, m_pSmallVertices.get(),
                                              kSmallRainQuads, m_pVB, "Opady0")
                             : 0;
  // The big drops move in light rain too, so they are already spread out when the weather reaches
  // 0.8.
  MoveDrops(m_pBigDrops.get(), kBigRainDrops, true);
  m_dwBigQuads = HeavyRain() ? FillDropBuffer(m_pBigDrops.get(), kBigRainDrops, m_pBigVertices.get(),
                                              kBigRainQuads, m_pBigVB, "OpadyBig")
                             : 0;
  UpdateSplashes();
  UpdateGlassDrops();
}

// --- falling drops ---

void COpady::RespawnSmallDrop(RainDrop& drop, bool initial) {
  const math::Float3& camera = m_vCamera;
  const math::Float3 ahead = math::Normalize(math::Float3{m_vCameraForward.x, 0.0f, m_vCameraForward.z});
  // The spawn square is centred 6 units ahead of the camera, so more of the drops fall where it
  // looks.
  const math::Float3 centre = camera + ahead * 6.0f;
  const math::Float3& wind = Env.m_vWindDir;
  drop.position.x = centre.x + SignedRandom(10.0f);
  drop.position.z = centre.z + SignedRandom(10.0f);
  // Later respawns start 30 to 40 above the camera; the first placing uses the whole range from 0
  // to 40.
  drop.position.y = initial ? camera.y + RandomFloat(40.0f) : camera.y + 40.0f - RandomFloat(10.0f);
  drop.position = drop.position - wind * 3.0f;  // upwind
  drop.velocity.x = SignedRandom(1.5f);
  drop.velocity.y = -20.0f + SignedRandom(0.5f);
  drop.velocity.z = SignedRandom(1.5f);
  drop.velocity = drop.velocity + wind * 4.0f;

  const float size = 1.0f + RandomFloat(0.8f);
  // The streak is turned to the camera only here. Its width and length vectors then stay fixed
  // until the next respawn, even if the camera moves.
  const math::Float3 forward = math::Normalize(drop.position - camera);
  const math::Float3 up = -math::Normalize(drop.velocity);
  Orientation facing;
  facing.SetForwardUp(&forward, &up);
  drop.width = facing.right * (size * 0.014f);
  drop.length = up * (size * 0.5f);
  drop.alpha = 0.6f + RandomFloat(0.4f);

  const float distance = HorizontalDistance(drop.position, camera);
  // The floor is chosen once per fall, which works because the velocity does not change
  // afterwards. Near the cab it lies 8 above the camera, so the drop is recycled before it reaches
  // the driver.
  if (InCabView() && distance < kCabDistance) {
    drop.floor = camera.y + 8.0f;
  } else if (Env.m_fWeather <= kRainFromWeather || distance > kFloorQueryDistance) {
    // In the lightest rain, or far from the camera, a random depth of 8 to 16 below the camera
    // replaces the ray query and its cost.
    drop.floor = camera.y - 8.0f - RandomFloat(8.0f);
  } else {
    // The query follows the slanted path of the fall, not a vertical line, so wind and sideways
    // speed are accounted for. On a terrain mesh the floor is put 2 below the hit, so the streak
    // sinks into the ground before it respawns; without a hit the end of the 80-unit path is the
    // floor.
    const math::Float3 end = drop.position + math::Normalize(drop.velocity) * kFloorQueryReach;
    SegmentQuery query;
    query.from = &drop.position;
    query.to = &end;
    query.filter = FilterStaticMeshNotPlayer;
    query.self = Player.m_hObject;
    SegmentHit hit;
    if (IntersectSegment(&query, &hit))
      drop.floor = hit.object && hit.object->bTerrainMesh ? hit.point.y - 2.0f : hit.point.y;
    else
      drop.floor = end.y;
  }
}

void COpady::RespawnBigDrop(RainDrop& drop, bool initial) {
  const math::Float3& camera = m_vCamera;
  const math::Float3& wind = Env.m_vWindDir;
  const float dx = SignedRandom(1.0f), dz = SignedRandom(1.0f);
  const math::Float3 direction = math::Normalize(math::Float3{dx, 0.0f, dz});
  // Big drops start 11 to 51 units away in a random direction, before the wind shift, which keeps
  // these large quads off the camera.
  drop.position = camera + direction * (11.0f + RandomFloat(40.0f));
  // The first placing gives heights 30 to 80 above the camera, later respawns 70 to 80.
  drop.position.y = camera.y + 80.0f - RandomFloat(40.0f) * (initial ? 1.25f : 0.25f);
  drop.position = drop.position - wind * 3.0f;
  drop.velocity.x = SignedRandom(1.0f);
  drop.velocity.y = -12.0f + SignedRandom(0.5f);
  drop.velocity.z = SignedRandom(1.0f);
  drop.velocity = drop.velocity + wind * 2.0f;

  const float size = 48.0f + RandomFloat(48.0f);
  const math::Float3 forward = math::Normalize(drop.position - camera);
  const math::Float3 up = -math::Normalize(drop.velocity);
  Orientation facing;
  facing.SetForwardUp(&forward, &up);
  // FillDropBuffer adds width on both sides of the position but length only upwards: a size of 60
  // gives a quad 60 wide and 30 tall.
  drop.width = facing.right * (size * 0.5f);
  drop.length = facing.up * (size * 0.5f);  // a square billboard
  drop.alpha = 0.6f + RandomFloat(0.4f);

  // No ray query is made for big drops. A spawn point inside a greenhouse ends the fall 12 above
  // the camera, a near one in cab view 8 above, and the others 18 to 26 below.
  if (Greenhouse.FindGreenhouseAt(&drop.position))
    drop.floor = camera.y + 12.0f;
  else if (InCabView() && HorizontalDistance(drop.position, camera) < kCabDistance)
    drop.floor = camera.y + 8.0f;
  else
    drop.floor = camera.y - 18.0f - RandomFloat(8.0f);
}

// Falling drops have no active flag: one that leaves is respawned in its own slot at once, so the
// tables stay full. The new drop first moves on the next frame.
void COpady::MoveDrops(RainDrop* drops, uint32_t count, bool big) {
  const math::Float3& camera = m_vCamera;
  const bool cab = InCabView();
  for (uint32_t i = 0; i < count; ++i) {
    RainDrop& drop = drops[i];
    drop.position = drop.position + drop.velocity * m_fFrameTime;
    // A drop has left when it is beyond the rain box in x or z, or when its lower end has sunk
    // under its own floor.
    const bool outside = std::fabs(drop.position.x - camera.x) > m_vRainBox.x ||
                         std::fabs(drop.position.z - camera.z) > m_vRainBox.z || drop.floor > drop.position.y;
    const bool inCab = cab && HorizontalDistance(drop.position, camera) < kCabDistance &&
                       camera.y > (drop.position.y - camera.y) - 6.0f;
    if (!outside && !inCab) continue;
    if (big)
      RespawnBigDrop(drop, false);
    else
      RespawnSmallDrop(drop, false);
  }
}

uint32_t COpady::FillDropBuffer(const RainDrop* drops, uint32_t count, RainVertex* vertices, uint32_t room,
                                gpu::Buffer* buffer, const char* label) {
  // Returning 0 for a missing buffer makes the stored quad count match what can be drawn.
  if (!buffer) return 0;
  const uint32_t quads = std::min(count, room);
  for (uint32_t i = 0; i < quads; ++i) {
    const RainDrop& d = drops[i];
    // p1 and p2 are the upper corners, p3 and p4 the lower ones; the triangles are p1 p2 p3 and p3
    // p4 p1.
    const math::Float3 p1 = d.position + d.length - d.width, p2 = d.position + d.length + d.width;
    const math::Float3 p3 = d.position + d.width, p4 = d.position - d.width;
    RainVertex* v = vertices + i * kQuadVertices;
    PutVertex(v[0], p1, d.alpha, 0.0f, 0.0f);
    PutVertex(v[1], p2, d.alpha, 1.0f, 0.0f);
    PutVertex(v[2], p3, d.alpha, 1.0f, 1.0f);
    PutVertex(v[3], p3, d.alpha, 1.0f, 1.0f);
    PutVertex(v[4], p4, d.alpha, 0.0f, 1.0f);
    PutVertex(v[5], p1, d.alpha, 0.0f, 0.0f);
  }
  // The copy covers the full room, 2246 x 240 = 539,040 bytes for the small drops, so the vertex
  // table must be at least that large. The returned count keeps the spare quads from being drawn.
  g_D3DMain.MapAndCopy(g_D3DMain.g_pImmediateContext, buffer, vertices, room * kQuadBytes, label);
  return quads;
}

void COpady::UpdateSplashes() {
  if (!Raining() || !g_D3DMain.m_VideoSettings.DetailedRain) return;
  m_fSplashTimer += m_fFrameTime;
  // At most one splash is made per frame, and the timer restarts from 0 without carrying the
  // excess. At 60 frames a second that is every second frame, about 30 splashes a second.
  if (m_fSplashTimer <= kSplashInterval) return;
  math::Float3 point = m_vCamera + m_vCameraForward * 6.0f;
  point.x += SignedRandom(4.0f);
  point.z += SignedRandom(4.0f);
  // The search runs from 10 above to 10 below a point up to 4 units off the spot 6 ahead of the
  // camera.
  const math::Float3 top = point + math::Float3{0.0f, 10.0f, 0.0f};
  const math::Float3 bottom = point - math::Float3{0.0f, 10.0f, 0.0f};
  SegmentQuery query;
  query.from = &top;
  query.to = &bottom;
  query.filter = FilterNotKind800Or2000;
  query.self = Player.m_hObject;
  SegmentHit hit;
  // Without a hit the timer keeps running and the next frame tries again.
  if (!IntersectSegment(&query, &hit)) return;
  FX.CreateEffect("afx_plusk", hit.point + math::Float3{0.0f, 0.06f, 0.0f});
  m_fSplashTimer = 0.0f;
}

// --- glass drops ---

void COpady::UpdateGlassDrops() {
  // The glass quads are rebuilt from nothing each frame; both values must be reset before the
  // first AddGlassQuad.
  m_dwGlassQuads = 0;
  m_bGlassDrawn = false;
  for (uint32_t slot = 0; slot < MAX_RAINDROPS; ++slot) {
    GlassDrop& drop = m_pGlassDrops[slot];
    if (!drop.active) continue;
    drop.age += m_fFrameTime;
    drop.life -= drop.fadeRate * m_fFrameTime;
    if (drop.life <= 0.0f) {
      drop.active = false;
      continue;
    }
    // Only main drops run down the glass; trail drops stay where they were left. A trail drop
    // spawned here sits in a higher slot, so this same loop still reaches it, ages it and adds its
    // quad.
    if (slot < kMainGlassDrops) {
      drop.y += drop.fallSpeed * m_fFrameTime;
      drop.x += drop.drift * m_fFrameTime;
      if (std::fabs(drop.y - drop.lastTrailY) > drop.trailSpacing) SpawnTrailDrop(drop);
    }
    AddGlassQuad(slot);
  }
  if (g_D3DMain.m_VideoSettings.DetailedRain) {
    // Watering wets the glass without rain while the player stands in a greenhouse.
    const bool watered = g_PlayerData.greenhouseWatering && Greenhouse.FindGreenhouseAt(&Player.m_vPosition);
    // Runs after the loop and adds at most one main drop a frame. The loop has passed its slot by
    // then, so SpawnMainGlassDrop adds the quad itself.
    if (watered || (Raining() && !Player.m_bSheltered)) SpawnMainGlassDrop();
  }
  if (!g_D3DMain.FastRender)
    g_D3DMain.MapAndCopy(g_D3DMain.g_pImmediateContext, m_pKropleVB, m_pGlassVertices.get(),
                         m_dwGlassQuads * kQuadBytes, "COpady::m_pKropleVB");
}

// Takes the first free main slot; with all 120 in use nothing is spawned.
void COpady::SpawnMainGlassDrop() {
  for (uint32_t slot = 0; slot < kMainGlassDrops; ++slot) {
    GlassDrop& drop = m_pGlassDrops[slot];
    if (drop.active) continue;
    const float sx = g_D3DMain.ScaleX, sy = g_D3DMain.ScaleY;
    drop.active = true;
    drop.life = kMainDropLife;
    drop.fadeRate = 0.1f + RandomFloat(0.1f);
    const float half = 9.0f + RandomFloat(4.0f);
    drop.halfWidth = half * sx;
    drop.halfHeight = half * sy;
    drop.x = RandomFloat(kVirtualWidth) * sx;
    drop.y = RandomFloat(kVirtualHeight) * sy;
    drop.u = static_cast<float>(os::rand() % 4) * kAtlasCell;
    // Main drops use atlas rows 1 to 3; row 0 is kept for trail drops.
    drop.v = static_cast<float>(os::rand() % 3 + 1) * kAtlasCell;
    drop.fallSpeed = 4.0f + RandomFloat(8.0f);
    drop.drift = RandomFloat(2.0f) - RandomFloat(2.0f);
    drop.lastTrailY = drop.y;
    drop.trailSpacing = (6.0f + RandomFloat(6.0f)) * sy;
    drop.age = 0.0f;
    AddGlassQuad(slot);
    return;
  }
}

void COpady::SpawnTrailDrop(GlassDrop& main) {
  GlassDrop* trail = nullptr;
  for (uint32_t slot = kMainGlassDrops; slot < MAX_RAINDROPS && !trail; ++slot)
    if (!m_pGlassDrops[slot].active) trail = &m_pGlassDrops[slot];
  // With no free slot the main drop's lastTrailY is left alone, so it tries again on the next
  // frame.
  if (!trail) {
    Console.Print("MAX_RAINDROPS EXCEEDED!");
    return;
  }
  const float sx = g_D3DMain.ScaleX, sy = g_D3DMain.ScaleY;
  trail->active = true;
  trail->x = main.x + SignedRandom(3.0f) * sx;
  trail->y = main.y - 3.0f * sy;
  trail->life = kTrailDropLife;
  trail->fadeRate = 0.1f + RandomFloat(0.1f);
  trail->fallSpeed = 1.0f + RandomFloat(1.0f);
  trail->drift = SignedRandom(1.0f);
  const float half = 9.0f + RandomFloat(4.0f);
  trail->halfWidth = half * sx;
  trail->halfHeight = half * sy;
  trail->u = static_cast<float>(os::rand() % 4) * kAtlasCell;
  trail->v = 0.0f;
  trail->age = 0.0f;
  // The distance to the next trail drop is measured from here, with a newly drawn spacing.
  main.lastTrailY = main.y;
  main.trailSpacing = (7.0f + RandomFloat(4.0f)) * sy;
}

void COpady::AddGlassQuad(uint32_t slot) {
  if (slot > kLastGlassSlot || m_dwGlassQuads > kGlassQuadLimit) return;
  const GlassDrop& d = m_pGlassDrops[slot];
  // Trail drops fade in.
  const float q = slot < kMainGlassDrops ? d.life : std::min(d.life, d.age);
  // Main drops stay opaque while life is 1 or more, then fade: 0.5 gives about 0.29. For trail
  // drops age is the lower value at first, so they become opaque after one second, when life is
  // still at least 1.0.
  const float alpha = std::clamp(std::pow(q, 1.8f), 0.0f, 1.0f);
  const float w = d.halfWidth, h = d.halfHeight;
  const struct {
    float x, y, u, v;
  } corners[kQuadVertices] = {
      {d.x - w, d.y - h, d.u, d.v},
      {d.x + w, d.y + h, d.u + kAtlasCell, d.v + kAtlasCell},
      {d.x - w, d.y + h, d.u, d.v + kAtlasCell},
      {d.x + w, d.y + h, d.u + kAtlasCell, d.v + kAtlasCell},
      {d.x - w, d.y - h, d.u, d.v},
      {d.x + w, d.y - h, d.u + kAtlasCell, d.v},
  };
  // Quads are packed by count, not by slot, so one draw from vertex 0 covers them without gaps.
  RainVertex* v = m_pGlassVertices.get() + m_dwGlassQuads * kQuadVertices;
  for (uint32_t i = 0; i < kQuadVertices; ++i)
    PutVertex(v[i], {ScreenToClipX(corners[i].x), ScreenToClipY(corners[i].y), 0.0f}, alpha, corners[i].u,
              corners[i].v);
  ++m_dwGlassQuads;
  // Keeps IsActive true after the rain stops, until the last drops on the glass have faded.
  m_bGlassDrawn = true;
}

// --- drawing ---

bool COpady::IsActive() const {
  return m_bInitialised && g_D3DMain.m_VideoSettings.DetailedRain && MainGame.m_nFrame >= kRainFromWorldFrame &&
         !g_D3DMain.FastRender && (Raining() || m_bGlassDrawn);
}

void COpady::SetDropStates(gpu::DeviceContext* context) {
  SetInputLayoutOf(context, Fx::Rect);  // the sprite vertex
  context->IASetPrimitiveTopology(gpu::Topology::TriangleList);
  SetEffect(context, EffectId(Fx::Rain));
  SetDepthStencilState(context, true, false);
  SetBlendState(context, kBlendAlpha2);
  SetRasterizerState(context, false, 0, false);
  BindSamplers(context, kPixel,
               {{kSamplerSlotLinear, Sampler::Linear}, {kSamplerSlotAnisotropic, Sampler::Anisotropic}});
  BindSceneConstants(context, {gpu::Stage::Vertex}, kPixel);
}

void COpady::DrawDrops(gpu::DeviceContext* context, gpu::Buffer* buffer, uint32_t quads, int32_t texture) {
  if (!buffer) return;
  Renderer.BindTexture(context, kTextureSlotDiffuse, texture);
  const uint32_t stride = sizeof(RainVertex), offset = 0;
  context->IASetVertexBuffers(0, 1, &buffer, &stride, &offset);
  // Draws only the quads filled this frame, six unindexed vertices each.
  context->Draw(quads * kQuadVertices, 0);
}

void COpady::Render(gpu::DeviceContext* context) {
  if (!context || !Raining() || !m_bInitialised || MainGame.m_nFrame < kRainFromWorldFrame) return;
  PassEvent event(context, "COpady::Render");
  SetDropStates(context);
  DrawDrops(context, m_pVB, m_dwSmallQuads, m_nRaindropTexture);
  // Big drops need the detailed rain setting as well as heavy rain; the small streaks above are
  // drawn without it.
  if (g_D3DMain.m_VideoSettings.DetailedRain && HeavyRain()) DrawDrops(context, m_pBigVB, m_dwBigQuads, m_nBillboardTexture);
  SetRasterizerState(context, true, 0, false);
}

void COpady::RenderDistortion(gpu::DeviceContext* context) {
  if (!context || !IsActive() || g_D3DMain.FastRender) return;
  PassEvent event(context, "COpady::RenderDistortion");
  SetDropStates(context);
  // The drops' normals bend the picture behind them.
  if (Raining()) DrawDrops(context, m_pVB, m_dwSmallQuads, m_nNormalTexture);
  // Tested apart from Raining, since glass drops can outlast the rain or come from watering. Their
  // vertices are already in clip space, so they use a different effect from the falling streaks.
  if (m_dwGlassQuads && m_pKropleVB) {
    SetEffect(context, EffectId(Fx::RainGlass));
    SetBlendState(context, kBlendAlpha);
    SetDepthStencilState(context, false, false);
    BindSamplers(context, kPixel,
                 {{kSamplerSlotLinear, Sampler::Linear}, {kSamplerSlotAnisotropic, Sampler::Anisotropic}});
    DrawDrops(context, m_pKropleVB, m_dwGlassQuads, m_nGlassNormalTexture);
  }
  SetRasterizerState(context, true, 0, false);
}
