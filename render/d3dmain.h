#pragma once
// The Direct3D 11 device and swap chain and the frame render.
#include <cstdint>

#include "platform/os/result.h"
#include "platform/os/window.h"

namespace gpu {
class Buffer;
class DeviceContext;
}  // namespace gpu

struct VideoSettings {
  bool Windowed = true;
};

class D3DMain {
 public:
  void LoadVideoSettings();
  HRESULT InitDevice();
  void ReleaseDevice();
  // Every window message comes here first: keys go to the engine, the
  // window timer polls the mouse, keyboard and controller.
  void HandleWindowMessage(os::WindowHandle window, uint32_t message, os::WPARAM wParam, os::LPARAM lParam);
  void OnResize();
  void OnSetFocus();
  void Render();
  // Once per accepted frame: counts the engine's frame number.
  void ResetFrameCounters();

  // Fills a dynamic buffer whole: maps it with write-discard, copies the
  // bytes and unmaps. Nothing for a null buffer or no bytes; a failed map is
  // logged with the label and copies nothing.
  void MapAndCopy(gpu::DeviceContext* context, gpu::Buffer* buffer, const void* source, uint32_t bytes,
                  const char* label);

  VideoSettings m_VideoSettings;
};

extern D3DMain g_D3DMain;
