#pragma once
// What the headless device saw, for tests to read: the draws of each frame
// with the shaders, states and bindings they used (or why they were
// refused), the clears and the presents, the objects created and still
// alive, and every refused call with its reason.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gpu/formats.h"
#include "platform/gpu/object.h"
#include "platform/gpu/types.h"

namespace gpu {

struct BoundSlot {
  uint32_t slot = 0;
  uint32_t id = 0;  // the object's id
};

struct StageBindings {
  uint32_t shader = 0;  // 0: no shader on this stage
  std::string entry;    // the shader's entry point
  std::vector<BoundSlot> constantBuffers, resources, samplers;  // the bound slots only
};

struct VertexBinding {
  uint32_t slot = 0, buffer = 0, stride = 0, offset = 0;
};

enum class DrawKind { Draw, DrawIndexed, DrawIndexedInstanced };
enum class SlotKind { ConstantBuffer, Resource, Sampler };

struct DrawCall {
  DrawKind kind = DrawKind::Draw;
  uint32_t count = 0;      // vertices or indices per instance
  uint32_t instances = 1;
  uint32_t start = 0;      // first vertex or first index
  int32_t baseVertex = 0;
  uint32_t startInstance = 0;
  std::string pass;        // the innermost open event (BeginEvent)
  std::string marker;      // the last marker set (SetMarker)
  std::array<StageBindings, kStageCount> stages;
  uint32_t inputLayout = 0;
  Topology topology = Topology::Undefined;
  uint32_t rasterizer = 0, blend = 0, depthStencil = 0, stencilRef = 0;
  std::array<float, 4> blendFactor{1, 1, 1, 1};
  std::vector<VertexBinding> vertexBuffers;
  uint32_t indexBuffer = 0;
  Format indexFormat = Format::UNKNOWN;
  uint32_t indexOffset = 0;
  std::vector<uint32_t> renderTargets;  // view ids in slot order, 0 for an empty slot
  uint32_t depthTarget = 0;
  Viewport viewport;                    // viewport 0
  bool drawn = false;
  std::string refusal;                  // why it was not drawn

  // The id bound to a slot of a stage, 0 when none.
  uint32_t Bound(Stage stage, SlotKind kind, uint32_t slot) const;
  const StageBindings& StageOf(Stage stage) const { return stages[static_cast<int>(stage)]; }
};

struct ClearCall {
  uint32_t view = 0;       // the render-target or depth-stencil view
  uint32_t resource = 0;
  bool depthStencil = false;
  std::array<float, 4> color{};
  uint32_t flags = 0;      // CLEAR_DEPTH, CLEAR_STENCIL
  float depth = 0;
  uint8_t stencil = 0;
  std::string pass;
};

// One CopySubresourceRegion that was done: the source box, as given or the
// whole source subresource, lands at (x, y, z) of the destination.
struct RegionCopyCall {
  uint32_t destination = 0, destinationSubresource = 0;
  uint32_t x = 0, y = 0, z = 0;
  uint32_t source = 0, sourceSubresource = 0;
  Box box;
  std::string pass;
};

struct PresentCall {
  uint32_t syncInterval = 0, flags = 0;
  bool fullscreen = false;
};

struct FrameRecord {
  uint32_t number = 0;  // presents before this frame
  std::vector<DrawCall> draws;
  std::vector<ClearCall> clears;
  uint32_t maps = 0;     // successful maps
  uint32_t copies = 0;   // CopyResource calls done
  std::vector<RegionCopyCall> regionCopies;  // CopySubresourceRegion calls done
  uint32_t updates = 0;  // UpdateSubresource calls done
  PresentCall present;   // how the frame ended

  // Draws that were drawn, in one pass or (empty pass) in all.
  size_t Drawn(std::string_view pass = {}) const;
  size_t Refused() const;
};

struct Record {
  FrameRecord frame;      // being recorded: everything since the last Present
  FrameRecord lastFrame;  // the frame the last Present ended
  uint32_t presents = 0;
  std::array<uint32_t, static_cast<int>(ObjectKind::Count)> created{};
  std::map<uint32_t, ObjectKind> live;  // objects alive, by id
  std::vector<std::string> refusals;    // the latest refused calls with their reasons
  uint32_t refusalCount = 0;            // all refused calls
  uint32_t offThreadContextCalls = 0;   // context calls from a thread other than the device's

  uint32_t Created(ObjectKind kind) const { return created[static_cast<int>(kind)]; }
  uint32_t Live(ObjectKind kind) const;
  uint32_t LiveTotal() const { return static_cast<uint32_t>(live.size()); }
};

// The layer's record. Read it from the thread that renders.
const Record& GetRecord();

}  // namespace gpu
