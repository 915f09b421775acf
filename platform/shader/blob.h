#pragma once
// Blobs: reference-counted byte buffers that hold compiled shaders and the
// compiler's messages (NUL-terminated text).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gpu/object.h"
#include "platform/os/result.h"

namespace shader {

class Blob : public gpu::Object {
 public:
  void* GetBufferPointer() { return bytes_.data(); }
  size_t GetBufferSize() const { return bytes_.size(); }

 private:
  friend HRESULT CreateBlob(size_t size, Blob** blob);
  explicit Blob(size_t size);
  std::vector<uint8_t> bytes_;
};

// A blob of `size` zero bytes. E_OUTOFMEMORY when told to fail
// (gpu::Fault::Blob); E_INVALIDARG without an out.
HRESULT CreateBlob(size_t size, Blob** blob);

}  // namespace shader
