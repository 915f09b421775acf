/*
 * Creates zero-filled blobs, clearing the caller's pointer first so that an injected failure
 * leaves null behind, not a stale blob.
 */
#include "platform/shader/blob.h"

#include "platform/gpu/faults.h"

namespace shader {

Blob::Blob(size_t size) : gpu::Object(gpu::ObjectKind::Blob), bytes_(size, 0) {}

HRESULT CreateBlob(size_t size, Blob** blob) {
  if (!blob) return E_INVALIDARG;
  *blob = nullptr;
  if (gpu::ShouldFail(gpu::Fault::Blob)) return E_OUTOFMEMORY;
  *blob = new Blob(size);
  return S_OK;
}

}  // namespace shader
