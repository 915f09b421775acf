// The executor's draws: pipelines built from the bound shaders and states
// (cached by what they are made of), descriptor sets from the bound slots,
// and dynamic rendering into the bound targets, with Direct3D's conventions
// (negative viewport height, clockwise front faces, unbound slots read 0).
#include <algorithm>

#include "platform/gpu/exec.h"

namespace gpu::exec {
namespace {

// The return after the switch is reached only by a value outside the enumerators, which is then
// treated as a vertex stage.
VkShaderStageFlagBits VulkanStage(Stage s) {
  switch (s) {
    case Stage::Vertex: return VK_SHADER_STAGE_VERTEX_BIT;
    case Stage::Hull: return VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT;
    case Stage::Domain: return VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT;
    case Stage::Geometry: return VK_SHADER_STAGE_GEOMETRY_BIT;
    case Stage::Pixel: return VK_SHADER_STAGE_FRAGMENT_BIT;
  }
  return VK_SHADER_STAGE_VERTEX_BIT;
}

// The default branch serves samplers. It would also catch Other, but BuildPipeline turns that kind
// away before it asks SetLayout for a layout.
VkDescriptorType DescriptorTypeOf(DescriptorKind k) {
  switch (k) {
    case DescriptorKind::UniformBuffer: return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    case DescriptorKind::SampledImage: return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
    default: return VK_DESCRIPTOR_TYPE_SAMPLER;
  }
}

// The Direct3D register a binding stands for (b, t or s by its range).
uint32_t SlotOf(const DescriptorBinding& b) {
  // A binding number that RegisterAt cannot place is used as the slot itself. The result is not
  // bounded here, so SampledView and BindDescriptors compare it with the slot limits before they
  // index with it.
  const std::optional<Register> reg = RegisterAt(b.binding);
  return reg ? reg->index : b.binding;
}

// Vulkan has a single patch topology whatever the patch size, so all patch lists fall to the
// default. The number of control points travels separately, in the tessellation state that
// BuildPipeline fills.
VkPrimitiveTopology TopologyOf(Topology t) {
  switch (t) {
    case Topology::PointList: return VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
    case Topology::LineList: return VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
    case Topology::LineStrip: return VK_PRIMITIVE_TOPOLOGY_LINE_STRIP;
    case Topology::TriangleStrip: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
    case Topology::TriangleList: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    default: return VK_PRIMITIVE_TOPOLOGY_PATCH_LIST;
  }
}

// The two BlendFactor cases read the blend constants, which are dynamic state: Draw sets them from
// the context, so a new constant needs no new pipeline.
VkBlendFactor FactorOf(Blend b) {
  switch (b) {
    case Blend::Zero: return VK_BLEND_FACTOR_ZERO;
    case Blend::One: return VK_BLEND_FACTOR_ONE;
    case Blend::SrcColor: return VK_BLEND_FACTOR_SRC_COLOR;
    case Blend::InvSrcColor: return VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR;
    case Blend::SrcAlpha: return VK_BLEND_FACTOR_SRC_ALPHA;
    case Blend::InvSrcAlpha: return VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    case Blend::DestAlpha: return VK_BLEND_FACTOR_DST_ALPHA;
    case Blend::InvDestAlpha: return VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA;
    case Blend::DestColor: return VK_BLEND_FACTOR_DST_COLOR;
    case Blend::InvDestColor: return VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR;
    case Blend::SrcAlphaSat: return VK_BLEND_FACTOR_SRC_ALPHA_SATURATE;
    case Blend::BlendFactor: return VK_BLEND_FACTOR_CONSTANT_COLOR;
    case Blend::InvBlendFactor: return VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR;
  }
  return VK_BLEND_FACTOR_ONE;
}

VkBlendOp OpOf(BlendOp o) {
  switch (o) {
    case BlendOp::Subtract: return VK_BLEND_OP_SUBTRACT;
    case BlendOp::RevSubtract: return VK_BLEND_OP_REVERSE_SUBTRACT;
    case BlendOp::Min: return VK_BLEND_OP_MIN;
    case BlendOp::Max: return VK_BLEND_OP_MAX;
    default: return VK_BLEND_OP_ADD;
  }
}

// Direct3D's comparisons and stencil operations run one above Vulkan's.
VkCompareOp CompareOf(Comparison c) { return static_cast<VkCompareOp>(static_cast<uint32_t>(c) - 1); }
// Keep is 1 in Direct3D and 0 in Vulkan, and the last operation, a wrapping decrement, goes from 8
// to 7. The value must be at least 1, since 0 would wrap round in the unsigned subtraction. This
// holds for unused states too, because FaceOf converts them whether or not the stencil test is on.
VkStencilOp StencilOf(StencilOp o) { return static_cast<VkStencilOp>(static_cast<uint32_t>(o) - 1); }

// Direct3D keeps one read mask and one write mask for both faces while Vulkan wants them per face,
// so both calls copy the same pair from d. The reference stays 0 here because it is dynamic and
// Draw supplies it.
VkStencilOpState FaceOf(const DepthStencilOpDesc& f, const DepthStencilDesc& d) {
  VkStencilOpState s{};
  s.failOp = StencilOf(f.stencilFailOp);
  s.passOp = StencilOf(f.stencilPassOp);
  s.depthFailOp = StencilOf(f.stencilDepthFailOp);
  s.compareOp = CompareOf(f.stencilFunc);
  s.compareMask = d.stencilReadMask;
  s.writeMask = d.stencilWriteMask;
  return s;
}

// Turns a Vulkan handle into a plain number so that it can be part of a descriptor cache key.
template <typename T>
uint64_t Handle(T h) {
  return reinterpret_cast<uint64_t>(h);
}

// Compares two lists of subresource indices, which may be in any order. An empty list overlaps
// nothing.
bool Overlaps(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  for (uint32_t x : a)
    if (std::find(b.begin(), b.end(), x) != b.end()) return true;
  return false;
}

}  // namespace

// Does nothing when no rendering is open, so it can be called ahead of any work that must happen
// outside one, such as the layout barriers in Draw.
void Executor::EndRendering() {
  if (!rendering_.active) return;
  vkCmdEndRendering(Current().commands);
  rendering_.active = false;
}

// Finds or creates the layout for a list of entries. The key holds four numbers per entry in list
// order, so the same bindings in another order make a separate layout. The entry's source stage is
// left out, as it only decides whose slots fill the descriptor. An empty list is valid and gives a
// layout without bindings, which BuildPipeline uses for gaps between sets.
VkDescriptorSetLayout Executor::SetLayout(const std::vector<SetEntry>& entries) {
  std::vector<uint64_t> key;
  for (const SetEntry& e : entries)
    key.insert(key.end(), {e.binding.binding, e.binding.count, static_cast<uint64_t>(e.binding.kind), e.stages});
  if (auto it = setLayouts_.find(key); it != setLayouts_.end()) return it->second;
  std::vector<VkDescriptorSetLayoutBinding> bindings;
  for (const SetEntry& e : entries)
    bindings.push_back({e.binding.binding, DescriptorTypeOf(e.binding.kind), e.binding.count, e.stages, nullptr});
  VkDescriptorSetLayoutCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
  info.bindingCount = static_cast<uint32_t>(bindings.size());
  info.pBindings = bindings.data();
  VkDescriptorSetLayout layout = VK_NULL_HANDLE;
  vkCreateDescriptorSetLayout(device_, &info, nullptr, &layout);
  setLayouts_[key] = layout;
  return layout;
}

// Translates the whole description into Vulkan structures and creates the pipeline, leaving in out
// what BindDescriptors and Draw need later: the sets, the layout and the vertex slots. On failure
// it returns false with the reason in why, and out may already be partly filled. The create
// structures point at locals of this function, so those must stay alive until the call at the end.
bool Executor::BuildPipeline(const PipelineDesc& key, Pipeline& out, std::string& why) {
  // Stages and their descriptors, merged into one set layout per set.
  std::vector<VkPipelineShaderStageCreateInfo> stages;
  // An ordered map, so that its last key is the highest set number in use.
  std::map<uint32_t, std::vector<SetEntry>> sets;
  ShaderBacking* vertex = nullptr;
  for (int s = 0; s < kStageCount; ++s) {
    // A zero hash means that nothing is bound to the stage, which is fine. A hash without a
    // backing means that a shader is bound but cannot run here, and that fails the pipeline.
    if (!key.hashes[s]) continue;
    ShaderBacking* backing = key.shaders[s];
    // The comma expression stores the message and then yields false as the return value. The other
    // failures below use the same form.
    if (!backing) return why = std::string("the ") + StageName(static_cast<Stage>(s)) + " shader has no Vulkan module", false;
    if (s == static_cast<int>(Stage::Vertex)) vertex = backing;
    VkPipelineShaderStageCreateInfo stage{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
    stage.stage = VulkanStage(static_cast<Stage>(s));
    stage.module = backing->module;
    stage.pName = backing->entry.c_str();
    stages.push_back(stage);
    for (const DescriptorBinding& b : backing->descriptors) {
      if (b.kind == DescriptorKind::Other)
        return why = "the shader " + backing->entry + " reads a kind of resource the layer does not offer", false;
      // Every module declares the resources of its whole source file: a
      // binding is filled from the slots of the stage whose set it is in.
      auto& entries = sets[b.set];
      const auto declarer = static_cast<Stage>(s);
      // Stages that declare the same binding share one entry, because a set layout may list a
      // binding number only once.
      auto same = std::find_if(entries.begin(), entries.end(), [&](auto& e) { return e.binding.binding == b.binding; });
      if (same == entries.end()) {
        entries.push_back({b, declarer, static_cast<VkShaderStageFlags>(VulkanStage(declarer))});
        continue;
      }
      // One entry can have only one type and one count, so stages that disagree on either cannot
      // be merged.
      if (same->binding.kind != b.kind || same->binding.count != b.count)
        return why = "two stages put different resources on set " + std::to_string(b.set) + " binding " +
                     std::to_string(b.binding),
               false;
      same->stages |= VulkanStage(declarer);
      // The stage that owns the set takes over as the source of the slots, whichever stage
      // declared the binding first. If the vertex and pixel shaders both declare a binding in the
      // pixel stage's set, the entry starts with Vertex and ends with Pixel, while its stage flags
      // keep both.
      if (DescriptorSetOf(declarer) == b.set) same->stage = declarer;
    }
  }
  // Checked before the next line sizes a vector by the highest set number.
  if (!sets.empty() && sets.rbegin()->first >= 8) return why = "a descriptor set above 7", false;
  // Vulkan finds a set's layout by its position in this array, so gaps need one as well. With sets
  // 0 and 2 in use there are three layouts, the middle one empty. Only sets with entries go into
  // out.sets, so BindDescriptors passes over the gaps.
  std::vector<VkDescriptorSetLayout> layouts(sets.empty() ? 0 : sets.rbegin()->first + 1, VK_NULL_HANDLE);
  for (uint32_t i = 0; i < layouts.size(); ++i) {
    auto it = sets.find(i);
    SetInfo info;
    info.set = i;
    if (it != sets.end()) info.entries = it->second;
    info.layout = SetLayout(info.entries);
    layouts[i] = info.layout;
    if (!info.entries.empty()) out.sets.push_back(std::move(info));
  }
  VkPipelineLayoutCreateInfo layoutInfo{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
  layoutInfo.setLayoutCount = static_cast<uint32_t>(layouts.size());
  layoutInfo.pSetLayouts = layouts.data();
  if (vkCreatePipelineLayout(device_, &layoutInfo, nullptr, &out.layout) != VK_SUCCESS)
    return why = "vkCreatePipelineLayout failed", false;

  // Vertex input: each input the shader reads, from the layout's element
  // of the same semantic; strides come with the buffers.
  std::vector<VkVertexInputBindingDescription> bindings;
  std::vector<VkVertexInputAttributeDescription> attributes;
  if (vertex) {
    for (const InputLocation& input : vertex->inputs) {
      const auto& elements = key.elements;
      auto e = std::find_if(elements.begin(), elements.end(), [&](auto& el) { return el.semantic == input.semantic; });
      if (e == elements.end()) continue;
      attributes.push_back({input.location, e->slot, VulkanFormat(e->format, false), e->offset});
      // Several attributes can come from one vertex buffer slot, but the slot is described once,
      // with the rate of the first matched element that uses it. The same test keeps vertexSlots
      // free of duplicates, so Draw binds each buffer once.
      if (std::none_of(bindings.begin(), bindings.end(), [&](auto& b) { return b.binding == e->slot; })) {
        const bool instanced = e->classification == InputClassification::PerInstanceData;
        if (instanced && e->stepRate > 1) Note("an instance step rate above 1 is drawn as 1");
        bindings.push_back({e->slot, 0, instanced ? VK_VERTEX_INPUT_RATE_INSTANCE : VK_VERTEX_INPUT_RATE_VERTEX});
        out.vertexSlots.push_back(e->slot);
      }
    }
  }
  VkPipelineVertexInputStateCreateInfo vertexInput{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
  vertexInput.vertexBindingDescriptionCount = static_cast<uint32_t>(bindings.size());
  vertexInput.pVertexBindingDescriptions = bindings.data();
  vertexInput.vertexAttributeDescriptionCount = static_cast<uint32_t>(attributes.size());
  vertexInput.pVertexAttributeDescriptions = attributes.data();

  VkPipelineInputAssemblyStateCreateInfo assembly{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
  assembly.topology = TopologyOf(key.topology);
  // Direct3D cuts strips at the all-ones index.
  assembly.primitiveRestartEnable = key.topology == Topology::LineStrip || key.topology == Topology::TriangleStrip;
  VkPipelineTessellationStateCreateInfo tessellation{VK_STRUCTURE_TYPE_PIPELINE_TESSELLATION_STATE_CREATE_INFO};
  // The patch size is the distance from PatchList1 plus one: a topology two above PatchList1 gives
  // 2 + 1 = 3 control points. The 1 for other topologies is only a filler, since they get no
  // tessellation state below.
  tessellation.patchControlPoints = key.topology >= Topology::PatchList1
                                        ? static_cast<uint32_t>(key.topology) - static_cast<uint32_t>(Topology::PatchList1) + 1
                                        : 1;
  // Both counts stay zero, as Vulkan requires when the viewports and scissors are set dynamically
  // together with their counts.
  VkPipelineViewportStateCreateInfo viewport{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};

  const RasterizerDesc& raster = key.raster;
  VkPipelineRasterizationStateCreateInfo rasterization{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
  // The two settings are opposites: Direct3D says whether to clip by depth, Vulkan whether to
  // clamp instead of clipping. A device without the clamp feature goes on clipping.
  rasterization.depthClampEnable = !raster.depthClipEnable && features_.depthClamp;
  // Line mode needs a device feature. Without it wireframe is drawn filled, rather than failing
  // the pipeline.
  rasterization.polygonMode =
      raster.fillMode == FillMode::Wireframe && features_.fillModeNonSolid ? VK_POLYGON_MODE_LINE : VK_POLYGON_MODE_FILL;
  rasterization.cullMode = raster.cullMode == CullMode::Front  ? VK_CULL_MODE_FRONT_BIT
                           : raster.cullMode == CullMode::Back ? VK_CULL_MODE_BACK_BIT
                                                               : VK_CULL_MODE_NONE;
  // The negative viewport height keeps Direct3D's screen, so its winding too.
  rasterization.frontFace = raster.frontCounterClockwise ? VK_FRONT_FACE_COUNTER_CLOCKWISE : VK_FRONT_FACE_CLOCKWISE;
  // The clamp alone does not turn the bias on, since it can only limit an offset that one of the
  // other two values produces.
  rasterization.depthBiasEnable = raster.depthBias != 0 || raster.slopeScaledDepthBias != 0;
  rasterization.depthBiasConstantFactor = static_cast<float>(raster.depthBias);
  // Vulkan accepts only 0 here unless the clamp feature is enabled.
  rasterization.depthBiasClamp = features_.depthBiasClamp ? raster.depthBiasClamp : 0;
  rasterization.depthBiasSlopeFactor = raster.slopeScaledDepthBias;
  // Wider lines need a device feature, and the width is not among the dynamic states, so it has to
  // be given here.
  rasterization.lineWidth = 1;

  const BlendDesc& blend = key.blend;
  VkPipelineMultisampleStateCreateInfo multisample{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
  multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
  // Vulkan takes the mask by address, so this copy must outlive the create call. With one sample
  // per pixel only bit 0 counts: a mask of 0xFFFFFFFE draws nothing.
  const VkSampleMask sampleMask = key.sampleMask;
  multisample.pSampleMask = &sampleMask;
  multisample.alphaToCoverageEnable = blend.alphaToCoverageEnable;

  const DepthStencilDesc& ds = key.depthStencil;
  VkPipelineDepthStencilStateCreateInfo depth{VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
  const bool hasDepth = key.depth != VK_FORMAT_UNDEFINED;
  depth.depthTestEnable = hasDepth && ds.depthEnable;
  depth.depthWriteEnable = hasDepth && ds.depthEnable && ds.depthWriteMask == DepthWriteMask::All;
  depth.depthCompareOp = CompareOf(ds.depthFunc);
  // These two formats are the ones treated as having stencil. Draw tests the same pair when it
  // opens the rendering, and both places must agree, because the pipeline's stencil format has to
  // match the attachment it is used with.
  const bool hasStencil = key.depth == VK_FORMAT_D24_UNORM_S8_UINT || key.depth == VK_FORMAT_D32_SFLOAT_S8_UINT;
  depth.stencilTestEnable = hasStencil && ds.stencilEnable;
  depth.front = FaceOf(ds.frontFace, ds);
  depth.back = FaceOf(ds.backFace, ds);
  depth.maxDepthBounds = 1;

  // The count runs to the highest slot in use, so that a gap does not shift the targets after it.
  // Targets in slots 0 and 2 give a count of 3, with slot 1 undefined. Draw trims its attachments
  // to the same length.
  uint32_t colorCount = 0;
  for (uint32_t i = 0; i < kRenderTargetSlots; ++i)
    if (key.targets[i] != VK_FORMAT_UNDEFINED) colorCount = i + 1;
  std::vector<VkPipelineColorBlendAttachmentState> attachments(colorCount);
  for (uint32_t i = 0; i < colorCount; ++i) {
    // Without independent blending the first target's description applies to every target.
    const RenderTargetBlendDesc& t = blend.renderTarget[blend.independentBlendEnable ? i : 0];
    VkFormatProperties props{};
    // For a gap the properties stay zero, which also leaves blending off for it.
    if (key.targets[i] != VK_FORMAT_UNDEFINED) vkGetPhysicalDeviceFormatProperties(physical_, key.targets[i], &props);
    VkPipelineColorBlendAttachmentState& a = attachments[i];
    // Vulkan does not allow blending on a format without this feature, so such a target is written
    // unblended and the pipeline can still be created.
    a.blendEnable = t.blendEnable && (props.optimalTilingFeatures & VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT);
    a.srcColorBlendFactor = FactorOf(t.srcBlend);
    a.dstColorBlendFactor = FactorOf(t.destBlend);
    a.colorBlendOp = OpOf(t.blendOp);
    a.srcAlphaBlendFactor = FactorOf(t.srcBlendAlpha);
    a.dstAlphaBlendFactor = FactorOf(t.destBlendAlpha);
    a.alphaBlendOp = OpOf(t.blendOpAlpha);
    // The bits are the same in both interfaces: red 1, green 2, blue 4, alpha 8.
    a.colorWriteMask = t.renderTargetWriteMask;
  }
  VkPipelineColorBlendStateCreateInfo colorBlend{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
  colorBlend.attachmentCount = colorCount;
  colorBlend.pAttachments = attachments.data();

  // These values can change between draws without a new pipeline. In return each state listed must
  // be set on the command buffer before drawing, and Draw does so after it binds the pipeline. A
  // state added here needs its call there.
  const VkDynamicState dynamics[] = {VK_DYNAMIC_STATE_VIEWPORT_WITH_COUNT, VK_DYNAMIC_STATE_SCISSOR_WITH_COUNT,
                                     VK_DYNAMIC_STATE_BLEND_CONSTANTS, VK_DYNAMIC_STATE_STENCIL_REFERENCE,
                                     VK_DYNAMIC_STATE_VERTEX_INPUT_BINDING_STRIDE};
  VkPipelineDynamicStateCreateInfo dynamic{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
  dynamic.dynamicStateCount = static_cast<uint32_t>(std::size(dynamics));
  dynamic.pDynamicStates = dynamics;

  // With dynamic rendering there is no render pass object, so the attachment formats reach the
  // pipeline through this structure, chained to the create info.
  VkPipelineRenderingCreateInfo rendering{VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
  rendering.colorAttachmentCount = colorCount;
  rendering.pColorAttachmentFormats = key.targets.data();
  rendering.depthAttachmentFormat = hasDepth ? key.depth : VK_FORMAT_UNDEFINED;
  rendering.stencilAttachmentFormat = hasStencil ? key.depth : VK_FORMAT_UNDEFINED;

  VkGraphicsPipelineCreateInfo info{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO, &rendering};
  info.stageCount = static_cast<uint32_t>(stages.size());
  info.pStages = stages.data();
  info.pVertexInputState = &vertexInput;
  info.pInputAssemblyState = &assembly;
  info.pTessellationState = key.topology >= Topology::PatchList1 ? &tessellation : nullptr;
  info.pViewportState = &viewport;
  info.pRasterizationState = &rasterization;
  info.pMultisampleState = &multisample;
  info.pDepthStencilState = &depth;
  info.pColorBlendState = &colorBlend;
  info.pDynamicState = &dynamic;
  info.layout = out.layout;
  if (const VkResult r = vkCreateGraphicsPipelines(device_, VK_NULL_HANDLE, 1, &info, nullptr, &out.pipeline);
      r != VK_SUCCESS) {
    // Draw recognises a failed pipeline by its null handle and skips the draw.
    out.pipeline = VK_NULL_HANDLE;
    return why = "vkCreateGraphicsPipelines failed (" + std::to_string(static_cast<int>(r)) + ")", false;
  }
  return true;
}

// Gives the view that a shader can read from a slot, or null when a dummy must stand in. Draw
// calls it to choose the layout changes and BindDescriptors calls it again to fill the
// descriptors. Both must get the same answer, or a descriptor would name a layout that its image
// was never moved to. The handle is written only on success, so the caller's dummy view survives a
// null result.
ShaderResourceView* Executor::SampledView(DeviceContext& c, Stage stage, uint32_t slot, ImageShape shape,
                                          VkImageView* handle) {
  if (slot >= kResourceSlots) return nullptr;
  ShaderResourceView* view = c.stages_[static_cast<int>(stage)].resources[slot];
  if (!view || !view->gpu_) return nullptr;
  auto* backing = static_cast<ViewBacking*>(view->gpu_.get());
  // A backing can hold a second image view of another shape. A view that fits the shader's
  // declared shape in neither form counts as unbound, because Vulkan needs the view type to match
  // the declaration.
  if (backing->shape != shape && backing->twinShape != shape) return nullptr;
  // Direct3D unbinds a resource that is read while it is a target.
  for (RenderTargetView* target : c.renderTargets_)
    if (target && target->resource_ == view->resource_ && Overlaps(target->covered_, view->covered_)) return nullptr;
  // The depth target follows the same rule, subresource by subresource. Reading mip 1 while
  // drawing into mip 0 of the same texture remains possible, since the covered lists {0} and {1}
  // do not overlap.
  if (DepthStencilView* d = c.depthTarget_; d && d->resource_ == view->resource_ && Overlaps(d->covered_, view->covered_))
    return nullptr;
  if (handle) *handle = backing->shape == shape ? backing->view : backing->twin;
  return view;
}

// For each set it first gathers what every array element should read and builds a key from the
// handles. It then reuses the layout's last set if the key is equal, or allocates and writes a new
// one. It returns false as soon as an allocation fails, and the caller must then give up the draw.
bool Executor::BindDescriptors(VkCommandBuffer cmd, DeviceContext& c, const Pipeline& p) {
  for (const SetInfo& set : p.sets) {
    std::vector<VkDescriptorBufferInfo> buffers;
    std::vector<VkDescriptorImageInfo> images;
    buffers.reserve(64);
    images.reserve(256);
    // Remembers a descriptor by its index in buffers or images rather than by pointer, because
    // those vectors may still grow while the slots are gathered.
    struct Pending {
      uint32_t binding, element;
      DescriptorKind kind;
      size_t index;
    };
    std::vector<Pending> pending;
    std::vector<uint64_t> key;
    for (const SetEntry& e : set.entries) {
      const auto& slots = c.stages_[static_cast<int>(e.stage)];
      for (uint32_t i = 0; i < e.binding.count; ++i) {
        // Array elements take consecutive registers: a binding at register 3 with a count of 2
        // reads slots 3 and 4.
        const uint32_t slot = SlotOf(e.binding) + i;
        if (e.binding.kind == DescriptorKind::UniformBuffer) {
          // Starts out as the dummy buffer, which stays in place when the slot is empty or beyond
          // the last constant buffer slot.
          VkDescriptorBufferInfo info{dummy_.buffer, 0, kMaxConstantBufferBytes};
          if (Buffer* b = slot < kConstantBufferSlots ? slots.constantBuffers[slot] : nullptr;
              b && BufferBinding(*b, info.buffer, info.offset))
            info.range = b->subresources_[0].bytes.size();
          // A range above the device limit is not a valid descriptor. On a device with a limit of
          // 16384, a buffer of 65536 bytes shows the shader its first 16384.
          info.range = std::min<VkDeviceSize>(info.range, properties_.limits.maxUniformBufferRange);
          key.insert(key.end(), {Handle(info.buffer), info.offset});
          pending.push_back({e.binding.binding, i, e.binding.kind, buffers.size()});
          buffers.push_back(info);
        } else if (e.binding.kind == DescriptorKind::SampledImage) {
          VkDescriptorImageInfo info{VK_NULL_HANDLE, DummyView(e.binding.shape), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
          if (ShaderResourceView* v = SampledView(c, e.stage, slot, e.binding.shape, &info.imageView)) {
            auto* vb = static_cast<ViewBacking*>(v->gpu_.get());
            // Must be the same choice by aspect that Draw makes when it collects the layout
            // changes.
            info.imageLayout = vb->aspect & VK_IMAGE_ASPECT_COLOR_BIT ? VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL
                                                                      : VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL;
          }
          if (!info.imageView) Note("a shader reads a kind of texture this device cannot stand in for");
          key.push_back(Handle(info.imageView));
          pending.push_back({e.binding.binding, i, e.binding.kind, images.size()});
          images.push_back(info);
        } else {
          VkDescriptorImageInfo info{dummy_.sampler, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED};
          if (SamplerState* s = slot < kSamplerSlots ? slots.samplers[slot] : nullptr; s && s->gpu_) {
            auto* sb = static_cast<SamplerBacking*>(s->gpu_.get());
            info.sampler = sb->sampler;
            // A sampler that filters a texture whose format cannot be filtered reads by point.
            auto* module = static_cast<ShaderBacking*>(slots.shader->gpu_.get());
            // A sampler descriptor is shared by all textures it is used with, so one unfilterable
            // texture among its pairs switches the whole sampler to point reads, for the
            // filterable ones as well.
            for (const SamplerPair& pair : module->samplerPairs) {
              if (pair.sampler != e.binding.binding) continue;
              const uint32_t textureSlot = SlotOf({set.set, pair.texture, 1, DescriptorKind::SampledImage});
              ShaderResourceView* v = textureSlot < kResourceSlots ? slots.resources[textureSlot] : nullptr;
              if (v && v->gpu_ && !static_cast<ImageBacking*>(v->resource_->gpu_.get())->filterLinear)
                info.sampler = sb->point;
            }
          }
          key.push_back(Handle(info.sampler));
          pending.push_back({e.binding.binding, i, e.binding.kind, images.size()});
          images.push_back(info);
        }
      }
    }
    VkDescriptorSet descriptorSet = VK_NULL_HANDLE;
    // One set is remembered per layout, which serves runs of draws with unchanged resources.
    // Resources that alternate A, B, A allocate three times. A changed key gets a new set instead
    // of an update of the old one, since commands already recorded may still refer to that.
    auto last = lastSets_.find(set.layout);
    if (last != lastSets_.end() && last->second.first == key) {
      descriptorSet = last->second.second;
    } else {
      descriptorSet = AllocateSet(set.layout);
      if (!descriptorSet) return false;
      std::vector<VkWriteDescriptorSet> writes;
      for (const Pending& write : pending) {
        VkWriteDescriptorSet w{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        w.dstSet = descriptorSet;
        w.dstBinding = write.binding;
        w.dstArrayElement = write.element;
        w.descriptorCount = 1;
        w.descriptorType = DescriptorTypeOf(write.kind);
        // The vectors no longer grow at this point, so pointers into them hold until the update
        // call below.
        if (write.kind == DescriptorKind::UniformBuffer) w.pBufferInfo = &buffers[write.index];
        else w.pImageInfo = &images[write.index];
        writes.push_back(w);
      }
      vkUpdateDescriptorSets(device_, static_cast<uint32_t>(writes.size()), writes.data(), 0, nullptr);
      lastSets_[set.layout] = {key, descriptorSet};
    }
    // Bound even when the set is reused, because nothing here tracks what the command buffer has
    // bound or under which pipeline layout.
    vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, p.layout, set.set, 1, &descriptorSet, 0, nullptr);
  }
  return true;
}

// Works out the targets, gets the pipeline, opens a new rendering if the current one does not fit,
// then sets the dynamic state, binds the resources and records the draw. The mutex is held
// throughout, because the caches and the open rendering are shared by all calls.
void Executor::Draw(DeviceContext& c, const DrawCall& d) {
  std::lock_guard lock(mutex_);
  if (c.viewports_.empty()) return;  // Direct3D draws nothing without a viewport
  // Each mip level halves the size, but never below 1: a 1024 by 512 image is 128 by 64 at mip 3,
  // and 1 by 1 at mip 10, where 512 >> 10 would be 0.
  auto LevelExtent = [](const View& v) {
    auto* image = static_cast<ImageBacking*>(v.resource_->gpu_.get());
    return VkExtent2D{std::max(1u, image->extent.width >> v.firstMip_), std::max(1u, image->extent.height >> v.firstMip_)};
  };
  // The targets of the draw.
  Rendering wanted;
  wanted.active = true;
  // The largest value is neutral for the minimums below, and a width that still has it afterwards
  // shows that no target was found.
  VkExtent2D area{UINT32_MAX, UINT32_MAX};
  uint32_t layers = UINT32_MAX;
  for (uint32_t i = 0; i < kRenderTargetSlots; ++i)
    if (RenderTargetView* v = c.renderTargets_[i]; v && v->gpu_) {
      wanted.colors[i] = static_cast<ViewBacking*>(v->gpu_.get())->view;
      const VkExtent2D e = LevelExtent(*v);
      // The render area has to fit inside every attachment, so targets of 800 by 600 and 640 by
      // 1024 give 640 by 600. The layer count below is held to the smallest for the same reason.
      area = {std::min(area.width, e.width), std::min(area.height, e.height)};
      layers = std::min(layers, v->slices_);
    }
  if (DepthStencilView* v = c.depthTarget_; v && v->gpu_) {
    wanted.depth = static_cast<ViewBacking*>(v->gpu_.get())->view;
    const VkExtent2D e = LevelExtent(*v);
    area = {std::min(area.width, e.width), std::min(area.height, e.height)};
    layers = std::min(layers, v->slices_);
  }
  if (area.width == UINT32_MAX) return;  // no target this device holds
  Pipeline& p = PipelineFor(c, d);
  if (!p.pipeline) return;

  // What must change layout first: the sampled views, then the targets.
  std::vector<std::pair<const View*, VkImageLayout>> changes;
  // SampledView has already dropped views that overlap a target, so no subresource is asked to be
  // both read and drawn into.
  for (const SetInfo& set : p.sets)
    for (const SetEntry& e : set.entries)
      if (e.binding.kind == DescriptorKind::SampledImage)
        for (uint32_t i = 0; i < e.binding.count; ++i)
          if (ShaderResourceView* v = SampledView(c, e.stage, SlotOf(e.binding) + i, e.binding.shape))
            changes.emplace_back(v, static_cast<ViewBacking*>(v->gpu_.get())->aspect & VK_IMAGE_ASPECT_COLOR_BIT
                                        ? VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL
                                        : VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL);
  for (RenderTargetView* v : c.renderTargets_)
    if (v && v->gpu_) changes.emplace_back(v, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
  if (c.depthTarget_ && c.depthTarget_->gpu_)
    changes.emplace_back(c.depthTarget_, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
  // Draws into the same targets continue in the rendering already open. The loop below forces a
  // new one when any subresource involved is in the wrong layout, for example a texture that was a
  // target a moment ago and is now sampled.
  bool needed = !rendering_.active || rendering_.colors != wanted.colors || rendering_.depth != wanted.depth;
  for (const auto& [view, layout] : changes) {
    auto* image = static_cast<ImageBacking*>(view->resource_->gpu_.get());
    for (uint32_t s : view->covered_) needed = needed || image->layouts[s] != layout;
  }
  VkCommandBuffer cmd = Commands();
  if (needed) {
    // The order matters: these layout changes may not be recorded inside a rendering, so the old
    // one ends first, then the barriers are issued, and only then does the new one begin.
    EndRendering();
    Barriers barriers;
    for (const auto& [view, layout] : changes) AddViewTransition(barriers, *view, layout);
    IssueBarriers(cmd, barriers);
    std::vector<VkRenderingAttachmentInfo> colors;
    for (uint32_t i = 0; i < kRenderTargetSlots; ++i) {
      VkRenderingAttachmentInfo a{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
      // A gap keeps a null view, which Vulkan takes as an unused attachment. Gaps at the end are
      // removed below, so that the count equals the one the pipeline was built with.
      a.imageView = wanted.colors[i];
      a.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
      // A rendering may be closed and reopened between any two draws, so what earlier draws left
      // in the targets has to be loaded and stored each time.
      a.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
      a.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
      colors.push_back(a);
    }
    while (!colors.empty() && !colors.back().imageView) colors.pop_back();
    VkRenderingAttachmentInfo depth{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    depth.imageView = wanted.depth;
    depth.imageLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    depth.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    depth.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    const VkFormat depthFormat =
        wanted.depth ? static_cast<ViewBacking*>(c.depthTarget_->gpu_.get())->format : VK_FORMAT_UNDEFINED;
    const bool stencil = depthFormat == VK_FORMAT_D24_UNORM_S8_UINT || depthFormat == VK_FORMAT_D32_SFLOAT_S8_UINT;
    VkRenderingInfo info{VK_STRUCTURE_TYPE_RENDERING_INFO};
    info.renderArea = {{0, 0}, area};
    info.layerCount = layers;
    info.colorAttachmentCount = static_cast<uint32_t>(colors.size());
    info.pColorAttachments = colors.data();
    info.pDepthAttachment = wanted.depth ? &depth : nullptr;
    // Depth and stencil share one image view, so the same attachment serves for both.
    info.pStencilAttachment = stencil ? &depth : nullptr;
    vkCmdBeginRendering(cmd, &info);
    // Kept for the comparison made by the next draw.
    rendering_ = wanted;
  }
  if (clock_.active) {
    ++TimedPass().draws;
    // One factor is widened before multiplying, so that 100000 vertices in 50000 instances count
    // as 5000000000 and do not wrap at 32 bits.
    TimedPass().vertices += uint64_t{d.count} * d.instances;
  }
  vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, p.pipeline);
  std::vector<VkViewport> viewports;
  std::vector<VkRect2D> scissors;
  // Without the multiple viewport feature only the first viewport is used.
  const uint32_t count = features_.multiViewport ? static_cast<uint32_t>(c.viewports_.size()) : 1;
  for (uint32_t i = 0; i < count; ++i) {
    const Viewport& v = c.viewports_[i];
    if (v.width <= 0 || v.height <= 0) return;
    // The viewport starts at its bottom edge and extends upwards. For a top of 0 and a height of
    // 720, y is 720 and the height is -720, so clip space +1 lands at 720 - 720 = 0, the top of
    // the screen as in Direct3D. The depth range is clamped because Vulkan by default accepts only
    // 0 to 1.
    viewports.push_back({v.topLeftX, v.topLeftY + v.height, v.width, -v.height, std::clamp(v.minDepth, 0.0f, 1.0f),
                         std::clamp(v.maxDepth, 0.0f, 1.0f)});
    scissors.push_back({{0, 0}, area});
  }
  vkCmdSetViewportWithCount(cmd, count, viewports.data());
  vkCmdSetScissorWithCount(cmd, count, scissors.data());
  vkCmdSetBlendConstants(cmd, c.blendFactor_.data());
  vkCmdSetStencilReference(cmd, VK_STENCIL_FACE_FRONT_AND_BACK, c.stencilRef_);
  if (!BindDescriptors(cmd, c, p)) return Note("a draw is not drawn: out of descriptor sets");
  for (uint32_t slot : p.vertexSlots) {
    const auto& bound = c.vertexBuffers_[slot];
    VkBuffer buffer = dummy_.buffer;
    // A stride of 0 makes every vertex read the same bytes, so the dummy buffer serves a draw of
    // any length.
    VkDeviceSize offset = 0, stride = 0;
    if (bound.buffer && BufferBinding(*bound.buffer, buffer, offset)) {
      // BufferBinding gives the place where the buffer's data starts, and the offset of the
      // binding counts from there.
      offset += bound.offset;
      stride = bound.stride;
    } else {
      buffer = dummy_.buffer;  // an empty slot reads zero
    }
    // The stride is passed here because the pipeline declares it dynamic. Without sizes, each
    // binding reaches to the end of its buffer.
    vkCmdBindVertexBuffers2(cmd, slot, 1, &buffer, &offset, nullptr, &stride);
  }
  if (d.kind == DrawKind::Draw) {
    vkCmdDraw(cmd, d.count, d.instances, d.start, d.startInstance);
    return;
  }
  VkBuffer indices = VK_NULL_HANDLE;
  VkDeviceSize offset = 0;
  // An index buffer that has no Vulkan buffer to bind leaves nothing to fetch, so the draw is
  // dropped.
  if (!BufferBinding(*c.indexBuffer_, indices, offset)) return;
  // Any index format other than R16_UINT is read as 32 bits wide.
  vkCmdBindIndexBuffer(cmd, indices, offset + c.indexOffset_,
                       c.indexFormat_ == Format::R16_UINT ? VK_INDEX_TYPE_UINT16 : VK_INDEX_TYPE_UINT32);
  vkCmdDrawIndexed(cmd, d.count, d.instances, d.start, d.baseVertex, d.startInstance);
}

}  // namespace gpu::exec
