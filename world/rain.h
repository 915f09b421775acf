#pragma once
// Rain ("opady" = precipitation) around the camera while the weather is 0.6
// or more: thin falling streaks close by, large rain-curtain billboards
// farther out in heavy rain, splashes on the ground ahead and drops running
// down the camera's glass, drawn into the distortion pass. A per-frame
// particle simulation over fixed tables, each table uploaded whole into its
// dynamic vertex buffer. Main thread only.
#include <cstdint>
#include <memory>

#include "platform/math/vector.h"

namespace gpu {
class Buffer;
class DeviceContext;
}  // namespace gpu

constexpr uint32_t kSmallRainDrops = 2240;
constexpr uint32_t kBigRainDrops = 32;
constexpr uint32_t MAX_RAINDROPS = 4280;  // glass drops
constexpr uint32_t kMainGlassDrops = 120;  // slots 0..119; the trail drops take the rest
// Room of the three vertex buffers, in quads.
constexpr uint32_t kSmallRainQuads = 2246;
constexpr uint32_t kBigRainQuads = 38;
constexpr uint32_t kGlassQuads = 4286;
constexpr float kRainFromWeather = 0.6f;
constexpr float kHeavyRainFromWeather = 0.8f;
constexpr uint32_t kRainFromWorldFrame = 12;

// The rain's vertex (the renderer's 40-byte sprite vertex): the fourth
// texture float stays zero.
struct RainVertex {
  float position[3];
  float color[4];  // 1, 1, 1, alpha
  float uv[2];
  float zero;
};
static_assert(sizeof(RainVertex) == 40);

// One falling drop.
struct RainDrop {
  math::Float3 position;  // the lower end
  math::Float3 length;    // to the upper end
  math::Float3 width;     // half the width, across the view
  float alpha = 0.0f;     // 0.6 .. 1.0
  math::Float3 velocity;  // units per second
  float floor = 0.0f;     // respawned below this height
};

// One raindrop on the camera glass; screen units are window pixels.
struct GlassDrop {
  bool active = false;
  float life = 0.0f;  // the drop ends at 0
  float fadeRate = 0.0f;
  float fallSpeed = 0.0f;
  float drift = 0.0f;
  float x = 0.0f, y = 0.0f;  // centre
  float halfWidth = 0.0f, halfHeight = 0.0f;
  float u = 0.0f, v = 0.0f;  // corner of its cell in the 4 x 4 atlas
  float age = 0.0f;
  float lastTrailY = 0.0f;
  float trailSpacing = 0.0f;
};

class COpady {
 public:
  COpady();
  ~COpady();
  COpady(COpady&&) noexcept;
  COpady& operator=(COpady&&) noexcept;

  // Once per world: the buffers, every drop at its first place, the
  // textures and the camera.
  void Init();
  void Release();
  // Every game frame: the drops move whatever the weather; their buffers
  // are filled only while it rains.
  void Update();
  // The drops, in the effects pass.
  void Render(gpu::DeviceContext* context);
  // Rain is shown; the effects' distortion pass then runs for its drops.
  bool IsActive() const;
  // The drops' normals and the glass drops into the bound distortion target.
  void RenderDistortion(gpu::DeviceContext* context);
  void UpdateGlassDrops();

  bool m_bInitialised = false;
  std::unique_ptr<RainDrop[]> m_pSmallDrops;  // kSmallRainDrops
  std::unique_ptr<RainDrop[]> m_pBigDrops;    // kBigRainDrops
  std::unique_ptr<GlassDrop[]> m_pGlassDrops;  // MAX_RAINDROPS; kept between worlds, drops expire
  std::unique_ptr<RainVertex[]> m_pSmallVertices;  // kSmallRainQuads x 6
  std::unique_ptr<RainVertex[]> m_pBigVertices;    // kBigRainQuads x 6
  std::unique_ptr<RainVertex[]> m_pGlassVertices;  // kGlassQuads x 6
  gpu::Buffer* m_pVB = nullptr;         // "Opady0"
  gpu::Buffer* m_pBigVB = nullptr;      // "OpadyBig"
  gpu::Buffer* m_pKropleVB = nullptr;   // "COpady::m_pKropleVB" ("krople" = drops); not in fast render
  uint32_t m_dwSmallQuads = 0, m_dwBigQuads = 0, m_dwGlassQuads = 0;  // filled this frame
  bool m_bGlassDrawn = false;  // a glass drop got its quad this frame
  float m_fSplashTimer = 0.0f;
  float m_fFrameTime = 0.0f;
  double m_dRunTime = 0.0;
  math::Float3 m_vCamera, m_vCameraForward;
  math::Float3 m_vRainBox{90.0f, 40.0f, 90.0f};  // half-sizes around the camera
  int32_t m_nRaindropTexture = 0;
  int32_t m_nBillboardTexture = 0;
  int32_t m_nNormalTexture = 0;
  int32_t m_nGlassNormalTexture = 0;

 private:
  void RespawnSmallDrop(RainDrop& drop, bool initial);
  void RespawnBigDrop(RainDrop& drop, bool initial);
  void MoveDrops(RainDrop* drops, uint32_t count, bool big);
  // Six vertices a drop; the count is stored and the buffer uploaded whole.
  uint32_t FillDropBuffer(const RainDrop* drops, uint32_t count, RainVertex* vertices, uint32_t room,
                          gpu::Buffer* buffer, const char* label);
  void UpdateSplashes();
  void SpawnMainGlassDrop();
  void SpawnTrailDrop(GlassDrop& main);
  void AddGlassQuad(uint32_t slot);
  void DrawDrops(gpu::DeviceContext* context, gpu::Buffer* buffer, uint32_t quads, int32_t texture);
  void SetDropStates(gpu::DeviceContext* context);
};

extern COpady Opady;

// A window x and y in clip space; the halves of the window are whole numbers.
float ScreenToClipX(float x);
float ScreenToClipY(float y);
