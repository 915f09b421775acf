#pragma once
// Flying dust: on dry days 36 small puffs drift across the open land around
// the camera, from point to point of a coarse map (one point per 8 m over
// the "grass" object, each at the lowest height where nothing stands within
// 4 m). The map is built once per world from the physics world and cached
// in a ".dst" file beside the world file. Main thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/math/vector.h"

class SaveStream;
struct strTexture;
namespace gpu {
class Buffer;
class DeviceContext;
}  // namespace gpu

constexpr uint32_t kDustParticles = 36;
constexpr uint32_t kDustVertices = kDustParticles * 6;
constexpr uint32_t kDustFromWorldFrame = 29;
constexpr float kDustCell = 8.0f;
// A ".dst" map larger than this many points is refused as damaged (a
// 16 km square world at 8 m).
constexpr int64_t kMaxDustPoints = 2000 * 2000;

// One map point.
struct DV {
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct DustParticle {
  bool active = false;
  int32_t column = 0, row = 0;          // of the current point
  int32_t nextColumn = 0, nextRow = 0;  // of the next point
  math::Float3 current, next;
  float speed = 0.0f;  // 1.5 .. 3.0 m/s
  float travelled = 0.0f;
  float segmentLength = 0.0f;
  math::Float3 direction;  // unit
  math::Float3 position;
  int32_t variant = 0;  // 0..3, the atlas row pair
  int32_t frame = 0;    // 0..63
  float frameTimer = 0.0f;
  float phase = 0.0f;  // bobbing, radians
  float amplitude = 0.0f;
  float phaseSpeed = 0.0f;
};

// The dust's vertex (the renderer's 40-byte sprite vertex).
struct DustVertex {
  float position[3];
  float color[4];
  float uv[2];
  float zero;
};
static_assert(sizeof(DustVertex) == 40);

class CDust {
 public:
  void OnEnterWorld();
  // Frees the map points and the buffer.
  void OnLeaveWorld();
  // Every game frame, also while the menu is open: from world frame 29 the
  // map is built or loaded, then the particles move.
  void Update();
  // In the scene pass, from 5:00 to 20:00 while the weather is below 0.6.
  void Render(gpu::DeviceContext* context);

  // The map, its texture and buffer once it is built or loaded.
  void Prepare();
  void BuildDustMap();
  // The point below the start: 1 m above the ground there, raised by 1 m
  // while its cell is not free and it is below the start. Without ground
  // the point keeps its height.
  void FindDustPoint(const math::Float3& start, DV* point) const;
  // None of four 4 m rays along +x, -x, -z and +z hits anything.
  bool IsCellFree(const math::Float3& point) const;
  // False for a missing or damaged file (the map is then built again).
  bool LoadDustMap();
  void SaveDustMap() const;
  // The world file's name without its extension, and ".dst".
  std::string GetDustPath() const;
  // Reads a map: false, with the map left empty, for sizes of 0 or below,
  // sizes too large or a stream shorter than its points.
  // `bytes` is the stream's length.
  bool ReadDustMap(SaveStream* stream, size_t bytes);
  void WriteDustMap(SaveStream* stream) const;

  void UpdateParticles();
  void SpawnParticle(DustParticle& particle);
  void NextSegment(DustParticle& particle);
  void MoveParticle(DustParticle& particle);
  void BuildVertices();

  const DV& Point(int32_t column, int32_t row) const { return m_pvCoords[row * m_iSzer + column]; }

  bool m_bLoaded = false;
  std::unique_ptr<DV[]> m_pvCoords;  // row after row
  float m_fCell = kDustCell;
  int32_t m_iSzer = 0;  // columns along x ("szerokosc" = width)
  int32_t m_iDl = 0;    // rows along z ("dlugosc" = length)
  DustParticle m_Particles[kDustParticles];
  strTexture* m_pTexture = nullptr;  // "system_flying_dust.dds"
  DustVertex m_Vertices[kDustVertices] = {};
  gpu::Buffer* m_pDustVB = nullptr;
  uint32_t m_dwTriangles = 0;  // placed this frame
  float m_fFrameTime = 0.0f;
};

extern CDust Dust;
