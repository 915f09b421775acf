#pragma once
// The HLSL compiler: a source file is really compiled, through glslang's
// HLSL front end to SPIR-V, for one entry point and profile, and the result
// is bytecode the device accepts (platform/gpu/bytecode.h).
#include <cstdint>
#include <string_view>

#include "platform/os/result.h"
#include "platform/shader/blob.h"

namespace shader {

// Compile flags the callers pass; glslang has nothing to map them to, so
// they are accepted and have no effect on the result (every module is
// optimised, as SPIR-V from HLSL must be).
constexpr uint32_t COMPILE_ENABLE_STRICTNESS = 0x800;
constexpr uint32_t COMPILE_OPTIMIZATION_LEVEL3 = 0x8000;

// Compiles `entry` of the file at `path` (a game path: backslashes and any
// case) for `profile`: "vs_5_0", "ps_5_0", "hs_5_0", "ds_5_0" or "gs_5_0".
// Sources cannot include other files. Direct3D's registers are kept by the
// convention of platform/gpu/reflection.h. Results:
// - S_OK with the bytecode in *code; compiler warnings, if any, in *errors;
// - HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) when the file cannot be read;
// - E_INVALIDARG for a missing entry or an unknown profile (with a message);
// - E_FAIL when the source has an error or lacks the entry point, with the
//   compiler's message in *errors.
// `errors` may be null; message blobs hold NUL-terminated text.
HRESULT CompileFromFile(std::string_view path, const char* entry, const char* profile, uint32_t flags,
                        uint32_t effectFlags, Blob** code, Blob** errors);
// The same for HLSL text held in memory; `name` stands for the file in the
// messages.
HRESULT CompileFromSource(std::string_view source, std::string_view name, const char* entry, const char* profile,
                          uint32_t flags, uint32_t effectFlags, Blob** code, Blob** errors);

}  // namespace shader
