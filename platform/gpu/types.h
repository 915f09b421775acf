#pragma once
// Small value types shared by the device, the context and the record:
// shader stages, usages and flags, topologies, viewports and boxes, with the
// values Direct3D 11 gives them.
#include <cstdint>

namespace gpu {

enum class Stage : uint32_t { Vertex, Pixel, Hull, Domain, Geometry };
constexpr int kStageCount = 5;
const char* StageName(Stage stage);  // "vertex", "pixel", ...

enum class FeatureLevel : uint32_t {
  Level_9_1 = 0x9100, Level_9_2 = 0x9200, Level_9_3 = 0x9300,
  Level_10_0 = 0xA000, Level_10_1 = 0xA100, Level_11_0 = 0xB000, Level_11_1 = 0xB100,
};

enum class Usage : uint32_t { Default = 0, Immutable = 1, Dynamic = 2, Staging = 3 };

// Bind flags.
constexpr uint32_t BIND_VERTEX_BUFFER = 0x1;
constexpr uint32_t BIND_INDEX_BUFFER = 0x2;
constexpr uint32_t BIND_CONSTANT_BUFFER = 0x4;
constexpr uint32_t BIND_SHADER_RESOURCE = 0x8;
constexpr uint32_t BIND_RENDER_TARGET = 0x20;
constexpr uint32_t BIND_DEPTH_STENCIL = 0x40;
// CPU access flags.
constexpr uint32_t CPU_ACCESS_WRITE = 0x10000;
constexpr uint32_t CPU_ACCESS_READ = 0x20000;
// Resource misc flags.
constexpr uint32_t RESOURCE_MISC_GENERATE_MIPS = 0x1;
constexpr uint32_t RESOURCE_MISC_TEXTURECUBE = 0x4;

enum class Map : uint32_t { Read = 1, Write = 2, ReadWrite = 3, WriteDiscard = 4, WriteNoOverwrite = 5 };

// Clear flags of depth-stencil views.
constexpr uint32_t CLEAR_DEPTH = 0x1;
constexpr uint32_t CLEAR_STENCIL = 0x2;

enum class Topology : uint32_t {
  Undefined = 0, PointList = 1, LineList = 2, LineStrip = 3, TriangleList = 4, TriangleStrip = 5,
  PatchList1 = 33, PatchList3 = 35, PatchList4 = 36, PatchList32 = 64,
};

struct Viewport {
  float topLeftX = 0, topLeftY = 0, width = 0, height = 0, minDepth = 0, maxDepth = 0;
  bool operator==(const Viewport&) const = default;
};

// A region of a subresource: bytes for buffers, texels for textures
// (right, bottom and back are one past the end).
struct Box {
  uint32_t left = 0, top = 0, front = 0, right = 0, bottom = 1, back = 1;
};

struct SubresourceData {
  const void* sysMem = nullptr;
  uint32_t sysMemPitch = 0;       // bytes of one row
  uint32_t sysMemSlicePitch = 0;  // bytes of one depth slice (3D textures)
};

struct MappedSubresource {
  void* data = nullptr;
  uint32_t rowPitch = 0;
  uint32_t depthPitch = 0;
};

// Limits of the pipeline.
constexpr uint32_t kConstantBufferSlots = 14;
constexpr uint32_t kResourceSlots = 128;
constexpr uint32_t kSamplerSlots = 16;
constexpr uint32_t kVertexBufferSlots = 32;
constexpr uint32_t kRenderTargetSlots = 8;
constexpr uint32_t kViewportSlots = 16;
constexpr uint32_t kMaxConstantBufferBytes = 65536;

}  // namespace gpu
