// The executor's device, memory, rings, frames and submissions, and the
// choice of mode.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include <SDL2/SDL_vulkan.h>
#include <sched.h>

#include "platform/gpu/exec.h"
#include "platform/gpu/mode.h"
#include "platform/os/desktop.h"
#include "platform/os/env.h"

namespace gpu {
namespace {

// Chooses between record-only and execute mode and gives the executor its Vulkan foundation: one
// process-wide instance, a picked device, a memory allocator, and a cycle of three frame slots.
// Work recorded through Commands and Uploads gathers in the current slot; Submit sends the uploads
// ahead of the commands, moves to the next slot, waits for that slot's fence and lets BeginFrame
// recycle its ring, descriptor pools and retired objects. Objects released by callers pass through
// Retire, so their handles outlive the GPU work that may still name them. The executor's shared
// state is guarded by mutex_, which is not recursive, while the instance and the list of live
// devices have locks of their own.
std::atomic<Mode> g_mode{Mode::RecordOnly};
std::once_flag g_modeFromEnvironment;
std::atomic<unsigned> g_validationMessages{0};

// 64 MB, or 67,108,864 bytes. Requests above half of this bypass the blocks, so a fresh block can
// hold whatever is still sent to one.
constexpr VkDeviceSize kBlockBytes = 64ull << 20;
constexpr VkDeviceSize kRingChunkBytes = 4ull << 20;
constexpr uint32_t kSetsPerPool = 1024;

// Unset, empty and "0" mean off; other text, even "no", turns validation on.
bool ValidationWanted() {
  const auto value = os::GetEnv("TILLHOLM_GPU_VALIDATE");
  return value && !value->empty() && *value != "0";
}

VKAPI_ATTR VkBool32 VKAPI_CALL OnValidation(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                            VkDebugUtilsMessageTypeFlagsEXT,
                                            const VkDebugUtilsMessengerCallbackDataEXT* data, void*) {
  // The severity bits grow in value with gravity, so this comparison takes in warnings and errors.
  // The counter is atomic because Vulkan calls this on whichever thread made the offending call.
  if (severity >= VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT) {
    ++g_validationMessages;
    std::fprintf(stderr, "gpu: vulkan: %s\n", data->pMessage);
  }
  // VK_FALSE lets the Vulkan call that triggered the message go on; VK_TRUE would ask the layer to
  // abort it.
  return VK_FALSE;
}

// The surface extensions the desktop's windows need (platform/os/desktop.h);
// none headless, where naming one would make the driver look for a display.
std::vector<const char*> WindowSurfaceExtensions() {
  // SDL is asked twice, first for the count and then for the names. A failure at any step gives an
  // empty list, which the caller treats as headless rather than as an error.
  unsigned count = 0;
  if (!os::DesktopOpen() || SDL_Vulkan_LoadLibrary(nullptr) != 0 ||
      !SDL_Vulkan_GetInstanceExtensions(nullptr, &count, nullptr))
    return {};
  std::vector<const char*> extensions(count);
  if (!SDL_Vulkan_GetInstanceExtensions(nullptr, &count, extensions.data())) return {};
  return extensions;
}

// Lavapipe draws on LP_NUM_THREADS threads: unless the user chose a
// number, one for every core this process may run on (all of the machine's
// unless the process was pinned), whatever the driver's own default. Set
// before the driver is loaded.
void GiveTheCpuDriverEveryCore() {
  if (os::GetEnv("LP_NUM_THREADS")) return;
  cpu_set_t cores;
  // A failed affinity query gives 0, which leaves the variable unset and the driver to its own
  // default. A process pinned to 4 of 16 cores sets "4".
  const int count = sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 0;
  if (count > 0) os::SetEnv("LP_NUM_THREADS", std::to_string(count));
}

// Whether the shared instance was made with the window surface extensions;
// a device may only offer swapchains then.
std::atomic<bool> g_instanceHasSurfaces{false};

// One instance for the process, made on first use and kept: loading and
// unloading the driver for every device costs time, and the driver's own
// allocations would be reported as leaks once it is unloaded.
VkInstance SharedInstance(std::string& why) {
  // These statics hold the outcome of the first attempt for the whole process, success or failure.
  // A failure is not retried: later callers get the same text back. It also means the validation
  // setting and the surface extensions are fixed by the first call, so a desktop opened afterwards
  // does not add swapchain support.
  static std::mutex mutex;
  static VkInstance instance = VK_NULL_HANDLE;
  static std::string failure;
  std::lock_guard lock(mutex);
  if (instance || !failure.empty()) {
    why = failure;
    return instance;
  }
  const bool validation = ValidationWanted();
  // This must come before vkCreateInstance, which may load the driver and let it read its
  // environment.
  GiveTheCpuDriverEveryCore();
  VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
  app.pApplicationName = "Tillholm";
  app.apiVersion = VK_API_VERSION_1_3;
  VkInstanceCreateInfo info{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
  info.pApplicationInfo = &app;
  const char* layers[] = {"VK_LAYER_KHRONOS_validation"};
  std::vector<const char*> extensions = WindowSurfaceExtensions();
  const bool surfaces = !extensions.empty();
  if (validation) {
    info.enabledLayerCount = 1;
    info.ppEnabledLayerNames = layers;
    extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
  }
  // The count and pointer are taken after the last push_back, since growing the vector may move
  // its storage.
  info.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
  info.ppEnabledExtensionNames = extensions.data();
  if (const VkResult r = vkCreateInstance(&info, nullptr, &instance); r != VK_SUCCESS) {
    instance = VK_NULL_HANDLE;
    failure = validation && r == VK_ERROR_LAYER_NOT_PRESENT
                  ? "the Vulkan validation layers are not installed"
                  : "no Vulkan 1.3 loader or driver (vkCreateInstance " + std::to_string(static_cast<int>(r)) + ")";
    why = failure;
    return instance;
  }
  g_instanceHasSurfaces = surfaces;
  if (validation) {
    auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(instance, "vkCreateDebugUtilsMessengerEXT"));
    VkDebugUtilsMessengerCreateInfoEXT messenger{VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
    messenger.messageSeverity =
        VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    // Performance notes are left out: Direct3D lets a stage write outputs the
    // next one never reads (the compiler drops unread inputs), which the
    // layers note on every such pipeline though it is valid.
    messenger.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT;
    messenger.pfnUserCallback = OnValidation;
    VkDebugUtilsMessengerEXT handle = VK_NULL_HANDLE;
    // The entry point belongs to an extension and has to be looked up at run time; a null result
    // just leaves messages unreported. The messenger's handle is dropped because the instance it
    // belongs to is kept for the life of the process.
    if (create) create(instance, &messenger, nullptr, &handle);
  }
  return instance;
}

// The device the layer runs on: Vulkan 1.3 with dynamic rendering,
// synchronization2, geometry and tessellation shaders and BC textures; a
// real GPU before a CPU one.
VkPhysicalDevice PickDevice(VkInstance instance, uint32_t& family, std::string& why) {
  uint32_t count = 0;
  vkEnumeratePhysicalDevices(instance, &count, nullptr);
  std::vector<VkPhysicalDevice> devices(count);
  vkEnumeratePhysicalDevices(instance, &count, devices.data());
  VkPhysicalDevice best = VK_NULL_HANDLE;
  int bestScore = -1;
  // The reason is written before the search and cleared again if a device is found, so `why` is
  // empty exactly when the result is not null.
  why = count ? "no Vulkan device offers version 1.3 with dynamic rendering, geometry and tessellation shaders and BC "
                "textures"
              : "no Vulkan device";
  for (VkPhysicalDevice d : devices) {
    VkPhysicalDeviceProperties p;
    vkGetPhysicalDeviceProperties(d, &p);
    // This check comes before the feature query because a device below 1.3 need not know the 1.3
    // feature structure chained into it.
    if (p.apiVersion < VK_API_VERSION_1_3) continue;
    VkPhysicalDeviceVulkan13Features f13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
    VkPhysicalDeviceFeatures2 f{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2, &f13};
    vkGetPhysicalDeviceFeatures2(d, &f);
    if (!f13.dynamicRendering || !f13.synchronization2 || !f.features.geometryShader ||
        !f.features.tessellationShader || !f.features.textureCompressionBC)
      continue;
    uint32_t families = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(d, &families, nullptr);
    std::vector<VkQueueFamilyProperties> props(families);
    vkGetPhysicalDeviceQueueFamilyProperties(d, &families, props.data());
    for (uint32_t i = 0; i < families; ++i) {
      if (!(props[i].queueFlags & VK_QUEUE_GRAPHICS_BIT)) continue;
      // A discrete GPU beats an integrated one, which beats a CPU driver. Other types score 0,
      // which still beats the starting -1, so such a device is taken when it is alone. The strict
      // comparison below keeps the first device listed on a tie: a CPU driver (1) followed by two
      // discrete cards (3, 3) gives the first card.
      const int score = p.deviceType == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU     ? 3
                        : p.deviceType == VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU ? 2
                        : p.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU            ? 1
                                                                                 : 0;
      if (score > bestScore) {
        best = d;
        bestScore = score;
        family = i;
      }
      // The first graphics family settles the device; its later families would score the same.
      break;
    }
  }
  if (best) why.clear();
  return best;
}

}  // namespace

namespace {
// Applies the environment's choice over the caller's, then probes for a device if execute is
// wanted. Values other than "record" and "execute" leave the caller's wish standing. When no
// device fits, the mode falls back to record-only and the returned text says why; otherwise the
// text is empty.
std::string ChooseMode(Mode wanted) {
  if (const auto env = os::GetEnv("TILLHOLM_GPU")) {
    if (*env == "record") wanted = Mode::RecordOnly;
    if (*env == "execute") wanted = Mode::Execute;
  }
  if (wanted == Mode::RecordOnly) {
    g_mode = Mode::RecordOnly;
    return {};
  }
  std::string why;
  VkInstance instance = SharedInstance(why);
  uint32_t family = 0;
  const bool found = instance && PickDevice(instance, family, why);
  g_mode = found ? Mode::Execute : Mode::RecordOnly;
  return why;
}
}  // namespace

std::string RequestMode(Mode wanted) {
  // Spending the once-flag here keeps a later CurrentMode from choosing a second time. A request
  // made after CurrentMode still takes effect, because ChooseMode below runs on every request.
  std::call_once(g_modeFromEnvironment, [] {});  // a request decides from now on
  return ChooseMode(wanted);
}

// Without a request (unit tests), TILLHOLM_GPU=execute alone picks execute.
Mode CurrentMode() {
  // Concurrent first callers wait here until the choice is made, so none of them reads the initial
  // mode while another is still probing.
  std::call_once(g_modeFromEnvironment, [] {
    const auto env = os::GetEnv("TILLHOLM_GPU");
    if (env && *env == "execute") ChooseMode(Mode::Execute);
  });
  return g_mode;
}
unsigned ValidationMessages() { return g_validationMessages; }

// Only reports what execute mode would run on: the mode is left alone, no logical device is made,
// and `device` is written only when the result is true.
bool FindExecuteDevice(ExecuteDevice& device, std::string& why) {
  VkInstance instance = SharedInstance(why);
  uint32_t family = 0;
  VkPhysicalDevice physical = instance ? PickDevice(instance, family, why) : VK_NULL_HANDLE;
  if (!physical) return false;
  VkPhysicalDeviceProperties properties;
  vkGetPhysicalDeviceProperties(physical, &properties);
  device.name = properties.deviceName;
  device.cpu = properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU;
  return true;
}

namespace exec {

// Retire copies the handles out before the backing is deleted. The deletion may drop the last
// reference to the executor and run its destructor, which locks the same mutex, so it has to
// follow Retire's return.
void BackingDelete::operator()(Backing* backing) const {
  if (backing && backing->executor) backing->executor->Retire(*backing);
  delete backing;
}

// --- memory ---
void MemoryAllocator::Init(VkPhysicalDevice physical, VkDevice device) {
  device_ = device;
  vkGetPhysicalDeviceMemoryProperties(physical, &properties_);
}

// Returns the shared blocks only. Dedicated allocations are not listed here and must have gone
// through Free before this.
void MemoryAllocator::Release() {
  for (Block& b : blocks_) vkFreeMemory(device_, b.memory, nullptr);
  blocks_.clear();
}

bool MemoryAllocator::Allocate(const VkMemoryRequirements& needs, VkMemoryPropertyFlags wanted, Allocation& out) {
  uint32_t type = UINT32_MAX;
  // Device-local memory is a preference: if no type allowed by the resource has all the wanted
  // properties, the search repeats without that one bit. The others, such as host-visible, stay
  // mandatory, and without a match the allocation fails.
  for (VkMemoryPropertyFlags want : {wanted, wanted & ~VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT}) {
    for (uint32_t i = 0; i < properties_.memoryTypeCount && type == UINT32_MAX; ++i)
      if ((needs.memoryTypeBits & (1u << i)) && (properties_.memoryTypes[i].propertyFlags & want) == want) type = i;
    if (type != UINT32_MAX) break;
  }
  if (type == UINT32_MAX) return false;
  const bool hostVisible = properties_.memoryTypes[type].propertyFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
  auto allocate = [&](VkDeviceSize size, VkDeviceMemory& memory, uint8_t*& mapped) {
    VkMemoryAllocateInfo info{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    info.allocationSize = size;
    info.memoryTypeIndex = type;
    if (vkAllocateMemory(device_, &info, nullptr, &memory) != VK_SUCCESS) return false;
    void* p = nullptr;
    // Host-visible memory is mapped once, as a whole, when it is allocated. Vulkan does not allow
    // a memory object to be mapped twice, so the pieces of a block share this one pointer, each at
    // its own offset.
    if (hostVisible) vkMapMemory(device_, memory, 0, VK_WHOLE_SIZE, 0, &p);
    mapped = static_cast<uint8_t*>(p);
    return true;
  };
  if (needs.size > kBlockBytes / 2) {
    out = {VK_NULL_HANDLE, 0, needs.size, nullptr, type, -1};
    return allocate(needs.size, out.memory, out.mapped);
  }
  const VkDeviceSize align = std::max<VkDeviceSize>(needs.alignment, 256);
  // The first pass tries the existing blocks; if none has room, a new block is added and the
  // second pass carves from it. The new block is wholly free and the request is at most half its
  // size, so it fits there unless its alignment is extreme.
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t b = 0; b < blocks_.size(); ++b) {
      Block& block = blocks_[b];
      if (block.type != type) continue;
      for (auto it = block.free.begin(); it != block.free.end(); ++it) {
        // Rounds up to the alignment, which is at least 256. With bytes from 1000 on free, a
        // request for 500 starts at (1000 + 255) / 256 * 256 = 1024. The 24 bytes skipped stay
        // free as their own span at 1000, and the rest of the block becomes a span at 1524.
        const VkDeviceSize start = (it->first + align - 1) / align * align;
        if (start + needs.size > it->first + it->second) continue;
        // Both ends are copied out first, because erasing the entry invalidates the iterator.
        const VkDeviceSize freeStart = it->first, freeEnd = it->first + it->second;
        block.free.erase(it);
        if (start > freeStart) block.free[freeStart] = start - freeStart;
        if (freeEnd > start + needs.size) block.free[start + needs.size] = freeEnd - start - needs.size;
        out = {block.memory, start, needs.size, block.mapped ? block.mapped + start : nullptr, type,
               static_cast<int>(b)};
        return true;
      }
    }
    Block block;
    block.type = type;
    if (!allocate(kBlockBytes, block.memory, block.mapped)) return false;
    block.free[0] = kBlockBytes;
    // Allocations remember their block by index, so blocks are only appended and stay in the list,
    // even when wholly free, until Release.
    blocks_.push_back(std::move(block));
  }
  return false;
}

// Gives a span back and merges it with its free neighbours, so the map holds no two touching
// spans. Freeing 500 bytes at 1024, with 24 free at 1000 and the rest free from 1524, leaves one
// span starting at 1000.
void MemoryAllocator::Free(const Allocation& a) {
  // A default-constructed Allocation also has block -1 but no memory, so freeing one that was
  // never filled does nothing.
  if (a.block < 0) {
    if (a.memory) vkFreeMemory(device_, a.memory, nullptr);
    return;
  }
  auto& free = blocks_[static_cast<size_t>(a.block)].free;
  VkDeviceSize start = a.offset, size = a.size;
  auto next = free.lower_bound(start);
  if (next != free.end() && next->first == start + size) {
    size += next->second;
    next = free.erase(next);
  }
  if (next != free.begin()) {
    auto previous = std::prev(next);
    if (previous->first + previous->second == start) {
      start = previous->first;
      size += previous->second;
      free.erase(previous);
    }
  }
  free[start] = size;
}

// --- the device ---

namespace {

// The devices alive, so the process's exit can wait for them. A software
// driver (lavapipe) runs submitted work on threads of its own: a device
// still alive at exit would keep its queue thread compiling shaders while
// the exit frees the compiler's globals under it (a double free, or a hang
// of the leak check waiting on that thread's report).
std::mutex g_liveDevicesMutex;
// Holds a device from the end of its set-up until just before its destruction.
std::vector<VkDevice> g_liveDevices;

void WaitForLiveDevicesAtExit() {
  std::lock_guard lock(g_liveDevicesMutex);
  for (VkDevice device : g_liveDevices) vkDeviceWaitIdle(device);
}

void AddLiveDevice(VkDevice device) {
  static std::once_flag registered;
  // Exit handlers run in reverse order of registration. Registering with the first device, after
  // the driver has been loaded, puts this wait ahead of handlers registered before it.
  std::call_once(registered, [] { std::atexit(WaitForLiveDevicesAtExit); });
  std::lock_guard lock(g_liveDevicesMutex);
  g_liveDevices.push_back(device);
}

void RemoveLiveDevice(VkDevice device) {
  std::lock_guard lock(g_liveDevicesMutex);
  std::erase(g_liveDevices, device);
}

}  // namespace

// The constructor is private, which rules out make_shared. When Init fails no device exists yet,
// and the destructor that then runs returns at once.
std::shared_ptr<Executor> Executor::Create(std::string& why) {
  std::shared_ptr<Executor> executor(new Executor());
  if (!executor->Init(why)) return nullptr;
  return executor;
}

bool Executor::Init(std::string& why) {
  instance_ = SharedInstance(why);
  if (!instance_) return false;
  physical_ = PickDevice(instance_, queueFamily_, why);
  if (!physical_) return false;
  vkGetPhysicalDeviceProperties(physical_, &properties_);
  VkPhysicalDeviceFeatures available;
  vkGetPhysicalDeviceFeatures(physical_, &available);
  // These three are switched on without a check because PickDevice accepts only devices that have
  // them. The optional ones below are copied from what is available, since asking for a missing
  // feature makes vkCreateDevice fail.
  features_.geometryShader = features_.tessellationShader = features_.textureCompressionBC = VK_TRUE;
  // A software rasterizer (lavapipe) walks an anisotropic footprint whole,
  // whatever maxAnisotropy says: a steep read of a large texture kept a frame
  // running for minutes. It filters trilinearly, as a device without the feature.
  features_.samplerAnisotropy = available.samplerAnisotropy && properties_.deviceType != VK_PHYSICAL_DEVICE_TYPE_CPU;
  features_.fillModeNonSolid = available.fillModeNonSolid;
  features_.depthClamp = available.depthClamp;
  features_.depthBiasClamp = available.depthBiasClamp;
  features_.independentBlend = available.independentBlend;
  features_.imageCubeArray = available.imageCubeArray;
  features_.multiViewport = available.multiViewport;
  features_.shaderClipDistance = available.shaderClipDistance;
  features_.fragmentStoresAndAtomics = available.fragmentStoresAndAtomics;
  features_.shaderImageGatherExtended = available.shaderImageGatherExtended;
  // One flag covers all three depth formats, so a single format without linear filtering turns it
  // off. A format the device does not support at all reports no features and has the same effect.
  depthFilterLinear_ = true;
  for (VkFormat f : {VK_FORMAT_D32_SFLOAT, VK_FORMAT_D24_UNORM_S8_UINT, VK_FORMAT_D16_UNORM}) {
    VkFormatProperties props;
    vkGetPhysicalDeviceFormatProperties(physical_, f, &props);
    depthFilterLinear_ = depthFilterLinear_ && (props.optimalTilingFeatures & VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT);
  }
  VkPhysicalDeviceVulkan13Features f13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
  f13.dynamicRendering = f13.synchronization2 = VK_TRUE;
  const float priority = 1;
  VkDeviceQueueCreateInfo queue{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
  queue.queueFamilyIndex = queueFamily_;
  queue.queueCount = 1;
  queue.pQueuePriorities = &priority;
  VkDeviceCreateInfo info{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO, &f13};
  info.queueCreateInfoCount = 1;
  info.pQueueCreateInfos = &queue;
  info.pEnabledFeatures = &features_;
  // Swapchains where the device has them: a desktop's windows are shown through them.
  uint32_t extensionCount = 0;
  vkEnumerateDeviceExtensionProperties(physical_, nullptr, &extensionCount, nullptr);
  std::vector<VkExtensionProperties> extensions(extensionCount);
  vkEnumerateDeviceExtensionProperties(physical_, nullptr, &extensionCount, extensions.data());
  // Without the surface extensions on the instance (headless) a swapchain
  // extension is invalid.
  swapchains_ = g_instanceHasSurfaces && std::ranges::any_of(extensions, [](const VkExtensionProperties& e) {
    return std::strcmp(e.extensionName, VK_KHR_SWAPCHAIN_EXTENSION_NAME) == 0;
  });
  // The create info wants the address of an array of names, so the macro's text needs a variable
  // that lasts until vkCreateDevice.
  const char* swapchainExtension = VK_KHR_SWAPCHAIN_EXTENSION_NAME;
  if (swapchains_) {
    info.enabledExtensionCount = 1;
    info.ppEnabledExtensionNames = &swapchainExtension;
  }
  if (const VkResult r = vkCreateDevice(physical_, &info, nullptr, &device_); r != VK_SUCCESS) {
    why = "vkCreateDevice failed (" + std::to_string(static_cast<int>(r)) + ")";
    return false;
  }
  vkGetDeviceQueue(device_, queueFamily_, 0, &queue_);
  allocator_.Init(physical_, device_);
  VkCommandPoolCreateInfo pool{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
  // Each slot's command buffers are begun again for every frame, which resets them one at a time;
  // Vulkan allows that only for a pool made with this flag.
  pool.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
  pool.queueFamilyIndex = queueFamily_;
  vkCreateCommandPool(device_, &pool, nullptr, &pool_);
  for (Frame& f : frames_) {
    VkCommandBufferAllocateInfo alloc{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    alloc.commandPool = pool_;
    alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    alloc.commandBufferCount = 1;
    vkAllocateCommandBuffers(device_, &alloc, &f.uploads);
    vkAllocateCommandBuffers(device_, &alloc, &f.commands);
    VkFenceCreateInfo fence{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    // The fences start signalled because Submit waits for the next slot's fence even in the first
    // round, when that slot has not been submitted yet. Unsignalled, that wait would not end.
    fence.flags = VK_FENCE_CREATE_SIGNALED_BIT;
    vkCreateFence(device_, &fence, nullptr, &f.fence);
  }
  VkPipelineLayoutCreateInfo empty{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
  vkCreatePipelineLayout(device_, &empty, nullptr, &emptyLayout_);
  AddLiveDevice(device_);
  std::lock_guard lock(mutex_);
  CreateDummies();
  LoadPipelineList();
  return true;
}

// Backings hold a shared pointer to their executor, so none that names it is left by now and no
// further Retire can come in. Recorded work is finished first, then the device is idled, and only
// then are objects destroyed.
Executor::~Executor() {
  if (!device_) return;
  {
    std::lock_guard lock(mutex_);
    if (recording_ || Current().uploadsUsed) Submit(true);
  }
  while (!presenters_.empty()) DetachSurface(presenters_.begin()->first);
  vkDeviceWaitIdle(device_);
  for (Frame& f : frames_) {
    // Retired objects go first, as their closures still use the device and hand memory back to the
    // allocator released near the end.
    RunRetired(f);
    for (auto& chunk : f.ring) {
      vkDestroyBuffer(device_, chunk.buffer, nullptr);
      allocator_.Free(chunk.memory);
    }
    for (VkDescriptorPool p : f.pools) vkDestroyDescriptorPool(device_, p, nullptr);
    if (f.readback) {
      vkDestroyBuffer(device_, f.readback, nullptr);
      allocator_.Free(f.readbackMemory);
    }
    vkDestroyFence(device_, f.fence, nullptr);
  }
  for (auto& [key, p] : built_) {
    if (p.pipeline) vkDestroyPipeline(device_, p.pipeline, nullptr);
    if (p.layout) vkDestroyPipelineLayout(device_, p.layout, nullptr);
  }
  for (auto& [key, layout] : setLayouts_) vkDestroyDescriptorSetLayout(device_, layout, nullptr);
  vkDestroyPipelineLayout(device_, emptyLayout_, nullptr);
  for (auto& [shape, view] : dummy_.views) vkDestroyImageView(device_, view, nullptr);
  for (auto& [image, memory] : dummy_.images) {
    vkDestroyImage(device_, image, nullptr);
    allocator_.Free(memory);
  }
  vkDestroyBuffer(device_, dummy_.buffer, nullptr);
  allocator_.Free(dummy_.bufferMemory);
  vkDestroySampler(device_, dummy_.sampler, nullptr);
  vkDestroyCommandPool(device_, pool_, nullptr);
  allocator_.Release();
  // Taken off the list before it is destroyed, so the exit handler cannot wait on a dead handle.
  RemoveLiveDevice(device_);
  vkDestroyDevice(device_, nullptr);
}

void Executor::Note(const std::string& line) {
  // Emplace succeeds only for a line not seen before. The whole text is the key, so a line
  // containing a changing number would be printed for each value.
  if (noted_.emplace(line, true).second) std::fprintf(stderr, "gpu: %s\n", line.c_str());
}

VkBuffer Executor::MakeBuffer(VkDeviceSize size, VkBufferUsageFlags usage, VkMemoryPropertyFlags memory,
                              Allocation& out) {
  VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
  info.size = size;
  info.usage = usage;
  VkBuffer buffer = VK_NULL_HANDLE;
  if (vkCreateBuffer(device_, &info, nullptr, &buffer) != VK_SUCCESS) return VK_NULL_HANDLE;
  VkMemoryRequirements needs;
  vkGetBufferMemoryRequirements(device_, buffer, &needs);
  // Either failure returns a null handle and leaves no buffer behind; `out` has a meaning only
  // together with a non-null result.
  if (!allocator_.Allocate(needs, memory, out)) {
    vkDestroyBuffer(device_, buffer, nullptr);
    return VK_NULL_HANDLE;
  }
  vkBindBufferMemory(device_, buffer, out.memory, out.offset);
  return buffer;
}

// --- rings, command buffers and frames ---
Executor::RingSpan Executor::RingAllocate(VkDeviceSize bytes, VkDeviceSize alignment) {
  Frame& f = Current();
  alignment = std::max<VkDeviceSize>(alignment, 16);
  for (auto& chunk : f.ring) {
    // With 100 bytes used and an alignment of 256, a 64-byte request starts at 256 and leaves
    // `used` at 320.
    const VkDeviceSize start = (chunk.used + alignment - 1) / alignment * alignment;
    if (start + bytes <= chunk.memory.size) {
      chunk.used = start + bytes;
      return {chunk.buffer, start, chunk.memory.mapped + start};
    }
  }
  Frame::Chunk chunk;
  // A chunk is 4 MB, or the request rounded up to a multiple of 64 KB if that is larger: 5,000,000
  // bytes give 77 * 65,536 = 5,046,272.
  const VkDeviceSize size = std::max(kRingChunkBytes, (bytes + 0xFFFF) & ~VkDeviceSize{0xFFFF});
  chunk.buffer = MakeBuffer(size,
                            VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_VERTEX_BUFFER_BIT |
                                VK_BUFFER_USAGE_INDEX_BUFFER_BIT | VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT,
                            VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, chunk.memory);
  chunk.memory.size = size;  // the whole buffer is ours to carve
  chunk.used = bytes;
  f.ring.push_back(chunk);
  return {chunk.buffer, 0, chunk.memory.mapped};
}

// Begins the command buffer on first use, so a frame without work has nothing to submit. The
// remembered descriptor sets are dropped then, because bindings do not carry over from one command
// buffer to another.
VkCommandBuffer Executor::Commands() {
  Frame& f = Current();
  if (!recording_) {
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(f.commands, &begin);
    recording_ = true;
    lastSets_.clear();
  }
  // Set on every call, not only when recording begins, because a pass can add work to a buffer
  // that an earlier pass opened.
  clock_.work = true;
  return f.commands;
}

// A separate buffer that Submit places before the commands. A resource created in the middle of a
// frame can thus be filled without breaking into the open rendering, but its copy runs before
// everything in the frame's main buffer.
VkCommandBuffer Executor::Uploads() {
  Frame& f = Current();
  if (!f.uploadsUsed) {
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(f.uploads, &begin);
    f.uploadsUsed = true;
  }
  clock_.work = true;
  return f.uploads;
}

// A blunt barrier: all earlier writes finish and become visible to all later device work. It costs
// parallelism but needs no knowledge of what was written.
void Executor::MemoryBarrier(VkCommandBuffer cmd) {
  VkMemoryBarrier2 barrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
  barrier.srcStageMask = barrier.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
  barrier.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
  barrier.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
  VkDependencyInfo dep{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
  dep.memoryBarrierCount = 1;
  dep.pMemoryBarriers = &barrier;
  vkCmdPipelineBarrier2(cmd, &dep);
}

void Executor::Submit(bool wait) { Submit(wait, PresentWork{}); }

void Executor::Submit(bool wait, const PresentWork& present) {
  EndRendering();
  Frame& f = Current();
  std::vector<VkCommandBuffer> buffers;
  if (f.uploadsUsed) {
    // The barrier's reach extends past the end of this command buffer, so draws in the commands
    // submitted after it see the uploaded data.
    MemoryBarrier(f.uploads);
    vkEndCommandBuffer(f.uploads);
    buffers.push_back(f.uploads);
  }
  if (recording_) {
    vkEndCommandBuffer(f.commands);
    buffers.push_back(f.commands);
  }
  // Reset only right before the submission that signals it again. A wait on a slot that was
  // recycled but not yet resubmitted therefore returns at once.
  vkResetFences(device_, 1, &f.fence);
  VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
  submit.commandBufferCount = static_cast<uint32_t>(buffers.size());
  submit.pCommandBuffers = buffers.data();
  // Only the transfer stage waits for the acquired image, since a blit is what writes it. The
  // frame's drawing can start before the window system has let the image go.
  const VkPipelineStageFlags waitStage = VK_PIPELINE_STAGE_TRANSFER_BIT;
  if (Presenter* p = present.presenter) {
    submit.waitSemaphoreCount = 1;
    // The acquire semaphore belongs to the frame slot, whose fence shows when it was consumed. The
    // other belongs to the image: no fence covers the present that waits on it, and getting the
    // same image again is what shows it is free.
    submit.pWaitSemaphores = &p->acquired[frameIndex_];
    submit.pWaitDstStageMask = &waitStage;
    submit.signalSemaphoreCount = 1;
    submit.pSignalSemaphores = &p->rendered[present.image];
  }
  vkQueueSubmit(queue_, 1, &submit, f.fence);
  if (Presenter* p = present.presenter) {
    VkPresentInfoKHR show{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
    show.waitSemaphoreCount = 1;
    show.pWaitSemaphores = &p->rendered[present.image];
    show.swapchainCount = 1;
    show.pSwapchains = &p->swapchain;
    show.pImageIndices = &present.image;
    const VkResult shown = vkQueuePresentKHR(queue_, &show);
    if (shown == VK_ERROR_OUT_OF_DATE_KHR || shown == VK_SUBOPTIMAL_KHR) p->stale = true;
  }
  // Numbers start at 1, which leaves 0 to mean no submission.
  f.submission = ++submissions_;
  f.uploadsUsed = recording_ = false;
  // Waiting keeps the same slot, with its ring emptied. Otherwise the next slot is taken and its
  // previous work awaited: submissions 1, 2 and 3 use slots 0, 1 and 2, and submitting 3 comes
  // back to slot 0 and waits for submission 1. The CPU thus records one frame while at most two
  // are still running.
  if (wait) {
    vkWaitForFences(device_, 1, &f.fence, VK_TRUE, UINT64_MAX);
    BeginFrame();  // the same frame again, its memory free once more
  } else {
    frameIndex_ = (frameIndex_ + 1) % frames_.size();
    vkWaitForFences(device_, 1, &Current().fence, VK_TRUE, UINT64_MAX);
    BeginFrame();
  }
}

// The current frame's fence has signalled: its ring, descriptors and
// retired objects are free.
void Executor::BeginFrame() {
  Frame& f = Current();
  RunRetired(f);
  for (size_t i = 0; i < f.ring.size(); ++i) {
    if (i > 0) {  // chunks beyond the first go back, so a start-up burst does not stay
      vkDestroyBuffer(device_, f.ring[i].buffer, nullptr);
      allocator_.Free(f.ring[i].memory);
    }
  }
  // The remaining first chunk is rewound rather than freed, so a steady frame allocates no new
  // ring memory.
  if (f.ring.size() > 1) f.ring.resize(1);
  if (!f.ring.empty()) f.ring[0].used = 0;
  // Resetting a pool invalidates every set allocated from it, which is why the remembered sets are
  // cleared below.
  for (VkDescriptorPool p : f.pools) vkResetDescriptorPool(device_, p, 0);
  f.poolInUse = 0;
  // Ring copies are tagged with the epoch they were written in, so this one step marks the
  // versions from earlier epochs as outdated. The count starts at 1, leaving 0 for a buffer that
  // has no version.
  ++epoch_;
  lastSets_.clear();
}

// Runs with mutex_ held, so a closure must destroy raw handles only; releasing a backing from here
// would enter Retire and lock the mutex again.
void Executor::RunRetired(Frame& f) {
  for (auto& destroy : f.retired) destroy();
  f.retired.clear();
}

// Takes a set from the slot's current pool, moves on when that pool is full and adds a new pool
// after the last. Full pools are not tried again until BeginFrame resets them all. The sizes
// average 4 uniform buffers, 8 images and 4 samplers a set, so image-heavy sets can exhaust a pool
// well before 1024.
VkDescriptorSet Executor::AllocateSet(VkDescriptorSetLayout layout) {
  Frame& f = Current();
  for (;; ++f.poolInUse) {
    const bool fresh = f.poolInUse == f.pools.size();
    if (fresh) {
      const VkDescriptorPoolSize sizes[] = {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, kSetsPerPool * 4},
                                            {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, kSetsPerPool * 8},
                                            {VK_DESCRIPTOR_TYPE_SAMPLER, kSetsPerPool * 4}};
      VkDescriptorPoolCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
      info.maxSets = kSetsPerPool;
      info.poolSizeCount = 3;
      info.pPoolSizes = sizes;
      VkDescriptorPool pool = VK_NULL_HANDLE;
      if (vkCreateDescriptorPool(device_, &info, nullptr, &pool) != VK_SUCCESS) return VK_NULL_HANDLE;
      f.pools.push_back(pool);
    }
    VkDescriptorSetAllocateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    info.descriptorPool = f.pools[f.poolInUse];
    info.descriptorSetCount = 1;
    info.pSetLayouts = &layout;
    VkDescriptorSet set = VK_NULL_HANDLE;
    if (vkAllocateDescriptorSets(device_, &info, &set) == VK_SUCCESS) return set;
    if (fresh) return VK_NULL_HANDLE;  // more than a whole pool holds: not to be had
  }
}

// Queues the handles on the current slot instead of destroying them. They go when that slot's
// fence has signalled, which also covers earlier submissions on the same queue. The closures copy
// the handles because the backing is deleted right after. Callers must not hold mutex_, so no
// backing may be released inside a locked executor method.
void Executor::Retire(Backing& backing) {
  std::lock_guard lock(mutex_);
  Frame& f = Current();
  VkDevice device = device_;
  MemoryAllocator* allocator = &allocator_;
  if (auto* b = dynamic_cast<BufferBacking*>(&backing)) {
    // Versioned buffers have no VkBuffer of their own, their contents being in the ring, so there
    // is nothing to destroy.
    if (b->buffer) f.retired.push_back([=, buffer = b->buffer, memory = b->memory] {
      vkDestroyBuffer(device, buffer, nullptr);
      allocator->Free(memory);
    });
  } else if (auto* i = dynamic_cast<ImageBacking*>(&backing)) {
    f.retired.push_back([=, image = i->image, memory = i->memory] {
      vkDestroyImage(device, image, nullptr);
      allocator->Free(memory);
    });
  } else if (auto* s = dynamic_cast<StagingBacking*>(&backing)) {
    f.retired.push_back([=, buffer = s->buffer, memory = s->memory] {
      vkDestroyBuffer(device, buffer, nullptr);
      allocator->Free(memory);
    });
  } else if (auto* v = dynamic_cast<ViewBacking*>(&backing)) {
    f.retired.push_back([=, view = v->view, twin = v->twin] {
      vkDestroyImageView(device, view, nullptr);
      if (twin) vkDestroyImageView(device, twin, nullptr);
    });
  } else if (auto* sm = dynamic_cast<SamplerBacking*>(&backing)) {
    f.retired.push_back([=, a = sm->sampler, p = sm->point] {
      vkDestroySampler(device, a, nullptr);
      // Both fields may hold the same sampler, which must be destroyed only once.
      if (p != a) vkDestroySampler(device, p, nullptr);
    });
  } else if (auto* sh = dynamic_cast<ShaderBacking*>(&backing)) {
    // Shaders with equal SPIR-V share one hash and one entry. The entry is removed only if it
    // still points to this backing, so another live shader's registration is left in place.
    if (auto it = modules_.find(sh->hash); it != modules_.end() && it->second == sh) modules_.erase(it);
    f.retired.push_back([=, module = sh->module] { vkDestroyShaderModule(device, module, nullptr); });
  }
  // A view that goes away may leave the same handle to a new one: the
  // rendering and the descriptor sets that named it are not reused.
  EndRendering();
  lastSets_.clear();
}

// --- present ---
void Executor::Present(Texture2D& back, const PresentTarget* target) {
  std::lock_guard lock(mutex_);
  if (clock_.active) ClosePass();
  // Taken after the open pass is closed, so the wait for that pass does not count as present time.
  const auto presentStart = std::chrono::steady_clock::now();
  auto* image = dynamic_cast<ImageBacking*>(back.gpu_.get());
  Frame& f = Current();
  PresentWork work;
  if (image) {
    EndRendering();
    VkCommandBuffer cmd = Commands();
    const uint32_t bytes = BitsPerPixel(back.format_) / 8;
    const VkDeviceSize size = VkDeviceSize{image->extent.width} * image->extent.height * bytes;
    // The read-back buffer grows to the largest size seen and is then reused; 1920 x 1080 at 4
    // bytes needs 8,294,400. It can be replaced here because the slot's previous work was awaited
    // before the slot became current.
    if (f.readbackSize < size) {
      if (f.readback) {
        vkDestroyBuffer(device_, f.readback, nullptr);
        allocator_.Free(f.readbackMemory);
      }
      f.readback = MakeBuffer(size, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                              VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                              f.readbackMemory);
      // A size of 0 after a failure makes the next present on this slot try again.
      f.readbackSize = f.readback ? size : 0;
    }
    if (f.readback) {
      Transition(cmd, *image, 0, 1, 0, 1, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
      VkBufferImageCopy region{};
      region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
      region.imageExtent = image->extent;
      vkCmdCopyImageToBuffer(cmd, image->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, f.readback, 1, &region);
      MemoryBarrier(cmd);
      // Noted before Submit, which moves frameIndex_ on to the next slot.
      presentedFrame_ = frameIndex_;
      presentedWidth_ = image->extent.width;
      presentedHeight_ = image->extent.height;
      presentedFormat_ = back.format_;
    }
    if (target) RecordPresent(cmd, *image, *target, work);
  }
  // An empty frame is not submitted and stays in its slot. When an image was presented, Commands
  // has set recording_, so a filled `work` always reaches Submit.
  if (recording_ || f.uploadsUsed) Submit(false, work);
  if (clock_.active) EndTimedFrame(presentStart);
  // Requests are looked at only here, between frames, so a timed frame runs from one present to
  // the next.
  if (TimingRequested()) BeginTimedFrame();
}

bool Executor::ReadPresented(std::vector<uint8_t>& rgba, uint32_t& width, uint32_t& height) {
  std::lock_guard lock(mutex_);
  // SIZE_MAX marks that nothing has been presented yet; the outputs are left untouched then.
  if (presentedFrame_ == SIZE_MAX) return false;
  Frame& f = frames_[presentedFrame_];
  // Present does not wait for its own submission, so the copy may still be running when the
  // picture is asked for.
  vkWaitForFences(device_, 1, &f.fence, VK_TRUE, UINT64_MAX);
  width = presentedWidth_;
  height = presentedHeight_;
  const size_t pixels = size_t{width} * height;
  rgba.resize(pixels * 4);
  const uint8_t* src = f.readbackMemory.mapped;
  // The B8G8R8 formats store blue first, so bytes 0 and 2 trade places: 10, 20, 30, 40 in memory
  // comes out as 30, 20, 10, 255. Other formats are taken as already in red, green, blue order.
  const bool bgra = presentedFormat_ == Format::B8G8R8A8_UNORM || presentedFormat_ == Format::B8G8R8A8_UNORM_SRGB ||
                    presentedFormat_ == Format::B8G8R8X8_UNORM || presentedFormat_ == Format::B8G8R8X8_UNORM_SRGB;
  for (size_t i = 0; i < pixels; ++i) {
    rgba[i * 4 + 0] = src[i * 4 + (bgra ? 2 : 0)];
    rgba[i * 4 + 1] = src[i * 4 + 1];
    rgba[i * 4 + 2] = src[i * 4 + (bgra ? 0 : 2)];
    rgba[i * 4 + 3] = 255;  // the screen shows no alpha
  }
  return true;
}

}  // namespace exec
}  // namespace gpu
