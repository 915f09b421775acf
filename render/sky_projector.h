#pragma once
// The sun's shadows: two square depth maps (cascades) seen from an
// orthographic light camera looking along the sun direction, a near one of
// 100 units around the camera drawn every frame and a far one of 600 units
// drawn when the camera has moved far enough. The light cameras snap to a
// 4-unit grid and the sun direction to tenths, so the maps do not shimmer.
#include <cstdint>

#include "engine/object.h"
#include "platform/gpu/context.h"
#include "platform/math/matrix.h"
#include "platform/math/vector.h"

constexpr int kShadowCascades = 2;

// The light box and the camera distances of the objects one cascade draws.
struct ShadowCascadeShape {
  float width;    // width and height of the light box
  float depth;    // depth of the light box
  float nearest;  // objects closer than this are left to the near cascade
  float farthest;
};
constexpr ShadowCascadeShape kShadowCascadeShapes[kShadowCascades] = {{100.0f, 600.0f, 0.0f, 100.0f},
                                                                      {600.0f, 1200.0f, 40.0f, 600.0f}};

// What one cascade keeps: its light camera and maps.
struct ShadowCascade {
  math::Float3 eye{9000.0f, 9000.0f, 9000.0f};
  math::Matrix projection = math::MatrixIdentity();
  math::Matrix view = math::MatrixIdentity();
  math::Matrix projectionTransposed = math::MatrixIdentity();
  math::Matrix viewTransposed = math::MatrixIdentity();
  math::Matrix light = math::MatrixIdentity();  // view x projection
};

class ESkyProjector {
 public:
  // The side of the square maps for a `DrawShadows` quality 1..3.
  static uint32_t MapSize(int quality);

  // World entry: the maps (stepping the quality down when they cannot be
  // made), and the far cascade is due.
  void Init();
  // World leave: both maps with their views.
  void Release();
  // Once per frame: the light cameras and matrices; true when anything
  // changed. A changed `DrawShadows` makes the maps again first.
  bool Update();
  // Once per frame before the scene: the near cascade, and the far one when
  // it is due, the menu shows its scene or the player sleeps.
  void RenderShadows(gpu::DeviceContext* context);
  // Uploads one object's shadow matrix for a cascade (above 1 counts as 1);
  // false when the object is not to be drawn into the maps.
  bool SetObjectShadowWorld(HOBJECT object, int cascade);

  // Makes the maps at the current `DrawShadows` (1 in the fast render
  // mode); false after logging the view or texture that failed.
  bool CreateMaps();
  // Releases the maps and makes them again, stepping `DrawShadows` down
  // 3 -> 2 -> 1 -> 0 (no shadows) until they can be made; a step down is
  // saved to the video settings.
  void CreateMapsWithFallback();
  void ReleaseMaps();

  uint8_t m_nQuality = 0;  // the `DrawShadows` the maps were made with
  gpu::Texture2D* m_pRTZ[kShadowCascades] = {};
  gpu::DepthStencilView* m_pZView[kShadowCascades] = {};
  gpu::ShaderResourceView* m_pSRView[kShadowCascades] = {};
  ShadowCascade m_Cascades[kShadowCascades];
  math::Float3 m_vLastCamera{9000.0f, 9000.0f, 9000.0f};
  math::Float3 m_vFarPosition;  // the camera at the far cascade's last update
  bool m_bUpdateFar = false;

 private:
  void RenderCascade(gpu::DeviceContext* context, int cascade);
  void DrawOpaqueObjects(gpu::DeviceContext* context, int cascade);
  void DrawAlphaTestedTrees(gpu::DeviceContext* context, int cascade);
  void UpdateCascade(int cascade, const math::Float3& sun, bool sleeping, bool* changed);
};

extern ESkyProjector SkyProjector;
