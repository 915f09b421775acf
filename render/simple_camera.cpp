/*
 * Packs a view and a projection into one zeroed constant block and copies it to the GPU.
 */
#include "render/simple_camera.h"

#include "render/d3dmain.h"
#include "render/gpu_objects.h"
#include "render/shader_slots.h"

void UploadSimpleCamera(gpu::DeviceContext* context, const math::Matrix& view, const math::Matrix& projection,
                        const char* label) {
  CBMatricesData matrices{};
  matrices.camera = math::MatrixTranspose(math::MatrixMultiply(view, projection));
  matrices.lightNear = math::MatrixTranspose(view);
  matrices.lightFar = math::MatrixTranspose(projection);
  // The block starts zeroed, so up becomes (0, 1, 0) by this one component.
  matrices.up[1] = 1.0f;
  g_D3DMain.MapAndCopy(context, CBMatricesSimple, &matrices, sizeof matrices, label);
}
