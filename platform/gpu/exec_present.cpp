// The executor's window surfaces: a swapchain per window, and each frame's
// back buffer stretched into it, as a windowed swap chain shows a back
// buffer whose size is not the window's.
#include <algorithm>

#include "platform/gpu/exec.h"

namespace gpu::exec {
namespace {

// The format the swapchain shows: a UNORM one, so the back buffer's bytes
// reach the screen as they are (a Direct3D back buffer is shown so).
VkSurfaceFormatKHR ChooseFormat(VkPhysicalDevice physical, VkSurfaceKHR surface) {
  // The first call gets the count, the second fills the array of that size.
  uint32_t count = 0;
  vkGetPhysicalDeviceSurfaceFormatsKHR(physical, surface, &count, nullptr);
  std::vector<VkSurfaceFormatKHR> formats(count);
  vkGetPhysicalDeviceSurfaceFormatsKHR(physical, surface, &count, formats.data());
  for (VkFormat wanted : {VK_FORMAT_B8G8R8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM})
    for (const VkSurfaceFormatKHR& f : formats)
      if (f.format == wanted && f.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) return f;
  // With no formats at all the result is VK_FORMAT_UNDEFINED, which AttachSurface takes as a
  // refusal.
  return formats.empty() ? VkSurfaceFormatKHR{} : formats.front();
}

// Orders all earlier commands before all later ones, for the single mip level and layer of a
// colour image. Passing VK_IMAGE_LAYOUT_UNDEFINED as the old layout lets the contents be dropped.
void ImageBarrier(VkCommandBuffer cmd, VkImage image, VkImageLayout from, VkImageLayout to) {
  VkImageMemoryBarrier2 b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
  b.srcStageMask = b.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
  b.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
  b.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
  b.oldLayout = from;
  b.newLayout = to;
  b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  b.image = image;
  b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  VkDependencyInfo dep{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
  dep.imageMemoryBarrierCount = 1;
  dep.pImageMemoryBarriers = &b;
  vkCmdPipelineBarrier2(cmd, &dep);
}

}  // namespace

// Takes over the surface: it is destroyed here on refusal, with 0 returned and the reason in why,
// or later by DetachSurface. No swapchain is made yet, since size and present mode come with the
// first RecordPresent.
uint32_t Executor::AttachSurface(VkSurfaceKHR surface, std::string& why) {
  std::lock_guard lock(mutex_);
  VkBool32 supported = VK_FALSE;
  // Without swapchain support the query is skipped, and supported stays false, so the format is
  // not asked for either.
  if (swapchains_) vkGetPhysicalDeviceSurfaceSupportKHR(physical_, queueFamily_, surface, &supported);
  if (!supported || ChooseFormat(physical_, surface).format == VK_FORMAT_UNDEFINED) {
    why = swapchains_ ? "the device cannot present to the window" : "the device has no swapchains";
    vkDestroySurfaceKHR(instance_, surface, nullptr);
    return 0;
  }
  Presenter p;
  p.surface = surface;
  VkSemaphoreCreateInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
  // These are picked by frame index in RecordPresent, because the image's index is not known until
  // the acquire returns.
  for (VkSemaphore& s : p.acquired) vkCreateSemaphore(device_, &info, nullptr, &s);
  const uint32_t id = nextPresenter_++;
  presenters_.emplace(id, std::move(p));
  return id;
}

void Executor::DetachSurface(uint32_t id) {
  std::lock_guard lock(mutex_);
  auto it = presenters_.find(id);
  if (it == presenters_.end()) return;
  // What was submitted may still wait on the swapchain's images and semaphores.
  if (recording_ || Current().uploadsUsed) Submit(true);
  // Comes after the submit above, so that the work just handed over is finished too.
  vkDeviceWaitIdle(device_);
  Presenter& p = it->second;
  // Vulkan wants a surface's swapchain destroyed before the surface itself.
  DestroySwapchain(p);
  for (VkSemaphore s : p.acquired) vkDestroySemaphore(device_, s, nullptr);
  vkDestroySurfaceKHR(instance_, p.surface, nullptr);
  presenters_.erase(it);
}

// The device must be idle, and both callers here wait for that first. The images belong to the
// swapchain, so they are only forgotten. The null handle left behind makes RecordPresent build
// again.
void Executor::DestroySwapchain(Presenter& p) {
  for (VkSemaphore s : p.rendered) vkDestroySemaphore(device_, s, nullptr);
  p.rendered.clear();
  p.images.clear();
  if (p.swapchain) vkDestroySwapchainKHR(device_, p.swapchain, nullptr);
  p.swapchain = VK_NULL_HANDLE;
}

VkPresentModeKHR Executor::PresentModeFor(const Presenter& p, bool vsync) const {
  if (vsync) return VK_PRESENT_MODE_FIFO_KHR;  // the one every device has
  uint32_t count = 0;
  vkGetPhysicalDeviceSurfacePresentModesKHR(physical_, p.surface, &count, nullptr);
  std::vector<VkPresentModeKHR> modes(count);
  vkGetPhysicalDeviceSurfacePresentModesKHR(physical_, p.surface, &count, modes.data());
  // Without vsync, mailbox comes first because it does not wait yet does not tear; immediate may
  // tear. FIFO remains when neither is offered.
  for (VkPresentModeKHR wanted : {VK_PRESENT_MODE_MAILBOX_KHR, VK_PRESENT_MODE_IMMEDIATE_KHR})
    if (std::ranges::find(modes, wanted) != modes.end()) return wanted;
  return VK_PRESENT_MODE_FIFO_KHR;
}

// A false return before the creation leaves the old swapchain in place; after a failed creation
// the presenter has none.
bool Executor::BuildSwapchain(Presenter& p, VkExtent2D extent, VkPresentModeKHR mode) {
  VkSurfaceCapabilitiesKHR caps;
  if (vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physical_, p.surface, &caps) != VK_SUCCESS) return false;
  // A width of UINT32_MAX means that the surface takes its size from the swapchain. Otherwise the
  // surface's own size replaces the requested one.
  if (caps.currentExtent.width != UINT32_MAX) extent = caps.currentExtent;
  extent.width = std::clamp(extent.width, caps.minImageExtent.width, caps.maxImageExtent.width);
  extent.height = std::clamp(extent.height, caps.minImageExtent.height, caps.maxImageExtent.height);
  // A minimised window can report a size of zero, for which no swapchain may be made.
  if (extent.width == 0 || extent.height == 0) return false;
  if (!(caps.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_DST_BIT)) {
    Note("the window's swapchain cannot be written by a copy: nothing is shown");
    return false;
  }
  // The old swapchain's images may still be shown or written.
  vkDeviceWaitIdle(device_);
  const VkSurfaceFormatKHR format = ChooseFormat(physical_, p.surface);
  VkSwapchainCreateInfoKHR info{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
  info.surface = p.surface;
  // One image more than the minimum, so that an acquire waits less on the display. A maxImageCount
  // of 0 means no limit: a minimum of 2 gives 3 with maximum 0, but 2 with maximum 2.
  info.minImageCount = caps.minImageCount + 1;
  if (caps.maxImageCount) info.minImageCount = std::min(info.minImageCount, caps.maxImageCount);
  info.imageFormat = format.format;
  info.imageColorSpace = format.colorSpace;
  info.imageExtent = extent;
  info.imageArrayLayers = 1;
  // The images are only written by the blit, so no attachment usage is asked for.
  info.imageUsage = VK_IMAGE_USAGE_TRANSFER_DST_BIT;
  info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
  info.preTransform = caps.currentTransform;
  info.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
  // Takes the first supported mode. Opaque leads, as it keeps the back buffer's alpha from letting
  // the desktop through.
  for (VkCompositeAlphaFlagBitsKHR alpha : {VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR, VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR,
                                            VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR,
                                            VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR})
    if (caps.supportedCompositeAlpha & alpha) {
      info.compositeAlpha = alpha;
      break;
    }
  info.presentMode = mode;
  info.clipped = VK_TRUE;
  // Creation retires the old swapchain even when it fails, so it is destroyed on both outcomes,
  // but only after this call has used its handle.
  info.oldSwapchain = p.swapchain;
  VkSwapchainKHR made = VK_NULL_HANDLE;
  const VkResult r = vkCreateSwapchainKHR(device_, &info, nullptr, &made);
  DestroySwapchain(p);
  if (r != VK_SUCCESS) {
    Note("the window's swapchain cannot be made (" + std::to_string(static_cast<int>(r)) + ")");
    return false;
  }
  p.swapchain = made;
  p.format = format.format;
  p.extent = extent;
  p.mode = mode;
  p.stale = false;
  // The driver may make more images than were asked for, so the count is read back.
  uint32_t count = 0;
  vkGetSwapchainImagesKHR(device_, made, &count, nullptr);
  p.images.resize(count);
  vkGetSwapchainImagesKHR(device_, made, &count, p.images.data());
  VkSemaphoreCreateInfo semaphore{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
  // One semaphore per image, not per frame: a present may still be waiting on it until the same
  // image is acquired again.
  p.rendered.resize(count);
  for (VkSemaphore& s : p.rendered) vkCreateSemaphore(device_, &semaphore, nullptr, &s);
  return true;
}

// Records the stretch and names the presenter and image in work, which is set only on true. That
// pointer lasts until the presenter is detached.
bool Executor::RecordPresent(VkCommandBuffer cmd, ImageBacking& back, const PresentTarget& target, PresentWork& work) {
  auto it = presenters_.find(target.surface);
  if (it == presenters_.end() || target.extent.width == 0 || target.extent.height == 0) return false;
  Presenter& p = it->second;
  if (!back.blit) {
    Note("the back buffer's format cannot be stretched into a window: nothing is shown");
    return false;
  }
  const VkPresentModeKHR mode = PresentModeFor(p, target.vsync);
  const bool resized = target.extent.width != p.extent.width || target.extent.height != p.extent.height;
  // Builds on the first present, after a suboptimal acquire, and when the size or vsync choice
  // changes, for example from 800x600 to 1024x768.
  if ((!p.swapchain || p.stale || resized || mode != p.mode) && !BuildSwapchain(p, target.extent, mode)) return false;
  uint32_t index = 0;
  VkResult r = vkAcquireNextImageKHR(device_, p.swapchain, UINT64_MAX, p.acquired[frameIndex_], VK_NULL_HANDLE, &index);
  // An out-of-date acquire does not signal its semaphore, so the same one serves the second try.
  // There is no third.
  if (r == VK_ERROR_OUT_OF_DATE_KHR) {
    if (!BuildSwapchain(p, target.extent, mode)) return false;
    r = vkAcquireNextImageKHR(device_, p.swapchain, UINT64_MAX, p.acquired[frameIndex_], VK_NULL_HANDLE, &index);
  }
  if (r != VK_SUCCESS && r != VK_SUBOPTIMAL_KHR) return false;
  // A suboptimal image is still acquired and its semaphore signalled, so it is shown now and the
  // swapchain rebuilt at the next present.
  if (r == VK_SUBOPTIMAL_KHR) p.stale = true;

  Transition(cmd, back, 0, 1, 0, 1, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
  VkImage shown = p.images[index];
  // The blit covers the whole image, so its old contents need not be kept.
  ImageBarrier(cmd, shown, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  VkImageBlit region{};
  region.srcSubresource = region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  // The first corner of each region stays zero, so whole image goes to whole image: 1280x720 may
  // fill 1920x1080.
  region.srcOffsets[1] = {static_cast<int32_t>(back.extent.width), static_cast<int32_t>(back.extent.height), 1};
  region.dstOffsets[1] = {static_cast<int32_t>(p.extent.width), static_cast<int32_t>(p.extent.height), 1};
  // At equal sizes nearest copies each pixel unchanged. Linear is used only for a real stretch and
  // a format that can be filtered.
  const bool sameSize = back.extent.width == p.extent.width && back.extent.height == p.extent.height;
  vkCmdBlitImage(cmd, back.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, shown, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                 &region, sameSize || !back.filterLinear ? VK_FILTER_NEAREST : VK_FILTER_LINEAR);
  // An image must be in this layout when it is presented.
  ImageBarrier(cmd, shown, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
  work = {&p, index};
  return true;
}

}  // namespace gpu::exec
