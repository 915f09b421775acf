#include "render/d3dmain.h"

#include "engine/engine.h"

D3DMain g_D3DMain;

void D3DMain::LoadVideoSettings() {}

HRESULT D3DMain::InitDevice() { return S_OK; }

void D3DMain::ReleaseDevice() {}

void D3DMain::HandleWindowMessage(os::WindowHandle, uint32_t message, os::WPARAM wParam, os::LPARAM) {
  switch (message) {
    case os::WM_KEYDOWN:
      Engine.OnKeyDown(static_cast<uint32_t>(wParam));
      break;
    case os::WM_KEYUP:
      Engine.OnKeyUp(static_cast<uint32_t>(wParam));
      break;
    default:
      break;
  }
}

void D3DMain::OnResize() {}

void D3DMain::OnSetFocus() {}

void D3DMain::Render() {}

void D3DMain::ResetFrameCounters() { ++Engine.m_nFrame; }
