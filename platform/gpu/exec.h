#pragma once
// The executor: what carries the accepted calls of an execute-mode device
// out on Vulkan 1.3. Inside the layer only (the device, its context and its
// swap chain call it); callers see the Direct3D-shaped calls alone.
//
// Every buffer keeps its CPU memory (the record's checks read it), and the
// GPU side follows it: constant and dynamic buffers are uploaded into the
// frame's ring when a draw first needs their current contents, other
// buffers have a VkBuffer that copies keep in step. Textures live on the GPU
// (staging textures keep their CPU memory and are filled by a read-back).
// Commands go into one command buffer per frame, 3 frames in flight;
// initial data goes into an upload command buffer submitted just before.
#include <vulkan/vulkan.h>

#include <array>
#include <chrono>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gpu/backing.h"
#include "platform/gpu/context.h"
#include "platform/gpu/device.h"
#include "platform/gpu/frame_timing.h"
#include "platform/gpu/spirv.h"

namespace gpu::exec {

// A piece of device memory from the sub-allocator.
struct Allocation {
  VkDeviceMemory memory = VK_NULL_HANDLE;
  VkDeviceSize offset = 0, size = 0;
  uint8_t* mapped = nullptr;  // host-visible memory, mapped for good
  uint32_t type = 0;
  int block = -1;             // -1: a dedicated allocation
};

// Blocks of 64 MB per memory type, carved first-fit; large requests get a
// memory object of their own.
class MemoryAllocator {
 public:
  void Init(VkPhysicalDevice physical, VkDevice device);
  void Release();
  bool Allocate(const VkMemoryRequirements& needs, VkMemoryPropertyFlags wanted, Allocation& out);
  void Free(const Allocation& allocation);

 private:
  struct Block {
    VkDeviceMemory memory = VK_NULL_HANDLE;
    uint32_t type = 0;
    uint8_t* mapped = nullptr;
    std::map<VkDeviceSize, VkDeviceSize> free;  // offset -> size
  };
  VkDevice device_ = VK_NULL_HANDLE;
  VkPhysicalDeviceMemoryProperties properties_{};
  std::vector<Block> blocks_;
};

struct Backing {
  std::shared_ptr<Executor> executor;
  virtual ~Backing() = default;
};

struct BufferBacking : Backing {
  VkBuffer buffer = VK_NULL_HANDLE;  // null for versioned buffers
  Allocation memory;
  bool versioned = false;  // constant and dynamic buffers: uploaded into the ring
  uint64_t epoch = 0;      // the ring epoch of the current version; 0 for none
  VkBuffer ringBuffer = VK_NULL_HANDLE;
  VkDeviceSize ringOffset = 0;
};

struct ImageBacking : Backing {
  VkImage image = VK_NULL_HANDLE;
  Allocation memory;
  VkFormat format = VK_FORMAT_UNDEFINED;
  VkImageAspectFlags aspect = 0;
  VkExtent3D extent{};
  uint32_t mips = 1, layers = 1;
  std::vector<VkImageLayout> layouts;  // per subresource (mip + layer x mips)
  bool filterLinear = false;           // the format can be filtered linearly
  bool blit = false;                   // and blitted, for mips
};

// A staging resource's read-back target: its subresources packed as the
// CPU memory lays them out.
struct StagingBacking : Backing {
  VkBuffer buffer = VK_NULL_HANDLE;
  Allocation memory;
  std::vector<VkDeviceSize> offsets;  // per subresource
  // Depth-stencil formats come back as two planes (depth in 4 bytes a
  // texel, stencil in 1) that the read-back packs as Direct3D lays them.
  bool depthStencil = false;
  std::vector<VkDeviceSize> stencilOffsets;
  uint64_t pendingSubmit = 0;  // the submission that fills it; 0 when read
};

struct ViewBacking : Backing {
  VkImageView view = VK_NULL_HANDLE;
  VkFormat format = VK_FORMAT_UNDEFINED;
  VkImageAspectFlags aspect = 0;
  ImageShape shape = ImageShape::None;
  // A one-slice view also read as an array of one (or the other way round),
  // as Direct3D hardware lets a shader do.
  VkImageView twin = VK_NULL_HANDLE;
  ImageShape twinShape = ImageShape::None;
};

struct SamplerBacking : Backing {
  VkSampler sampler = VK_NULL_HANDLE;
  VkSampler point = VK_NULL_HANDLE;  // the same with point filtering, for formats that cannot filter
};

struct ShaderBacking : Backing {
  VkShaderModule module = VK_NULL_HANDLE;
  uint64_t hash = 0;  // of the SPIR-V: the same shader in every run
  std::string entry;  // the module's entry point
  std::vector<DescriptorBinding> descriptors;
  std::vector<InputLocation> inputs;
  std::vector<SamplerPair> samplerPairs;
};

// What a pipeline is made of, by content rather than by object, so that
// the same pipeline is known again in another run.
struct PipelineDesc {
  std::array<ShaderBacking*, kStageCount> shaders{};  // null for an empty stage
  std::array<uint64_t, kStageCount> hashes{};        // their SPIR-V's; 0 for none
  std::vector<InputLayout::Element> elements;
  Topology topology = Topology::Undefined;
  RasterizerDesc raster;
  BlendDesc blend;
  DepthStencilDesc depthStencil;
  std::array<VkFormat, kRenderTargetSlots> targets{};
  VkFormat depth = VK_FORMAT_UNDEFINED;
  uint32_t sampleMask = 0xFFFFFFFFu;

  std::string Line() const;  // all of it but the shaders, as one line of text
  static bool Parse(const std::string& line, PipelineDesc& out);
};

class Executor : public std::enable_shared_from_this<Executor> {
 public:
  // Nothing, with `why` set, when there is no Vulkan 1.3 device with the
  // features the layer needs.
  static std::shared_ptr<Executor> Create(std::string& why);
  ~Executor();

  // --- objects (any thread) ---
  void CreateBuffer(Buffer& buffer);  // after the CPU memory holds the initial data
  void CreateTexture(Resource& texture, uint32_t width, uint32_t height, uint32_t depth,
                     const SubresourceData* initial);
  void CreateView(View& view, ObjectKind kind, uint32_t depthSliceFirst, uint32_t depthSlices);
  void CreateSampler(SamplerState& sampler);
  void CreateShader(Shader& shader);
  void Retire(Backing& backing);  // from a backing's destructor

  // Whether a resource lives on the GPU (its CPU memory is then not kept).
  static bool Resident(const Resource& resource);

  // --- context (the rendering thread) ---
  void Draw(DeviceContext& context, const DrawCall& draw);
  void ClearColor(RenderTargetView& view, const float color[4]);
  void ClearDepthStencil(DepthStencilView& view, uint32_t flags, float depth, uint8_t stencil);
  void Copy(Resource& destination, Resource& source);
  // A box of a texture's subresource to (x, y, z) of another's, one side at
  // least on the GPU; the context has checked both.
  void CopyRegion(Resource& destination, uint32_t destinationSubresource, uint32_t x, uint32_t y, uint32_t z,
                  Resource& source, uint32_t sourceSubresource, const Box& box);
  // A buffer's CPU memory changed in [begin, end).
  void BufferChanged(Buffer& buffer, uint32_t begin, uint32_t end);
  void UpdateTexture(Resource& texture, uint32_t subresource, const Box& box, const void* data, uint64_t rowPitch,
                     uint64_t slicePitch);
  // Before the CPU reads or writes a staging texture: its CPU memory gets
  // what the GPU copies into it left there (waiting for them).
  void ReadyForCpu(Resource& resource);
  void AfterUnmap(Resource& resource, uint32_t subresource);
  void GenerateMips(ShaderResourceView& view);
  // The frame ends: the back buffer is kept for ReadPresented and, with a
  // target, stretched into the target's window.
  struct PresentTarget {
    uint32_t surface = 0;   // from AttachSurface
    VkExtent2D extent{};    // the window's drawable size; 0 x 0 while minimised
    bool vsync = false;     // wait for the vertical blank (FIFO), else mailbox or immediate
  };
  void Present(Texture2D& backBuffer, const PresentTarget* target);
  // The last presented back buffer as RGBA, 8 bits a channel.
  bool ReadPresented(std::vector<uint8_t>& rgba, uint32_t& width, uint32_t& height);
  // The context's innermost open event is now `pass` (frame_timing.h).
  void PassChanged(const std::string& pass);

  // --- window surfaces (the rendering thread) ---
  VkInstance Instance() const { return instance_; }
  // Takes a surface made on Instance() for a window; its id, or 0 (the
  // surface destroyed) when the device cannot present to it, with `why`.
  uint32_t AttachSurface(VkSurfaceKHR surface, std::string& why);
  // Its swapchain and the surface go, before their window does.
  void DetachSurface(uint32_t surface);

 private:
  struct Frame {
    VkCommandBuffer uploads = VK_NULL_HANDLE, commands = VK_NULL_HANDLE;
    bool uploadsUsed = false;
    VkFence fence = VK_NULL_HANDLE;
    uint64_t submission = 0;  // the submission that used it last
    struct Chunk {
      VkBuffer buffer = VK_NULL_HANDLE;
      Allocation memory;
      VkDeviceSize used = 0;
    };
    std::vector<Chunk> ring;
    std::vector<VkDescriptorPool> pools;
    size_t poolInUse = 0;
    std::vector<std::function<void()>> retired;
    VkBuffer readback = VK_NULL_HANDLE;  // the presented back buffer
    Allocation readbackMemory;
    VkDeviceSize readbackSize = 0;
  };
  // A window's swapchain, rebuilt when the window's size or the wanted
  // present mode changes, or when it goes out of date.
  struct Presenter {
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    VkFormat format = VK_FORMAT_UNDEFINED;
    VkExtent2D extent{};
    VkPresentModeKHR mode = VK_PRESENT_MODE_FIFO_KHR;
    std::vector<VkImage> images;
    std::vector<VkSemaphore> rendered;         // per image: its blit is done, it may be shown
    std::array<VkSemaphore, 3> acquired{};     // per frame in flight: its image may be written
    bool stale = false;                        // out of date: rebuilt before its next use
  };
  struct RingSpan {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceSize offset = 0;
    uint8_t* data = nullptr;
  };
  struct PipelineKey {
    std::array<uint32_t, kStageCount> shaders{};
    uint32_t layout = 0, rasterizer = 0, blend = 0, depthStencil = 0;
    Topology topology = Topology::Undefined;
    std::array<VkFormat, kRenderTargetSlots> targets{};
    VkFormat depth = VK_FORMAT_UNDEFINED;
    uint32_t sampleMask = 0;
    auto operator<=>(const PipelineKey&) const = default;
  };
  struct SetEntry {
    DescriptorBinding binding;
    Stage stage;                // whose slots fill it
    VkShaderStageFlags stages;  // the stages that declare it
  };
  struct SetInfo {
    uint32_t set = 0;
    VkDescriptorSetLayout layout = VK_NULL_HANDLE;
    std::vector<SetEntry> entries;
  };
  struct Pipeline {
    VkPipeline pipeline = VK_NULL_HANDLE;  // null when it could not be built
    VkPipelineLayout layout = VK_NULL_HANDLE;
    std::vector<SetInfo> sets;
    std::vector<uint32_t> vertexSlots;  // the input slots it reads
  };
  // The frame being timed pass by pass (frame_timing.h).
  struct PassClock {
    bool active = false;
    size_t pass = 0;  // the open pass's entry in `frame`
    bool work = false;  // device work recorded since `since`
    std::chrono::steady_clock::time_point since;
    FrameTime frame;
  };
  struct Rendering {
    bool active = false;
    std::array<VkImageView, kRenderTargetSlots> colors{};
    VkImageView depth = VK_NULL_HANDLE;
  };

  Executor() = default;
  bool Init(std::string& why);

  // All below run with mutex_ held.
  Frame& Current() { return frames_[frameIndex_]; }
  VkCommandBuffer Commands();
  VkCommandBuffer Uploads();
  RingSpan RingAllocate(VkDeviceSize bytes, VkDeviceSize alignment);
  void EndRendering();
  // Ends and submits the frame's command buffers; with a presenter, the
  // submission waits for its acquired image and the image is then shown.
  struct PresentWork {
    Presenter* presenter = nullptr;
    uint32_t image = 0;
  };
  void Submit(bool wait, const PresentWork& present);
  void Submit(bool wait);
  // The presenter's swapchain for the extent and mode; false when there is
  // none to be had now (a minimised window).
  bool BuildSwapchain(Presenter& presenter, VkExtent2D extent, VkPresentModeKHR mode);
  void DestroySwapchain(Presenter& presenter);
  VkPresentModeKHR PresentModeFor(const Presenter& presenter, bool vsync) const;
  // Records the stretch of the back buffer into an acquired image of the
  // target's swapchain; false when nothing is to be shown this frame.
  bool RecordPresent(VkCommandBuffer cmd, ImageBacking& back, const PresentTarget& target, PresentWork& work);
  void BeginFrame();
  void RunRetired(Frame& frame);
  // Frame timing: the open pass's work submitted and waited for, and the
  // entry of a pass.
  void ClosePass();
  PassTime& TimedPass() { return clock_.frame.passes[clock_.pass]; }
  void EnterPass(const std::string& pass);
  static bool TimingRequested();  // once per request
  void BeginTimedFrame();
  void EndTimedFrame(std::chrono::steady_clock::time_point presentStart);
  void Transition(VkCommandBuffer cmd, ImageBacking& image, uint32_t firstMip, uint32_t mips, uint32_t firstLayer,
                  uint32_t layers, VkImageLayout layout);
  void TransitionView(VkCommandBuffer cmd, const View& view, VkImageLayout layout);
  // Layout changes gathered and issued as one barrier: on a CPU device each
  // barrier waits for all the work before it.
  using Barriers = std::vector<VkImageMemoryBarrier2>;
  void AddTransition(Barriers& barriers, ImageBacking& image, uint32_t firstMip, uint32_t mips, uint32_t firstLayer,
                     uint32_t layers, VkImageLayout layout);
  void AddViewTransition(Barriers& barriers, const View& view, VkImageLayout layout);
  void IssueBarriers(VkCommandBuffer cmd, const Barriers& barriers);
  void MemoryBarrier(VkCommandBuffer cmd);
  void UploadImage(VkCommandBuffer cmd, ImageBacking& image, uint32_t subresource, const uint8_t* data,
                   uint64_t rowPitch, uint64_t slicePitch, Format format, const Box& box);
  bool BufferBinding(Buffer& buffer, VkBuffer& handle, VkDeviceSize& offset);
  Pipeline& PipelineFor(DeviceContext& context, const DrawCall& draw);
  bool BuildPipeline(const PipelineDesc& desc, Pipeline& out, std::string& why);
  // Builds the listed pipelines whose shaders all exist now.
  void BuildListed();
  void LoadPipelineList();
  VkDescriptorSetLayout SetLayout(const std::vector<SetEntry>& entries);
  VkDescriptorSet AllocateSet(VkDescriptorSetLayout layout);
  // False when the descriptor sets cannot be had.
  bool BindDescriptors(VkCommandBuffer cmd, DeviceContext& context, const Pipeline& pipeline);
  // The view a draw samples in a slot: the bound one when it fits the
  // shader and is no target of the draw, else null (the slot reads zero).
  ShaderResourceView* SampledView(DeviceContext& context, Stage stage, uint32_t slot, ImageShape shape,
                                  VkImageView* handle = nullptr);
  void UploadBuffer(Buffer& buffer, uint32_t begin, uint32_t end);
  // A staging texture's CPU memory gets what copies into it left there.
  void SyncStaging(Resource& resource);
  void CreateDummies();
  VkImageView DummyView(ImageShape shape);
  VkBuffer MakeBuffer(VkDeviceSize size, VkBufferUsageFlags usage, VkMemoryPropertyFlags memory, Allocation& out);
  void Note(const std::string& line);  // one stderr line per distinct problem

  std::mutex mutex_;
  VkInstance instance_ = VK_NULL_HANDLE;  // the process's, kept
  VkPhysicalDevice physical_ = VK_NULL_HANDLE;
  VkPhysicalDeviceProperties properties_{};
  VkPhysicalDeviceFeatures features_{};
  bool depthFilterLinear_ = false;  // depth formats can be filtered linearly (not on lavapipe)
  VkDevice device_ = VK_NULL_HANDLE;
  VkQueue queue_ = VK_NULL_HANDLE;
  bool swapchains_ = false;  // the device offers VK_KHR_swapchain
  std::map<uint32_t, Presenter> presenters_;
  uint32_t nextPresenter_ = 1;
  uint32_t queueFamily_ = 0;
  VkCommandPool pool_ = VK_NULL_HANDLE;
  MemoryAllocator allocator_;
  std::array<Frame, 3> frames_;
  size_t frameIndex_ = 0;
  uint64_t submissions_ = 0;   // submissions made
  uint64_t epoch_ = 1;         // bumped whenever a ring is reset
  bool recording_ = false;     // the frame's command buffer has begun
  Rendering rendering_;
  std::string pass_;  // the context's innermost open event
  PassClock clock_;
  std::map<std::string, Pipeline> built_;      // by content
  std::map<PipelineKey, Pipeline*> pipelines_;  // by the objects of a draw
  // The pipelines of earlier runs (gpu::KeepPipelineList), built as soon as
  // their shaders exist, and the modules by their SPIR-V.
  std::string listPath_;
  std::vector<std::pair<std::string, PipelineDesc>> listed_;
  std::map<uint64_t, ShaderBacking*> modules_;
  std::map<std::vector<uint64_t>, VkDescriptorSetLayout> setLayouts_;
  VkPipelineLayout emptyLayout_ = VK_NULL_HANDLE;
  std::map<VkDescriptorSetLayout, std::pair<std::vector<uint64_t>, VkDescriptorSet>> lastSets_;
  std::map<std::string, bool> noted_;
  // What unbound slots read: zero.
  struct Dummy {
    std::vector<std::pair<VkImage, Allocation>> images;
    std::map<ImageShape, VkImageView> views;
    VkBuffer buffer = VK_NULL_HANDLE;
    Allocation bufferMemory;
    VkSampler sampler = VK_NULL_HANDLE;
  } dummy_;
  // The last presented frame.
  size_t presentedFrame_ = SIZE_MAX;
  uint32_t presentedWidth_ = 0, presentedHeight_ = 0;
  Format presentedFormat_ = Format::UNKNOWN;
};

uint64_t SpirvHash(const std::vector<uint32_t>& spirv);

// The Vulkan format of a layer format (UNDEFINED when there is none); for
// typeless formats of depth-capable resources, the depth format.
VkFormat VulkanFormat(Format format, bool depthResource);

}  // namespace gpu::exec
