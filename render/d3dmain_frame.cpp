// The frame counters and the buffer services.
#include <cstring>
#include <string>

#include "engine/core/console.h"
#include "engine/engine.h"
#include "platform/os/env.h"
#include "platform/os/files.h"
#include "render/d3dmain.h"

// The engine's frame number goes up before the test, so the test sees the new frame: number 200
// deletes the file, 201 leaves it. The copy count restarts at zero on each call.
void D3DMain::ResetFrameCounters() {
  ++Engine.m_nFrame;
  NumMapAndCopyThisFrame = 0;
  if (Engine.m_nFrame % 100 == 0) os::DeleteFile(os::ProgramFolder() + "/!MapAndCopy.txt");
}

// WriteDiscard gives up the buffer's old contents, so the source must supply whatever the GPU will
// read, not just the part that changed. The caller must keep bytes within the sizes of both source
// and buffer.
void D3DMain::MapAndCopy(gpu::DeviceContext* context, gpu::Buffer* buffer, const void* source, uint32_t bytes,
                         const char* label) {
  if (!buffer || bytes == 0 || !context) return;
  gpu::MappedSubresource mapped;
  if (FAILED(context->Map(buffer, 0, gpu::Map::WriteDiscard, 0, &mapped))) {
    if (label)
      Console.PrintStr2("D3DMain::MapAndCopy FAILED to Map pBuffer ", label);
    else
      Console.Print("D3DMain::MapAndCopy FAILED to Map pBuffer!");
    return;
  }
  std::memcpy(mapped.data, source, bytes);
  context->Unmap(buffer, 0);
  // Calls that were skipped or failed to map have returned by now and are not counted.
  ++NumMapAndCopyThisFrame;
}

// A successful call leaves the buffer mapped until the caller passes it to Unmap. Missing
// arguments give -1 and leave the output untouched; a failed map nulls it and returns the HRESULT.
int D3DMain::MapDiscard(gpu::DeviceContext* context, gpu::Buffer* buffer, void** data) {
  if (!buffer || !data || !context) return -1;
  gpu::MappedSubresource mapped;
  const HRESULT hr = context->Map(buffer, 0, gpu::Map::WriteDiscard, 0, &mapped);
  *data = SUCCEEDED(hr) ? mapped.data : nullptr;
  return SUCCEEDED(hr) ? 0 : hr;
}

void D3DMain::Unmap(gpu::DeviceContext* context, gpu::Buffer* buffer) {
  if (buffer && context) context->Unmap(buffer, 0);
}

// No initial data is passed, so the contents are undefined until the first write.
HRESULT D3DMain::CreateBuffer(uint32_t bytes, uint32_t bind, gpu::Buffer** buffer, gpu::Usage usage,
                              uint32_t cpuAccess) {
  if (!buffer) return E_INVALIDARG;
  *buffer = nullptr;
  if (!g_pd3dDevice) return E_FAIL;
  gpu::BufferDesc desc;
  desc.byteWidth = bytes;
  desc.usage = usage;
  desc.bindFlags = bind;
  desc.cpuAccessFlags = cpuAccess;
  const HRESULT hr = g_pd3dDevice->CreateBuffer(&desc, nullptr, buffer);
  if (FAILED(hr)) *buffer = nullptr;
  return hr;
}

HRESULT D3DMain::CreateVertexBuffer(uint32_t bytes, gpu::Buffer** buffer, gpu::Usage usage, uint32_t cpuAccess) {
  return CreateBuffer(bytes, gpu::BIND_VERTEX_BUFFER, buffer, usage, cpuAccess);
}

// Dynamic usage with CPU write access is what Map with WriteDiscard requires.
HRESULT D3DMain::CreateDynamicConstantBuffer(uint32_t bytes, gpu::Buffer** buffer) {
  return CreateBuffer(bytes, gpu::BIND_CONSTANT_BUFFER, buffer, gpu::Usage::Dynamic, gpu::CPU_ACCESS_WRITE);
}

HRESULT D3DMain::CreateIndexBuffer(uint32_t bytes, gpu::Buffer** buffer, gpu::Usage usage, uint32_t cpuAccess) {
  return CreateBuffer(bytes, gpu::BIND_INDEX_BUFFER, buffer, usage, cpuAccess);
}
