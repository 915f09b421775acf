/*
 * Draws animated dust sprites that drift along a grid of points laid over the world's "grass"
 * mesh. The grid comes from a .dst file named after the world, or is built with ray tests and
 * saved there. Update prepares the grid and the GPU resources on its first successful run, then
 * moves the particles and rewrites the vertex buffer; Render draws the triangles it counted.
 * m_bLoaded gates both, and entering or leaving a world clears it so that the next Update prepares
 * again.
 */
#include "world/dust.h"

#include <cmath>
#include <new>

#include "engine/core/console.h"
#include "engine/core/file_helpers.h"
#include "engine/core/math_helpers.h"
#include "engine/core/save_stream.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "platform/os/random.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/ray_test.h"
#include "render/render_states.h"
#include "render/renderer.h"
#include "render/shader_effects.h"
#include "render/shader_slots.h"
#include "render/subset_pass.h"
#include "world/env.h"

CDust Dust;

namespace {

constexpr uint32_t kBufferBytes = sizeof(DustVertex) * kDustVertices;
// Stops the build when the vertex's size or the count changes. Render binds these vertices with
// the input layout of Fx::Rect, so the struct has to keep matching it.
static_assert(kBufferBytes == 8640);
// The map file is two 4-byte counts, then three 4-byte numbers per point.
constexpr uint32_t kHeaderBytes = 8;
constexpr uint32_t kPointBytes = 12;
constexpr float kDownRay = 500.0f;
constexpr float kParticleReach = 80.0f;  // horizontally from the camera
// All 64 frames take 64 x 0.07 = 4.48 seconds.
constexpr float kFrameSeconds = 0.07f;
constexpr int32_t kFrames = 64;
constexpr float kHalfSize = 0.165f;
// The texture is 32 columns by 8 rows. Each of the four variants owns two rows, which hold its 64
// frames.
constexpr float kAtlasColumn = 1.0f / 32.0f, kAtlasRow = 1.0f / 8.0f;
constexpr float kTwoPi = 6.28318530718f;
constexpr float kDustFromHour = 5.0f, kDustToHour = 20.0f;
constexpr float kDustBelowWeather = 0.6f;

bool Hit(math::Float3 from, math::Float3 to) { return RayTestFiltered(from, to, nullptr, 0, nullptr, 0, 0) != 0; }

void PutVertex(DustVertex& v, const math::Float3& p, float u, float t) {
  v = DustVertex{{p.x, p.y, p.z}, {1.0f, 1.0f, 1.0f, 1.0f}, {u, t}, 0.0f};
}

}  // namespace

// The next Update sees the cleared flag and prepares the new world's map.
void CDust::OnEnterWorld() { m_bLoaded = false; }

void CDust::OnLeaveWorld() {
  m_pvCoords.reset();
  m_iSzer = m_iDl = 0;
  m_bLoaded = false;
  SafeRelease(&m_pDustVB);
}

void CDust::Update() {
  if (!g_D3DMain.m_VideoSettings.DrawDust || MainGame.m_nFrame < kDustFromWorldFrame) return;
  if (!m_bLoaded) {
    Prepare();
    // Without a map, as in a world that has no "grass" mesh, nothing runs and the next Update
    // tries again.
    if (!m_bLoaded) return;
  }
  m_fFrameTime = Engine.m_fFrameTime;
  UpdateParticles();
  BuildVertices();
}

void CDust::Prepare() {
  BuildDustMap();
  // Keeps Render from drawing an earlier count before BuildVertices has filled the new buffer.
  m_dwTriangles = 0;
  if (!m_bLoaded || !g_D3DMain.m_VideoSettings.DrawDust) return;
  m_pTexture = Renderer.LoadTexture("system_flying_dust.dds", false);
  SafeRelease(&m_pDustVB);
  // A failure is only logged. BuildVertices and Render both test m_pDustVB, so the particles go on
  // moving but nothing is drawn.
  if (FAILED(g_D3DMain.CreateVertexBuffer(kBufferBytes, &m_pDustVB, gpu::Usage::Dynamic, gpu::CPU_ACCESS_WRITE)))
    Console.Print("FAILED creating m_pDustVB!");
  else if (!m_pDustVB)
    Console.Print("Failed to create CDust m_pDustVB");
}

// --- the map ---

std::string CDust::GetDustPath() const { return ReplaceExtension(Engine.m_szCurrentWorld, ".dst"); }

// A stored map is preferred. Failing that, the grid is measured from the mesh, and m_bLoaded stays
// false if there is no usable mesh.
void CDust::BuildDustMap() {
  m_fCell = kDustCell;
  if (LoadDustMap()) {
    m_bLoaded = true;
    return;
  }
  HOBJECT grass = Engine.FindObject("grass");
  if (!grass || grass->type != OBJ_MESH) return;
  const math::Float3 extents = grass->localMax - grass->localMin;
  // Truncated: a mesh 10.7 cells wide gets 10 columns, and one narrower than a cell gets no map.
  const int32_t columns = static_cast<int32_t>(extents.x / m_fCell);
  const int32_t rows = static_cast<int32_t>(extents.z / m_fCell);
  if (columns < 1 || rows < 1) return;
  m_iSzer = columns;
  m_iDl = rows;
  m_pvCoords = std::make_unique<DV[]>(static_cast<size_t>(rows) * columns);
  const math::Float3& at = grass->position;
  // The low x and z corner at the mesh's top, taking its position as the middle of its extents;
  // the probes start from that height.
  const math::Float3 corner{at.x - extents.x / 2.0f, at.y + extents.y / 2.0f, at.z - extents.z / 2.0f};
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t k = 0; k < columns; ++k) {
      DV& point = m_pvCoords[r * columns + k];
      // The height that stays if the probe below hits nothing.
      point.y = at.y;
      FindDustPoint({corner.x + m_fCell * k, corner.y, corner.z + m_fCell * r}, &point);
    }
  m_bLoaded = true;
  SaveDustMap();
}

void CDust::FindDustPoint(const math::Float3& start, DV* point) const {
  point->x = start.x;
  point->z = start.z;
  math::Float3 from = start, to = start - math::Float3{0.0f, kDownRay, 0.0f};
  if (RayTestFiltered(from, to, nullptr, 0, nullptr, 0, 0) == 0) return;  // the point keeps its height
  // Climbs from one unit above from.y in steps of 1 until the cell is free. The climb also ends
  // once y reaches start.y, so it stops even where no height is free.
  float y = from.y + 1.0f;
  while (start.y > y && !IsCellFree({start.x, y, start.z})) y += 1.0f;
  point->y = y;
}

// Free means that four horizontal rays of half a cell, along x and z, hit nothing. Diagonals are
// not probed.
bool CDust::IsCellFree(const math::Float3& point) const {
  const float reach = m_fCell / 2.0f;
  const math::Float3 directions[] = {{1.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, {0.0f, 0.0f, 1.0f}};
  for (const math::Float3& d : directions)
    if (Hit(point, point + d * reach)) return false;
  return true;
}

// A missing file fails silently and a damaged one is logged; after either, BuildDustMap measures
// the grid anew and overwrites the file.
bool CDust::LoadDustMap() {
  const std::string path = GetDustPath();
  std::unique_ptr<SaveStream> stream = SaveStream::Open(path, "rb");
  if (!stream) return false;
  if (ReadDustMap(stream.get(), static_cast<size_t>(FileLength(path.c_str())))) return true;
  Console.Printf("Damaged dust map %s: building it again", path.c_str());
  return false;
}

// The members are emptied first and set only after a complete read, so a failure leaves an empty
// map, never a partial one.
bool CDust::ReadDustMap(SaveStream* stream, size_t bytes) {
  m_pvCoords.reset();
  m_iSzer = m_iDl = 0;
  int32_t columns = 0, rows = 0;
  ReadInt(stream, &columns);
  ReadInt(stream, &rows);
  // A damaged size would allocate nonsense or read past the file's end.
  if (stream->ShortRead() || columns <= 0 || rows <= 0 ||
      static_cast<int64_t>(columns) * rows > kMaxDustPoints)
    return false;
  const size_t points = static_cast<size_t>(columns) * static_cast<size_t>(rows);
  // A 100 x 50 grid needs 8 + 12 x 5000 = 60008 bytes. Checked before allocating; a longer file is
  // accepted.
  if (bytes < kHeaderBytes + kPointBytes * points) return false;
  // With nothrow, running out of memory gives null and counts as a failed load instead of
  // throwing.
  std::unique_ptr<DV[]> coords(new (std::nothrow) DV[points]);
  if (!coords) {
    Console.Print("FATAL! m_pvCoords=new DV[m_iSzer*m_iDl] == 0!");
    return false;
  }
  for (size_t i = 0; i < points; ++i) {
    ReadInt(stream, &coords[i].x);
    ReadInt(stream, &coords[i].y);
    ReadInt(stream, &coords[i].z);
  }
  if (stream->ShortRead()) return false;
  m_pvCoords = std::move(coords);
  m_iSzer = columns;
  m_iDl = rows;
  return true;
}

void CDust::SaveDustMap() const {
  const std::string path = GetDustPath();
  std::unique_ptr<SaveStream> stream = SaveStream::Open(path, "wb");
  if (!stream) {
    Console.PrintStr2("Nie moge otworzyc pliku do zapisu: ", path.c_str());
    return;
  }
  WriteDustMap(stream.get());
}

// The order must stay that of ReadDustMap: columns, rows, then the points row by row. The file has
// no version mark, so maps already on disk depend on it too.
void CDust::WriteDustMap(SaveStream* stream) const {
  WriteInt(stream, m_iSzer);
  WriteInt(stream, m_iDl);
  const size_t points = static_cast<size_t>(m_iSzer) * static_cast<size_t>(m_iDl);
  for (size_t i = 0; i < points; ++i) {
    WriteFloat(stream, m_pvCoords[i].x);
    WriteFloat(stream, m_pvCoords[i].y);
    WriteFloat(stream, m_pvCoords[i].z);
  }
}

// --- particles ---

void CDust::UpdateParticles() {
  // A particle spawned here also moves in the same frame. One whose spawn failed stays inactive
  // until the next Update tries again.
  for (DustParticle& particle : m_Particles) {
    if (!particle.active) SpawnParticle(particle);
    if (particle.active) MoveParticle(particle);
  }
}

void CDust::SpawnParticle(DustParticle& p) {
  // Half-range draws: a 15-bit draw over 65536 lies in 0 .. 0.5.
  float dx = static_cast<float>(os::rand()) / 65536.0f;
  if (os::rand() & 1) dx = -dx;
  // Never positive, so particles start on the camera's low-z side. NextSegment leads them to
  // higher rows, which lie at higher z, and so toward the camera.
  const float dz = -static_cast<float>(os::rand()) / 65536.0f;
  const math::Float3 direction = math::Normalize(math::Float3{dx, 0.0f, dz});
  const math::Float3& camera = Camera.m_vPosition;
  const float along = 20.0f + RandomFloat(40.0f);
  const float across = 20.0f + RandomFloat(40.0f);
  const math::Float3 start{camera.x + along * direction.x, camera.y, camera.z + across * direction.z};

  // Points of a column share x and those of a row share z, so the nearest point is found by
  // searching one row and one column, not the whole grid. A start outside the map ends at its
  // border.
  int32_t column = 0, row = 0;
  for (int32_t k = 1; k < m_iSzer; ++k)
    if (std::fabs(Point(k, 0).x - start.x) < std::fabs(Point(column, 0).x - start.x)) column = k;
  for (int32_t r = 1; r < m_iDl; ++r)
    if (std::fabs(Point(0, r).z - start.z) < std::fabs(Point(0, row).z - start.z)) row = r;

  p.active = true;
  p.column = column;
  p.row = row;
  p.frame = 0;
  p.frameTimer = 0.0f;
  p.variant = os::rand() % 4;
  p.phase = 0.0f;
  const DV& point = Point(column, row);
  p.current = {point.x, point.y, point.z};
  p.travelled = 0.0f;
  p.phaseSpeed = 1.0f + RandomFloat(2.0f);
  p.amplitude = 0.25f + RandomFloat(0.25f);
  // May clear `active` again, when the particle starts in the last row or its step leaves the
  // grid; so the flag is set before this call.
  NextSegment(p);
}

// Each step goes one row on and to the column before, the same or the next. Leaving the grid ends
// the particle, and UpdateParticles reuses its slot.
void CDust::NextSegment(DustParticle& p) {
  p.nextRow = p.row + 1;
  if (p.nextRow < m_iDl) {
    p.nextColumn = p.column + os::rand() % 3 - 1;
    if (p.nextColumn >= 0 && p.nextColumn < m_iSzer) {
      const DV& point = Point(p.nextColumn, p.nextRow);
      p.next = {point.x, point.y, point.z};
      p.segmentLength = math::Length(p.next - p.current);
      p.speed = 1.5f + RandomFloat(1.5f);
      p.direction = math::Normalize(p.next - p.current);
      return;
    }
  }
  p.active = false;
}

void CDust::MoveParticle(DustParticle& p) {
  p.travelled += p.speed * m_fFrameTime;
  if (p.travelled > p.segmentLength) {
    p.current = p.next;
    p.column = p.nextColumn;
    p.row = p.nextRow;
    // The overshoot carries into the next segment: 4.3 travelled on a length of 4 starts it at
    // 0.3, so the speed stays even at the joints.
    p.travelled -= p.segmentLength;
    NextSegment(p);
    if (!p.active) return;
  }
  // Computed anew from the path each frame, so the sway added to y at the end doesn't pile up.
  p.position = p.current + p.direction * p.travelled;
  const math::Float3& camera = Camera.m_vPosition;
  // Height is left out of the distance. A particle too far off frees its slot for one near the
  // camera.
  if (std::hypot(p.position.x - camera.x, p.position.z - camera.z) > kParticleReach) {
    p.active = false;
    return;
  }
  p.frameTimer += m_fFrameTime;
  if (p.frameTimer > kFrameSeconds) {
    p.frame = (p.frame + 1) % kFrames;
    p.frameTimer -= kFrameSeconds;
  }
  p.phase += m_fFrameTime * p.phaseSpeed;
  if (p.phase > kTwoPi) {
    p.phase -= kTwoPi;
    // The sway changes its size and pace just as the phase wraps, where the sine is near zero, so
    // the height doesn't jump visibly.
    p.amplitude = 0.2f + RandomFloat(0.2f);
    p.phaseSpeed = 0.8f + RandomFloat(0.4f);
  }
  p.position.y += std::sin(p.phase) * p.amplitude;
}

void CDust::BuildVertices() {
  if (!m_pDustVB) return;
  m_dwTriangles = 0;
  // The camera's own axes turn each sprite to face it, 0.33 units wide and high.
  const math::Float3 right = Camera.m_vRight * kHalfSize, up = Camera.m_vUp * kHalfSize;
  for (const DustParticle& p : m_Particles) {
    if (!p.active) continue;
    const float u0 = static_cast<float>(p.frame % 32) * kAtlasColumn, u1 = u0 + kAtlasColumn;
    // Frame 40 of variant 2 is column 8 of its second row: u0 = 8 / 32 = 0.25, v0 = 0.5 + 0.125 =
    // 0.625.
    const float v0 = static_cast<float>(p.variant) * 0.25f + (p.frame >= 32 ? kAtlasRow : 0.0f), v1 = v0 + kAtlasRow;
    // Active particles are packed without gaps: after two of them, 4 triangles, the next begins at
    // vertex 12.
    DustVertex* v = m_Vertices + m_dwTriangles * 3;
    PutVertex(v[0], p.position - right + up, u0, v0);
    PutVertex(v[1], p.position + right + up, u1, v0);
    PutVertex(v[2], p.position + right - up, u1, v1);
    PutVertex(v[3], p.position - right + up, u0, v0);
    PutVertex(v[4], p.position + right - up, u1, v1);
    PutVertex(v[5], p.position - right - up, u0, v1);
    m_dwTriangles += 2;
  }
  // The whole array is copied. Old vertices beyond the count do no harm, since Render draws only
  // m_dwTriangles x 3.
  g_D3DMain.MapAndCopy(g_D3DMain.g_pImmediateContext, m_pDustVB, m_Vertices, kBufferBytes, "DustVB");
}

void CDust::Render(gpu::DeviceContext* context) {
  if (!context || !m_bLoaded || !g_D3DMain.m_VideoSettings.DrawDust) return;
  const float hour = Env.m_fHour;
  // Dust shows from hour 5 to 20, both included, and only while the weather value is under 0.6.
  if (hour < kDustFromHour || hour > kDustToHour || Env.m_fWeather >= kDustBelowWeather) return;
  if (!m_pDustVB || !m_dwTriangles) return;
  PassEvent event(context, "CDust::Render");
  SetInputLayoutOf(context, Fx::Rect);  // the sprite vertex
  context->IASetPrimitiveTopology(gpu::Topology::TriangleList);
  SetEffect(context, EffectId(Fx::Dust));
  SetDepthStencilState(context, true, true);
  SetBlendState(context, 0);
  SetRasterizerState(context, false, 0, false);
  BindSamplers(context, kPixel, {{kSamplerSlotLinear, Sampler::Linear}});
  BindSceneConstants(context, {gpu::Stage::Vertex}, kPixel);
  Renderer.BindTextureRecord(context, kTextureSlotDiffuse, m_pTexture);
  const uint32_t stride = sizeof(DustVertex), offset = 0;
  context->IASetVertexBuffers(0, 1, &m_pDustVB, &stride, &offset);
  context->Draw(m_dwTriangles * 3, 0);
  // These states stay set on the context, so later passes would otherwise inherit the sprites'
  // rasterizer setting.
  SetRasterizerState(context, true, 0, false);
  SetBlendState(context, 0);
}
