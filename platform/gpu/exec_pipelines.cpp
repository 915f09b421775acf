// Pipelines by content: found for a draw by its objects, else by what they
// are, else built; listed in a file across runs and built again as soon as
// their shaders exist.
#include <bit>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/gpu/exec.h"
#include "platform/gpu/mode.h"

namespace gpu {
namespace {

// Guards g_listPath alone. LoadPipelineList copies the path out under it, so later writes to the
// list use the executor's own copy without this lock.
std::mutex g_listMutex;
std::string g_listPath;

// Floats are listed as their bit patterns, so a value comes back exactly as it was: 1.0f is
// written as 1065353216.
uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }
float Float(uint32_t bits) { return std::bit_cast<float>(bits); }

// Writes and reads the fields of a line in one order.
struct Fields {
  std::ostringstream out;
  std::istringstream in;
  bool reading = false;
  // Brings each type down to an integer the streams handle by calling itself on it. The value is
  // assigned back even when writing, which is why it is taken by non-const reference.
  template <typename T>
  void operator()(T& value) {
    if constexpr (std::is_enum_v<T>) {
      auto raw = static_cast<std::underlying_type_t<T>>(value);
      (*this)(raw);
      value = static_cast<T>(raw);
    } else if constexpr (std::is_same_v<T, bool>) {
      uint32_t raw = value;
      (*this)(raw);
      value = raw != 0;
    } else if constexpr (std::is_same_v<T, float>) {
      uint32_t raw = Bits(value);
      (*this)(raw);
      value = Float(raw);
    } else if constexpr (std::is_same_v<T, uint8_t>) {
      // A uint8_t would go through the streams as a character, so it is widened to travel as a
      // number.
      uint32_t raw = value;
      (*this)(raw);
      value = static_cast<uint8_t>(raw);
    } else if (reading) {
      in >> value;
    } else {
      out << value << ' ';
    }
  }
};

// The order of the calls below is the line's format, for both directions. Another order or another
// field makes existing lines read into the wrong places unless the tag changes with it.
template <typename F>
void Visit(exec::PipelineDesc& d, F& f) {
  std::string tag = "P1";
  f(tag);
  for (uint64_t& h : d.hashes) f(h);
  uint32_t count = static_cast<uint32_t>(d.elements.size());
  f(count);
  // The count comes from a file and sizes a vector, so one above 32 becomes 0 instead of a large
  // allocation.
  if (f.reading) d.elements.resize(count > 32 ? 0 : count);
  for (InputLayout::Element& e : d.elements) {
    f(e.semantic.name);
    f(e.semantic.index);
    f(e.format);
    f(e.slot);
    f(e.offset);
    f(e.bytes);
    f(e.classification);
    f(e.stepRate);
  }
  f(d.topology);
  RasterizerDesc& r = d.raster;
  f(r.fillMode), f(r.cullMode), f(r.frontCounterClockwise), f(r.depthBias), f(r.depthBiasClamp);
  f(r.slopeScaledDepthBias), f(r.depthClipEnable), f(r.scissorEnable), f(r.multisampleEnable);
  f(r.antialiasedLineEnable);
  f(d.blend.alphaToCoverageEnable), f(d.blend.independentBlendEnable);
  for (RenderTargetBlendDesc& t : d.blend.renderTarget) {
    f(t.blendEnable), f(t.srcBlend), f(t.destBlend), f(t.blendOp), f(t.srcBlendAlpha), f(t.destBlendAlpha);
    f(t.blendOpAlpha), f(t.renderTargetWriteMask);
  }
  DepthStencilDesc& s = d.depthStencil;
  f(s.depthEnable), f(s.depthWriteMask), f(s.depthFunc), f(s.stencilEnable), f(s.stencilReadMask);
  f(s.stencilWriteMask);
  for (DepthStencilOpDesc* face : {&s.frontFace, &s.backFace})
    f(face->stencilFailOp), f(face->stencilDepthFailOp), f(face->stencilPassOp), f(face->stencilFunc);
  for (VkFormat& t : d.targets) f(t);
  f(d.depth);
  f(d.sampleMask);
  // A line with another tag is read through and then marked as failed, which is what Parse
  // reports.
  if (f.reading && tag != "P1") f.in.setstate(std::ios::failbit);
}

// Xors and multiplies byte by byte, low byte of each word first, so the machine's byte order does
// not change the result.
uint64_t Fnv(const std::vector<uint32_t>& words) {
  uint64_t h = 1469598103934665603ull;
  for (uint32_t w : words)
    for (int b = 0; b < 4; ++b) h = (h ^ ((w >> (8 * b)) & 0xFFu)) * 1099511628211ull;
  return h;
}

}  // namespace

// Reaches executors that call LoadPipelineList afterwards; one that has already copied its path
// keeps the old one.
void KeepPipelineList(const std::string& path) {
  std::lock_guard lock(g_listMutex);
  g_listPath = path;
}

namespace exec {

std::string PipelineDesc::Line() const {
  Fields f;
  PipelineDesc copy = *this;  // Visit reads and writes through the same fields
  Visit(copy, f);
  return f.out.str();
}

// Fills the hashes but not the shader pointers, which BuildListed looks up later. On false, out
// may be partly filled.
bool PipelineDesc::Parse(const std::string& line, PipelineDesc& out) {
  Fields f;
  f.reading = true;
  f.in.str(line);
  out = PipelineDesc{};
  Visit(out, f);
  return !f.in.fail();
}

uint64_t SpirvHash(const std::vector<uint32_t>& spirv) { return Fnv(spirv); }

void Executor::LoadPipelineList() {
  {
    std::lock_guard lock(g_listMutex);
    listPath_ = g_listPath;
  }
  if (listPath_.empty()) return;
  std::ifstream file(listPath_);
  for (std::string line; std::getline(file, line);) {
    // A line that does not parse is skipped. The text is kept beside its description because it is
    // the key in built_.
    PipelineDesc desc;
    if (PipelineDesc::Parse(line, desc)) listed_.emplace_back(line, desc);
  }
}

// Builds the entries whose shaders are all known by now and leaves the others in listed_ for a
// later call.
void Executor::BuildListed() {
  for (auto it = listed_.begin(); it != listed_.end();) {
    PipelineDesc& desc = it->second;
    bool ready = true;
    for (int s = 0; s < kStageCount; ++s) {
      auto module = modules_.find(desc.hashes[s]);
      // A hash of 0 stands for an empty stage: it needs no module and does not hold the entry
      // back.
      desc.shaders[s] = desc.hashes[s] && module != modules_.end() ? module->second : nullptr;
      ready = ready && (!desc.hashes[s] || desc.shaders[s]);
    }
    if (!ready) {
      ++it;
      continue;
    }
    // A draw may have built the same line already; then nothing is added and the entry is just
    // dropped from the list.
    auto [built, added] = built_.try_emplace(it->first);
    std::string why;
    if (added && !BuildPipeline(desc, built->second, why)) built_.erase(built);  // the draw says why, if it comes
    it = listed_.erase(it);
  }
}

// Looks in two caches: pipelines_ by the draw's objects, then built_ by the text of their
// contents. Two blend objects with equal descriptions make two keys but share one pipeline.
Executor::Pipeline& Executor::PipelineFor(DeviceContext& c, const DrawCall& d) {
  PipelineKey key;
  for (int s = 0; s < kStageCount; ++s) key.shaders[s] = d.stages[s].shader;
  key.layout = d.inputLayout;
  key.rasterizer = d.rasterizer;
  key.blend = d.blend;
  key.depthStencil = d.depthStencil;
  key.topology = d.topology;
  key.sampleMask = c.sampleMask_;
  for (uint32_t i = 0; i < kRenderTargetSlots; ++i)
    if (auto* v = c.renderTargets_[i]; v && v->gpu_) key.targets[i] = static_cast<ViewBacking*>(v->gpu_.get())->format;
  if (c.depthTarget_ && c.depthTarget_->gpu_) key.depth = static_cast<ViewBacking*>(c.depthTarget_->gpu_.get())->format;
  if (auto known = pipelines_.find(key); known != pipelines_.end()) return *known->second;

  // The key came from the draw, but the contents are read from the context, so both must describe
  // the same bound state. A state object that is not bound leaves its defaults in the description.
  PipelineDesc desc;
  for (int s = 0; s < kStageCount; ++s)
    if (Shader* shader = c.stages_[s].shader) {
      desc.shaders[s] = dynamic_cast<ShaderBacking*>(shader->gpu_.get());
      desc.hashes[s] = desc.shaders[s] ? desc.shaders[s]->hash : 0;
    }
  if (c.layout_) desc.elements = c.layout_->elements();
  desc.topology = key.topology;
  if (c.rasterizer_) desc.raster = c.rasterizer_->desc();
  if (c.blend_) desc.blend = c.blend_->desc();
  if (c.depthStencil_) desc.depthStencil = c.depthStencil_->desc();
  desc.targets = key.targets;
  desc.depth = key.depth;
  desc.sampleMask = key.sampleMask;
  const std::string line = desc.Line();
  auto [built, added] = built_.try_emplace(line);
  // A failed build keeps its entry, so the same contents are neither tried nor noted again at each
  // draw. Only a newly built line is appended to the file.
  if (added) {
    std::string why;
    if (!BuildPipeline(desc, built->second, why))
      Note("a draw with " + d.StageOf(Stage::Vertex).entry + "/" + d.StageOf(Stage::Pixel).entry +
           " is not drawn: " + why);
    else if (!listPath_.empty())
      std::ofstream(listPath_, std::ios::app) << line << '\n';
  }
  // Points into built_, so entries there must keep their address. BuildListed erases only an entry
  // it has just added, to which no key points yet.
  pipelines_[key] = &built->second;
  return built->second;
}

}  // namespace exec
}  // namespace gpu
