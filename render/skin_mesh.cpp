/*
 * Plays keyframed clips on a skinned model and turns the result into the matrices that deform its
 * vertices. Each step moves the clip time, samples the channels into bone poses, walks the
 * skeleton from root to leaves and uploads the palette; the drawing and query methods then read
 * what that step left. Poses, clip time and world matrices belong to the instance, but the sampled
 * local transforms are written into the model shared with other instances, so sampling and the
 * skeleton walk must stay together in one step. Create has to find a model before anything can
 * play.
 */
#include "render/skin_mesh.h"

#include <algorithm>
#include <cmath>

#include "engine/core/console.h"
#include "engine/core/math_helpers.h"
#include "engine/core/settings.h"
#include "engine/core/strings.h"
#include "engine/engine.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/font.h"
#include "render/gpu_objects.h"
#include "render/render_states.h"
#include "render/renderer.h"
#include "render/shader_effects.h"
#include "render/shader_slots.h"

namespace {

constexpr float kFinishWindow = 0.01f;  // seconds
// About 0.57 degrees; a smaller turn is skipped in LocalOf.
constexpr float kNeckTurnFrom = 0.01f;  // radians
constexpr float kDegrees = 0.017453292f;
constexpr float kSkeletonNameDistance = 2.0f;
// Skeleton lines are white where both end bones carry a skin offset, dark red otherwise.
constexpr math::Float4 kBoneWithOffsets{1.0f, 1.0f, 1.0f, 1.0f};
constexpr math::Float4 kBoneWithoutOffsets{0.25f, 0.05f, 0.15f, 1.0f};
constexpr uint32_t kBoneNameColour = 0xFFFFFFFF;
constexpr float kBoneNameSize = 14.0f;

// The key at or before the tick (the first when the tick is before all)
// and the way from it to the next, 0..1.
template <typename T>
size_t KeyAt(const std::vector<AnimKey<T>>& keys, double tick, float* toNext) {
  // Needs keys in ascending time. With keys at 0, 10 and 20, tick 15 stops at index 1 with toNext
  // 0.5.
  size_t i = 0;
  while (i + 1 < keys.size() && keys[i + 1].time <= tick) ++i;
  *toNext = 0.0f;
  // On the last key toNext stays 0, which is how callers know there is no key i + 1 to read.
  if (i + 1 < keys.size()) {
    const double span = keys[i + 1].time - keys[i].time;
    // Keys at one tick (the last one moved to duration - 1) give no way.
    if (span > 0.0) *toNext = static_cast<float>(std::clamp((tick - keys[i].time) / span, 0.0, 1.0));
  }
  return i;
}

math::Float3 LerpFloat3(const math::Float3& a, const math::Float3& b, float t) { return a + (b - a) * t; }

// An empty track gives `none`, so the caller picks the neutral value: 0 for a position, 1 for a
// scale.
math::Float3 KeyValue(const std::vector<AnimKey<math::Float3>>& keys, double tick, const math::Float3& none) {
  if (keys.empty()) return none;
  float t = 0.0f;
  const size_t i = KeyAt(keys, tick, &t);
  return t > 0.0f ? LerpFloat3(keys[i].value, keys[i + 1].value, t) : keys[i].value;
}

math::Quaternion KeyValue(const std::vector<AnimKey<math::Quaternion>>& keys, double tick) {
  if (keys.empty()) return math::QuaternionIdentity();
  float t = 0.0f;
  const size_t i = KeyAt(keys, tick, &t);
  // Slerp keeps the result a unit rotation, which a plain lerp of the components would not.
  return t > 0.0f ? math::QuaternionSlerp(keys[i].value, keys[i + 1].value, t) : keys[i].value;
}

// The three tracks are searched separately, since each has its own number of keys and its own
// times.
BonePose Evaluate(const StrAnimChannel& channel, double tick) {
  BonePose pose;
  pose.position = KeyValue(channel.positions, tick, {0.0f, 0.0f, 0.0f});
  pose.rotation = KeyValue(channel.rotations, tick);
  pose.scale = KeyValue(channel.scalings, tick, {1.0f, 1.0f, 1.0f});
  return pose;
}

// Rows from the rotation, each scaled by its axis' scale; the position as
// the translation row.
Matrix4x4 PoseMatrix(const BonePose& pose) {
  Matrix4x4 m = math::MatrixRotationQuaternion(pose.rotation);
  const float scale[3] = {pose.scale.x, pose.scale.y, pose.scale.z};
  // With row vectors this equals scaling first and rotating after, so the scale acts along the
  // bone's own axes.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m.m[r][c] *= scale[r];
  m.m[3][0] = pose.position.x;
  m.m[3][1] = pose.position.y;
  m.m[3][2] = pose.position.z;
  return m;
}

math::Float3 Row(const Matrix4x4& m, int row) { return {m.m[row][0], m.m[row][1], m.m[row][2]}; }

}  // namespace

// Resets playback only: the model, the buffers and the computed matrices stay as they are, so it
// does not replace Release.
void ESkinMesh::Init() {
  for (int i = 0; i < MAX_BONES; ++i) {
    // Scale 1, not 0: a bone blended from a pose never set would collapse.
    m_Pose[i] = m_BlendFrom[i] = BonePose{};
    m_bPosed[i] = m_bBlendFromPosed[i] = false;
  }
  m_pAnimation = nullptr;
  m_fSpeed = 1.0f;
  m_bLoop = false;
  m_fTime = 0.0f;
  m_fBlendTime = 0.0f;
  m_bBlending = false;
  m_fTargetValue = m_fCurrentValue = 0.0f;
  m_fRadius = 1.0f;
}

// Without a model this returns early, with no buffers made and m_bCreated still false. A buffer
// that fails is left null but does not undo the creation.
void ESkinMesh::Create(HOBJECT owner, const char* fileName) {
  m_xMatrices = std::make_unique<BonePalette>();
  m_hObject = owner;
  m_fRadius = 1.0f;
  CopyLeft(m_szFileName, fileName ? fileName : "", sizeof m_szFileName - 1);
  m_pStr = SkinMeshMgr.GetModel(m_szFileName);
  if (!m_pStr) return;
  // The index registered with each texture counts meshes the same way as RenderSubset's `subset`.
  for (uint32_t i = 0; i < m_pStr->meshes.size(); ++i)
    Renderer.AddSkinMeshTexture(m_pStr->MeshTexture(i), this, owner, static_cast<int32_t>(i));

  gpu::BufferDesc desc;
  desc.byteWidth = sizeof(BonePalette);
  // Dynamic and CPU-writable because Animate rewrites the whole palette at each step.
  desc.usage = gpu::Usage::Dynamic;
  desc.bindFlags = gpu::BIND_CONSTANT_BUFFER;
  desc.cpuAccessFlags = gpu::CPU_ACCESS_WRITE;
  gpu::Device* device = g_D3DMain.g_pd3dDevice;
  if (!device || FAILED(device->CreateBuffer(&desc, nullptr, &m_pBuffer))) {
    m_pBuffer = nullptr;
    Console.PrintStr2("FAILED to create skinmesh matrices buffer for ", owner ? owner->szName : "");
  }
  // Room for two vertices is enough: DrawSkeleton refills this buffer for every line.
  if (FAILED(g_D3DMain.CreateVertexBuffer(2 * sizeof(LineVertex), &m_pSkeletonBuffer, gpu::Usage::Dynamic,
                                          gpu::CPU_ACCESS_WRITE)))
    m_pSkeletonBuffer = nullptr;
  m_bCreated = true;
}

// The model belongs to the manager and is not freed here; m_pStr keeps pointing to it. An Animate
// after this stops at the missing palette.
void ESkinMesh::Release() {
  m_xMatrices.reset();
  Renderer.RemoveSkinMeshFromTextures(this);
  gpu::ReleaseAndNull(m_pBuffer);
  gpu::ReleaseAndNull(m_pSkeletonBuffer);
  m_bCreated = false;
}

// --- playback ---

bool ESkinMesh::SetAnimation(float blend, const char* name, bool loop, float speed) {
  if (!m_pStr || !m_hObject) return false;
  const strSkinMesh* animation = SkinMeshMgr.FindAnimation(name);
  if (!animation) return false;
  m_bBlending = m_pAnimation != nullptr;
  // m_Pose already holds blended poses, so a clip started in the middle of another blend continues
  // from what is on screen. The copy must come before the new clip poses anything.
  if (m_bBlending) {
    std::copy(std::begin(m_Pose), std::end(m_Pose), m_BlendFrom);
    std::copy(std::begin(m_bPosed), std::end(m_bPosed), m_bBlendFromPosed);
  }
  m_pAnimation = animation;
  // A reversed clip starts at its end and runs down to 0.
  m_fTime = animation->bReversed ? animation->fLength : 0.0f;
  m_fSpeed = speed;
  m_bLoop = loop;
  m_fBlendTime = m_bBlending ? blend : 0.0f;
  if (animation->channels.empty()) return true;
  for (int i = 0; i < MAX_BONES; ++i) m_ChannelMap[i] = static_cast<uint16_t>(i);
  for (const StrAnimChannel& channel : animation->channels) {
    // A channel whose node the file's skeleton lacks names no bone; mapped,
    // it would unmap the file's bone 0.
    if (channel.nBone >= MAX_BONES) continue;
    // The clip comes from another file with its own bone numbering, so bones are matched by name,
    // with node substitutes allowed. A channel without a match is skipped later by
    // EvaluateChannels' range check.
    const StrBone* bone = SkinMeshMgr.FindBone(m_pStr, channel.szNodeName, true);
    m_ChannelMap[channel.nBone] = bone ? bone->nIndex : kNoBone;
  }
  return true;
}

// The blend is measured on this same time, so jumping a forward clip beyond its blend time also
// ends the blend.
void ESkinMesh::SetAnimationTime(float time) {
  if (m_pStr) m_fTime = time;
}

bool ESkinMesh::HasAnimation(const char* name) const { return m_pStr && SkinMeshMgr.FindAnimation(name); }

bool ESkinMesh::IsAnimationFinished() const {
  if (!m_pAnimation) return true;
  if (m_bLoop) return false;
  // A clip of 2 s counts as finished from 1.99 s on, a reversed one from 0.01 s down.
  return m_pAnimation->bReversed ? m_fTime <= kFinishWindow : m_fTime >= m_pAnimation->fLength - kFinishWindow;
}

void ESkinMesh::SetEyeParams(const float translation[3], float scale) {
  if (!m_pStr) return;
  std::copy(translation, translation + 3, m_pStr->eyeParams);
  m_pStr->eyeParams[3] = scale;
}

// The order matters: the time is advanced before the channels are sampled at it, and the hierarchy
// reads the local transforms they leave. With UpdateModels off the last uploaded palette stays in
// use.
void ESkinMesh::Animate() {
  if (!g_Settings.UpdateModels) return;
  if (!m_hObject) {
    Console.Print("Brak ESkinMesh::m_hObject");
    return;
  }
  if (!m_pStr) {
    Console.Print("Brak m_pStr");
    return;
  }
  if (!m_xMatrices) {
    Console.Print("ESkinMesh::m_xMatrices == 0!");
    return;
  }
  const float frameTime = Engine.m_fFrameTime;
  ApproachValue(&m_fCurrentValue, m_fTargetValue, frameTime);
  // Without a clip the hierarchy is still rebuilt below, so the mesh follows its object and the
  // neck can still turn.
  if (m_pAnimation) {
    AdvanceTime(frameTime);
    EvaluateChannels();
  }
  ComputeHierarchy(m_hObject->world);
  // Fits the palette because GetModel refuses a model with more than MAX_BONES bones.
  std::copy(m_SkinMatrices, m_SkinMatrices + m_pStr->bones.size(), m_xMatrices->bones);
  g_D3DMain.MapAndCopy(g_D3DMain.g_pImmediateContext, m_pBuffer, m_xMatrices.get(), sizeof(BonePalette),
                       "ESkinmesh m_pBuffer");
}

void ESkinMesh::AdvanceTime(float frameTime) {
  const float length = m_pAnimation->fLength;
  // Everything else runs down: reversed clips and negative speeds. A speed of 0 also lands there
  // and leaves the time where it is.
  if (!m_pAnimation->bReversed && m_fSpeed > 0.0f) {
    m_fTime += frameTime * m_fSpeed;
    if (m_fTime >= length) {
      // A loop restarts exactly at 0 and drops the overshoot: with a length of 2 s, 1.99 + 0.02
      // gives 0, not 0.01.
      m_fTime = m_bLoop ? 0.0f : length;
      // The blend is timed from the clip's start, so without this every new round would blend from
      // the old pose again.
      if (m_bLoop) m_bBlending = false;
    }
    return;
  }
  // Backwards by the speed's size: a negative speed subtracted as it is
  // would run the time forwards past the end, where no loop catches it.
  m_fTime -= frameTime * std::fabs(m_fSpeed);
  if (m_fTime < 0.0f) {
    m_fTime = m_bLoop ? length : 0.0f;
    if (m_bLoop) m_bBlending = false;
  }
}

// Ticks are seconds times dTicks times fSpeed, the inverse of how fLength was made: 60 ticks at 30
// a second and speed 2 last 1 s, and 0.5 s in, the tick is 30.
void ESkinMesh::EvaluateChannels() {
  const strSkinMesh& animation = *m_pAnimation;
  // The keys run at the rate the length was measured with: at the file's
  // rate alone a file without one (0) would hold its first key for ever.
  const double tick = m_fTime * animation.dTicks * animation.fSpeed;
  // A reversed animation starts at its end, so the blend runs from there;
  // counted from 0 it would pull the clip's last moments back to the old pose.
  const float elapsed = animation.bReversed ? animation.fLength - m_fTime : m_fTime;
  const bool blend = m_bBlending && m_fBlendTime > 0.0f && elapsed < m_fBlendTime;
  // The share of the old pose falls from 1 to 0: with a blend of 0.5 s, 0.1 s in, it is 0.8.
  const float toOld = blend ? (m_fBlendTime - elapsed) / m_fBlendTime : 0.0f;
  for (const StrAnimChannel& channel : animation.channels) {
    if (channel.nBone >= MAX_BONES) continue;
    const uint16_t bone = m_ChannelMap[channel.nBone];
    // Drops channels mapped to no bone of this model; their bones keep the local transform they
    // have.
    if (bone >= m_pStr->bones.size()) continue;
    BonePose pose = Evaluate(channel, tick);
    if (blend && m_bBlendFromPosed[bone]) {
      const BonePose& from = m_BlendFrom[bone];
      pose.position = LerpFloat3(pose.position, from.position, toOld);
      pose.rotation = math::QuaternionSlerp(pose.rotation, from.rotation, toOld);
      pose.scale = LerpFloat3(pose.scale, from.scale, toOld);
    }
    // Stored after blending, as SetAnimation takes its next starting pose from here.
    m_Pose[bone] = pose;
    m_bPosed[bone] = true;
    m_pStr->bones[bone]->mLocal = PoseMatrix(pose);
  }
}

// The model's local transform of the bone with this instance's neck turn
// and eye offsets. They stay out of the model: written into it, a neck no
// animation drives would turn further every step.
Matrix4x4 ESkinMesh::LocalOf(const StrBone& bone) const {
  // Works on a copy, as the original is shared by every instance of the model.
  Matrix4x4 local = bone.mLocal;
  if (bone.nIndex == m_pStr->nNeck && std::fabs(m_fCurrentValue) >= kNeckTurnFrom) {
    const Matrix4x4 turn =
        math::MatrixRotationQuaternion(math::QuaternionRotationAxis({0.0f, 0.0f, -1.0f}, m_fCurrentValue));
    // The turn is on the left, so with row vectors it happens in the neck's own space, before the
    // neck's local transform.
    local = math::MatrixMultiply(turn, local);
  }
  // The sign mirrors the sideways offset between the eyes; 0 marks every other bone.
  const float side = bone.nIndex == m_pStr->nRightEye ? -1.0f : bone.nIndex == m_pStr->nLeftEye ? 1.0f : 0.0f;
  if (side != 0.0f) {
    const float* p = m_pStr->eyeParams;
    // Parameters never set (all zero) leave the eye as it is, not shrunk to a point.
    const float scale = p[3] > 0.0f ? p[3] : 1.0f;
    // Scaling comes first, so it does not stretch the offset. The second and third parameters swap
    // places: {0.1, 0.2, 0.3} moves the right eye by (-0.1, 0.3, 0.2).
    const Matrix4x4 offset = math::MatrixMultiply(math::MatrixScaling(scale, scale, scale),
                                                  math::MatrixTranslation(p[0] * side, p[2], p[1]));
    local = math::MatrixMultiply(offset, local);
  }
  return local;
}

// Fills the world matrices, the positions and the skinning matrices in one pass; GetBonePosition,
// GetSocket and DrawSkeleton rely on them.
void ESkinMesh::ComputeHierarchy(const Matrix4x4& root) {
  for (const auto& bone : m_pStr->bones) {  // parents come before their children
    const uint16_t i = bone->nIndex;
    Matrix4x4 local = LocalOf(*bone);
    // Only the root loses its translation, the clip's travel included; its rotation and scale
    // still apply.
    if (!bone->pParent) local.m[3][0] = local.m[3][1] = local.m[3][2] = 0.0f;  // the model stays on its object
    const Matrix4x4& parent = bone->pParent ? m_BoneWorld[bone->pParent->nIndex] : root;
    m_BoneWorld[i] = math::MatrixMultiply(local, parent);
    m_BonePositions[i] = Row(m_BoneWorld[i], 3);
    // A vertex goes from mesh space to the bone's space by mOffset, then to the world, then
    // through the inverse of the file's root transform. The transpose gives the layout the shader
    // reads.
    m_SkinMatrices[i] = math::MatrixTranspose(
        math::MatrixMultiply(math::MatrixMultiply(bone->mOffset, m_BoneWorld[i]), m_pStr->mInverseRoot));
  }
}

// --- queries ---

bool ESkinMesh::GetBonePosition(const char* name, math::Float3* out) const {
  // Matches the stored name without regard to case and tries no substitutes; on failure `out` is
  // left untouched.
  if (!m_pStr || !name || !out) return false;
  for (const auto& bone : m_pStr->bones)
    if (CompareNoCase(bone->szName, name) == 0) {
      *out = m_BonePositions[bone->nIndex];
      return true;
    }
  return false;
}

// Either output may be null when the caller does not need it; neither is written when the result
// is false.
bool ESkinMesh::GetSocket(const char* name, math::Float3* point, Orientation* orientation) const {
  if (!m_pStr || !name) return false;
  const StrSkinSocket* socket = nullptr;
  for (const StrSkinSocket& s : m_pStr->sockets)
    if (s.bUsed && CompareNoCase(s.szName, name) == 0) {
      socket = &s;
      break;
    }
  if (!socket) {
    Console.PrintStr4("No socket ", name, " in ", m_szFileName);
    return false;
  }
  if (!socket->pBone) {
    Console.PrintStr4("Socket ", name, " has no bone in ", m_szFileName);
    return false;
  }
  const Matrix4x4& world = m_BoneWorld[socket->pBone->nIndex];
  // The socket's offset is in the bone's space, so it turns and scales with the bone.
  if (point) *point = TransformPoint(socket->offset, world);
  if (orientation) {
    // Row 2 is the bone's z axis in the world and row 1 its y axis. The socket's angles, kept in
    // degrees, are added on top: 90 becomes about 1.571 radians.
    const math::Float3 forward = Row(world, 2), up = Row(world, 1);
    orientation->SetForwardUp(&forward, &up);
    // About x by the third angle, about y by the first, about z by the second.
    const math::Quaternion turn = math::QuaternionRotationRollPitchYaw(
        socket->angles.z * kDegrees, socket->angles.x * kDegrees, socket->angles.y * kDegrees);
    orientation->quaternion = math::QuaternionMultiply(turn, orientation->quaternion);
    orientation->Rebuild();
  }
  return true;
}

// --- drawing ---

int ESkinMesh::RenderSubset(gpu::DeviceContext* context, int subset) {
  if (!m_pStr) {
    Console.Print("RenderSubset for skinmesh: !m_pStr");
    return 0;
  }
  if (!context || subset < 0 || static_cast<size_t>(subset) >= m_pStr->meshes.size()) return 0;
  const strSkinMeshPart& part = m_pStr->meshes[static_cast<size_t>(subset)];
  // ReadMesh leaves a mesh like this when it had no triangles or a buffer could not be made.
  if (part.indices.empty() || !part.pVB || !part.pIB) return 0;
  // Only the palette and the mesh's buffers are bound here; shaders, textures, input layout and
  // topology must already be set by the caller.
  context->SetConstantBuffers(gpu::Stage::Vertex, kSlotCBBones, 1, &m_pBuffer);
  const uint32_t stride = sizeof(SkinVertex), offset = 0;
  gpu::Buffer* vertices = part.pVB;
  context->IASetVertexBuffers(0, 1, &vertices, &stride, &offset);
  context->IASetIndexBuffer(part.pIB, gpu::Format::R32_UINT, 0);
  const auto indices = static_cast<uint32_t>(part.indices.size());
  context->DrawIndexed(indices, 0, 0);
  // Three indices make a triangle, so 36 indices return 12.
  return static_cast<int>(indices / 3);
}

// Uses the positions of the last Animate, so it shows the pose that step computed.
void ESkinMesh::DrawSkeleton(gpu::DeviceContext* context) {
  if (!m_pSkeletonBuffer) {
    Console.PrintStr2("!m_pSkeletonBuffer dla ", m_szFileName);
    return;
  }
  if (!m_pStr) {
    Console.Print("!m_pStr");
    return;
  }
  if (m_pStr->bones.empty()) {
    Console.Print("!m_pStr->pBones[0]");
    return;
  }
  if (m_pStr->bones[0]->children.empty()) {
    Console.Print("!m_pStr->pBones[0]->dwChildren");
    return;
  }
  if (!context) return;
  context->IASetPrimitiveTopology(gpu::Topology::LineList);
  context->IASetInputLayout(g_pLineVertexLayout);
  // Depth is off so that the lines show through the mesh around them.
  SetDepthStencilState(context, false, false);
  context->SetConstantBuffers(gpu::Stage::Vertex, kSlotCBMatrices, 1, &CBMatrices);
  SetEffect(context, EffectId(Fx::Line));
  const uint32_t stride = sizeof(LineVertex), offset = 0;
  const ScreenProjection screen{Camera.m_mView, Camera.m_mProjection, g_D3DMain.ScaleX, g_D3DMain.ScaleY};
  for (const auto& bone : m_pStr->bones) {
    const math::Float3& at = m_BonePositions[bone->nIndex];
    const math::Float3 toBone = at - Camera.m_vPosition;
    // The dot product drops bones behind the camera, which have no meaningful place on the screen.
    if (math::Length(toBone) <= kSkeletonNameDistance && math::Dot(toBone, Camera.m_vForward) > 0.0f) {
      float x = 0.0f, y = 0.0f;
      ProjectToScreen(at, screen, &x, &y);
      Font.DrawText(bone->szName, kBoneNameColour, kBoneNameSize, 0, false, false, x, y);
    }
    for (const StrBone* child : bone->children) {
      const math::Float4& c = bone->bHasOffset && child->bHasOffset ? kBoneWithOffsets : kBoneWithoutOffsets;
      const math::Float3& to = m_BonePositions[child->nIndex];
      const LineVertex line[2] = {{{at.x, at.y, at.z}, {c.x, c.y, c.z, c.w}},
                                  {{to.x, to.y, to.z}, {c.x, c.y, c.z, c.w}}};
      // All lines share this one buffer, so each must be copied and drawn before the next is
      // written.
      g_D3DMain.MapAndCopy(context, m_pSkeletonBuffer, line, sizeof line, "ESkinMesh m_pSkeletonBuffer");
      context->IASetVertexBuffers(0, 1, &m_pSkeletonBuffer, &stride, &offset);
      context->Draw(2, 0);
    }
  }
  // Puts back the triangle topology, the g_pArVertexLayout layout and depth for the drawing that
  // follows; the line effect and the CBMatrices binding are not undone.
  context->IASetPrimitiveTopology(gpu::Topology::TriangleList);
  context->IASetInputLayout(g_pArVertexLayout);
  SetDepthStencilState(context, true, true);
}
