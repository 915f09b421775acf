/*
 * Keeps the process's single record of GPU activity and answers queries on it. Objects enter and
 * leave the live table through their constructor and destructor, while draws collect in the
 * current frame until EndFrame makes it the last frame and starts another. One mutex guards object
 * registration and refusals; NewDraw and EndFrame take no lock themselves. Draw storage rotates
 * through the current frame, the last frame and a spare list.
 */
#include "platform/gpu/record.h"

#include <algorithm>
#include <string>

#include "platform/gpu/recorder.h"

namespace gpu {
namespace {

Record g_record;
std::mutex g_mutex;
// Ids start at 1 because 0 stands for "nothing bound" in the record.
uint32_t g_nextId = 1;
// Draw records of the frame before last, waiting to be reused (NewDraw).
std::vector<DrawCall> g_spareDraws;
constexpr size_t kKeptRefusals = 256;

const std::vector<BoundSlot>& SlotsOf(const StageBindings& stage, SlotKind kind) {
  switch (kind) {
    case SlotKind::ConstantBuffer: return stage.constantBuffers;
    case SlotKind::Resource: return stage.resources;
    case SlotKind::Sampler: break;
  }
  return stage.samplers;
}

}  // namespace

const char* KindName(ObjectKind kind) {
  static constexpr const char* kNames[] = {
      "factory", "adapter", "output", "device", "swap chain", "buffer", "texture 1D", "texture 2D", "texture 3D",
      "shader-resource view", "render-target view", "depth-stencil view", "sampler state", "rasterizer state",
      "blend state", "depth-stencil state", "input layout", "vertex shader", "pixel shader", "hull shader",
      "domain shader", "geometry shader", "blob"};
  // Catches a missing or extra name, but not a wrong order: names must follow the enum.
  static_assert(std::size(kNames) == static_cast<size_t>(ObjectKind::Count));
  return kNames[static_cast<int>(kind)];
}

const char* StageName(Stage stage) {
  static constexpr const char* kNames[] = {"vertex", "pixel", "hull", "domain", "geometry"};
  return kNames[static_cast<int>(stage)];
}

uint32_t DrawCall::Bound(Stage stage, SlotKind kind, uint32_t slot) const {
  for (const BoundSlot& b : SlotsOf(StageOf(stage), kind))
    if (b.slot == slot) return b.id;
  return 0;
}

size_t FrameRecord::Drawn(std::string_view pass) const {
  return static_cast<size_t>(std::count_if(draws.begin(), draws.end(), [&](const DrawCall& d) {
    return d.drawn && (pass.empty() || d.pass == pass);
  }));
}

size_t FrameRecord::Refused() const {
  return static_cast<size_t>(std::count_if(draws.begin(), draws.end(), [](const DrawCall& d) { return !d.drawn; }));
}

uint32_t Record::Live(ObjectKind kind) const {
  return static_cast<uint32_t>(
      std::count_if(live.begin(), live.end(), [kind](const auto& entry) { return entry.second == kind; }));
}

const Record& GetRecord() { return g_record; }

namespace recorder {

Record& Mutable() { return g_record; }
// The mutex is not recursive: creating an object, dropping its last reference or calling Refuse
// while holding this lock would deadlock.
std::unique_lock<std::mutex> Lock() { return std::unique_lock(g_mutex); }

uint32_t Register(ObjectKind kind) {
  std::lock_guard lock(g_mutex);
  const uint32_t id = g_nextId++;
  ++g_record.created[static_cast<int>(kind)];
  g_record.live.emplace(id, kind);
  return id;
}

void Unregister(uint32_t id) {
  std::lock_guard lock(g_mutex);
  g_record.live.erase(id);
}

HRESULT Refuse(std::string_view call, std::string_view reason, HRESULT result) {
  std::lock_guard lock(g_mutex);
  ++g_record.refusalCount;
  // Dropping the oldest first caps the list while refusalCount runs on: after 300 refusals it
  // holds the 45th to the 300th.
  if (g_record.refusals.size() == kKeptRefusals) g_record.refusals.erase(g_record.refusals.begin());
  g_record.refusals.push_back(std::string(call) + ": " + std::string(reason));
  return result;
}

// A reused record still has its old values, so the caller must set every field. The reference
// lasts only until the next NewDraw, which may reallocate the list.
DrawCall& NewDraw() {
  std::vector<DrawCall>& draws = g_record.frame.draws;
  if (g_spareDraws.empty()) return draws.emplace_back();
  draws.push_back(std::move(g_spareDraws.back()));
  g_spareDraws.pop_back();
  return draws.back();
}

// The frame before last gives its draws' records to the next frame, and
// its lists their storage: freeing a frame's records and making the next
// frame's anew cost a heap block per string and list of every draw.
void EndFrame(const PresentCall& present) {
  g_record.frame.present = present;
  std::swap(g_record.lastFrame, g_record.frame);
  // After the swap this is the frame before last, whose storage can now be recycled.
  FrameRecord& old = g_record.frame;
  FrameRecord next;
  next.draws = std::move(g_spareDraws);
  next.draws.clear();  // the spares this frame did not take
  g_spareDraws = std::move(old.draws);
  next.clears = std::move(old.clears);
  next.clears.clear();
  next.regionCopies = std::move(old.regionCopies);
  next.regionCopies.clear();
  next.number = ++g_record.presents;
  old = std::move(next);
}

}  // namespace recorder

Object::Object(ObjectKind kind) : id_(recorder::Register(kind)), kind_(kind) {}
Object::~Object() { recorder::Unregister(id_); }

uint32_t Object::AddRef() { return ++refs_; }

uint32_t Object::Release() {
  // Kept in a local because refs_ is gone after the delete; the atomic decrement lets just one
  // caller see 0.
  const uint32_t left = --refs_;
  if (left == 0) delete this;
  return left;
}

}  // namespace gpu
