#include "render/d3dmain.h"

#include <cstring>

#include "engine/core/console.h"
#include "engine/engine.h"
#include "platform/gpu/context.h"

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

void D3DMain::MapAndCopy(gpu::DeviceContext* context, gpu::Buffer* buffer, const void* source, uint32_t bytes,
                         const char* label) {
  if (!context || !buffer || bytes == 0) return;
  gpu::MappedSubresource mapped{};
  if (FAILED(context->Map(buffer, 0, gpu::Map::WriteDiscard, 0, &mapped))) {
    if (label)
      Console.PrintStr2("D3DMain::MapAndCopy FAILED to Map pBuffer ", label);
    else
      Console.Print("D3DMain::MapAndCopy FAILED to Map pBuffer!");
    return;
  }
  std::memcpy(mapped.data, source, bytes);
  context->Unmap(buffer, 0);
}
