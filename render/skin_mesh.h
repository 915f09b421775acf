#pragma once
// Skinned meshes: one animated model per skinned engine object, and the
// manager of the models they share.
#include "engine/object.h"
#include "platform/math/vector.h"

namespace gpu {
class DeviceContext;
}

class ESkinMesh {
 public:
  // Loads the model for the object; IsCreated tells whether it worked.
  void Create(const char* fileName, HOBJECT owner);
  bool IsCreated() const { return m_bCreated; }
  void Release();
  // Advances the animations by the frame time.
  void Animate();
  float GetRadius() const { return m_fRadius; }
  // Starts the named animation, blended in over `blend` seconds.
  void SetAnimation(const char* name, bool loop, float blend, float speed);
  const char* GetAnimation() const { return m_szAnimation; }
  bool IsLooping() const { return m_bLoop; }
  // A socket of the model in world space; false when it has none of the name.
  bool GetSocketPosition(const char* socket, math::Float3* position) const;
  // Draws one part; its triangle count (0 until the models have parts).
  int RenderSubset(gpu::DeviceContext* context, int subset);
  // The skeleton's debug lines; nothing to draw until the models have bones.
  void DrawSkeleton(gpu::DeviceContext* context);
  uint32_t m_nSkeletonDrawings = 0;  // skeleton drawings asked for so far

 private:
  bool m_bCreated = false;
  float m_fRadius = 0.0f;
  char m_szAnimation[64] = {};
  bool m_bLoop = false;
};

class ESkinMeshMgr {
 public:
  // Engine start-up: the shared models; redraws the loading screen.
  void Init();
  void Release();
  void PreLoadWorld();
  void FreeAll();
};

extern ESkinMeshMgr SkinMeshMgr;
