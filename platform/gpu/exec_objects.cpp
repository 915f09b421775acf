// The executor's objects: buffers, images, views, samplers and shader
// modules, and the copies, updates, clears and mips that work on them.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gpu/exec.h"

namespace gpu::exec {
namespace {

using F = Format;

// Tells ClearColor whether a view's format stores encoded colour. The typeless members of these
// families count as not sRGB, so a typeless image with an sRGB view is told apart by comparing the
// two Vulkan formats there.
bool IsSrgb(Format f) {
  return f == F::R8G8B8A8_UNORM_SRGB || f == F::B8G8R8A8_UNORM_SRGB || f == F::B8G8R8X8_UNORM_SRGB ||
         f == F::BC1_UNORM_SRGB || f == F::BC2_UNORM_SRGB || f == F::BC3_UNORM_SRGB || f == F::BC7_UNORM_SRGB;
}

// ClearColor uses this to choose how a clear value is written: for these formats the float inputs
// become whole numbers, for the rest they stay floats. The two stencil-reading formats are listed
// because their one visible channel is an unsigned integer.
bool IsIntegerFormat(Format f) {
  switch (f) {
    case F::R32G32B32A32_UINT: case F::R32G32B32A32_SINT: case F::R32G32B32_UINT: case F::R32G32B32_SINT:
    case F::R16G16B16A16_UINT: case F::R16G16B16A16_SINT: case F::R32G32_UINT: case F::R32G32_SINT:
    case F::R10G10B10A2_UINT: case F::R8G8B8A8_UINT: case F::R8G8B8A8_SINT: case F::R16G16_UINT:
    case F::R16G16_SINT: case F::R32_UINT: case F::R32_SINT: case F::R8G8_UINT: case F::R8G8_SINT:
    case F::R16_UINT: case F::R16_SINT: case F::R8_UINT: case F::R8_SINT: case F::X24_TYPELESS_G8_UINT:
    case F::X32_TYPELESS_G8X24_UINT:
      return true;
    default: return false;
  }
}

// Works on the Vulkan format, after VulkanFormat has folded the depth variants together, so four
// depth cases are enough. Barriers, clears and copies take their aspect masks from this result, so
// a new depth format in VulkanFormat needs a case here too, or it would be treated as colour.
VkImageAspectFlags AspectsOf(VkFormat f) {
  switch (f) {
    case VK_FORMAT_D16_UNORM: case VK_FORMAT_D32_SFLOAT: return VK_IMAGE_ASPECT_DEPTH_BIT;
    case VK_FORMAT_D24_UNORM_S8_UINT: case VK_FORMAT_D32_SFLOAT_S8_UINT:
      return VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT;
    default: return VK_IMAGE_ASPECT_COLOR_BIT;
  }
}

// The aspect must be the image's own. A colour bit picks the shader-read layout; a depth or
// stencil mask picks the read-only depth-stencil layout, which covers both aspects at once.
VkImageLayout ReadLayout(VkImageAspectFlags aspect) {
  return aspect & VK_IMAGE_ASPECT_COLOR_BIT ? VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL
                                            : VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL;
}

VkSamplerAddressMode AddressOf(AddressMode a) {
  switch (a) {
    case AddressMode::Wrap: return VK_SAMPLER_ADDRESS_MODE_REPEAT;
    case AddressMode::Mirror: return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
    case AddressMode::Clamp: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    case AddressMode::Border: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
    case AddressMode::MirrorOnce: return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;  // close enough without the feature
  }
  // Reached when the value is none of the enumerators above, for example zero from a description
  // that was never filled in; clamping needs no border colour and no extra feature.
  return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
}

// Vulkan has three border colours; the nearest one stands in.
VkBorderColor BorderOf(const std::array<float, 4>& c) {
  // Alpha decides first, so a colour with alpha below 0.5 becomes transparent black whatever its
  // RGB. Otherwise the channel sum is compared with 1.5: {1, 1, 0, 1} sums to 2 and becomes white,
  // while {0.5, 0.5, 0.5, 1} sums to exactly 1.5 and becomes black.
  if (c[3] < 0.5f) return VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
  return c[0] + c[1] + c[2] > 1.5f ? VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE : VK_BORDER_COLOR_FLOAT_OPAQUE_BLACK;
}

// Dimensions without a case of their own become plain 2D. CreateView may still replace the result
// for render target and depth views, which need layered types in some cases.
VkImageViewType ViewTypeOf(ViewDimension d) {
  switch (d) {
    case ViewDimension::Texture1D: return VK_IMAGE_VIEW_TYPE_1D;
    case ViewDimension::Texture1DArray: return VK_IMAGE_VIEW_TYPE_1D_ARRAY;
    case ViewDimension::Texture2DArray: return VK_IMAGE_VIEW_TYPE_2D_ARRAY;
    case ViewDimension::TextureCube: return VK_IMAGE_VIEW_TYPE_CUBE;
    case ViewDimension::TextureCubeArray: return VK_IMAGE_VIEW_TYPE_CUBE_ARRAY;
    case ViewDimension::Texture3D: return VK_IMAGE_VIEW_TYPE_3D;
    default: return VK_IMAGE_VIEW_TYPE_2D;
  }
}

// Runs parallel to ViewTypeOf but differs in the default: an unlisted dimension gives None here
// and a 2D view there. None matches no entry in CreateView's twin table, so such a view gets no
// twin.
ImageShape ShapeOfView(ViewDimension d) {
  switch (d) {
    case ViewDimension::Texture1D: return ImageShape::Tex1D;
    case ViewDimension::Texture1DArray: return ImageShape::Tex1DArray;
    case ViewDimension::Texture2D: return ImageShape::Tex2D;
    case ViewDimension::Texture2DArray: return ImageShape::Tex2DArray;
    case ViewDimension::TextureCube: return ImageShape::Cube;
    case ViewDimension::TextureCubeArray: return ImageShape::CubeArray;
    case ViewDimension::Texture3D: return ImageShape::Tex3D;
    default: return ImageShape::None;
  }
}

// The standard sRGB encoding curve, with a straight piece near black. The clamp comes first
// because the power of a negative number would give NaN. For example, 0.5 encodes to about 0.735.
float LinearToSrgb(float v) {
  v = std::clamp(v, 0.0f, 1.0f);
  return v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}

}  // namespace

// Maps a format to the Vulkan one used for both images and views. Typeless formats get a concrete
// member of their family, float or UNORM depending on the family. The depth flag matters only for
// the 32-bit and 16-bit single-channel formats, which can be colour or depth. Unmapped formats
// give VK_FORMAT_UNDEFINED, which CreateTexture checks before it makes an image.
VkFormat VulkanFormat(Format f, bool depth) {
  switch (f) {
    case F::R32G32B32A32_TYPELESS: case F::R32G32B32A32_FLOAT: return VK_FORMAT_R32G32B32A32_SFLOAT;
    case F::R32G32B32A32_UINT: return VK_FORMAT_R32G32B32A32_UINT;
    case F::R32G32B32A32_SINT: return VK_FORMAT_R32G32B32A32_SINT;
    case F::R32G32B32_TYPELESS: case F::R32G32B32_FLOAT: return VK_FORMAT_R32G32B32_SFLOAT;
    case F::R32G32B32_UINT: return VK_FORMAT_R32G32B32_UINT;
    case F::R32G32B32_SINT: return VK_FORMAT_R32G32B32_SINT;
    case F::R16G16B16A16_TYPELESS: case F::R16G16B16A16_FLOAT: return VK_FORMAT_R16G16B16A16_SFLOAT;
    case F::R16G16B16A16_UNORM: return VK_FORMAT_R16G16B16A16_UNORM;
    case F::R16G16B16A16_UINT: return VK_FORMAT_R16G16B16A16_UINT;
    case F::R16G16B16A16_SNORM: return VK_FORMAT_R16G16B16A16_SNORM;
    case F::R16G16B16A16_SINT: return VK_FORMAT_R16G16B16A16_SINT;
    case F::R32G32_TYPELESS: case F::R32G32_FLOAT: return VK_FORMAT_R32G32_SFLOAT;
    case F::R32G32_UINT: return VK_FORMAT_R32G32_UINT;
    case F::R32G32_SINT: return VK_FORMAT_R32G32_SINT;
    // The combined format and the views of its depth or stencil part share one Vulkan format.
    // Vulkan picks the part through the view's aspect, which CreateView sets from the original
    // format.
    case F::R32G8X24_TYPELESS: case F::D32_FLOAT_S8X24_UINT: case F::R32_FLOAT_X8X24_TYPELESS:
    case F::X32_TYPELESS_G8X24_UINT:
      return VK_FORMAT_D32_SFLOAT_S8_UINT;
    // Vulkan's PACK32 names list channels from the highest bit down, so A2B10G10R10 has red in the
    // low bits, the same layout as R10G10B10A2 here. The 11-11-10, shared-exponent and 16-bit
    // packed formats below follow the same rule.
    case F::R10G10B10A2_TYPELESS: case F::R10G10B10A2_UNORM: return VK_FORMAT_A2B10G10R10_UNORM_PACK32;
    case F::R10G10B10A2_UINT: return VK_FORMAT_A2B10G10R10_UINT_PACK32;
    case F::R11G11B10_FLOAT: return VK_FORMAT_B10G11R11_UFLOAT_PACK32;
    case F::R8G8B8A8_TYPELESS: case F::R8G8B8A8_UNORM: return VK_FORMAT_R8G8B8A8_UNORM;
    case F::R8G8B8A8_UNORM_SRGB: return VK_FORMAT_R8G8B8A8_SRGB;
    case F::R8G8B8A8_UINT: return VK_FORMAT_R8G8B8A8_UINT;
    case F::R8G8B8A8_SNORM: return VK_FORMAT_R8G8B8A8_SNORM;
    case F::R8G8B8A8_SINT: return VK_FORMAT_R8G8B8A8_SINT;
    case F::R16G16_TYPELESS: case F::R16G16_FLOAT: return VK_FORMAT_R16G16_SFLOAT;
    case F::R16G16_UNORM: return VK_FORMAT_R16G16_UNORM;
    case F::R16G16_UINT: return VK_FORMAT_R16G16_UINT;
    case F::R16G16_SNORM: return VK_FORMAT_R16G16_SNORM;
    case F::R16G16_SINT: return VK_FORMAT_R16G16_SINT;
    // With depth set, an R32_TYPELESS image and its R32_FLOAT view both become D32_SFLOAT and
    // agree with a D32_FLOAT view. Without it they are plain colour. Pass the flag from the
    // resource's bind flags, not from the view, or image and view would disagree.
    case F::R32_TYPELESS: case F::R32_FLOAT: return depth ? VK_FORMAT_D32_SFLOAT : VK_FORMAT_R32_SFLOAT;
    case F::D32_FLOAT: return VK_FORMAT_D32_SFLOAT;
    case F::R32_UINT: return VK_FORMAT_R32_UINT;
    case F::R32_SINT: return VK_FORMAT_R32_SINT;
    case F::R24G8_TYPELESS: case F::D24_UNORM_S8_UINT: case F::R24_UNORM_X8_TYPELESS: case F::X24_TYPELESS_G8_UINT:
      return VK_FORMAT_D24_UNORM_S8_UINT;
    case F::R8G8_TYPELESS: case F::R8G8_UNORM: return VK_FORMAT_R8G8_UNORM;
    case F::R8G8_UINT: return VK_FORMAT_R8G8_UINT;
    case F::R8G8_SNORM: return VK_FORMAT_R8G8_SNORM;
    case F::R8G8_SINT: return VK_FORMAT_R8G8_SINT;
    case F::R16_TYPELESS: case F::R16_UNORM: return depth ? VK_FORMAT_D16_UNORM : VK_FORMAT_R16_UNORM;
    case F::R16_FLOAT: return VK_FORMAT_R16_SFLOAT;
    case F::D16_UNORM: return VK_FORMAT_D16_UNORM;
    case F::R16_UINT: return VK_FORMAT_R16_UINT;
    case F::R16_SNORM: return VK_FORMAT_R16_SNORM;
    case F::R16_SINT: return VK_FORMAT_R16_SINT;
    // A8 is stored in the red channel; CreateView routes red back to alpha when such a view is
    // made.
    case F::R8_TYPELESS: case F::R8_UNORM: case F::A8_UNORM: return VK_FORMAT_R8_UNORM;
    case F::R8_UINT: return VK_FORMAT_R8_UINT;
    case F::R8_SNORM: return VK_FORMAT_R8_SNORM;
    case F::R8_SINT: return VK_FORMAT_R8_SINT;
    case F::R9G9B9E5_SHAREDEXP: return VK_FORMAT_E5B9G9R9_UFLOAT_PACK32;
    case F::BC1_TYPELESS: case F::BC1_UNORM: return VK_FORMAT_BC1_RGBA_UNORM_BLOCK;
    case F::BC1_UNORM_SRGB: return VK_FORMAT_BC1_RGBA_SRGB_BLOCK;
    case F::BC2_TYPELESS: case F::BC2_UNORM: return VK_FORMAT_BC2_UNORM_BLOCK;
    case F::BC2_UNORM_SRGB: return VK_FORMAT_BC2_SRGB_BLOCK;
    case F::BC3_TYPELESS: case F::BC3_UNORM: return VK_FORMAT_BC3_UNORM_BLOCK;
    case F::BC3_UNORM_SRGB: return VK_FORMAT_BC3_SRGB_BLOCK;
    case F::BC4_TYPELESS: case F::BC4_UNORM: return VK_FORMAT_BC4_UNORM_BLOCK;
    case F::BC4_SNORM: return VK_FORMAT_BC4_SNORM_BLOCK;
    case F::BC5_TYPELESS: case F::BC5_UNORM: return VK_FORMAT_BC5_UNORM_BLOCK;
    case F::BC5_SNORM: return VK_FORMAT_BC5_SNORM_BLOCK;
    case F::BC6H_TYPELESS: case F::BC6H_UF16: return VK_FORMAT_BC6H_UFLOAT_BLOCK;
    case F::BC6H_SF16: return VK_FORMAT_BC6H_SFLOAT_BLOCK;
    case F::BC7_TYPELESS: case F::BC7_UNORM: return VK_FORMAT_BC7_UNORM_BLOCK;
    case F::BC7_UNORM_SRGB: return VK_FORMAT_BC7_SRGB_BLOCK;
    case F::B5G6R5_UNORM: return VK_FORMAT_R5G6B5_UNORM_PACK16;
    case F::B5G5R5A1_UNORM: return VK_FORMAT_A1R5G5B5_UNORM_PACK16;
    case F::B4G4R4A4_UNORM: return VK_FORMAT_A4R4G4B4_UNORM_PACK16;
    // The X8 formats share storage with the alpha ones, so their fourth byte can hold anything.
    // CreateView makes shader reads of an X8 view return alpha 1.
    case F::B8G8R8A8_TYPELESS: case F::B8G8R8A8_UNORM: case F::B8G8R8X8_TYPELESS: case F::B8G8R8X8_UNORM:
      return VK_FORMAT_B8G8R8A8_UNORM;
    case F::B8G8R8A8_UNORM_SRGB: case F::B8G8R8X8_UNORM_SRGB: return VK_FORMAT_B8G8R8A8_SRGB;
    default: return VK_FORMAT_UNDEFINED;
  }
}

// True when the resource holds a device image or a buffer backing. A staging texture's
// StagingBacking does not count, and neither does a resource whose creation failed, because its
// gpu_ is still empty.
bool Executor::Resident(const Resource& r) {
  return dynamic_cast<const ImageBacking*>(r.gpu_.get()) || dynamic_cast<const BufferBacking*>(r.gpu_.get());
}

// --- buffers ---
void Executor::CreateBuffer(Buffer& b) {
  std::lock_guard lock(mutex_);
  BufferDesc d;
  b.GetDesc(&d);
  if (d.usage == Usage::Staging) return;  // its CPU memory is all there is
  auto backing = std::make_unique<BufferBacking>();
  backing->executor = shared_from_this();
  // Versioned buffers get no VkBuffer of their own. BufferBinding copies their CPU bytes into the
  // ring when a draw needs them, so a buffer rewritten between draws does not disturb the contents
  // that earlier draws still read.
  backing->versioned = d.usage == Usage::Dynamic || (d.bindFlags & BIND_CONSTANT_BUFFER);
  if (!backing->versioned) {
    backing->buffer = MakeBuffer(d.byteWidth,
                                 VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT |
                                     VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                                 VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, backing->memory);
    // Returning here leaves gpu_ empty. UploadBuffer then does nothing for this buffer and
    // BufferBinding returns false, so a failed creation needs no flag of its own.
    if (!backing->buffer) return Note("a buffer of " + std::to_string(d.byteWidth) + " bytes could not be made");
    // Device-local memory may not be mappable, so the first contents go through a ring span and a
    // recorded copy. The buffer's CPU bytes must hold at least byteWidth bytes at this point.
    const RingSpan span = RingAllocate(d.byteWidth, 16);
    std::memcpy(span.data, b.subresources_[0].bytes.data(), d.byteWidth);
    const VkBufferCopy region{span.offset, 0, d.byteWidth};
    vkCmdCopyBuffer(Uploads(), span.buffer, backing->buffer, 1, &region);
  }
  b.gpu_.reset(backing.release());
}

// The locking entry point over UploadBuffer. The range is half open: begin is the first changed
// byte and end is one past the last.
void Executor::BufferChanged(Buffer& b, uint32_t begin, uint32_t end) {
  std::lock_guard lock(mutex_);
  UploadBuffer(b, begin, end);
}

// Expects mutex_ to be held already; BufferChanged and Copy both take it first. An empty or
// reversed range is dropped, which also keeps end - begin from wrapping around.
void Executor::UploadBuffer(Buffer& b, uint32_t begin, uint32_t end) {
  auto* backing = dynamic_cast<BufferBacking*>(b.gpu_.get());
  if (!backing || begin >= end) return;
  if (backing->versioned) {
    // Zero marks the ring copy as stale, which works as long as the running epoch_ is never zero.
    // The byte range is ignored here because BufferBinding copies the whole buffer.
    backing->epoch = 0;  // the next draw uploads the new contents
    return;
  }
  // Vulkan does not allow transfer commands inside a rendering pass, so the pass is closed before
  // the copy is recorded. The other copies, updates, blits and clears in Commands() do the same.
  EndRendering();
  VkCommandBuffer cmd = Commands();
  const RingSpan span = RingAllocate(end - begin, 16);
  std::memcpy(span.data, b.subresources_[0].bytes.data() + begin, end - begin);
  // The copy sits between two barriers: this one orders it after earlier work that may still read
  // the old bytes, the one below makes the new bytes visible to later work. Without them a draw
  // could see a mix of old and new.
  MemoryBarrier(cmd);
  const VkBufferCopy region{span.offset, begin, end - begin};
  vkCmdCopyBuffer(cmd, span.buffer, backing->buffer, 1, &region);
  MemoryBarrier(cmd);
}

// The buffer and offset a draw reads; a constant or dynamic buffer gets its
// current contents into the ring once per change and frame.
bool Executor::BufferBinding(Buffer& b, VkBuffer& handle, VkDeviceSize& offset) {
  auto* backing = dynamic_cast<BufferBacking*>(b.gpu_.get());
  if (!backing) return false;
  if (!backing->versioned) {
    handle = backing->buffer;
    offset = 0;
    return handle != VK_NULL_HANDLE;
  }
  // The ring copy is good for one epoch. A new epoch or a change, which sets the backing's epoch
  // to zero, causes a fresh copy; otherwise repeated draws share the same span.
  if (backing->epoch != epoch_) {
    const auto& bytes = b.subresources_[0].bytes;
    // The offset is later used to bind the data, so it must meet the device's uniform buffer
    // alignment. 256 is the floor even where the device would accept less.
    const RingSpan span = RingAllocate(bytes.size(), std::max<VkDeviceSize>(256, properties_.limits.minUniformBufferOffsetAlignment));
    std::memcpy(span.data, bytes.data(), bytes.size());
    backing->ringBuffer = span.buffer;
    backing->ringOffset = span.offset;
    backing->epoch = epoch_;
  }
  handle = backing->ringBuffer;
  offset = backing->ringOffset;
  return true;
}

// --- images ---
void Executor::CreateTexture(Resource& r, uint32_t width, uint32_t height, uint32_t depth,
                             const SubresourceData* initial) {
  std::lock_guard lock(mutex_);
  // Staging textures get a host-visible buffer instead of an image, used to receive read-backs.
  // Staging buffers get nothing, as in CreateBuffer.
  if (r.usage_ == Usage::Staging) {
    if (r.dimension_ == ResourceDimension::Buffer) return;
    auto staging = std::make_unique<StagingBacking>();
    staging->executor = shared_from_this();
    // Vulkan copies depth and stencil to a buffer as separate aspects, so these two families need
    // two areas per subresource. SyncStaging interleaves them again into the texel layout the CPU
    // expects.
    staging->depthStencil = TypelessOf(r.format_) == F::R24G8_TYPELESS || TypelessOf(r.format_) == F::R32G8X24_TYPELESS;
    VkDeviceSize total = 0;
    // Hands out consecutive areas, each size rounded up to a multiple of 16, and returns where the
    // area starts. For a 5 x 5 depth-stencil level, depth takes 100 bytes at 0, rounded to 112;
    // stencil takes 25 bytes at 112, rounded to 32; the next subresource starts at 144.
    auto take = [&total](uint64_t bytes) {
      const VkDeviceSize at = total;
      total += (bytes + 15) & ~uint64_t{15};
      return at;
    };
    for (const auto& s : r.subresources_) {
      const uint64_t texels = uint64_t{s.width} * s.height * s.depth;
      staging->offsets.push_back(take(staging->depthStencil ? texels * 4 : s.Size()));
      if (staging->depthStencil) staging->stencilOffsets.push_back(take(texels));
    }
    // The minimum of 16 bytes avoids a zero-sized buffer, which Vulkan forbids. Coherent memory
    // means SyncStaging can read the mapping after a fence wait without invalidating it first.
    staging->buffer = MakeBuffer(std::max<VkDeviceSize>(total, 16), VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                                 VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                                 staging->memory);
    if (staging->buffer) r.gpu_.reset(staging.release());
    return;
  }
  // CreateView derives this flag from the same bind bit, so that an image and its views come out
  // with matching Vulkan formats.
  const bool depthResource = r.bindFlags_ & BIND_DEPTH_STENCIL;
  const VkFormat format = VulkanFormat(r.format_, depthResource);
  VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
  info.imageType = r.dimension_ == ResourceDimension::Texture1D   ? VK_IMAGE_TYPE_1D
                   : r.dimension_ == ResourceDimension::Texture3D ? VK_IMAGE_TYPE_3D
                                                                  : VK_IMAGE_TYPE_2D;
  info.format = format;
  info.extent = {width, height, depth};
  info.mipLevels = r.mipLevels_;
  info.arrayLayers = r.arraySize_;
  info.samples = VK_SAMPLE_COUNT_1_BIT;
  info.tiling = VK_IMAGE_TILING_OPTIMAL;
  // The transfer usages are set on each image because uploads, copies, mip blits and clears all
  // run as transfer commands.
  info.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
  if (r.bindFlags_ & BIND_SHADER_RESOURCE) info.usage |= VK_IMAGE_USAGE_SAMPLED_BIT;
  if (r.bindFlags_ & BIND_RENDER_TARGET) info.usage |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  if (depthResource) info.usage |= VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
  if (r.miscFlags_ & RESOURCE_MISC_TEXTURECUBE) info.flags |= VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT;
  // A typeless colour image may get views of several concrete formats, which Vulkan allows only
  // with this flag. Depth images do without it, since their depth, stencil and typeless variants
  // map to one Vulkan format.
  if (IsTypeless(r.format_) && !depthResource) info.flags |= VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT;
  // CreateView shows the depth slices of a volume render target as layers of a 2D array view, and
  // Vulkan requires this flag on the image for that.
  if (info.imageType == VK_IMAGE_TYPE_3D && (r.bindFlags_ & BIND_RENDER_TARGET))
    info.flags |= VK_IMAGE_CREATE_2D_ARRAY_COMPATIBLE_BIT;
  VkImageFormatProperties limits;
  // The undefined format is tested first because Vulkan may not be asked about it. The query uses
  // the same usage and flags as the creation, so it catches formats that exist but not for this
  // use. After the return gpu_ stays empty and later calls skip the texture.
  if (format == VK_FORMAT_UNDEFINED ||
      vkGetPhysicalDeviceImageFormatProperties(physical_, format, info.imageType, info.tiling, info.usage, info.flags,
                                               &limits) != VK_SUCCESS)
    return Note("format " + std::to_string(static_cast<uint32_t>(r.format_)) +
                " cannot be used so on this Vulkan device: such textures read zero");
  auto image = std::make_unique<ImageBacking>();
  image->executor = shared_from_this();
  image->format = format;
  image->aspect = AspectsOf(format);
  image->extent = info.extent;
  image->mips = r.mipLevels_;
  image->layers = r.arraySize_;
  // One layout per subresource, indexed mip + layer * mips, the same order as r.subresources_.
  // Undefined is the true state of a new image and lets the first transition discard its contents.
  image->layouts.assign(r.subresources_.size(), VK_IMAGE_LAYOUT_UNDEFINED);
  VkFormatProperties features;
  vkGetPhysicalDeviceFormatProperties(physical_, format, &features);
  image->filterLinear = features.optimalTilingFeatures & VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT;
  const VkFormatFeatureFlags blit = VK_FORMAT_FEATURE_BLIT_SRC_BIT | VK_FORMAT_FEATURE_BLIT_DST_BIT;
  // GenerateMips reads each level and writes the next through blits, so both the source and the
  // destination feature must be present.
  image->blit = (features.optimalTilingFeatures & blit) == blit;
  if (vkCreateImage(device_, &info, nullptr, &image->image) != VK_SUCCESS) return Note("vkCreateImage failed");
  VkMemoryRequirements needs;
  vkGetImageMemoryRequirements(device_, image->image, &needs);
  if (!allocator_.Allocate(needs, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, image->memory)) {
    vkDestroyImage(device_, image->image, nullptr);
    return Note("out of device memory for a texture");
  }
  vkBindImageMemory(device_, image->image, image->memory.memory, image->memory.offset);
  VkCommandBuffer cmd = Uploads();
  // The layout the texture rests in after creation. A texture that shaders can read is left ready
  // for sampling; others stay in the transfer layout and are moved by the work that next uses
  // them.
  const VkImageLayout rest = (r.bindFlags_ & BIND_SHADER_RESOURCE) ? ReadLayout(image->aspect)
                                                                  : VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
  if (initial) {
    for (uint32_t i = 0; i < r.subresources_.size(); ++i) {
      const auto& s = r.subresources_[i];
      const SurfaceInfo surface = GetSurfaceInfo(r.format_, s.width, s.height);
      // A zero pitch means tightly packed data. A 256 x 256 BC1 level has 64 rows of 64 blocks at
      // 8 bytes, so the row pitch falls back to 512 and the slice pitch to 32768.
      const uint64_t pitch = initial[i].sysMemPitch ? initial[i].sysMemPitch : surface.rowBytes;
      const uint64_t slice = initial[i].sysMemSlicePitch ? initial[i].sysMemSlicePitch : pitch * surface.rows;
      UploadImage(cmd, *image, i, static_cast<const uint8_t*>(initial[i].sysMem), pitch, slice, r.format_,
                  Box{0, 0, 0, s.width, s.height, s.depth});
    }
  } else if (!BlockBytes(r.format_)) {
    // What a new texture holds: zero, as in record-only mode.
    Transition(cmd, *image, 0, image->mips, 0, image->layers, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    const VkImageSubresourceRange range{image->aspect, 0, image->mips, 0, image->layers};
    // Vulkan has separate clear commands for colour and depth-stencil images. Neither accepts
    // block-compressed formats, which is why the branch above excludes them.
    if (image->aspect & VK_IMAGE_ASPECT_COLOR_BIT) {
      const VkClearColorValue zero{};
      if (clock_.active) ++TimedPass().clears;
  vkCmdClearColorImage(cmd, image->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1, &range);
    } else {
      const VkClearDepthStencilValue zero{};
      if (clock_.active) ++TimedPass().clears;
  vkCmdClearDepthStencilImage(cmd, image->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1, &range);
    }
  }
  // The uploads or the clear left subresources in the transfer layout, and this brings each mip
  // and layer to the resting one. Those already there are skipped by AddTransition.
  Transition(cmd, *image, 0, image->mips, 0, image->layers, rest);
  r.gpu_.reset(image.release());
}

// Copies rows of one subresource (or a box of it) through the ring.
void Executor::UploadImage(VkCommandBuffer cmd, ImageBacking& image, uint32_t subresource, const uint8_t* data,
                           uint64_t rowPitch, uint64_t slicePitch, Format format, const Box& box) {
  // The box is in texels, its right, bottom and back edges exclusive. The data pointer must
  // already address the box's first row, and the pitches describe the source memory, not the ring.
  const uint32_t width = box.right - box.left, height = box.bottom - box.top, depth = box.back - box.front;
  const SurfaceInfo surface = GetSurfaceInfo(format, width, height);
  const uint64_t tightSlice = surface.rowBytes * surface.rows;
  // Rows are repacked without padding, which lets the copy region leave its buffer row length and
  // image height at zero, Vulkan's sign for tight data. For compressed formats surface.rows counts
  // rows of blocks.
  const RingSpan span = RingAllocate(tightSlice * depth, 16);
  for (uint32_t z = 0; z < depth; ++z)
    for (uint64_t row = 0; row < surface.rows; ++row)
      std::memcpy(span.data + z * tightSlice + row * surface.rowBytes, data + z * slicePitch + row * rowPitch,
                  surface.rowBytes);
  // Undoes the mip + layer * mips numbering: with 10 mips, subresource 23 is mip 3 of layer 2.
  const uint32_t mip = subresource % image.mips, layer = subresource / image.mips;
  Transition(cmd, image, mip, 1, layer, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  VkBufferImageCopy region{};
  region.bufferOffset = span.offset;
  // A buffer-to-image copy may name one of the depth and stencil aspects, not both, so the stencil
  // bit is masked off. For colour images the mask changes nothing.
  region.imageSubresource = {image.aspect & ~VkImageAspectFlags{VK_IMAGE_ASPECT_STENCIL_BIT}, mip, layer, 1};
  region.imageOffset = {static_cast<int32_t>(box.left), static_cast<int32_t>(box.top), static_cast<int32_t>(box.front)};
  region.imageExtent = {width, height, depth};
  // Block-compressed levels smaller than a block copy the whole block.
  const VkExtent3D level{std::max(1u, image.extent.width >> mip), std::max(1u, image.extent.height >> mip),
                         std::max(1u, image.extent.depth >> mip)};
  // A 2 x 2 level of a BC texture may arrive as a 4 x 4 box; the extent is cut to 2 x 2, which
  // Vulkan accepts because it ends at the level's edge, while the ring still holds the full block.
  // The box must start inside the level, or the unsigned subtraction wraps.
  region.imageExtent.width = std::min(region.imageExtent.width, level.width - box.left);
  region.imageExtent.height = std::min(region.imageExtent.height, level.height - box.top);
  vkCmdCopyBufferToImage(cmd, span.buffer, image.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
}

// The new texels go into the frame's command stream, so draws recorded earlier keep the old ones.
// The image is left in the transfer layout; whatever uses it next has to transition it.
void Executor::UpdateTexture(Resource& r, uint32_t subresource, const Box& box, const void* data, uint64_t rowPitch,
                             uint64_t slicePitch) {
  std::lock_guard lock(mutex_);
  auto* image = dynamic_cast<ImageBacking*>(r.gpu_.get());
  if (!image) return;
  EndRendering();
  VkCommandBuffer cmd = Commands();
  UploadImage(cmd, *image, subresource, static_cast<const uint8_t*>(data), rowPitch, slicePitch, r.format_, box);
}

// Records the barriers at once, for work that needs one image moved. Callers with several images
// can gather them through AddTransition and issue them together.
void Executor::Transition(VkCommandBuffer cmd, ImageBacking& image, uint32_t firstMip, uint32_t mips,
                          uint32_t firstLayer, uint32_t layers, VkImageLayout layout) {
  Barriers barriers;
  AddTransition(barriers, image, firstMip, mips, firstLayer, layers, layout);
  IssueBarriers(cmd, barriers);
}

// Adds a barrier for each subresource in the range whose recorded layout differs, and updates the
// record straight away. The barriers must therefore be issued before the next command that uses
// the image, or the record would run ahead of the GPU.
void Executor::AddTransition(Barriers& barriers, ImageBacking& image, uint32_t firstMip, uint32_t mips,
                             uint32_t firstLayer, uint32_t layers, VkImageLayout layout) {
  for (uint32_t layer = firstLayer; layer < firstLayer + layers; ++layer)
    for (uint32_t mip = firstMip; mip < firstMip + mips; ++mip) {
      // The record follows the order of recording, not of execution. Creation records through
      // Uploads() and later work through Commands(), so the uploads have to run first for these
      // layouts to be true.
      VkImageLayout& current = image.layouts[mip + layer * image.mips];
      // No layout change means no barrier, so this function does not order two uses that share a
      // layout. Work that needs such ordering calls MemoryBarrier.
      if (current == layout) continue;
      VkImageMemoryBarrier2 b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
      // The stages cover all commands on both sides because the record holds a layout but not
      // which stage last used the image. That costs some parallelism but needs no further
      // tracking.
      b.srcStageMask = b.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
      b.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
      b.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
      // Naming the real old layout preserves the contents. Undefined would permit the driver to
      // throw them away, which is harmless just for a subresource that has never been written.
      b.oldLayout = current;
      b.newLayout = layout;
      b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
      b.image = image.image;
      // The full aspect mask is used even when a caller wants depth or stencil alone, since the
      // record keeps one layout for both.
      b.subresourceRange = {image.aspect, mip, 1, layer, 1};
      barriers.push_back(b);
      current = layout;
    }
}

void Executor::IssueBarriers(VkCommandBuffer cmd, const Barriers& barriers) {
  // Common when the subresources are already in the right layout; it saves recording a command
  // with nothing in it.
  if (barriers.empty()) return;
  VkDependencyInfo dep{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
  dep.imageMemoryBarrierCount = static_cast<uint32_t>(barriers.size());
  dep.pImageMemoryBarriers = barriers.data();
  vkCmdPipelineBarrier2(cmd, &dep);
}

// A volume has a single array layer, and its depth slices share one layout per mip. The view's
// slice range is therefore replaced by layer 0, count 1; used as it is, it could index past
// image.layouts.
void Executor::AddViewTransition(Barriers& barriers, const View& view, VkImageLayout layout) {
  auto* image = dynamic_cast<ImageBacking*>(view.resource_->gpu_.get());
  if (!image) return;
  const bool volume = view.resource_->dimension_ == ResourceDimension::Texture3D;
  AddTransition(barriers, *image, view.firstMip_, view.mips_, volume ? 0 : view.firstSlice_, volume ? 1 : view.slices_,
                layout);
}

void Executor::TransitionView(VkCommandBuffer cmd, const View& view, VkImageLayout layout) {
  Barriers barriers;
  AddViewTransition(barriers, view, layout);
  IssueBarriers(cmd, barriers);
}

// --- views, samplers, shaders ---
void Executor::CreateView(View& v, ObjectKind kind, uint32_t depthSliceFirst, uint32_t depthSlices) {
  std::lock_guard lock(mutex_);
  auto* image = dynamic_cast<ImageBacking*>(v.resource_->gpu_.get());
  // The texture has no image when its creation failed or it is a staging one. The view then gets
  // no backing either.
  if (!image) return;
  const bool depthResource = v.resource_->bindFlags_ & BIND_DEPTH_STENCIL;
  auto backing = std::make_unique<ViewBacking>();
  backing->executor = shared_from_this();
  backing->format = VulkanFormat(v.format_, depthResource);
  backing->shape = ShapeOfView(v.dimension_);
  VkImageViewCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
  info.image = image->image;
  info.format = backing->format;
  info.viewType = ViewTypeOf(v.dimension_);
  uint32_t firstLayer = v.firstSlice_, layers = v.slices_;
  // Depth slices come as separate parameters because a volume has no array layers of its own.
  // Slices 4 to 7 of a volume arrive as first 4, count 4, and become layers 4 to 7 of the 2D array
  // view.
  if (kind != ObjectKind::ShaderResourceView && v.dimension_ == ViewDimension::Texture3D) {
    info.viewType = VK_IMAGE_VIEW_TYPE_2D_ARRAY;  // render targets see depth slices as layers
    firstLayer = depthSliceFirst;
    layers = depthSlices;
  } else if (kind != ObjectKind::ShaderResourceView) {
    // A target view with several layers needs an array type. This also covers cube faces bound as
    // targets: six faces become a 2D array of six layers. A single layer keeps the type ViewTypeOf
    // gave.
    info.viewType = layers > 1 ? (v.dimension_ == ViewDimension::Texture1DArray ? VK_IMAGE_VIEW_TYPE_1D_ARRAY
                                                                                : VK_IMAGE_VIEW_TYPE_2D_ARRAY)
                               : info.viewType;
  }
  backing->aspect = AspectsOf(backing->format);
  // A view that shaders read must name depth or stencil, not both, while attachment views keep the
  // aspects of the format. The choice has to use v.format_, because backing->format is the same
  // for both kinds of read.
  if (kind == ObjectKind::ShaderResourceView && (backing->aspect & VK_IMAGE_ASPECT_DEPTH_BIT))
    backing->aspect = (v.format_ == F::X24_TYPELESS_G8_UINT || v.format_ == F::X32_TYPELESS_G8X24_UINT)
                          ? VK_IMAGE_ASPECT_STENCIL_BIT
                          : VK_IMAGE_ASPECT_DEPTH_BIT;
  if (v.format_ == F::A8_UNORM)
    info.components = {VK_COMPONENT_SWIZZLE_ZERO, VK_COMPONENT_SWIZZLE_ZERO, VK_COMPONENT_SWIZZLE_ZERO,
                       VK_COMPONENT_SWIZZLE_R};
  if (kind == ObjectKind::ShaderResourceView &&
      (v.format_ == F::B8G8R8X8_UNORM || v.format_ == F::B8G8R8X8_UNORM_SRGB))
    info.components.a = VK_COMPONENT_SWIZZLE_ONE;
  // These stencil formats carry their value in green, as their names show (X24 before G8), but
  // Vulkan returns stencil in red. The swizzle lets a shader that reads green find it.
  if (backing->aspect == VK_IMAGE_ASPECT_STENCIL_BIT) info.components.g = VK_COMPONENT_SWIZZLE_R;
  info.subresourceRange = {backing->aspect, v.firstMip_, v.mips_, firstLayer, layers};
  if (vkCreateImageView(device_, &info, nullptr, &backing->view) != VK_SUCCESS)
    return Note("a view of format " + std::to_string(static_cast<uint32_t>(v.format_)) + " could not be made");
  // With a single layer, the same texels can be seen as an array or as a plain texture. The second
  // view has the other type, so a shader that declares the opposite shape can still be given a
  // matching view. Multi-layer views have no plain equivalent.
  if (kind == ObjectKind::ShaderResourceView && layers == 1) {
    static constexpr std::pair<ImageShape, std::pair<ImageShape, VkImageViewType>> kTwins[] = {
        {ImageShape::Tex2D, {ImageShape::Tex2DArray, VK_IMAGE_VIEW_TYPE_2D_ARRAY}},
        {ImageShape::Tex2DArray, {ImageShape::Tex2D, VK_IMAGE_VIEW_TYPE_2D}},
        {ImageShape::Tex1D, {ImageShape::Tex1DArray, VK_IMAGE_VIEW_TYPE_1D_ARRAY}},
        {ImageShape::Tex1DArray, {ImageShape::Tex1D, VK_IMAGE_VIEW_TYPE_1D}}};
    for (const auto& [shape, twin] : kTwins) {
      if (shape != backing->shape) continue;
      info.viewType = twin.second;
      // twinShape is set only on success, so it tells whether the twin can be used. A failure here
      // does not fail the main view.
      if (vkCreateImageView(device_, &info, nullptr, &backing->twin) == VK_SUCCESS) backing->twinShape = twin.first;
    }
  }
  v.gpu_.reset(backing.release());
}

void Executor::CreateSampler(SamplerState& s) {
  std::lock_guard lock(mutex_);
  const SamplerDesc& d = s.desc();
  const auto f = static_cast<uint32_t>(d.filter);
  // The filter is a bit field: 0x01 is linear between mips, 0x04 linear magnification, 0x10 linear
  // minification, 0x40 anisotropic and 0x80 comparison. A value of 0x14 thus filters linearly
  // within a level and takes the nearest mip. Without the device feature the anisotropic bit is
  // ignored and the other bits decide.
  const bool anisotropic = (f & 0x40) && features_.samplerAnisotropy;
  VkSamplerCreateInfo info{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
  info.minFilter = (f & 0x10) || anisotropic ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
  info.magFilter = (f & 0x04) || anisotropic ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
  info.mipmapMode = (f & 0x01) || anisotropic ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
  info.addressModeU = AddressOf(d.addressU);
  info.addressModeV = AddressOf(d.addressV);
  info.addressModeW = AddressOf(d.addressW);
  const float bias = properties_.limits.maxSamplerLodBias;
  // Vulkan limits the bias to the device's range in both directions, so values outside it are cut,
  // not refused.
  info.mipLodBias = std::clamp(d.mipLODBias, -bias, bias);
  info.anisotropyEnable = anisotropic;
  info.maxAnisotropy = std::clamp(static_cast<float>(d.maxAnisotropy), 1.0f, properties_.limits.maxSamplerAnisotropy);
  info.compareEnable = (f & 0x80) != 0;
  // The comparison functions here count from 1 and Vulkan's from 0, in the same order: 1 becomes
  // 0, VK_COMPARE_OP_NEVER. The description must hold at least 1, or the unsigned subtraction
  // wraps.
  info.compareOp = static_cast<VkCompareOp>(static_cast<uint32_t>(d.comparisonFunc) - 1);
  info.minLod = d.minLOD;
  // Vulkan requires maxLod to be no less than minLod. With minLOD 2 and maxLOD 0 the result is 2,
  // which pins sampling to that level.
  info.maxLod = std::max(d.minLOD, std::min(d.maxLOD, VK_LOD_CLAMP_NONE));
  info.borderColor = BorderOf(d.borderColor);
  // The comparison (shadow) samplers filter depth: where depth cannot be
  // filtered linearly (lavapipe) they compare by point.
  if (info.compareEnable && !depthFilterLinear_) {
    info.minFilter = info.magFilter = VK_FILTER_NEAREST;
    info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    info.anisotropyEnable = VK_FALSE;
  }
  auto backing = std::make_unique<SamplerBacking>();
  backing->executor = shared_from_this();
  if (vkCreateSampler(device_, &info, nullptr, &backing->sampler) != VK_SUCCESS) return Note("vkCreateSampler failed");
  // Starts as the same handle and is replaced below only when the main sampler filters linearly
  // somewhere. Code that destroys the backing must allow for the two being equal.
  backing->point = backing->sampler;
  if (info.minFilter == VK_FILTER_LINEAR || info.magFilter == VK_FILTER_LINEAR ||
      info.mipmapMode == VK_SAMPLER_MIPMAP_MODE_LINEAR || info.anisotropyEnable) {
    // Depth formats cannot be filtered linearly everywhere (lavapipe): their
    // reads fall back to point filtering.
    info.minFilter = info.magFilter = VK_FILTER_NEAREST;
    info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    info.anisotropyEnable = VK_FALSE;
    vkCreateSampler(device_, &info, nullptr, &backing->point);
  }
  s.gpu_.reset(backing.release());
}

void Executor::CreateShader(Shader& s) {
  std::lock_guard lock(mutex_);
  // The driver gets the module DriverModule returns, while the hash and the reflection below work
  // on the original s.spirv_. Keep it that way, so that the hash does not depend on what
  // DriverModule does.
  const std::vector<uint32_t> module = DriverModule(s.spirv_);
  VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
  // Vulkan wants the size in bytes; the vector counts 32-bit words.
  info.codeSize = module.size() * 4;
  info.pCode = module.data();
  auto backing = std::make_unique<ShaderBacking>();
  backing->executor = shared_from_this();
  if (vkCreateShaderModule(device_, &info, nullptr, &backing->module) != VK_SUCCESS)
    return Note("the shader " + s.entry_ + " could not be made into a Vulkan module");
  backing->hash = SpirvHash(s.spirv_);
  backing->entry = ReflectEntryName(s.spirv_);
  backing->descriptors = ReflectDescriptors(s.spirv_);
  backing->samplerPairs = ReflectSamplerPairs(s.spirv_);
  if (s.stage_ == Stage::Vertex) backing->inputs = ReflectInputLocations(s.spirv_);
  // The map holds a plain pointer while the shader's gpu_ owns the object, so the entry must not
  // be used after the shader is gone. A later shader with identical SPIR-V replaces the entry.
  modules_[backing->hash] = backing.get();
  s.gpu_.reset(backing.release());
  // Runs last, once the new module is in modules_, so that listed work that refers to this shader
  // by hash can find it.
  if (!listed_.empty()) BuildListed();
}

// Builds zero-filled images with a view per shape, a zeroed buffer and a plain sampler, and keeps
// them in dummy_. It takes no lock itself and records into Uploads(), so the caller must have the
// command machinery ready.
void Executor::CreateDummies() {
  // One 1 x 1 image per dimension, six layers for the cube views.
  VkCommandBuffer cmd = Uploads();
  auto makeImage = [&](VkImageType type, uint32_t layers, VkImageCreateFlags flags) {
    VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    info.flags = flags;
    info.imageType = type;
    info.format = VK_FORMAT_R8G8B8A8_UNORM;
    info.extent = {1, 1, 1};
    info.mipLevels = 1;
    info.arrayLayers = layers;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    // A temporary backing, needed because Transition tracks layouts in one. The handle and its
    // memory move on to dummy_.images, which is where they have to be released from.
    ImageBacking image;
    vkCreateImage(device_, &info, nullptr, &image.image);
    VkMemoryRequirements needs;
    vkGetImageMemoryRequirements(device_, image.image, &needs);
    allocator_.Allocate(needs, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, image.memory);
    vkBindImageMemory(device_, image.image, image.memory.memory, image.memory.offset);
    image.aspect = VK_IMAGE_ASPECT_COLOR_BIT;
    image.layers = layers;
    image.layouts.assign(layers, VK_IMAGE_LAYOUT_UNDEFINED);
    Transition(cmd, image, 0, 1, 0, layers, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    const VkClearColorValue zero{};
    const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, layers};
    vkCmdClearColorImage(cmd, image.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1, &range);
    Transition(cmd, image, 0, 1, 0, layers, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    dummy_.images.emplace_back(image.image, image.memory);
    return image.image;
  };
  auto makeView = [&](VkImage image, VkImageViewType type, uint32_t layers, ImageShape shape) {
    VkImageViewCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    info.image = image;
    info.viewType = type;
    info.format = VK_FORMAT_R8G8B8A8_UNORM;
    info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, layers};
    vkCreateImageView(device_, &info, nullptr, &dummy_.views[shape]);
  };
  const VkImage one = makeImage(VK_IMAGE_TYPE_1D, 1, 0);
  makeView(one, VK_IMAGE_VIEW_TYPE_1D, 1, ImageShape::Tex1D);
  makeView(one, VK_IMAGE_VIEW_TYPE_1D_ARRAY, 1, ImageShape::Tex1DArray);
  // One six-layer image serves the 2D, 2D array, cube and cube array views. Six layers and the
  // cube flag are what Vulkan asks of an image behind a cube view.
  const VkImage two = makeImage(VK_IMAGE_TYPE_2D, 6, VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT);
  makeView(two, VK_IMAGE_VIEW_TYPE_2D, 1, ImageShape::Tex2D);
  makeView(two, VK_IMAGE_VIEW_TYPE_2D_ARRAY, 1, ImageShape::Tex2DArray);
  makeView(two, VK_IMAGE_VIEW_TYPE_CUBE, 6, ImageShape::Cube);
  // Cube array views need a device feature. Without it the map has no entry and DummyView returns
  // a null handle for that shape.
  if (features_.imageCubeArray) makeView(two, VK_IMAGE_VIEW_TYPE_CUBE_ARRAY, 6, ImageShape::CubeArray);
  makeView(makeImage(VK_IMAGE_TYPE_3D, 1, 0), VK_IMAGE_VIEW_TYPE_3D, 1, ImageShape::Tex3D);
  dummy_.buffer = MakeBuffer(kMaxConstantBufferBytes, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT |
                             VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                             VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, dummy_.bufferMemory);
  // A new buffer's contents are undefined, so it is filled with zeros on the GPU; the transfer
  // usage above is there for this.
  vkCmdFillBuffer(cmd, dummy_.buffer, 0, VK_WHOLE_SIZE, 0);
  VkSamplerCreateInfo sampler{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
  sampler.addressModeU = sampler.addressModeV = sampler.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  sampler.maxLod = VK_LOD_CLAMP_NONE;
  vkCreateSampler(device_, &sampler, nullptr, &dummy_.sampler);
}

// Looks the shape up without adding an entry. Callers must handle VK_NULL_HANDLE, which comes back
// for ImageShape::None as well as for shapes the device cannot view.
VkImageView Executor::DummyView(ImageShape shape) {
  auto it = dummy_.views.find(shape);
  return it == dummy_.views.end() ? VK_NULL_HANDLE : it->second;
}

// --- copies, clears, mips, maps ---
void Executor::Copy(Resource& dst, Resource& src) {
  std::lock_guard lock(mutex_);
  // A buffer copy uploads the destination's own CPU bytes, so the CPU side of the copy must
  // already have been made when this runs.
  if (dst.dimension_ == ResourceDimension::Buffer) {
    UploadBuffer(static_cast<Buffer&>(dst), 0, static_cast<uint32_t>(dst.subresources_[0].bytes.size()));
    return;
  }
  auto* srcImage = dynamic_cast<ImageBacking*>(src.gpu_.get());
  auto* dstImage = dynamic_cast<ImageBacking*>(dst.gpu_.get());
  auto* srcStaging = dynamic_cast<StagingBacking*>(src.gpu_.get());
  auto* dstStaging = dynamic_cast<StagingBacking*>(dst.gpu_.get());
  // The source may have a read-back under way, and its CPU bytes are stale until that lands. This
  // stands before EndRendering and Commands() because SyncStaging may submit the current commands.
  if (srcStaging) SyncStaging(src);
  if (!srcImage && !dstImage) {
    if (dstStaging) dstStaging->pendingSubmit = 0;  // the CPU copy the context makes wins over any read-back
    return;
  }
  EndRendering();
  VkCommandBuffer cmd = Commands();
  if (clock_.active) ++TimedPass().copies;
  // Both sides are indexed by the same i, so the two resources must have equal mip and layer
  // counts. Each subresource is copied whole.
  for (uint32_t i = 0; i < dst.subresources_.size(); ++i) {
    const auto& s = src.subresources_[i];
    if (srcImage && dstImage) {
      const uint32_t mip = i % dstImage->mips, layer = i / dstImage->mips;
      Transition(cmd, *srcImage, mip, 1, layer, 1, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
      Transition(cmd, *dstImage, mip, 1, layer, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
      VkImageCopy region{};
      region.srcSubresource = {srcImage->aspect, mip, layer, 1};
      region.dstSubresource = {dstImage->aspect, mip, layer, 1};
      region.extent = {std::max(1u, srcImage->extent.width >> mip), std::max(1u, srcImage->extent.height >> mip),
                       std::max(1u, srcImage->extent.depth >> mip)};
      vkCmdCopyImage(cmd, srcImage->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, dstImage->image,
                     VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    } else if (srcImage && dstStaging) {
      const uint32_t mip = i % srcImage->mips, layer = i / srcImage->mips;
      Transition(cmd, *srcImage, mip, 1, layer, 1, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
      const uint32_t block = BlockBytes(src.format_) ? 4 : 1;
      VkBufferImageCopy region{};
      region.bufferOffset = dstStaging->offsets[i];
      // Vulkan wants the row length in texels, so the byte pitch is converted. For BC1, a pitch of
      // 512 gives 512 * 4 / 8 = 256 texels; for a 4-byte format, 1024 * 1 / 4 = 256. Depth-stencil
      // areas are tight and keep zero.
      if (!dstStaging->depthStencil)
        region.bufferRowLength = static_cast<uint32_t>(
            uint64_t{s.rowPitch} * block /
            std::max<uint64_t>(1, BlockBytes(src.format_) ? BlockBytes(src.format_) : BitsPerPixel(src.format_) / 8));
      region.imageSubresource = {srcImage->aspect & ~VkImageAspectFlags{VK_IMAGE_ASPECT_STENCIL_BIT}, mip, layer, 1};
      region.imageExtent = {std::max(1u, srcImage->extent.width >> mip), std::max(1u, srcImage->extent.height >> mip),
                            std::max(1u, srcImage->extent.depth >> mip)};
      vkCmdCopyImageToBuffer(cmd, srcImage->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, dstStaging->buffer, 1,
                             &region);
      // The stencil aspect needs a copy of its own, one byte per texel, into the second area that
      // CreateTexture set aside.
      if (dstStaging->depthStencil && (srcImage->aspect & VK_IMAGE_ASPECT_STENCIL_BIT)) {
        region.bufferOffset = dstStaging->stencilOffsets[i];
        region.imageSubresource.aspectMask = VK_IMAGE_ASPECT_STENCIL_BIT;
        vkCmdCopyImageToBuffer(cmd, srcImage->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, dstStaging->buffer, 1,
                               &region);
      }
      // The number the commands now being recorded will get when they are submitted. SyncStaging
      // compares it with submissions_ to see whether it must submit, or just wait.
      dstStaging->pendingSubmit = submissions_ + 1;
    } else if (dstImage) {
      // From CPU memory (a staging or dynamic texture).
      const Box whole{0, 0, 0, s.width, s.height, s.depth};
      const Bytes& texels = src.subresources_[i].Texels();
      UploadImage(cmd, *dstImage, i, texels.data(), s.rowPitch, s.depthPitch, src.format_, whole);
    }
  }
  MemoryBarrier(cmd);
}

// Same cases as Copy, but for a box and one subresource on each side. Coordinates are in texels,
// and for block-compressed formats they must fall on 4 x 4 block boundaries.
void Executor::CopyRegion(Resource& dst, uint32_t dstSub, uint32_t x, uint32_t y, uint32_t z, Resource& src,
                          uint32_t srcSub, const Box& box) {
  std::lock_guard lock(mutex_);
  auto* srcImage = dynamic_cast<ImageBacking*>(src.gpu_.get());
  auto* dstImage = dynamic_cast<ImageBacking*>(dst.gpu_.get());
  auto* dstStaging = dynamic_cast<StagingBacking*>(dst.gpu_.get());
  // Past this line a staging destination implies an image source, since a resource holds one
  // backing. The last branch relies on that when it uses srcImage unchecked.
  if (!srcImage && !dstImage) return;
  if (dynamic_cast<StagingBacking*>(src.gpu_.get())) SyncStaging(src);
  if (dstStaging) {
    // Into a staging texture: its buffer takes the CPU memory first, so the
    // read-back keeps what lies outside the box.
    SyncStaging(dst);
    for (uint32_t i = 0; i < dst.subresources_.size(); ++i) {
      Bytes& bytes = dst.subresources_[i].Texels();
      std::memcpy(dstStaging->memory.mapped + dstStaging->offsets[i], bytes.data(), bytes.size());
    }
  }
  EndRendering();
  VkCommandBuffer cmd = Commands();
  if (clock_.active) ++TimedPass().copies;
  const VkExtent3D extent{box.right - box.left, box.bottom - box.top, box.back - box.front};
  const VkOffset3D to{static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(z)};
  const VkOffset3D from{static_cast<int32_t>(box.left), static_cast<int32_t>(box.top), static_cast<int32_t>(box.front)};
  if (srcImage && dstImage) {
    const uint32_t srcMip = srcSub % srcImage->mips, srcLayer = srcSub / srcImage->mips;
    const uint32_t dstMip = dstSub % dstImage->mips, dstLayer = dstSub / dstImage->mips;
    Transition(cmd, *srcImage, srcMip, 1, srcLayer, 1, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    Transition(cmd, *dstImage, dstMip, 1, dstLayer, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    VkImageCopy region{};
    region.srcSubresource = {srcImage->aspect, srcMip, srcLayer, 1};
    region.dstSubresource = {dstImage->aspect, dstMip, dstLayer, 1};
    region.srcOffset = from;
    region.dstOffset = to;
    region.extent = extent;
    vkCmdCopyImage(cmd, srcImage->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, dstImage->image,
                   VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
  } else if (dstImage) {
    // From CPU memory: the box's rows as the source lays them out.
    const auto& s = src.subresources_[srcSub];
    const uint32_t block = BlockBytes(src.format_) ? 4 : 1;
    const Bytes& texels = src.subresources_[srcSub].Texels();
    // Steps to the slice, then the row, then the column. For BC1 with top 8 and left 8, that is 8
    // / 4 = 2 block rows down and 2 blocks, 16 bytes, along. UploadImage then needs only the
    // source's own pitches.
    const uint8_t* first = texels.data() + box.front * uint64_t{s.depthPitch} + box.top / block * uint64_t{s.rowPitch} +
                           GetSurfaceInfo(src.format_, box.left, 1).rowBytes;
    UploadImage(cmd, *dstImage, dstSub, first, s.rowPitch, s.depthPitch, src.format_,
                Box{x, y, z, x + extent.width, y + extent.height, z + extent.depth});
  } else if (dstStaging) {
    const auto& d = dst.subresources_[dstSub];
    const uint32_t mip = srcSub % srcImage->mips, layer = srcSub / srcImage->mips;
    Transition(cmd, *srcImage, mip, 1, layer, 1, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    const uint32_t block = BlockBytes(src.format_) ? 4 : 1;
    const uint64_t texelBytes = BlockBytes(src.format_) ? BlockBytes(src.format_) : BitsPerPixel(src.format_) / 8;
    VkBufferImageCopy region{};
    // The same stepping as for a CPU source, applied to the destination: the subresource's area,
    // then slice z, row y and column x.
    region.bufferOffset = dstStaging->offsets[dstSub] + z * uint64_t{d.depthPitch} + y / block * uint64_t{d.rowPitch} +
                          GetSurfaceInfo(dst.format_, x, 1).rowBytes;
    region.bufferRowLength = static_cast<uint32_t>(uint64_t{d.rowPitch} * block / std::max<uint64_t>(1, texelBytes));
    // Gives the height of a whole slice in the buffer. Without it Vulkan would pack the slices of
    // a deep box by the box's height and put later slices in the wrong place.
    region.bufferImageHeight = d.height;
    region.imageSubresource = {srcImage->aspect, mip, layer, 1};
    region.imageOffset = from;
    region.imageExtent = extent;
    vkCmdCopyImageToBuffer(cmd, srcImage->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, dstStaging->buffer, 1,
                           &region);
    dstStaging->pendingSubmit = submissions_ + 1;
  }
  MemoryBarrier(cmd);
}

void Executor::ReadyForCpu(Resource& r) {
  std::lock_guard lock(mutex_);
  SyncStaging(r);
}

// Brings a finished read-back into the CPU bytes. It needs mutex_ held, which is why ReadyForCpu
// exists as the locking way in. With nothing pending it returns at once, so repeated calls are
// cheap.
void Executor::SyncStaging(Resource& r) {
  auto* staging = dynamic_cast<StagingBacking*>(r.gpu_.get());
  if (!staging || !staging->pendingSubmit) return;
  // A number above submissions_ means the copy is still being recorded and has to be submitted
  // first; the mapping is read right after, so that call must also wait. Otherwise the wait is on
  // fences of frames at or past that number: for pending 7, a frame slot reused for submission 9
  // still serves, as it finishes later.
  if (staging->pendingSubmit > submissions_) Submit(true);
  else
    for (Frame& f : frames_)
      if (f.submission >= staging->pendingSubmit) vkWaitForFences(device_, 1, &f.fence, VK_TRUE, UINT64_MAX);
  for (uint32_t i = 0; i < r.subresources_.size(); ++i) {
    auto& s = r.subresources_[i];
    s.fillBytes = 0;
    s.bytes.resize(s.Size());
    const uint8_t* from = staging->memory.mapped + staging->offsets[i];
    if (!staging->depthStencil) {
      std::memcpy(s.bytes.data(), from, s.Size());
      continue;
    }
    // D24S8: depth in the low 24 bits, stencil above; D32S8X24: the float,
    // then the stencil byte and three unused ones.
    const uint8_t* stencil = staging->memory.mapped + staging->stencilOffsets[i];
    const bool wide = TypelessOf(r.format_) == F::R32G8X24_TYPELESS;
    const uint64_t texels = uint64_t{s.width} * s.height * s.depth;
    for (uint64_t t = 0; t < texels; ++t) {
      uint8_t* to = s.bytes.data() + t * (wide ? 8 : 4);
      // The depth copy fills four bytes per texel, and in the 24-bit case its top byte is
      // undefined. Stencil must be written afterwards so that it replaces that byte. Texel 3 of
      // the wide format goes to byte 24, from depth byte 12 and stencil byte 3.
      std::memcpy(to, from + t * 4, 4);
      if (wide) {
        to[4] = stencil[t];
        to[5] = to[6] = to[7] = 0;
      } else {
        to[3] = stencil[t];
      }
    }
  }
  // Cleared last, once the CPU bytes are complete, so that later reads and CPU writes are not
  // overwritten by the same read-back.
  staging->pendingSubmit = 0;
}

// Sends what the CPU wrote while the resource was mapped. The buffer branch returns before the
// lock because BufferChanged takes mutex_ itself.
void Executor::AfterUnmap(Resource& r, uint32_t subresource) {
  if (r.dimension_ == ResourceDimension::Buffer) {
    auto& b = static_cast<Buffer&>(r);
    return BufferChanged(b, 0, static_cast<uint32_t>(b.subresources_[0].bytes.size()));
  }
  std::lock_guard lock(mutex_);
  auto* image = dynamic_cast<ImageBacking*>(r.gpu_.get());
  if (!image) return;
  EndRendering();
  auto& s = r.subresources_[subresource];
  // The whole subresource is uploaded, whatever part was written, since nothing here records the
  // changed area.
  UploadImage(Commands(), *image, subresource, s.Texels().data(), s.rowPitch, s.depthPitch, r.format_,
              Box{0, 0, 0, s.width, s.height, s.depth});
}

void Executor::GenerateMips(ShaderResourceView& view) {
  std::lock_guard lock(mutex_);
  auto* image = dynamic_cast<ImageBacking*>(view.resource_->gpu_.get());
  if (!image) return;
  // Leaves the lower levels with what they held before; the note is the only sign.
  if (!image->blit)
    return Note("format " + std::to_string(static_cast<uint32_t>(view.format_)) +
                " cannot be blitted on this Vulkan device: its mips are not made");
  EndRendering();
  VkCommandBuffer cmd = Commands();
  const bool volume = view.resource_->dimension_ == ResourceDimension::Texture3D;
  const uint32_t firstLayer = volume ? 0 : view.firstSlice_, layers = volume ? 1 : view.slices_;
  // Each level is made from the one just written, so the order must run from large to small. The
  // view's first mip is the source and is not changed; a view with one mip does no work.
  for (uint32_t mip = view.firstMip_ + 1; mip < view.firstMip_ + view.mips_; ++mip) {
    // For levels after the first pass this turns the previous destination into a source, and its
    // barrier makes the blit just recorded finish before it is read.
    Transition(cmd, *image, mip - 1, 1, firstLayer, layers, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    Transition(cmd, *image, mip, 1, firstLayer, layers, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    // Each side halves on its own and stops at 1: level 7 of a 256 x 64 image is 2 x 1.
    auto size = [&](uint32_t level) {
      return VkOffset3D{static_cast<int32_t>(std::max(1u, image->extent.width >> level)),
                        static_cast<int32_t>(std::max(1u, image->extent.height >> level)),
                        static_cast<int32_t>(std::max(1u, image->extent.depth >> level))};
    };
    VkImageBlit blit{};
    blit.srcSubresource = {image->aspect, mip - 1, firstLayer, layers};
    blit.srcOffsets[1] = size(mip - 1);
    blit.dstSubresource = {image->aspect, mip, firstLayer, layers};
    blit.dstOffsets[1] = size(mip);
    vkCmdBlitImage(cmd, image->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, image->image,
                   VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit,
                   image->filterLinear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST);
  }
  MemoryBarrier(cmd);
}

void Executor::ClearColor(RenderTargetView& view, const float color[4]) {
  std::lock_guard lock(mutex_);
  auto* image = dynamic_cast<ImageBacking*>(view.resource_->gpu_.get());
  if (!image) return;
  EndRendering();
  VkCommandBuffer cmd = Commands();
  TransitionView(cmd, view, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  VkClearColorValue value{};
  // Vulkan encodes clear values by the image's format, not the view's. An sRGB image is encoded by
  // the driver and must not be encoded twice; an R8G8B8A8_TYPELESS image was made as UNORM, so its
  // sRGB view needs the encoding done here.
  const bool srgbView = IsSrgb(view.format_) && VulkanFormat(view.resource_->format_, false) != VulkanFormat(view.format_, false);
  for (int c = 0; c < 4; ++c) {
    // The image clears in its own format; a sRGB view of a plain image encodes first.
    value.float32[c] = srgbView && c < 3 ? LinearToSrgb(color[c]) : color[c];
    // value is a union, so this overwrites the float just stored in the same slot. Going through a
    // signed 64-bit integer keeps negatives: -1 becomes 0xFFFFFFFF, the right bits for a signed
    // format too.
    if (IsIntegerFormat(view.format_)) value.uint32[c] = static_cast<uint32_t>(static_cast<int64_t>(color[c]));
  }
  const bool volume = view.resource_->dimension_ == ResourceDimension::Texture3D;
  const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, view.firstMip_, 1, volume ? 0 : view.firstSlice_,
                                      volume ? 1 : view.slices_};
  if (clock_.active) ++TimedPass().clears;
  vkCmdClearColorImage(cmd, image->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &value, 1, &range);
}

void Executor::ClearDepthStencil(DepthStencilView& view, uint32_t flags, float depth, uint8_t stencil) {
  std::lock_guard lock(mutex_);
  auto* image = dynamic_cast<ImageBacking*>(view.resource_->gpu_.get());
  if (!image) return;
  VkImageAspectFlags aspects = 0;
  if (flags & CLEAR_DEPTH) aspects |= VK_IMAGE_ASPECT_DEPTH_BIT;
  if (flags & CLEAR_STENCIL) aspects |= VK_IMAGE_ASPECT_STENCIL_BIT;
  // Drops aspects the image lacks. Clearing stencil on a D32_SFLOAT image leaves nothing, and the
  // return below then comes before the rendering pass is ended for no purpose.
  aspects &= image->aspect;
  if (!aspects) return;
  EndRendering();
  VkCommandBuffer cmd = Commands();
  TransitionView(cmd, view, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  // Vulkan requires clear depths between 0 and 1, so the value is clamped. The range names just
  // the requested aspects, so clearing depth keeps the stencil values, although the transition
  // covers both.
  const VkClearDepthStencilValue value{std::clamp(depth, 0.0f, 1.0f), stencil};
  const VkImageSubresourceRange range{aspects, view.firstMip_, 1, view.firstSlice_, view.slices_};
  if (clock_.active) ++TimedPass().clears;
  vkCmdClearDepthStencilImage(cmd, image->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &value, 1, &range);
}

}  // namespace gpu::exec
