// The engine's object constant buffers: an object's world matrix, the
// sun-shadow pass's own, and a projector's light parameters, made on the
// device and filled on its immediate context.
#include <cmath>

#include "engine/core/console.h"
#include "engine/engine.h"
#include "platform/gpu/context.h"
#include "platform/gpu/device.h"
#include "render/d3dmain.h"
#include "render/gpu_objects.h"
#include "render/shader_slots.h"

gpu::Buffer* CBWorld = nullptr;
gpu::Buffer* m_pCBSkyShadowWorldView = nullptr;
gpu::Buffer* CBLWorld = nullptr;

// Tries all three buffers even when one fails. The result is S_OK only when each was made,
// otherwise the code of the last failure. With no device each attempt gives E_INVALIDARG and the
// context is not fetched.
HRESULT EEngine::CreateWorldCBs(gpu::Device* device) {
  HRESULT result = S_OK;
  auto create = [&](uint32_t bytes, gpu::Buffer** buffer, const char* failure) {
    gpu::BufferDesc desc;
    desc.byteWidth = bytes;
    desc.usage = gpu::Usage::Dynamic;
    desc.bindFlags = gpu::BIND_CONSTANT_BUFFER;
    desc.cpuAccessFlags = gpu::CPU_ACCESS_WRITE;
    HRESULT hr = device ? device->CreateBuffer(&desc, nullptr, buffer) : E_INVALIDARG;
    // A failed buffer is left null, so ReleaseWorldCBs can run after a partial success.
    if (FAILED(hr)) {
      *buffer = nullptr;
      Console.Print(failure);
      result = hr;
    }
  };
  create(64, &CBWorld, "FAILED to create CBWorld ");
  create(64, &m_pCBSkyShadowWorldView, "FAILED to create m_pCBSkyShadowWorldView ");
  // 64 bytes for the matrix plus four rows of 16 bytes: position, direction, colour, and the row
  // of radius, power, cone and cosine. It must stay the size of CBLWorldData.
  create(128, &CBLWorld, "FAILED to create CBLWorld dla ");
  // The context reference taken here is given back in ReleaseWorldCBs.
  if (device) device->GetImmediateContext(&m_pWorldCBContext);
  return result;
}

void EEngine::ReleaseWorldCBs() {
  gpu::ReleaseAndNull(CBWorld);
  gpu::ReleaseAndNull(m_pCBSkyShadowWorldView);
  gpu::ReleaseAndNull(CBLWorld);
  if (m_pWorldCBContext) m_pWorldCBContext->Release();
  m_pWorldCBContext = nullptr;
}

void EEngine::UploadWorldCB(HOBJECT object) {
  if (object) UploadWorld(object, object->world);
}

void EEngine::UploadWorldCBFromOrientation(HOBJECT object, const Orientation& orientation,
                                           const math::Float3& position) {
  if (object) UploadWorld(object, ObjectWorldMatrix(*object, orientation, position));
}

// Both callers have checked the object for null. Free slots and lights upload nothing, nor does
// anything before the context exists.
void EEngine::UploadWorld(HOBJECT object, const Matrix4x4& world) {
  if (!object->bUsed || object->type == OBJ_LIGHT || !m_pWorldCBContext) return;
  Matrix4x4 transposed = MatrixTranspose(world);
  if (object->type != OBJ_PROJECTOR) {
    g_D3DMain.MapAndCopy(m_pWorldCBContext, CBWorld, &transposed, sizeof transposed, nullptr);
    return;
  }
  // Only the matrix follows the world argument; position and direction come from the object
  // itself.
  const math::Float3& p = object->position;
  const math::Float3& d = object->finalOrientation.forward;
  const math::Float3 c = object->colour * object->fPower;
  // The cone angle is the full opening in radians: 1.0 gives cos(0.5), about 0.878. The value is
  // kept on the object as well as uploaded.
  object->fCosHalfCone = std::cos(object->fConeAngle * 0.5f);
  // The projector's light parameters: matrix, position, direction, colour
  // times power, radius, power, cone and the cosine of half the cone.
  const CBLWorldData cb{transposed,      {p.x, p.y, p.z}, 0.0f,           {d.x, d.y, d.z},    0.0f,
                        {c.x, c.y, c.z}, 0.0f,            object->fRadius, object->fPower, object->fConeAngle,
                        object->fCosHalfCone};
  g_D3DMain.MapAndCopy(m_pWorldCBContext, CBLWorld, &cb, sizeof cb, "g_pCBLWorld");
}
