#pragma once
// The environment probe: a cube map of the world around the camera for
// reflections. All six faces are drawn in one pass (a geometry shader routes
// each triangle to its face), then mipmapped for blurred reflections. The
// cube is drawn again only when the camera has moved or the time of day has
// advanced a step; its detail follows the video setting EnvProbeQuality
// (0 the sky, 1 and the terrain, 2 and the meshes).
#include <cstdint>

#include "platform/gpu/resources.h"
#include "platform/math/vector.h"

namespace gpu {
class DeviceContext;
}  // namespace gpu

class EEnvProbe {
 public:
  static constexpr uint32_t kFaces = 6;
  static constexpr uint32_t kFaceSize = 256;
  static constexpr uint32_t kFastRenderFaceSize = 64;
  static constexpr int32_t kForcedFrame = 24;  // game frames after a world entry
  static constexpr int32_t kForceStep = -9999;

  // Engine start-up and release: the cubes and their views.
  void Init();
  void Release();
  // Every frame: on the 24th game frame of a world the next render is forced.
  void Update();
  // Every frame from the frame render: draws the cube when the eye moved at
  // least 0.1 from the probe or the time step changed.
  void Render();
  // Releases what there is, then makes the depth cube, its view, the colour
  // cube and its two views, in this order; the first failure is logged and
  // leaves the rest uncreated.
  void CreateResources();
  // 256 a face, 64 in the fast render mode.
  static uint32_t FaceSize();
  // Binds the six faces' matrices to the vertex and geometry stages, for the
  // draws into the cube.
  static void BindFaceMatrices(gpu::DeviceContext* context);

  gpu::Texture2D* m_pRT = nullptr;             // colour cube, full mip chain
  gpu::RenderTargetView* m_pRTTV = nullptr;    // the six slices, mip 0
  gpu::ShaderResourceView* m_pRV = nullptr;    // the cube, every mip; read by the scene passes
  gpu::Texture2D* m_pRTZ = nullptr;            // depth cube
  gpu::DepthStencilView* m_pZView = nullptr;  // the six slices
  math::Float3 m_vPosition{-9999.0f, -9999.0f, 9999.0f};
  int32_t m_nTimeStep = 0;

 private:
  void RenderCube();
};

extern EEnvProbe EnvProbe;
