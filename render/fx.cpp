// The table of running effects: slots, creation with the start values,
// deletion, the world steps and the per-frame driver.
//
// Slot 0 is reserved. An effect that cannot run gets it back: a valid record
// that is never updated, drawn or reused, so callers that write into the
// result need not tell the two apart.
#include "render/fx.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <string>
#include <utility>

#include "engine/core/console.h"
#include "engine/core/file_helpers.h"
#include "engine/core/math_helpers.h"
#include "engine/core/settings.h"
#include "engine/core/strings.h"
#include "engine/debug.h"
#include "engine/engine.h"
#include "platform/os/random.h"
#include "render/d3dmain.h"
#include "render/fx_math.h"
#include "render/renderer.h"

CFX FX;

namespace fx_math {

Orientation Multiplied(Orientation a, const Orientation& b) {
  a.Multiply(&b.quaternion);
  return a;
}

// Builds an orientation that looks along v, multiplies it by the given one and takes the new
// forward axis at v's old length. The vector must not be zero, since it is normalized; callers
// test IsZero first.
math::Float3 Redirected(const math::Float3& v, const Orientation& by) {
  return Multiplied(Orientation::LookAlong(math::Normalize(v)), by).forward * math::Length(v);
}

bool IsZero(const math::Float3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// The transform's matrix rows are its right, up and forward axes.
math::Float3 InAxes(const math::Float3& v, const Orientation& transform) { return TransformPoint(v, transform.matrix); }

// The sign is tested before the cast because converting a negative float to an unsigned integer is
// undefined; NaN fails the test too and gives 0. Fractions are cut, so 127.9 becomes 127, and
// values above 255 stay at 255.
uint32_t ChannelByte(float value) { return value > 0.0f ? static_cast<uint32_t>(std::min(value, 255.0f)) : 0; }

// The x component is red and lands in the high colour byte: {255, 128, 0} packs to 0xFF8000. The
// alpha byte is left 0 for the caller to fill.
uint32_t PackRGB(const math::Float3& c) { return ChannelByte(c.x) << 16 | ChannelByte(c.y) << 8 | ChannelByte(c.z); }

}  // namespace fx_math

namespace {

using fx_math::InAxes;
using fx_math::IsZero;
using fx_math::Multiplied;
using fx_math::Redirected;

// A quaternion of four zeros is no rotation at all (the identity has w = 1), so it can serve as
// the mark for an orientation that was never set.
bool IsZero(const math::Quaternion& q) { return q.x == 0.0f && q.y == 0.0f && q.z == 0.0f && q.w == 0.0f; }


constexpr float kTwoPi = 6.2831853f;
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kMinEveryInterval = 0.02f;
constexpr float kMinAnimationRate = 0.0001f;
constexpr float kStillFrameDuration = 30.0f;  // seconds, for a texture that does not animate
constexpr uint32_t kMeshFlags = 0x81;         // visible; out of segment queries in exclusion mode 0
constexpr uint32_t kMeshFlags2 = 0x18010020;
constexpr uint32_t kMeshKind = 4;  // the object-kind word of effect meshes

// An offset within (-r/2, r/2) for a positive range, else 0: the sign from
// the lowest bit of one draw, the size from the next.
float RandomOffset(float range) {
  // A zero or negative range returns before any draw, so it does not advance the random sequence.
  // For a range of 2 the result stays just inside -1 and 1.
  if (!(range > 0.0f)) return 0.0f;
  const float sign = os::rand() & 1 ? 1.0f : -1.0f;
  return sign * static_cast<float>(os::rand()) * range / 65536.0f;
}

math::Float3 RandomOffsets(const math::Float3& range) {
  // Braces fix the evaluation order, so the draws are made for x, then y, then z.
  return {RandomOffset(range.x), RandomOffset(range.y), RandomOffset(range.z)};
}

const char* PickFile(const strFXDef& def) {
  // The count is capped at the array size. With 0 or 1 files the first name is taken without a
  // draw, which also keeps the modulo away from zero. The returned pointer points into the
  // definition and is good only as long as that lives, which for a working copy is the creation
  // call.
  const uint32_t files = std::min(def.dwFiles, kFXFileSlots);
  return def.Filename[files > 1 ? static_cast<uint32_t>(os::rand()) % files : 0];
}

// What the instance copies from its definition as it stands.
void CopyDefinition(strFXInstance& fx, const strFXDef& def) {
  fx.dwType = def.dwType;
  fx.m_bAligned = def.m_bAligned;
  fx.m_AlignTransform = def.m_AlignTransform;
  fx.m_fAlignSpeed = def.m_fAlignSpeed;
  fx.m_bFacing = def.m_bFacing;
  fx.m_bFacingBack = def.m_bFacingBack;
  fx.Water_Normal = def.Water_Normal;
  fx.Distortion_Normal = def.Distortion_Normal;
  fx.Mesh_Is_Water = def.Mesh_Is_Water;
  fx.Transparent_As_Treshold = def.Transparent_As_Treshold;
  fx.Move = def.Move;
  fx.Additive = def.Additive;
  fx.Light_Sprite = def.Light_Sprite;
  fx.Use_Rotation = def.Use_Rotation;
  fx.Flat_Rotation = def.Flat_Rotation;
  fx.Apply_Physics_To_Mesh = def.Apply_Physics_To_Mesh;
  fx.Animated_Sprite_Texture = def.Animated_Sprite_Texture;
  fx.Random_Animated_Frame = def.Random_Animated_Frame;
  fx.Spinning_Sprite = def.Spinning_Sprite;
  fx.Disappear_Distance = def.Disappear_Distance;
  fx.Hurt_Player = def.Hurt_Player;
  fx.Explosion_Power = def.Explosion_Power;
  fx.m_fAccelAfter = def.Accelerate_After;
  fx.m_fAccelCoef = def.Accelerate_Coef;
  fx.m_fAccelFor = def.Accelerate_For;
  std::ranges::copy(def.Color, fx.Color);
  std::ranges::copy(def.Color_Time, fx.Color_Time);
  std::ranges::copy(def.Alpha, fx.Alpha);
  std::ranges::copy(def.Alpha_Time, fx.Alpha_Time);
  std::ranges::copy(def.AlphaT, fx.AlphaT);
  std::ranges::copy(def.Alpha_TimeT, fx.Alpha_TimeT);
  fx.dwColor = def.dwColor;
  fx.dwAlpha = def.dwAlpha;
  fx.dwAlphaT = def.dwAlphaT;
  // A definition read from a file has no orientation (all zero); its
  // instances start unturned.
  fx.m_Orientation = IsZero(def.m_Orientation.quaternion) ? Orientation{} : def.m_Orientation;
}

void StartRotation(strFXInstance& fx, const strFXDef& def, HOBJECT object) {
  fx.m_bRandomStartAngle = def.Random_Rotation_On_Start;
  if (fx.m_bRandomStartAngle) {
    fx.m_fStartAngle = RandomFloat(kTwoPi);
    fx.m_fSpinAngle = RandomFloat(kTwoPi);
  }
  // Spin_Left is applied after the random choice and overrides it. With neither set, the flag
  // keeps the false that CreateInstance's clearing gave it.
  if (def.Spin_Random) fx.m_bSpinLeft = os::rand() & 1;
  if (def.Spin_Left) fx.m_bSpinLeft = true;
  fx.m_bRotationFromParent = def.Rotation_From_Parent;
  if (fx.m_bRotationFromParent && object) {
    // The parent's orientation is copied once, at creation; this copy does not follow the object's
    // later turns.
    fx.m_ParentRotation = object->orientation;
    fx.m_bHasParentRotation = true;
  }
  // The definition gives the speed in degrees: 90 with no random part becomes about 1.57 radians.
  if (def.Spinning_Sprite)
    fx.m_fSpinSpeed = (def.Spinning_Speed + RandomFloat(def.Spinning_Speed_Rand)) * kDegreesToRadians;
}

void StartLife(strFXInstance& fx, const strFXDef& def) {
  fx.m_fGravity = def.Gravity + RandomFloat(def.Gravity_Rand);
  fx.m_fGrow = def.Grow + RandomFloat(def.Grow_Rand);
  // m_fLife keeps the full span while m_fLifeLeft is counted down in Update. A negative sum makes
  // the effect endless, because Update ages only effects whose m_fLife is at least 0.
  fx.m_fLife = fx.m_fLifeLeft = def.Life_Time + RandomFloat(def.Life_Time_Rand);
}

void StartAnimation(strFXInstance& fx, const strFXDef& def) {
  fx.m_nNumFrames = def.Animated_Sprite_Num_Frames;
  // A random start frame lies between 0 and the frame count minus 1; the test for a count of 0
  // keeps the modulo from dividing by zero.
  fx.m_nFirstFrame = def.Random_Animated_Frame && fx.m_nNumFrames != 0 ? os::rand() % fx.m_nNumFrames
                                                                       : def.Animated_Sprite_First_Frame;
  // 25 frames a second give 0.04 seconds a frame, and 16 such frames a length of 0.64. A rate at
  // or near 0 takes the still duration instead of dividing by it.
  fx.m_fFrameDuration =
      def.Animated_Sprite_FPS > kMinAnimationRate ? 1.0f / def.Animated_Sprite_FPS : kStillFrameDuration;
  fx.m_fAnimLength = static_cast<float>(fx.m_nNumFrames) * fx.m_fFrameDuration;
}

void StartChildren(strFXInstance& fx, const strFXDef& def) {
  for (uint32_t i = 0; i < kFXChildren; ++i) {
    // A child slot with neither name is passed over, and its fields keep the zeros the instance
    // was cleared to.
    if (!def.m_szAfterName[i][0] && !def.m_szEveryName[i][0]) continue;
    fx.m_fAfterDelay[i] = def.m_fAfterDelay[i] + RandomFloat(def.m_fAfterRand[i]);
    fx.m_pAfterDef[i] = def.m_pAfterDef[i];
    fx.m_fEveryInterval[i] = def.m_fEveryInterval[i];
    fx.m_fEveryRand[i] = def.m_fEveryRand[i];
    fx.m_pEveryDef[i] = def.m_pEveryDef[i];
    // The floor applies only where a repeating child has a definition, so an interval of 0 becomes
    // 0.02.
    if (fx.m_pEveryDef[i] && fx.m_fEveryInterval[i] < kMinEveryInterval) fx.m_fEveryInterval[i] = kMinEveryInterval;
    // Starting below zero by a random amount shifts the timers of effects created together against
    // each other.
    fx.m_fEveryTimer[i] = -RandomFloat(def.m_fEveryRand[i]);
  }
  fx.m_dwAfter = def.m_dwAfter;
  fx.m_dwEvery = def.m_dwEvery;
}

void StartMotion(strFXInstance& fx, const strFXDef& def) {
  fx.m_vPos = def.Pos + RandomOffsets(def.Pos_Rand);
  // The history is filled with the start position; otherwise it would hold the world origin left
  // by the clearing.
  std::ranges::fill(fx.m_vPrevPos, fx.m_vPos);
  fx.m_vScale = def.Scale + RandomOffsets(def.Scale_Rand);
  fx.m_vDrawScale = fx.m_vScale;
  fx.m_vVel = def.Vel + RandomOffsets(def.Vel_Rand);
  // Reads Use_Rotation and the orientation from the instance, so CopyDefinition must have run. A
  // zero velocity has no direction to turn and is left alone.
  if (fx.Use_Rotation && !IsZero(fx.m_vVel)) fx.m_vVel = Redirected(fx.m_vVel, fx.m_Orientation);
}

// A moving effect takes its direction from the object (and starts at the
// socket); a still one is placed at the socket, its offset turned with it.
void PlaceOnObject(strFXInstance& fx, HOBJECT object, const char* socket) {
  if (fx.Move) {
    const Orientation& o = object->orientation;
    // LookAlong needs a direction, so a zero velocity takes the object's orientation as it is; the
    // length of 0 on the next line then keeps the velocity zero.
    const Orientation turn = IsZero(fx.m_vVel) ? o : Multiplied(o, Orientation::LookAlong(math::Normalize(fx.m_vVel)));
    fx.m_vVel = turn.forward * math::Length(fx.m_vVel);
    math::Float3 at;
    // A socket that is found replaces the definition's position, offset included. Without one, the
    // position from StartMotion stays.
    if (socket && Engine.GetObjectSocket(object, socket, &at, nullptr)) fx.m_vPos = at;
    return;
  }
  if (!socket) return;
  math::Float3 at;
  Orientation s;
  // When the socket is not found, the object's own position with no turn stands in for it, so the
  // effect still appears at the object.
  if (!Engine.GetObjectSocket(object, socket, &at, &s)) {
    at = object->position;
    s = Orientation{};
  }
  fx.m_vPos = IsZero(fx.m_vPos) ? at : at + Redirected(fx.m_vPos, s);
  fx.m_Orientation = s;
}

void StartSprite(strFXInstance& fx, const strFXDef& def) {
  fx.m_hTexture = Renderer.AddTexture(PickFile(def), true);
  // Any one of the three options can give the sprite an angle, so each of them marks it as
  // rotating.
  fx.m_bRotatingSprite = def.Use_Rotation || def.Spinning_Sprite || def.Random_Rotation_On_Start;
  fx.m_bAdditiveBatch = def.Additive;
}

void StartMesh(strFXInstance& fx, const strFXDef& def) {
  const char* file = PickFile(def);
  // An empty name is only logged; the object is still requested, and AddObject decides what comes
  // of it.
  if (!file[0]) Console.PrintStr2(def.szName, " creates noname mesh!");
  StrAddObjectParams params;
  params.Reset();
  params.type = OBJ_MESH;
  CopyLeft(params.szFileName, file, sizeof params.szFileName - 1);
  params.position = fx.m_vPos;
  params.scale = fx.m_vScale;
  params.orientation = def.Use_Rotation ? fx.m_Orientation : Orientation{};
  params.flags = kMeshFlags;
  params.flags2 = kMeshFlags2;
  params.flags3 = kMeshKind;
  fx.m_hMesh = Engine.AddObject(&params);
  // On failure the instance stays in use without a mesh. DeleteInstance tests the handle for this
  // case, and other code that touches m_hMesh must as well.
  if (!fx.m_hMesh) {
    Console.PrintStr2("Failed to add hObject for fx ", def.Filename[0]);
    return;
  }
  Engine.SetObjectScale(fx.m_hMesh, fx.m_vScale);
  fx.m_hMesh->bEffectMesh = true;
  if (def.Mesh_Is_Water) fx.m_hMesh->bWater = true;
}

// The definition of a name; a name that none has is reported in the error
// file.
const strFXDef* FindOrReport(const CFX& fx, const char* name) {
  const strFXDef* def = fx.FindDefinition(name);
  // A null or empty name counts as no effect wanted and gives null without an entry in the error
  // file.
  if (!def && name && name[0]) LogError(("Effect " + std::string(name) + " not found").c_str());
  return def;
}

}  // namespace

CFX::CFX() {
  // All-zero is the free state of an instance, so clearing the table and clearing the used bits
  // belong together.
  ZeroFill(m_FXCache);
  m_dwFXCacheWritten = 0;
  ZeroFill(m_BloodDrops);
  ZeroFill(m_BloodDropsOF);
  ZeroFill(m_Instances);
  m_UsedSlots.Clear();
}

// --- creation ---

strFXInstance* CFX::CreateEffect(const char* name, const math::Float3* position, const Orientation* orientation) {
  return CreateEffectFromDefinition(FindOrReport(*this, name), position, orientation);
}

strFXInstance* CFX::CreateEffectFromDefinition(const strFXDef* def, const math::Float3* position,
                                               const Orientation* orientation) {
  if (!def) return nullptr;
  // The caller's position and orientation go into a copy, since the definition is shared by later
  // effects. The position is added to the definition's own offset: {0, 1, 0} created at {10, 0, 5}
  // starts at {10, 1, 5}. The orientation replaces the definition's.
  strFXDef work = *def;
  if (position) work.Pos = work.Pos + *position;
  if (orientation) work.m_Orientation = *orientation;
  return CreateInstance(&work, nullptr, nullptr, false);
}

strFXInstance* CFX::CreateEffectAligned(const char* name, const math::Float3& position, const Orientation& transform,
                                        float speed) {
  return CreateAlignedFromDefinition(FindOrReport(*this, name), position, transform, speed);
}

strFXInstance* CFX::CreateAlignedFromDefinition(const strFXDef* def, const math::Float3& position,
                                                const Orientation& transform, float speed) {
  if (!def) return nullptr;
  strFXDef work = *def;
  work.Pos = InAxes(work.Pos, transform) + position;
  work.Pos_Rand = InAxes(work.Pos_Rand, transform);
  // The definition's velocity is turned into the transform's axes before the speed is added along
  // its forward axis. With forward {1, 0, 0}, a velocity of {0, 0, 2} and a speed of 5, the effect
  // starts at {7, 0, 0}.
  work.Vel = InAxes(work.Vel, transform) + transform.forward * speed;
  work.Vel_Rand = InAxes(work.Vel_Rand, transform);
  work.m_bAligned = true;
  work.m_fAlignSpeed = speed;
  work.m_AlignTransform = transform;
  return CreateInstance(&work, nullptr, nullptr, false);
}

strFXInstance* CFX::CreateEffectOnObject(const char* name, HOBJECT object, const char* socket) {
  // The shared definition is passed without a copy, as nothing in it is changed; a null from an
  // unknown name is handled in CreateInstance.
  return CreateInstance(FindOrReport(*this, name), object, socket, true);
}

// The first cached free slot; else the first free slot of the table, or,
// with none, the slot of the mortal effect nearest its end (evicted). 0 when
// every running effect must stay.
uint32_t CFX::TakeSlot() {
  // Taking an entry sets it to 0, which marks it empty because slot 0 is reserved. The same slot
  // therefore cannot be handed out twice before RefreshFreeSlots fills the cache again.
  for (uint32_t& cached : m_dwFreeSlots)
    if (cached) return std::exchange(cached, 0u);
  strFXInstance* evict = nullptr;
  for (uint32_t slot = 1; slot < m_dwMaxInstances; ++slot) {
    strFXInstance& fx = m_Instances[slot];
    if (!fx.m_bUsed) return slot;
    // The effect being updated is spared, since evicting it for its own child would clear the
    // record UpdateInstance is working on. An effect whose m_bMortal is not yet set is spared too,
    // and creation does not set it. Among the others the smallest fraction goes: 0.2 before 0.7.
    if (&fx != m_pUpdating && fx.m_bMortal && fx.m_fLife >= 0.0f && fx.m_fLifeFraction < 1.1f &&
        (!evict || fx.m_fLifeFraction < evict->m_fLifeFraction))
      evict = &fx;
  }
  if (!evict) return 0;
  // The slot number is read first because DeleteInstance clears the whole record, m_dwSlot
  // included.
  const uint32_t slot = evict->m_dwSlot;
  DeleteInstance(evict);
  return slot;
}

strFXInstance* CFX::CreateInstance(const strFXDef* def, HOBJECT object, const char* socket, bool follow) {
  if (!def) return nullptr;
  strFXInstance* reserved = &m_Instances[0];
  // These requests get the reserved record before a slot is taken, so they can never evict a
  // running effect. Null is returned only for a null definition.
  if (!g_Settings.UpdateFX || (def->dwType == FX_MESH && def->Apply_Physics_To_Mesh) ||
      (def->dwType == FX_SPRITE && !def->Filename[0][0]))
    return reserved;
  const uint32_t slot = TakeSlot();
  if (slot == 0) return reserved;

  // An empty socket name is treated as none, so that PlaceOnObject has to test only for null.
  if (socket && !socket[0]) socket = nullptr;
  strFXInstance& fx = m_Instances[slot];
  // The start functions set several fields only under a condition and rely on the rest being zero
  // here.
  ZeroFill(fx);
  fx.m_dwSlot = slot;
  CopyLeft(fx.szName, def->szName, kFXNameLength - 1);
  fx.m_hAttached = object;
  if (socket) CopyLeft(fx.m_szSocket, socket, sizeof fx.m_szSocket - 1);
  fx.m_bFollow = follow;
  fx.m_bUsed = true;
  // The bit must change together with m_bUsed: Update and DeleteAllInstances visit only slots
  // whose bit is set.
  m_UsedSlots.Set(static_cast<int32_t>(slot), true);
  // The order matters. StartMotion reads what CopyDefinition stored, PlaceOnObject adjusts the
  // position and velocity StartMotion made, and StartMesh hands the final position, scale and
  // orientation to the engine.
  CopyDefinition(fx, *def);
  StartRotation(fx, *def, object);
  StartLife(fx, *def);
  StartAnimation(fx, *def);
  StartChildren(fx, *def);
  StartMotion(fx, *def);
  if (object) PlaceOnObject(fx, object, socket);
  fx.m_vWorldPos = fx.m_vPos;
  fx.m_dwColor = 0xFF000000u | fx_math::PackRGB(def->Color[0]);
  if (def->dwType == FX_SPRITE || def->dwType == FX_BLOOD_DROP) StartSprite(fx, *def);
  if (def->dwType == FX_MESH) StartMesh(fx, *def);
  return &fx;
}

// --- deletion ---

void CFX::DeleteInstance(strFXInstance* instance) {
  // A record already cleared is ignored, so deleting an instance twice does no harm.
  if (!instance || !instance->m_bUsed) return;
  if (instance->m_hMesh) Engine.DeleteObject(instance->m_hMesh);
  // Only a record inside the table has a bit to clear, and the subtraction is defined only there.
  // std::less is used because it orders pointers even when they belong to different arrays.
  if (!std::less<>{}(instance, std::begin(m_Instances)) && std::less<>{}(instance, std::end(m_Instances)))
    m_UsedSlots.Set(static_cast<int32_t>(instance - m_Instances), false);
  ZeroFill(*instance);
}

void CFX::DeleteAllInstances() {
  // Only a used instance has anything to delete, and each has its bit.
  for (strFXInstance& fx : m_UsedSlots.Over(m_Instances))
    DeleteInstance(&fx);
}

void CFX::RefreshFreeSlots() {
  // Zeros first: when fewer free slots are found than the cache holds, the leftover entries read
  // as empty and TakeSlot falls back to its search.
  std::ranges::fill(m_dwFreeSlots, 0u);
  uint32_t stored = 0;
  for (uint32_t slot = 1; slot < m_dwMaxInstances && stored < kFXFreeSlotCache; ++slot)
    if (!m_Instances[slot].m_bUsed) m_dwFreeSlots[stored++] = slot;
}

// --- world steps ---

void CFX::OnEnterWorld() {
  ZeroFill(m_FXCache);
  m_dwFXCacheWritten = 0;
  // The records are wiped without DeleteInstance, so mesh handles still in them would be lost;
  // OnLeaveWorld has to have deleted the instances of the previous world.
  ZeroFill(m_Instances);
  m_UsedSlots.Clear();
  m_bAnyWaterNormal = m_bAnyDistortion = false;
  m_bWaterTargetClear = m_bDistortionTargetClear = false;
  m_dwMaxInstances = g_D3DMain.FastRender ? kFXInstancesFastRender : MAX_FX_INSTANCES;
  CreateRenderTargets();
  LoadDefinitions();
  WriteFxBugs();
  PreloadBloodDropTextures();
  // The table is empty at this point, so the first slots after the reserved one can be listed
  // without a search.
  for (uint32_t i = 0; i < kFXFreeSlotCache; ++i) m_dwFreeSlots[i] = i + 1;
}

void CFX::OnLeaveWorld() {
  DeleteAllInstances();
  ReleaseSpriteBatches();
  ReleaseRenderTargets();
}

// --- the frame ---

// An effect of finite life ends once that is used up and it has lived more
// than two frames, so even the shortest is drawn three times. The sprite
// lists are emptied even while the update is off, so that the render
// preparation never lists a sprite twice.
void CFX::Update() {
  for (FXSpriteBatch& batch : m_ListedBatches.Over(m_Batches)) batch.dwListed = 0;
  m_ListedBatches.Clear();
  if (!g_Settings.UpdateFX) return;
  Debug.StartTimeMeasure();
  m_fFrameTime = Engine.m_fFrameTime;
  m_bAnyWaterNormal = m_bAnyDistortion = false;
  m_nFXRendered = 0;
  for (strFXInstance& fx : m_UsedSlots.Over(m_Instances, 0, static_cast<int32_t>(m_dwMaxInstances))) {
    // Tested again because updating one effect can evict another that was still ahead in this
    // pass.
    if (!fx.m_bUsed) continue;
    UpdateInstance(&fx);
    // UpdateInstance may have deleted the effect itself, and a cleared record must be neither aged
    // nor counted.
    if (!fx.m_bUsed) continue;
    if (fx.m_fLife >= 0.0f) {
      fx.m_fLifeLeft -= m_fFrameTime;
      // m_dwFrames is raised only further down, so the first three passes see 0, 1 and 2. A life
      // of 0.01 at a frame time of 0.016 is used up in the first pass, yet the effect is deleted
      // in the fourth.
      if (fx.m_fLifeLeft <= 0.0f && fx.m_dwFrames > 2) {
        DeleteInstance(&fx);
        continue;
      }
    }
    ++fx.m_dwFrames;
    // Both flags were reset before the loop and gather only effects that survive this frame.
    m_bAnyWaterNormal |= fx.Water_Normal;
    m_bAnyDistortion |= fx.Distortion_Normal;
    ++m_nFXRendered;
  }
  // Runs after the loop so that slots freed by this frame's deletions are available to the effects
  // created until the next update.
  RefreshFreeSlots();
  Debug.LogTimeMeasure("CFX::Update time ");
}
