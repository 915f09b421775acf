#pragma once
// The DDS texture reader. A .dds file (with or without the DX10 extension
// header) is read whole into memory, its header checked, its pixel format
// mapped to a DXGI format, the mip levels above a maximum size dropped, and
// the texture (1D, 2D, cube or volume, with arrays) and its shader-resource
// view created from the file's bytes in one call each. The reader keeps no
// state: every call works on a buffer of its own, freed before it returns.
//
// Results: S_OK, or E_INVALIDARG (bad arguments), the system error of a file
// that cannot be opened, E_FAIL (too short or too long, not a DDS header,
// no level within the maximum size), E_OUTOFMEMORY,
// HRESULT_FROM_WIN32(ERROR_INVALID_DATA) (a contradictory header),
// HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED) (a format, shape or size not
// offered), HRESULT_FROM_WIN32(ERROR_HANDLE_EOF) (the data end before the
// last level), or the device's refusal.
#include <cstddef>
#include <cstdint>

#include "platform/gpu/device.h"
#include "platform/os/result.h"

// Loads a texture with default usage, shader-resource binding and no CPU
// access; only the view is handed out (it keeps the texture alive).
// `maxSize` 0 means no limit; otherwise whole top levels wider, higher or
// deeper than it are skipped (a file of one level is taken as it is).
HRESULT LoadDDSTexture(gpu::Device* device, const char16_t* fileName, uint32_t maxSize,
                       gpu::ShaderResourceView** view);

// The same with the caller's usage, bind and CPU-access flags. Either out
// may be null, not both; a view is made only when `view` is given.
HRESULT LoadDDSTextureEx(gpu::Device* device, const char16_t* fileName, uint32_t maxSize, gpu::Usage usage,
                         uint32_t bindFlags, uint32_t cpuAccessFlags, gpu::Resource** texture,
                         gpu::ShaderResourceView** view);

// What LoadDDSTextureEx does once the file is in memory: `data` holds the
// whole file, and the texture's levels are read from it in place.
HRESULT CreateDDSTextureFromMemory(gpu::Device* device, const uint8_t* data, size_t size, uint32_t maxSize,
                                   gpu::Usage usage, uint32_t bindFlags, uint32_t cpuAccessFlags,
                                   gpu::Resource** texture, gpu::ShaderResourceView** view);
