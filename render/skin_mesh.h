#pragma once
// A skinned engine object's mesh: the shared model it shows, the animation
// it plays (blended from the pose the previous one left), the pose of its
// bones, their world matrices and the bone palette the vertex shader reads,
// uploaded once per animation step. Main thread only.
#include <cstdint>
#include <memory>

#include "engine/core/orientation.h"
#include "engine/object.h"
#include "platform/math/vector.h"
#include "render/skin_mesh_mgr.h"

namespace gpu {
class Buffer;
class DeviceContext;
}  // namespace gpu

// One bone's pose: position, rotation and scale.
struct BonePose {
  math::Float3 position;
  math::Quaternion rotation;
  math::Float3 scale{1.0f, 1.0f, 1.0f};
};

// What the shader's bone palette holds: one skinning matrix per bone.
struct alignas(16) BonePalette {
  Matrix4x4 bones[MAX_BONES];
};
static_assert(sizeof(BonePalette) == sizeof(CBBonesData));

class ESkinMesh {
 public:
  ESkinMesh() { Init(); }
  ESkinMesh(const ESkinMesh&) = delete;
  ESkinMesh& operator=(const ESkinMesh&) = delete;

  // Identity poses, no animation, speed 1, radius 1.
  void Init();
  // Finds or reads the model, registers its textures and makes the
  // buffers; IsCreated tells whether the model could be had.
  void Create(HOBJECT owner, const char* fileName);
  bool IsCreated() const { return m_bCreated; }
  // The palette, the texture users and both buffers.
  void Release();

  // Starts the animation of the name (loaded from any animation file), its
  // pose blended in from the current one over `blend` seconds when one was
  // playing; false (the current one plays on) without a model or owner or
  // for an unknown name.
  bool SetAnimation(float blend, const char* name, bool loop, float speed);
  void SetAnimationTime(float time);  // with a model
  // The neck turn (radians) the current value moves to, one a second.
  void SetTargetValue(float value) { m_fTargetValue = value; }
  // The eye offset (x, y, z) and scale of every instance of the model.
  void SetEyeParams(const float translation[3], float scale);
  // A model is set and an animation of the name is loaded.
  bool HasAnimation(const char* name) const;
  // A non-looping animation within 0.01 s of its end (of 0 when reversed),
  // or no animation at all; never a looping one.
  bool IsAnimationFinished() const;
  // One step: time, channels, neck, eyes, hierarchy, and the palette's
  // upload ("ESkinmesh m_pBuffer").
  void Animate();

  // A bone's world position after the last step; false for an unknown bone.
  bool GetBonePosition(const char* bone, math::Float3* out) const;
  // A socket of the model in the world after the last step, with its
  // orientation when asked; false (logged) for an unknown socket.
  bool GetSocket(const char* socket, math::Float3* point, Orientation* orientation) const;
  // Draws one mesh of the model with the bone palette; its triangles.
  int RenderSubset(gpu::DeviceContext* context, int subset);
  // Debug lines between every parent and child bone, with the names of the
  // bones near the camera.
  void DrawSkeleton(gpu::DeviceContext* context);

  float GetRadius() const { return m_fRadius; }
  const strSkinMesh* GetModel() const { return m_pStr; }
  const strSkinMesh* GetCurrentAnimation() const { return m_pAnimation; }
  bool IsLooping() const { return m_bLoop; }
  float GetTime() const { return m_fTime; }
  float GetCurrentValue() const { return m_fCurrentValue; }
  const BonePose& GetPose(int bone) const { return m_Pose[bone]; }
  const Matrix4x4& GetBoneWorld(int bone) const { return m_BoneWorld[bone]; }
  gpu::Buffer* GetBoneBuffer() const { return m_pBuffer; }

 private:
  void AdvanceTime(float frameTime);
  void EvaluateChannels();
  Matrix4x4 LocalOf(const StrBone& bone) const;
  void ComputeHierarchy(const Matrix4x4& root);

  bool m_bCreated = false;
  Matrix4x4 m_SkinMatrices[MAX_BONES];  // the last step's, before the upload copy
  Matrix4x4 m_BoneWorld[MAX_BONES];
  math::Float3 m_BonePositions[MAX_BONES];
  std::unique_ptr<BonePalette> m_xMatrices;  // what goes to m_pBuffer
  const strSkinMesh* m_pAnimation = nullptr;
  float m_fSpeed = 1.0f;
  bool m_bLoop = false;
  float m_fTime = 0.0f;
  gpu::Buffer* m_pBuffer = nullptr;          // the bone palette
  gpu::Buffer* m_pSkeletonBuffer = nullptr;  // one debug line
  uint16_t m_ChannelMap[MAX_BONES] = {};     // animation file bone -> model bone, or kNoBone
  BonePose m_Pose[MAX_BONES];
  BonePose m_BlendFrom[MAX_BONES];
  // Bones some channel has posed: only they have a pose to blend from (a
  // pose never set would pull the bone to its parent's origin).
  bool m_bPosed[MAX_BONES] = {};
  bool m_bBlendFromPosed[MAX_BONES] = {};
  float m_fBlendTime = 0.0f;
  bool m_bBlending = false;
  float m_fTargetValue = 0.0f;
  float m_fCurrentValue = 0.0f;
  float m_fRadius = 1.0f;
  strSkinMesh* m_pStr = nullptr;
  char m_szFileName[256] = {};
  HOBJECT m_hObject = nullptr;
};
