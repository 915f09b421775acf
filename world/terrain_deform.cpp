// The pressed and painted ground: coverage stamps drawn into the
// deformation target, the worker's image of the window's depressions, the
// pressing rule every caller shares, and the slot's terrain save.
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/file_helpers.h"
#include "engine/core/program.h"
#include "engine/core/save_files.h"
#include "engine/core/save_stream.h"
#include "engine/debug.h"
#include "engine/engine.h"
#include "engine/save_mgr.h"
#include "platform/math/matrix.h"
#include "render/d3dmain.h"
#include "render/mesh_mgr.h"
#include "render/render_states.h"
#include "render/renderer.h"
#include "render/shader_effects.h"
#include "render/sky_projector.h"
#include "world/terrain.h"

namespace {

// Keeps two forms of ground deformation: painted stamps in a one-channel GPU target, and pressed
// heights in the terrain sectors. AddCoverageStamp queues marks, and RenderKolejkiPokrycia later
// draws the queue as textured quads into the target and empties it. PressGround changes sector
// heights through PressSample, and BuildDeformationImage turns the heights of the three by three
// sectors around the current one into a byte image where 128 means flat. CreateStamps and
// CreateDeformationTarget must succeed before a stamp can be drawn, while pressing and saving need
// only the sectors. Save and Load carry each sector's height differences as signed bytes in one
// file per save slot.
constexpr uint32_t kSide = ETerrain::kDeformationSide;
constexpr uint32_t kSectorTexels = 2048;
constexpr uint8_t kFlat = 128;
constexpr float kFlatValue = 128.0f / 255.0f;
constexpr float kWindowSide = 385.0f;  // vertices of the near meshes' window
constexpr uint32_t kStampVertices = 6;
constexpr uint32_t kStampBytes = kStampVertices * sizeof(AR_VERTEX);
// A stamp of size 4.0 reaches 16.8 texels from its centre to each side, so its quad is 33.6 texels
// wide.
constexpr float kStampTexels = 4.2f;  // half-width in texels per unit of a stamp's size
constexpr float kStampHeight = -10.0f;
constexpr int32_t kSaveVersion = 1;
// The limits are the range of a signed byte divided by 255, so a pressed difference always fits
// the byte that the save and the image store for it.
constexpr float kDeepest = -128.0f / 255.0f, kHighest = 127.0f / 255.0f;
constexpr double kSlowStampsSeconds = 0.001;
// Six vertices of 56 bytes each. A change to AR_VERTEX stops the build here instead of silently
// changing the stamp buffer.
static_assert(kStampBytes == 336);

// The stamp pass's matrices, laid out as CBMatricesSimple.
struct StampMatrices {
  math::Matrix target;      // the target's texel space
  math::Matrix cascade[2];  // the first two shadow cascades at creation
  float zero[4];
};
// Three matrices of 64 bytes and four floats of 16 bytes. The size must match the constant buffer
// the shaders read, so a new field has to be added on both sides.
static_assert(sizeof(StampMatrices) == 208);

// The twelve stamp textures in slot order, and the slot and half-width of
// each kind (kinds 0..9, then every other kind).
constexpr const char* kStampFiles[ETerrain::kStampSlots] = {
    nullptr,
    "system_modterrain_fallow.tga",
    "system_modterrain_plowed_field.tga",
    "system_modterrain_plough.tga",
    "system_modterrain_plowed_field.tga",
    "system_modterrain_sow.tga",
    "system_modterrain_cultivate.tga",
    "system_modterrain_ridge.tga",
    "system_modterrain_tire.tga",
    "system_modterrain_tire_big.tga",
    "system_modterrain_meadow.tga",
    "system_modterrain_path.tga",
    "system_modterrain_bump.tga",
};
struct StampKind {
  uint32_t slot;
  float size;
};
// Indexed by the stamp's kind: kind 3 takes slot 8 with size 1.2, a half-width of 5.04 texels.
// Slot 0 has no file and must not be named here.
constexpr StampKind kStampKinds[] = {{3, 4.0f}, {6, 4.0f}, {5, 4.0f}, {8, 1.2f}, {9, 1.2f},
                                     {9, 0.6f}, {11, 0.6f}, {12, 0.6f}, {2, 3.6f}, {7, 3.6f}};
constexpr StampKind kOtherStamp{1, 1.0f};

// Detailed heights are read by the terrain worker while the main thread
// presses them: both sides go through relaxed atomic accesses.
float LoadHeight(const float* heights, uint32_t k) {
  // atomic_ref needs a non-const object, hence the cast; nothing is written through it. Relaxed
  // order keeps a single height from being torn but orders nothing between samples, so a reader
  // may see a press half done across several of them.
  return std::atomic_ref<float>(const_cast<float&>(heights[k])).load(std::memory_order_relaxed);
}

void StoreHeight(float* heights, uint32_t k, float value) {
  std::atomic_ref<float>(heights[k]).store(value, std::memory_order_relaxed);
}

// The truncated depression in 1/255 units as its signed byte.
int8_t DeformationByte(float difference) {
  const float units = difference * 255.0f;
  // Written as a negated comparison so that NaN fails it too and gives 0, as do infinities. The
  // bound also keeps the cast to int32_t below defined.
  if (!(std::fabs(units) < 2147483648.0f)) return 0;
  // The cast drops the fraction toward zero: a difference of -0.25 is -63.75 units and becomes
  // -63. Only the low eight bits are kept, so the result is meaningful only for differences within
  // kDeepest and kHighest, the range PressSample enforces.
  return static_cast<int8_t>(static_cast<uint8_t>(static_cast<int32_t>(units) & 0xFF));
}

}  // namespace

// --- stamps ---

void ETerrain::AddCoverageStamp(float value, int32_t kind, const math::Float3& position,
                                const math::Float3& direction) {
  // A full queue drops the new stamp and keeps those already waiting. The count returns to zero
  // when the queue is drawn, when there is no target to draw into, or when the near buffers are
  // released.
  if (m_dwCoverageCount >= MAX_POKRYCIE_KOLEJKA) {
    Console.Print("MAX_POKRYCIE_KOLEJKA EXCEEDED for terrain!");
    return;
  }
  CoverageStamp& stamp = m_CoverageQueue[m_dwCoverageCount++];
  stamp.kind = static_cast<uint8_t>(kind);
  stamp.position = position;
  stamp.direction = direction;
  stamp.value = value;
}

void ETerrain::RenderKolejkiPokrycia(gpu::DeviceContext* context) {
  if (!m_pTerrainPhysics || !m_dwTerrainPhysics) return;
  Debug.StartTimeMeasure();
  // Without a complete target the waiting stamps are thrown away, otherwise the queue would fill
  // up and report an overflow. A null context, by contrast, leaves them waiting for the next call.
  if (!m_pDefTarget || !m_pDefTargetRTV || !m_pDefTargetSRV) m_dwCoverageCount = 0;
  if (m_pDefTarget && m_dwCoverageCount && context) DrawCoverageQueue(context);
  const double seconds = Debug.GetMeasuredTime();
  if (seconds > kSlowStampsSeconds) Console.PrintStrDouble("Eterrain::RenderKolejkiPokrycia time ", seconds);
}

void ETerrain::DrawCoverageQueue(gpu::DeviceContext* context) {
  // The caller's viewport, render target and depth view are remembered here and put back after the
  // last stamp, so the pass can run in the middle of a frame.
  uint32_t viewports = 1;
  gpu::Viewport saved{};
  context->RSGetViewports(&viewports, &saved);
  gpu::RenderTargetView* targets[1] = {};
  gpu::DepthStencilView* depth = nullptr;
  context->OMGetRenderTargets(1, targets, &depth);

  const gpu::Viewport whole{0, 0, static_cast<float>(kSide), static_cast<float>(kSide), 0, 1};
  context->RSSetViewports(1, &whole);
  context->OMSetRenderTargets(1, &m_pDefTargetRTV, nullptr);
  for (uint32_t i = 0; i < m_dwCoverageCount; ++i) {
    const CoverageStamp& stamp = m_CoverageQueue[i];
    // Only the heading on the ground counts, so the vertical part is dropped before normalising. A
    // purely vertical or zero direction is divided by 1 instead of 0 and stays zero.
    math::Float3 facing{stamp.direction.x, 0.0f, stamp.direction.z};
    const float length = std::sqrt(facing.x * facing.x + facing.z * facing.z);
    facing = facing * (1.0f / (length > 0.0f ? length : 1.0f));
    const Orientation orientation = Orientation::LookAlong(facing);
    // Maps the world position to 0..1 across the window, with its centre at 0.5. A stamp 38.5
    // units along x from the centre gets u = 0.6, which DrawCoverageStamp turns into 614.4 texels
    // right of the middle of a 6144-texel target.
    const float u = (stamp.position.x - m_vTargetWindowCentre.x) / kWindowSide + 0.5f;
    const float v = (stamp.position.z - m_vTargetWindowCentre.z) / kWindowSide + 0.5f;
    // A kind past the end of the table falls back to slot 1 with size 1.0, so an unexpected kind
    // cannot index outside it.
    const StampKind kind = stamp.kind < std::size(kStampKinds) ? kStampKinds[stamp.kind] : kOtherStamp;
    DrawCoverageStamp(context, u, v, m_pStampTextures[kind.slot], &orientation, kind.size, stamp.value);
  }
  // The marks now live in the target itself and stay there, so a stamp is drawn once and not
  // repeated each frame.
  m_dwCoverageCount = 0;
  if (viewports) context->RSSetViewports(1, &saved);
  context->OMSetRenderTargets(1, targets, depth);
  // OMGetRenderTargets returned counted references, as in Direct3D; they are released only after
  // the views are bound again.
  gpu::ReleaseAndNull(targets[0]);
  gpu::ReleaseAndNull(depth);
}

void ETerrain::DrawCoverageStamp(gpu::DeviceContext* context, float u, float v, strTexture* texture,
                                 const Orientation* orientation, float size, float value) {
  if (!m_pStampVB || !m_pTerrainPhysics) return;
  // Without an orientation the stamp faces +z with +x to its right. Otherwise both axes are
  // flattened onto the ground and normalised again, since a tilted axis would shrink the quad.
  float fx = 0.0f, fz = 1.0f, rx = 1.0f, rz = 0.0f;
  if (orientation) {
    const auto flat = [](const math::Float3& axis, float& x, float& z) {
      const float length = std::sqrt(axis.x * axis.x + axis.z * axis.z);
      x = length > 0.0f ? axis.x / length : 0.0f;
      z = length > 0.0f ? axis.z / length : 0.0f;
    };
    flat(orientation->forward, fx, fz);
    flat(orientation->right, rx, rz);
  }
  const float h = size * kStampTexels;
  fx *= h, fz *= h, rx *= h, rz *= h;
  // The quad is placed in texels measured from the target's centre, the space that
  // m_pStampMatrices projects.
  const float cx = (u - 0.5f) * static_cast<float>(kSide), cz = (v - 0.5f) * static_cast<float>(kSide);
  // f and r select a corner along the forward and right axes. The texture's top edge (tv = 0) lies
  // on the forward side and its left edge (tu = 0) on the left, so the picture turns with the
  // stamp. The stamp's value travels to the shader in the normal.
  const auto corner = [&](float f, float r, float tu, float tv) {
    AR_VERTEX vertex{};
    vertex.position = {cx + f * fx + r * rx, kStampHeight, cz + f * fz + r * rz};
    vertex.normal = {value, value, value};
    vertex.u = tu;
    vertex.v = tv;
    vertex.tangent = {0.0f, 0.0f, 1.0f};
    return vertex;
  };
  const AR_VERTEX vertices[kStampVertices] = {corner(1, -1, 0, 0), corner(-1, 1, 1, 1),  corner(-1, -1, 0, 1),
                                              corner(1, -1, 0, 0), corner(1, 1, 1, 0),   corner(-1, 1, 1, 1)};
  void* mapped = nullptr;
  // One buffer serves every stamp in the queue. Discarding gives each draw its own memory, so
  // stamps already submitted in this pass keep their vertices.
  g_D3DMain.MapDiscard(context, m_pStampVB, &mapped);
  if (!mapped) {
    Console.Print("Failed to lock PAutoMap m_pVB!");
    // The buffer still holds the previous stamp, which would be drawn twice.
    return;
  }
  std::memcpy(mapped, vertices, kStampBytes);
  g_D3DMain.Unmap(context, m_pStampVB);

  SetInputLayoutOf(context, Fx::Mesh);
  context->IASetPrimitiveTopology(gpu::Topology::TriangleList);
  SetEffect(context, EffectId(Fx::MeshSimplestDepth));
  gpu::SamplerState* sampler = g_D3DMain.GetSampler(Sampler::Linear);
  context->SetSamplers(gpu::Stage::Pixel, 0, 1, &sampler);
  SetBlendState(context, 1);
  SetDepthStencilState(context, false, false);
  SetRasterizerState(context, true, 0, false);
  context->SetConstantBuffers(gpu::Stage::Vertex, 0, 1, &m_pStampMatrices);
  context->SetConstantBuffers(gpu::Stage::Pixel, 0, 1, &m_pStampMatrices);
  // A missing texture binds a null view, so the previous stamp's picture cannot stay bound and be
  // drawn for this one.
  gpu::ShaderResourceView* view = texture ? texture->view : nullptr;
  context->SetShaderResources(gpu::Stage::Pixel, 0, 1, &view);
  const uint32_t stride = sizeof(AR_VERTEX), offset = 0;
  context->IASetVertexBuffers(0, 1, &m_pStampVB, &stride, &offset);
  context->Draw(kStampVertices, 0);
  // Only the blend state is reset here; the viewport and targets are restored by
  // DrawCoverageQueue, and the remaining state stays as this draw set it.
  SetBlendState(context, 0);
}

void ETerrain::CreateStamps() {
  // Starts at 1 because slot 0 has no file name.
  for (uint32_t slot = 1; slot < kStampSlots; ++slot) m_pStampTextures[slot] = Renderer.LoadTexture(kStampFiles[slot], false);
  // An existing buffer is kept when this runs again. If creation fails the pointer stays null, and
  // DrawCoverageStamp then returns without drawing.
  if (!m_pStampVB &&
      FAILED(g_D3DMain.CreateVertexBuffer(kStampBytes, &m_pStampVB, gpu::Usage::Dynamic, gpu::CPU_ACCESS_WRITE)))
    m_pStampVB = nullptr;
}

void ETerrain::ReleaseStampBuffer() {
  SafeRelease(&m_pStampVB);
  for (strTexture*& texture : m_pStampTextures) texture = nullptr;  // the registry owns them
}

// --- the deformation target ---

void ETerrain::CreateDeformationTarget() {
  // Creates over whatever the pointers hold, so earlier resources must be released first. Each
  // failure prints its message and returns with the steps before it left in place;
  // RenderKolejkiPokrycia checks the target and both of its views before it draws.
  if (!m_pTerrainPhysics) return;
  gpu::Device* device = g_D3DMain.g_pd3dDevice;
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  if (!device || !context) return;
  m_dwDefTargetWidth = m_dwDefTargetHeight = kSide;
  gpu::Texture2DDesc desc;
  desc.width = desc.height = kSide;
  desc.format = gpu::Format::R8_UNORM;
  desc.bindFlags = gpu::BIND_RENDER_TARGET | gpu::BIND_SHADER_RESOURCE;
  if (FAILED(device->CreateTexture2D(&desc, nullptr, &m_pDefTarget)))
    return Console.Print("FAILED to create terrain def target texture2D!");
  if (FAILED(device->CreateTexture2D(&desc, nullptr, &m_pDefTargetBackup)))
    return Console.Print("FAILED to create terrain def target texture2D backup!");
  gpu::RenderTargetViewDesc rtv;
  rtv.format = desc.format;
  rtv.viewDimension = gpu::ViewDimension::Texture2D;
  if (FAILED(device->CreateRenderTargetView(m_pDefTarget, &rtv, &m_pDefTargetRTV)))
    return Console.Print("FAILED to create terrain def target RTV texture2D!");
  gpu::ShaderResourceViewDesc srv;
  srv.format = desc.format;
  srv.viewDimension = gpu::ViewDimension::Texture2D;
  srv.mipLevels = 1;
  if (FAILED(device->CreateShaderResourceView(m_pDefTarget, &srv, &m_pDefTargetSRV)))
    return Console.Print("FAILED to create terrain def target RV texture2D!");
  if (FAILED(device->CreateShaderResourceView(m_pDefTargetBackup, &srv, &m_pDefTargetBackupSRV)))
    return Console.Print("FAILED to create terrain def target RV texture2D backup!");

  uint32_t viewports = 1;
  gpu::Viewport saved{};
  context->RSGetViewports(&viewports, &saved);
  gpu::RenderTargetView* targets[1] = {};
  gpu::DepthStencilView* depth = nullptr;
  context->OMGetRenderTargets(1, targets, &depth);
  // Cleared to 128/255, the same neutral level as kFlat in the image, which leaves room for both
  // lowered and raised ground in an unsigned texel.
  const float flat[4] = {kFlatValue, kFlatValue, kFlatValue, 1.0f};
  context->ClearRenderTargetView(m_pDefTargetRTV, flat);
  if (viewports) context->RSSetViewports(1, &saved);
  context->OMSetRenderTargets(1, targets, depth);
  gpu::ReleaseAndNull(targets[0]);
  gpu::ReleaseAndNull(depth);

  // Looking down from y = 1 with +z up the target: (x, -10, z) lands on
  // texel column 3072 + x and row 3072 - z.
  const math::Matrix view = math::MatrixLookToLH({0, 1, 0}, {0, -1, 0}, {0, 0, 1});
  // The projection is as wide as the target, so one unit is one texel. Stamps at y = -10 lie 11
  // units below the eye, inside the depth range of 0.1 to 100; changing kStampHeight must keep
  // them there.
  const math::Matrix projection =
      math::MatrixOrthographicLH(static_cast<float>(kSide), static_cast<float>(kSide), 0.1f, 100.0f);
  StampMatrices matrices{};
  matrices.target = math::MatrixTranspose(math::MatrixMultiply(view, projection));
  for (int c = 0; c < 2; ++c)
    matrices.cascade[c] = math::MatrixTranspose(
        math::MatrixMultiply(SkyProjector.m_Cascades[c].view, SkyProjector.m_Cascades[c].projection));
  gpu::BufferDesc cb;
  cb.byteWidth = sizeof matrices;
  cb.bindFlags = gpu::BIND_CONSTANT_BUFFER;
  gpu::SubresourceData initial{&matrices, 0, 0};
  if (FAILED(device->CreateBuffer(&cb, &initial, &m_pStampMatrices))) Console.Print("FAILED to create CBMatricesSimple");
}

void ETerrain::ReleaseNearBuffers() {
  for (gpu::Buffer** buffer : {&m_pVBIn, &m_pIBIn, &m_pVB, &m_pIB, &m_pVBZ, &m_pIBZ, &m_pStampMatrices})
    SafeRelease(buffer);
  SafeRelease(&m_pDefTargetRTV);
  SafeRelease(&m_pDefTargetSRV);
  SafeRelease(&m_pDefTargetBackupSRV);
  SafeRelease(&m_pDefTarget);
  SafeRelease(&m_pDefTargetBackup);
  // Stamps still waiting were meant for the target just released, so they go with it.
  m_dwCoverageCount = 0;
}

void ETerrain::BuildDeformationImage() {
  // The bounds keep the sector and its eight neighbours inside the grid: with 10 columns, column
  // may run from 2 to 8. Outside them, or when memory runs out, the function returns without
  // building anything.
  const uint32_t column = m_dwCurrentSectorX, row = m_dwCurrentSectorZ;
  if (!m_pTerrainPhysics || column < 2 || row < 2 || column + 2 > m_dwTerrainPhysicsW ||
      row + 2 > m_dwTerrainPhysicsL)
    return;
  if (!m_pDeformationImage) m_pDeformationImage.reset(new (std::nothrow) uint8_t[size_t{kSide} * kSide]);
  if (!m_pDeformationImage) return;
  uint8_t* image = m_pDeformationImage.get();
  // Starting from flat means that sectors without detailed heights, skipped below, and texels no
  // sample reaches read as undisturbed ground.
  std::memset(image, kFlat, size_t{kSide} * kSide);
  constexpr uint32_t kLine = kDetailedSide;
  constexpr uint64_t kTexels = uint64_t{kSide} * kSide;
  for (uint32_t wy = 0; wy < 3; ++wy) {
    for (uint32_t wx = 0; wx < 3; ++wx) {
      // Sectors are stored row by row. With 10 columns, the window around column 4 and row 5
      // starts at index 43, which is row 4, column 3.
      const uint32_t index = (row + wy - 1) * m_dwTerrainPhysicsW + column + wx - 1;
      if (index >= m_dwTerrainPhysics) break;
      const TerrainSector& sector = m_pTerrainPhysics[index];
      if (!sector.bDetailed || !sector.pHeights || !sector.pBase) continue;
      const float* heights = sector.pHeights.get();
      const float* base = sector.pBase.get();
      // Negative where the ground is pressed below its base. The heights are loaded atomically
      // because the main thread may be pressing them meanwhile.
      const auto depression = [&](uint32_t k) { return (LoadHeight(heights, k) - base[k]) * 255.0f; };
      // The last line and column of samples are left out, so the 512 steps of 4 texels fill
      // exactly the 2048 texels of a sector and the next sector continues from there.
      for (uint32_t sz = 0; sz < kLine - 1; ++sz) {
        for (uint32_t sx = 0; sx < kLine - 1; ++sx) {
          const uint32_t k = sz * kLine + sx;
          if (k >= sector.dwSamples) continue;
          float a = depression(k);
          // A deep sample next to nearly flat ground is softened toward it.
          if (a < -60.0f && k + kLine < sector.dwSamples) {
            // Compares with the sample one line on in z. A depth of -100 beside ground at 0
            // becomes -13, which no longer passes the test for the neighbour in x below.
            const float n = depression(k + kLine);
            if (n > -10.0f) a += (n - a) * 0.87f;
          }
          if (a < -60.0f && k + 1 < sector.dwSamples) {
            const float b = depression(k + 1);
            if (b > -10.0f) a += (b - a) * 0.87f;
          }
          // Shifts the signed depth to an unsigned byte: -128 gives 0, level ground gives 128 and
          // 127 gives 255. This relies on heights staying within the limits PressSample applies.
          const uint8_t value = static_cast<uint8_t>(static_cast<int32_t>(a + 128.0f));
          for (uint32_t r = 0; r < 4; ++r) {
            // Each sample fills a block of 4 by 4 texels. Rows count downward as z grows, matching
            // the target's projection: the first sample line of the middle sector row covers rows
            // 4104 down to 4101.
            const int64_t line = 6152 - 4 * int64_t{512 * wy + sz} - r;
            for (uint32_t t = 0; t < 4; ++t) {
              const int64_t at = line * kSide + kSectorTexels * wx + 4 * sx - 10 + t;
              // The fixed offsets push some blocks past the image; the first sample line would
              // start at row 6152 of 6144. Such indices are dropped here, and without this test
              // they would write outside the allocation.
              if (at >= 0 && static_cast<uint64_t>(at) < kTexels) image[at] = value;
            }
          }
        }
      }
    }
  }
}

void ETerrain::ShiftDeformationTarget(gpu::DeviceContext* context) {
  // Moves the marks that remain visible when the window steps by one sector. The source is the
  // backup because Direct3D does not allow overlapping copies within one subresource, so the
  // backup must already hold the target's earlier content.
  if (!m_pDefTarget || !m_pDefTargetBackup) return;
  const uint32_t column = m_dwCurrentSectorX, row = m_dwCurrentSectorZ;
  const uint32_t lastColumn = m_dwLastWindowX, lastRow = m_dwLastWindowZ;
  constexpr uint32_t kKept = kSide - kSectorTexels;
  // A step toward +z moves the kept rows down by 2048, because larger z lies at smaller rows. The
  // uncovered strip is not written here, and a step of more than one sector on an axis copies
  // nothing for that axis.
  if (row == lastRow + 1) {
    const gpu::Box box{0, 0, 0, kSide, kKept, 1};
    context->CopySubresourceRegion(m_pDefTarget, 0, 0, kSectorTexels, 0, m_pDefTargetBackup, 0, &box);
  } else if (row + 1 == lastRow) {
    const gpu::Box box{0, kSectorTexels, 0, kSide, kSide, 1};
    context->CopySubresourceRegion(m_pDefTarget, 0, 0, 0, 0, m_pDefTargetBackup, 0, &box);
  }
  // Columns grow with x, so a step toward smaller x moves the kept part right and a step toward
  // larger x moves it left.
  if (column + 1 == lastColumn) {
    const gpu::Box box{0, 0, 0, kKept, kSide, 1};
    context->CopySubresourceRegion(m_pDefTarget, 0, kSectorTexels, 0, 0, m_pDefTargetBackup, 0, &box);
  } else if (column == lastColumn + 1) {
    const gpu::Box box{kSectorTexels, 0, 0, kSide, kSide, 1};
    context->CopySubresourceRegion(m_pDefTarget, 0, 0, 0, 0, m_pDefTargetBackup, 0, &box);
  }
}

// --- pressing ---

bool ETerrain::PressSample(float* heights, const float* base, uint8_t* touch, uint32_t sample, float height) {
  // The touch mark lets a sample be pressed once until the mark is cleared, so overlapping presses
  // do not add up. False means that nothing changed.
  if (!heights || !base || !touch || touch[sample]) return false;
  touch[sample] = 1;
  // The limits are relative to the untouched base height: with a base of 2.0, a request for 1.0 is
  // stored as about 1.498.
  const float lowest = base[sample] + kDeepest, highest = base[sample] + kHighest;
  StoreHeight(heights, sample, height < lowest ? lowest : height > highest ? highest : height);
  return true;
}

void ETerrain::NoteTouched(uint32_t sector) {
  if (m_pTerrainPhysics && sector < m_dwTerrainPhysics) m_pTerrainPhysics[sector].bTouched = true;
}

bool ETerrain::PressGround(const math::Float3& point, float change) {
  // The index and sample start one past the end, so a lookup that leaves them unset does not pass
  // for the first sample of the first sector.
  uint32_t column = 0, row = 0, index = m_dwTerrainPhysics, sample = kDetailedSamples;
  GetSector(&point, &column, &row, &index, &sample);
  TerrainSector* sector = DetailedSector(index);
  if (!sector || !sector->pTouch || sample >= sector->dwSamples) return false;
  float* heights = sector->pHeights.get();
  // The change is added to the current height, not the base, so presses in later rounds deepen the
  // mark until the clamp stops them.
  if (!PressSample(heights, sector->pBase.get(), sector->pTouch.get(), sample, heights[sample] + change)) return false;
  sector->bTouched = true;
  SyncSectorEdges(index, sample);
  return true;
}

// --- the terrain save ---

void ETerrain::WriteSave(SaveStream* stream) {
  // The layout is a version, the sector count, then for each sector a flag byte, followed by
  // kDetailedSamples bytes when the flag is 1. ReadSave and IsWholeSave walk the same layout, so
  // the three must change together, along with kSaveVersion.
  WriteInt(stream, kSaveVersion);
  WriteInt(stream, static_cast<int32_t>(m_dwTerrainPhysics));
  for (uint32_t i = 0; i < m_dwTerrainPhysics; ++i) {
    TerrainSector& sector = m_pTerrainPhysics[i];
    if (!sector.pDeformation) {
      WriteByte(stream, 0);
      continue;
    }
    // Sectors with detailed heights refresh their bytes first. The others write the bytes they
    // already hold, so marks survive after the detail is gone.
    if (sector.bDetailed && sector.pHeights && sector.pBase)
      for (uint32_t k = 0; k < sector.dwSamples && k < kDetailedSamples; ++k)
        sector.pDeformation[k] = DeformationByte(sector.pHeights[k] - sector.pBase[k]);
    WriteByte(stream, 1);
    WriteBytes(stream, sector.pDeformation.get(), kDetailedSamples);
  }
}

bool ETerrain::ReadSave(SaveStream* stream) {
  int32_t version = 0, count = 0;
  ReadInt(stream, &version);
  if (version != kSaveVersion) {
    Console.Print("wrong terrain save version");
    return false;
  }
  ReadInt(stream, &count);
  // The blocks carry no sector number and are matched by order alone, so a file from a grid with
  // another count is refused before any sector changes.
  if (count != static_cast<int32_t>(m_dwTerrainPhysics)) {
    Console.Print("wrong number of terrain sectors saved");
    return false;
  }
  for (uint32_t i = 0; i < m_dwTerrainPhysics && !stream->AtEnd(); ++i) {
    uint8_t flag = 0;
    // A zero flag leaves the sector's bytes as they are. Only pDeformation is filled in this
    // function; the heights are not touched.
    if (ReadByte(stream, &flag) == 0) continue;
    // A sector that has its bytes already reads into them: each block is
    // 263169 bytes, a fresh one a fresh mapping of the memory to zero. The
    // read below writes every byte.
    std::unique_ptr<int8_t[]>& bytes = m_pTerrainPhysics[i].pDeformation;
    if (!bytes) bytes = TakeDeformationBytes(false);
    if (!bytes) {
      Console.Print("Internal error: failed to allocate Terrain physics pData!");
      break;
    }
    // A block the file cuts short keeps what it has; the rest is zero.
    const size_t got = stream->Read(bytes.get(), kDetailedSamples);
    std::memset(bytes.get() + got, 0, kDetailedSamples - got);
    // Nothing useful can follow a short block, so reading stops, yet the result is still true and
    // the sectors read so far are kept.
    if (got < kDetailedSamples) break;
  }
  return true;
}

bool ETerrain::IsWholeSave(SaveStream* stream) {
  // Checks the structure of a file without touching the terrain. The count is not compared with
  // the loaded world, so an empty table passes as well.
  int32_t version = 0, count = 0;
  ReadInt(stream, &version);
  ReadInt(stream, &count);
  if (version != kSaveVersion || count < 0) return false;
  // The buffer is shared by all calls, so two threads must not run this check at once.
  static std::vector<int8_t> block(kDetailedSamples);  // read past, never kept
  // Stopping at the first short read keeps a huge count in a damaged file from looping on after
  // the data has ended.
  for (int32_t i = 0; i < count && !stream->ShortRead(); ++i) {
    uint8_t flag = 0;
    if (ReadByte(stream, &flag) > 1) return false;
    if (flag) ReadBytes(stream, block.data(), kDetailedSamples);
  }
  // The file must end exactly after the last sector; both missing and surplus bytes make it fail.
  return !stream->ShortRead() && stream->AtEnd();
}

std::string ETerrain::SavePath() {
  return g_UserFolder + "\\save\\save" + std::to_string(static_cast<uint32_t>(SaveMgr.m_nCurrentSlot)) + ".trn";
}

void ETerrain::Save() {
  const std::string path = SavePath();
  // Without a per-user folder the path would lead to the root of the disk.
  // A world without terrain writes its empty table: a slot whose file went
  // missing could not be told from it otherwise.
  const bool sectors = Engine.m_bWorldLoaded && m_pTerrainPhysics;
  // The empty-folder test comes first, so nothing is written in that case and control falls
  // through to the failure messages.
  if (!g_UserFolder.empty() && WriteSaveFile(path, [this, sectors](SaveStream* stream) {
        if (sectors) {
          WriteSave(stream);
        } else {
          WriteInt(stream, kSaveVersion);
          WriteInt(stream, 0);
        }
      }))
    return;
  Console.Printf("FAILED to save terrain data to %s", path.c_str());
  LogErrorf("FAILED to save terrain data to %s", path.c_str());
}

void ETerrain::Load() {
  // A world without terrain returns before opening its file, so the empty table that Save writes
  // for it is never read back here.
  if (!Engine.m_bWorldLoaded || !m_pTerrainPhysics || !m_dwTerrainPhysics) return;
  std::unique_ptr<SaveStream> stream = SaveStream::Open(SavePath(), "rb");
  // A slot without a terrain file is not reported as an error; the ground simply stays as it is.
  if (!stream) return;
  if (!ReadSave(stream.get())) return;
  stream->Close();
  Console.Print("exiting ETerrain::Load OK");
}
