// Placing, turning and sizing engine objects, their matrices and bounds, and
// ties to sockets of other objects.
#include <cmath>
#include <cstring>
#include <memory>

#include "engine/core/console.h"
#include "engine/core/math_helpers.h"
#include "engine/core/strings.h"
#include "engine/engine.h"
#include "engine/engine_object.h"
#include "engine/main_game.h"
#include "physics/physics.h"
#include "platform/gpu/context.h"
#include "platform/gpu/device.h"
#include "render/d3dmain.h"
#include "render/fx.h"
#include "render/mesh_mgr.h"
#include "render/mesh_sockets.h"
#include "render/skin_mesh.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr size_t kKeptTieName = 64;
constexpr size_t kLongTieName = 60;
constexpr size_t kEffectName = 64;
constexpr uint32_t kEffectsFromFrame = 15;  // earlier, the object update creates them once the world is drawn

bool IsMeshOrSkinned(HOBJECT object) { return object->type == OBJ_MESH || object->type == OBJ_SKINNED; }

// The orientation turned by the action angles (degrees, about its forward,
// right and up axes in that order), then by the extra yaw, written straight
// into the object's final orientation.
void UpdateFinalOrientation(StrObject& o) {
  Orientation& f = o.finalOrientation;
  f = o.orientation;
  const math::Float3& a = o.fActionAngles;
  if (a.x != 0.0f || a.y != 0.0f || a.z != 0.0f) {
    math::Float3 axis = f.forward;
    f.RotateAboutAxis(a.x * kDegreesToRadians, &axis);
    axis = f.right;
    f.RotateAboutAxis(a.y * kDegreesToRadians, &axis);
    axis = f.up;
    f.RotateAboutAxis(a.z * kDegreesToRadians, &axis);
  }
  if (o.fExtraYaw != 0.0f) f.RotateAboutUp(o.fExtraYaw);
}

float& Axis(math::Float3& v, int j) { return j == 0 ? v.x : j == 1 ? v.y : v.z; }

// The world box of a mesh from its local box (-1..1 without a mesh). A
// corner is x * row 0 + y * row 1 + z * row 2 + row 3 of the world matrix,
// summed in that order as a point transform sums it, so the six products
// are formed once for all eight corners.
void UpdateMeshBounds(StrObject& o) {
  math::Float3 lo{-1.0f, -1.0f, -1.0f}, hi{1.0f, 1.0f, 1.0f};
  if (o.pStrMesh) lo = o.pStrMesh->vMin, hi = o.pStrMesh->vMax;
  const auto& w = o.world.m;
  float box[2][3];  // the world box: minimum, maximum
  for (int j = 0; j < 3; ++j) {
    const float x[2] = {lo.x * w[0][j], hi.x * w[0][j]}, y[2] = {lo.y * w[1][j], hi.y * w[1][j]},
                z[2] = {lo.z * w[2][j], hi.z * w[2][j]};
    float c[8];
    for (int i = 0; i < 8; ++i) c[i] = x[i & 1] + y[(i >> 1) & 1] + z[(i >> 2) & 1] + w[3][j];
    float low = c[0], high = c[0];
    for (int i = 1; i < 8; ++i) {
      low = c[i] < low ? c[i] : low;
      high = c[i] > high ? c[i] : high;
    }
    box[0][j] = low;
    box[1][j] = high;
    for (int i = 0; i < 8; ++i) Axis(o.corners[i], j) = c[i];
  }
  o.worldMin = {box[0][0], box[0][1], box[0][2]};
  o.worldMax = {box[1][0], box[1][1], box[1][2]};
  o.worldCentre = (o.worldMin + o.worldMax) * 0.5f;
  o.fRadius = math::Length(o.worldMax - o.worldMin) * 0.5f;
  o.localMax = hi;
  o.localMin = lo;
}

// The inverse of a world matrix as ObjectWorldMatrix makes it, a 3 x 3 block
// above the position (fourth column 0, 0, 0, 1): the block's inverse above
// the position taken back through it; the identity where the block has no
// inverse, as MatrixInverse gives it. Written in place: a returned matrix
// built piecemeal on the stack stalls the copy that follows.
void StoreWorldInverse(const Matrix4x4& world, Matrix4x4* inverse) {
  const auto& a = world.m;
  const float c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
  const float c10 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
  const float c20 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
  const float det = a[0][0] * c00 + a[0][1] * c10 + a[0][2] * c20;
  if (det == 0.0f) {
    *inverse = math::MatrixIdentity();
    return;
  }
  const float k = 1.0f / det;
  const float b[3][3] = {{c00 * k, (a[0][2] * a[2][1] - a[0][1] * a[2][2]) * k, (a[0][1] * a[1][2] - a[0][2] * a[1][1]) * k},
                         {c10 * k, (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * k, (a[0][2] * a[1][0] - a[0][0] * a[1][2]) * k},
                         {c20 * k, (a[0][1] * a[2][0] - a[0][0] * a[2][1]) * k, (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * k}};
  auto& r = inverse->m;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) r[i][j] = b[i][j];
    r[i][3] = 0.0f;
  }
  for (int j = 0; j < 3; ++j) r[3][j] = -(a[3][0] * b[0][j] + a[3][1] * b[1][j] + a[3][2] * b[2][j]);
  r[3][3] = 1.0f;
}

// A kept copy of a name of at most 63 characters.
std::unique_ptr<char[]> KeepName(const char* name) {
  auto kept = std::make_unique<char[]>(kKeptTieName);
  CopyLeft(kept.get(), name ? name : "", kKeptTieName - 1);
  return kept;
}

// Sets the tie, cutting each name to the tie fields.
void SetTie(HOBJECT object, const char* target, const char* socket, HOBJECT targetObject) {
  if (std::strlen(target) > kLongTieName) Console.Print("!!! 1");
  if (std::strlen(socket) > kLongTieName) Console.Print("!!! 2");
  object->bTied = true;
  CopyLeft(object->szTieTarget, target, sizeof object->szTieTarget - 1);
  CopyLeft(object->szTieSocket, socket, sizeof object->szTieSocket - 1);
  object->hTieTarget = targetObject;
}

// The object's effect stands where the object stands.
void MoveEffect(HOBJECT object) {
  if (strFXInstance* fx = object->pFXInstance) fx->m_vPos = fx->m_vWorldPos = object->position;
}

// An effect that follows its object's turn takes the new orientation.
void TurnEffect(HOBJECT object) {
  strFXInstance* fx = object->pFXInstance;
  if (!fx || !fx->m_bRotationFromParent) return;
  fx->m_ParentRotation = object->orientation;
  fx->m_bHasParentRotation = true;
}

}  // namespace

// Scale x rotation x translation, multiplied out: the rotation's rows scaled,
// the position below them (a rotation matrix has no fourth row or column).
Matrix4x4 ObjectWorldMatrix(const StrObject& o, const Orientation& orientation, const math::Float3& position) {
  const math::Float3 s = o.type == OBJ_PROJECTOR ? math::Float3{o.fRadius, o.fRadius, o.fRadius} : o.scale;
  const auto& r = orientation.matrix.m;
  const float k[3] = {s.x, s.y, s.z};
  Matrix4x4 world;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) world.m[i][j] = k[i] * r[i][j];
  world.m[3][0] = position.x;
  world.m[3][1] = position.y;
  world.m[3][2] = position.z;
  world.m[3][3] = 1.0f;
  return world;
}

// --- placing ---

namespace {

// A moved part or marker has its building registration examined again.
void RaiseBuildingRecheck(HOBJECT object) {
  if (object->pBuildingPart || object->pBuildingMarker) object->bBuildingRecheck = true;
}

}  // namespace

void EEngine::SetObjectTransform(HOBJECT object, const math::Float3& position, const Orientation& orientation,
                                 bool moveBody) {
  if (!object) return;
  if (IsMeshOrSkinned(object) && moveBody) Physics.SetPosAndRot(object, position, orientation);
  RaiseBuildingRecheck(object);
  object->position = object->startPosition = position;
  object->orientation = orientation;
  MoveEffect(object);
  if (object->pFXInstance) object->pFXInstance->m_Orientation = orientation;
  TurnEffect(object);
  if (object->type == OBJ_MESH) {
    EngineObject.MoveObjectSound(object);
    UpdateObjectMatrices(object);
    if (moveBody && object->hTruck) UpdateTruck(object->hTruck, object, 0);
  }
  if (object->bLightLike) object->bShadowMapValid = false;
  if (object->type != OBJ_MESH) UpdateObjectMatrices(object);
}

void EEngine::SetObjectPosition(HOBJECT object, const math::Float3& position, bool keepStart) {
  if (!object) return;
  RaiseBuildingRecheck(object);
  object->position = position;
  if (!keepStart) object->startPosition = position;
  MoveEffect(object);
  if (object->type == OBJ_MESH) {
    EngineObject.MoveObjectSound(object);
    Physics.SetPosAndRot(object, position, object->orientation);
    UpdateObjectMatrices(object);
  } else if (object->type == OBJ_SKINNED) {
    UpdateObjectMatrices(object);
    Physics.SetPosAndRot(object, position, object->orientation);
  } else {
    UpdateObjectMatrices(object);
  }
  if (object->bLightLike) object->bShadowMapValid = false;
}

void EEngine::SetObjectOrientation(HOBJECT object, const Orientation& orientation) {
  if (!object) return;
  RaiseBuildingRecheck(object);
  object->orientation = orientation;
  TurnEffect(object);
  if (object->type == OBJ_MESH) {
    EngineObject.MoveObjectSound(object);
    Physics.SetPosAndRot(object, object->position, orientation);
  }
  UpdateObjectMatrices(object);
  if (object->bLightLike) object->bShadowMapValid = false;
}

void EEngine::SetObjectScale(HOBJECT object, const math::Float3& scale) {
  if (!object) return;
  RaiseBuildingRecheck(object);
  object->scale = scale;
  UpdateObjectMatrices(object);
}

void EEngine::GetObjectPosition(HOBJECT object, math::Float3* position) const {
  if (object && position) *position = object->position;
}

void EEngine::GetObjectOrientation(HOBJECT object, Orientation* orientation) const {
  if (object && orientation && object->type != OBJ_LIGHT) *orientation = object->orientation;
}

void EEngine::GetObjectScale(HOBJECT object, math::Float3* scale) const {
  if (object && scale && IsMeshOrSkinned(object)) *scale = object->scale;
}

void EEngine::SetLightRadius(HOBJECT object, float radius) {
  if (!object || !object->bLightLike) return;
  object->bShadowMapValid = false;
  object->fRadius = radius;
  UpdateObjectMatrices(object);
}

void EEngine::SetLightCone(HOBJECT object, float angle) {
  if (!object || !object->bLightLike) return;
  object->bShadowMapValid = false;
  object->fConeAngle = angle;
  UpdateObjectMatrices(object);
}

void EEngine::SetProjectorTexture(HOBJECT object, const char* name) {
  if (object && object->bLightLike) CopyLeft(object->szFileName, name ? name : "", sizeof object->szFileName - 1);
}

int EEngine::CheckShadowMapSize(HOBJECT object, int size) const {
  if (!object || object->type != OBJ_PROJECTOR) return 0;
  for (int s = 16; s <= 2048; s *= 2)
    if (size == s) return size;
  return 0;
}

void EEngine::SetObjectBlinking(HOBJECT object, const StrBlinkParams* blink) {
  if (object) object->pBlink = blink ? std::make_unique<StrBlinkParams>(*blink) : nullptr;
}

void EEngine::SetObjectFX(HOBJECT object, const char* name) {
  if (!object) return;
  FX.DeleteInstance(object->pFXInstance);
  object->pFXInstance = nullptr;
  if (!name || !name[0]) {
    object->szEffectName.reset();
    return;
  }
  if (!object->szEffectName) object->szEffectName = std::make_unique<char[]>(kEffectName);
  // The object update retries with the kept name itself.
  if (name != object->szEffectName.get()) CopyLeft(object->szEffectName.get(), name, kEffectName - 1);
  if (MainGame.m_nFrame < kEffectsFromFrame) return;
  const strFXDef* found = FX.FindDefinition(name);
  if (!found) return;
  // A moving effect's velocity and its random range are given in the
  // object's axes (the rows of its rotation).
  strFXDef def = *found;
  if (def.Move) {
    def.Vel = TransformPoint(def.Vel, object->orientation.matrix);
    def.Vel_Rand = TransformPoint(def.Vel_Rand, object->orientation.matrix);
  }
  strFXInstance* fx = FX.CreateEffectFromDefinition(&def, &object->position, nullptr);
  if (def.Rotation_From_Parent) {
    fx->m_hAttached = object;
    fx->m_ParentRotation = object->orientation;
    fx->m_bHasParentRotation = true;
  }
  if (def.Light_Sprite && object->bLightLike) fx->m_hAttached = object;
  object->pFXInstance = fx;
}

void EEngine::RemoveObjectBody(HOBJECT object) {
  if (object && IsMeshOrSkinned(object)) Physics.RemoveObjectBody(object);
}

// --- matrices ---

void EEngine::UpdateObjectMatrices(HOBJECT object, bool force) {
  if (!object) return;
  ++m_nMatrixUpdates;
  UpdateFinalOrientation(*object);
  const Orientation& f = object->finalOrientation;
  if (object->type == OBJ_LIGHT) return;

  Matrix4x4 world = ObjectWorldMatrix(*object, f, object->position);
  if (object->type == OBJ_PROJECTOR) {
    object->world = world;
    object->worldTransposed = MatrixTranspose(world);
    object->lookTarget = object->position + f.forward;
    Matrix4x4 projection = math::MatrixPerspectiveFovLH(object->fConeAngle, 1.0f, 0.1f, object->fRadius);
    Matrix4x4 view = math::MatrixLookAtLH(object->position, object->lookTarget, f.up);
    if (MatrixDiffers(view, object->view)) {
      object->view = view;
      object->viewProjectionTransposed = MatrixTranspose(MatrixMultiply(view, projection));
    }
    return;
  }
  if (!force && !MatrixDiffers(world, object->world)) return;
  object->world = world;
  object->worldTransposed = MatrixTranspose(world);
  StoreWorldInverse(world, &object->worldInverse);
  if (object->type == OBJ_MESH) UpdateMeshBounds(*object);
}

bool EEngine::LocalToWorld(HOBJECT object, const math::Float3& point, math::Float3* out) const {
  if (!object || !out || !object->bUsed || object->type != OBJ_MESH) return false;
  *out = TransformPoint(point, object->world);
  return true;
}

bool EEngine::WorldToLocal(HOBJECT object, const math::Float3& point, math::Float3* out) const {
  if (!object || !out || !object->bUsed || object->type != OBJ_MESH) return false;
  *out = TransformPoint(point, object->worldInverse);
  return true;
}

bool EEngine::LocalDirToWorld(HOBJECT object, const math::Float3& direction, math::Float3* out) const {
  if (!object || !out || !object->bUsed || object->type != OBJ_MESH) return false;
  *out = math::TransformNormal(direction, object->world);
  return true;
}

bool EEngine::WorldDirToLocal(HOBJECT object, const math::Float3& direction, math::Float3* out) const {
  if (!object || !out || !object->bUsed || object->type != OBJ_MESH) return false;
  *out = math::TransformNormal(direction, object->worldInverse);
  return true;
}

// --- ties ---

void EEngine::SetTieNames(HOBJECT object, const char* target, const char* socket) {
  if (!object) return;
  object->szKeptTieTarget = KeepName(target);
  object->szKeptTieSocket = KeepName(socket);
}

void EEngine::TieObjectToSocket(HOBJECT object, bool tie, const char* target, const char* socket) {
  if (!object) return;
  if (!tie) {
    object->bTied = false;
    object->szTieTarget[0] = object->szTieSocket[0] = 0;
    object->hTieTarget = nullptr;
    return;
  }
  if (!target) target = "";
  if (!socket) socket = "";
  if (!m_bWorldLoaded) {
    SetTieNames(object, target, socket);
    return;
  }
  HOBJECT targetObject = FindObject(target);
  if (!targetObject) {
    SetTie(object, target, socket, nullptr);
    return;
  }
  math::Float3 place;
  if (!GetObjectSocket(targetObject, socket, &place, nullptr)) {
    Console.PrintStr4("Tie: ", target, " nie ma socketa ", socket);
    return;
  }
  SetTie(object, target, socket, targetObject);
  Console.PrintStr5(object->szName, " tie to: ", target, " na socket ", socket);
}

void RecreateTieSocketParams() {
  // The used slots only: a world holds a few hundred of the 11,600.
  for (StrObject& o : Engine.UsedObjects()) {
    if (!o.bUsed || !o.szKeptTieTarget || !o.szKeptTieSocket) continue;
    char target[kKeptTieName], socket[kKeptTieName];
    CopyLeft(target, o.szKeptTieTarget.get(), sizeof target - 1);
    CopyLeft(socket, o.szKeptTieSocket.get(), sizeof socket - 1);
    o.szKeptTieTarget.reset();
    o.szKeptTieSocket.reset();
    Engine.TieObjectToSocket(&o, true, target, socket);
  }
}

bool EEngine::GetObjectSocket(HOBJECT object, const char* socket, math::Float3* position, Orientation* orientation) {
  return GetObjectSocket(object, socket, nullptr, position, orientation);
}

bool EEngine::GetObjectSocket(HOBJECT object, const char* socket, MeshSocketRef* kept, math::Float3* position,
                              Orientation* orientation) {
  if (!object || !socket || !socket[0]) return false;
  if (object->type == OBJ_MESH) {
    if (!GetMeshSocketPosition(object, socket, kept, position)) return false;
    if (orientation) *orientation = object->orientation;
    return true;
  }
  return object->type == OBJ_SKINNED && object->pSkinMesh &&
         object->pSkinMesh->GetSocket(socket, position, orientation);
}
