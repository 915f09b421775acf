#pragma once
// The Direct3D 11 device and swap chain and the frame render.
#include <cstdint>

#include "platform/os/result.h"
#include "platform/os/window.h"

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

  VideoSettings m_VideoSettings;
};

extern D3DMain g_D3DMain;
