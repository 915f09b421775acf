// Balers: the round baler's bale forming, rolling out and lying in the
// field with a body of its own; the square baler's hay block and the bales
// it drops.
#include <cmath>

#include "engine/engine.h"
#include "engine/engine_object.h"
#include "people/quests.h"
#include "physics/implement_cmds.h"
#include "physics/physics.h"
#include "physics/truck_features.h"
#include "render/fx.h"
#include "render/renderer.h"
#include "world/field_mgr.h"

namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr const char* kRoundBaleMesh = "prefabs\\pojazdy\\baller01_A\\hay.X";
constexpr const char* kOutputSocket = "hay";
constexpr const char* kSquareOutSocket = "hay_out";
constexpr uint32_t kRoundBaleFlags2 = 0x20;
constexpr float kBaleMassOut = 60.0f;
constexpr float kSquareBaleMass = 80.0f;
constexpr float kFormedTimer = 1.44f;
constexpr float kReleasedProgress = 2.8f;
constexpr float kFlapProgress = 1.5f;
// The square baler's limits are single-precision values compared with the
// double fill: 0.98 drops no bale, and a fill of exactly 0.1 stays hidden.
constexpr double kSquareDropFill = static_cast<double>(0.98f);
constexpr double kSquareShownFill = static_cast<double>(0.1f);
constexpr float kFillEffectStep = 0.05f;

HTRUCK* TruckOf(HOBJECT object) { return object ? object->hTruck : nullptr; }

// Both flags are needed; a baler with bPrasa alone is treated as a round one.
bool IsSquareBaler(const HTRUCK& t) { return t.bPrasa && t.bKostkujaca; }

// The output point and orientation; a round bale lies across the output.
bool ReadOutput(HOBJECT baler, const HTRUCK& t, math::Float3* at, Orientation* o) {
  if (!Engine.GetObjectSocket(baler, kOutputSocket, at, o)) return false;
  if (!IsSquareBaler(t)) o->RotateAboutAxis(kHalfPi, &o->forward);
  return true;
}

// Works out the bale's place afresh from fBaleOutProgress on each call, so nothing accumulates and
// the socket's movement is followed.
void PlaceLeavingBale(HOBJECT baler, HTRUCK& t) {
  math::Float3 at;
  Orientation o;
  if (!t.hBale || !ReadOutput(baler, t, &at, &o)) return;
  const bool square = IsSquareBaler(t);
  const float progress = t.fBaleOutProgress;
  float back = progress;
  // Below 2 a square bale moves in jerks of a tenth: progress 1.37 becomes 1.3, plus 1.6 gives 2.9
  // behind the socket. From 2 on it slides smoothly.
  if (square) back = (progress < 2.0f ? std::floor(progress * 10.0f) * 0.1f : progress) + 1.6f;
  // Sinking starts at progress 0.9 and this part stops growing at 1.2. At 2.8 a round bale is 0.3
  // + 0.26 = 0.56 down, a square one 0.12 + 0.26 = 0.38.
  float sink = std::fmin(std::fmax(progress - 0.9f, 0.0f), 0.3f) * (square ? 0.4f : 1.0f);
  if (progress > kFlapProgress) {
    t.fBaleTilt = (progress - kFlapProgress) * -0.3f;
    sink += (progress - kFlapProgress) * 0.2f;
  }
  at = at - o.forward * back;
  at.y -= sink;
  if (!square) o.RotateAboutAxis(progress * 1.8f, &o.up);
  Engine.SetObjectTransform(t.hBale, at, o, false);
}

// Past 2.8 the bale lies in the field: counted, given its body and pushed
// out behind the baler.
void ReleaseBale(HOBJECT baler, HTRUCK& t) {
  t.iBaleOutState = 2;
  t.fBaleTilt = 0.0f;
  FieldMgr.CountBale();
  HOBJECT bale = t.hBale;
  if (bale) {
    const bool square = IsSquareBaler(t);
    BodyParams body;
    body.nKind = square ? 1 : 2;
    body.fMass = kBaleMassOut;
    Physics.CreateObjectBody(bale, &body);
    const math::Float3 forward = baler->orientation.forward;
    // The square bale's push ignores the baler's pitch and adds a fixed downward part; the round
    // bale's follows the full forward axis, reversed.
    const math::Float3 push = square ? math::Float3{-60.0f * forward.x, -30.0f, -60.0f * forward.z} : forward * -40.0f;
    Physics.PushObjectBody(bale, &push);
  }
  QuestSystem.HandleBale();
  // The baler lets go of the object, which stays in the world, so the next GetRoundBaleObject
  // creates a new bale.
  t.hBale = nullptr;
}

}  // namespace

// The grass mark is stored in either case. Without grass the override is switched off with -1 and
// the texture name is not used.
void SetBaleHayTexture(HOBJECT bale, bool grass, const char* texture) {
  if (!bale) return;
  bale->bGrassHay = grass;
  if (!grass) {
    Engine.SetObjectTextureOverride(bale, -1);
    return;
  }
  Engine.SetObjectTextureOverride(bale, 0);
  bale->nOverrideTexture = Renderer.AddTexture(texture, false);
}

// Returns the baler's current bale or creates one, so repeated calls before the release give the
// same object.
HOBJECT GetRoundBaleObject(HOBJECT baler) {
  HTRUCK* t = TruckOf(baler);
  if (!t) return nullptr;
  if (!t->hBale) {
    // Created far below the ground, out of sight until PlaceLeavingBale moves it to the output.
    const math::Float3 below{0.0f, -1000.0f, 0.0f};
    t->hBale = Engine.CreateObject(OBJ_MESH, kRoundBaleMesh, FLAG_VISIBLE, kRoundBaleFlags2, &below, nullptr, nullptr);
  }
  // This mark is what the bale search of wrappers and carriers looks for.
  if (t->hBale) t->hBale->bBale = true;
  return t->hBale;
}

void StartRoundBale(HOBJECT baler) {
  HTRUCK* t = TruckOf(baler);
  // An output state of 0 or more means a bale is still on its way out or the baler is still
  // closing, so no new one starts.
  if (!t || !t->pDsc || !t->bPrasa || t->bKostkujaca || t->pDsc->samozbierajaca || t->iBaleOutState >= 0) return;
  // The bale first: emptied before it, a baler whose bale mesh is missing
  // would lose its hay for no bale.
  HOBJECT bale = GetRoundBaleObject(baler);
  if (!bale) return;
  t->dBalerFill = 0.0;
  t->iBaleOutState = 0;
  t->fBaleOutProgress = t->fBaleOutTimer = 0.0f;
  Engine.SetObjectScale(bale, {1.0f, 1.0f, 1.0f});
  SetBaleHayTexture(bale, t->bGrassHay, "haygrass.tga");
}

// The state goes from 0 (forming) through 1 (leaving) and 2 (closing) to -1 (idle). A square baler
// passes through 0 and 2 without waiting.
void UpdateBaleOutput(HOBJECT baler) {
  HTRUCK* t = TruckOf(baler);
  if (!t || !t->pDsc || t->iBaleOutState < 0) return;
  const float dt = Physics.m_fPhysicsFrameTime;
  const bool square = IsSquareBaler(*t);
  switch (t->iBaleOutState) {
    case 0:
      if (square) {
        t->iBaleOutState = 1;
        break;
      }
      PlaceLeavingBale(baler, *t);
      WakeTruck(baler);
      // At half speed, the limit of 1.44 is reached after about 2.9 s.
      t->fBaleOutTimer += dt * 0.5f;
      if (t->fBaleOutTimer > kFormedTimer) t->iBaleOutState = 1;
      break;
    case 1: {
      const float before = t->fBaleOutProgress;
      // A round bale needs 1.5 s to reach 0.9 and about 1 s more to reach 2.8. A square one takes
      // 3.5 s at its even rate.
      const float rate = square ? 0.8f : (before > 0.9f ? 1.9f : 0.6f);
      t->fBaleOutProgress += dt * rate;
      PlaceLeavingBale(baler, *t);
      // Fires when progress enters another fifth: from 0.39 to 0.41 the whole number goes from 1
      // to 2. Frames within one fifth create no effect.
      if (t->hBale && static_cast<int>(before * 5.0f) != static_cast<int>(t->fBaleOutProgress * 5.0f))
        FX.CreateEffect("afx_balownica_tyl", t->hBale->position);
      if (t->fBaleOutProgress > kReleasedProgress) ReleaseBale(baler, *t);
      break;
    }
    case 2:
      if (square) {
        t->iBaleOutState = -1;
        break;
      }
      // Runs down the timer left over from forming, about 1.6 s from 1.44, and StartRoundBale
      // refuses until it ends.
      t->fBaleOutTimer -= dt * 0.9f;
      if (t->fBaleOutTimer <= 0.0f) t->iBaleOutState = -1;
      break;
    default:
      break;
  }
}

// Moves the hay block from the hay socket towards the outlet as the fill grows, then swaps it for
// a dropped bale. Both sockets must be readable, or nothing is updated.
void UpdateSquareBalerFill(HOBJECT baler) {
  HTRUCK* t = TruckOf(baler);
  if (!t || !t->pDsc) return;
  math::Float3 hay, out;
  Orientation o;
  if (!Engine.GetObjectSocket(baler, kOutputSocket, &hay, &o) ||
      !Engine.GetObjectSocket(baler, kSquareOutSocket, &out, nullptr))
    return;
  const float fill = static_cast<float>(t->dBalerFill);
  // The shown fill is changed here alone, so slow filling adds up to a puff about every 0.05.
  // Emptying the baler counts as a change too.
  if (std::fabs(fill - t->fBalerFillShown) > kFillEffectStep) {
    FX.CreateEffect("afx_square_bale", hay);
    t->fBalerFillShown = fill;
  }
  // A fill of 0.2 puts the block on the hay socket and 0.98 puts it 78% of the way out. Below 0.2
  // it lies on the far side of the socket.
  const math::Float3 at = hay + (out - hay) * (fill - 0.2f);
  if (HOBJECT block = t->hBalerExtra) {
    SetBaleHayTexture(block, t->bGrassHay, "haygrass_box.tga");
    Engine.SetObjectScale(block, {1.0f, 1.0f, 1.0f});
    Engine.SetObjectTransform(block, at, o, false);
  }
  if (t->dBalerFill > kSquareDropFill) {
    DropSquareBale(baler, at, o);
    t->dBalerFill = 0.0;
  }
  // Tested after the drop has zeroed the fill, so the block is hidden in the same update in which
  // the bale leaves.
  if (t->hBalerExtra)
    Engine.SetObjectFlags(t->hBalerExtra, t->dBalerFill >= kSquareShownFill ? FLAG_VISIBLE : 0, FLAG_VISIBLE);
}

void DropSquareBale(HOBJECT baler, const math::Float3& point, const Orientation& orientation) {
  HTRUCK* t = TruckOf(baler);
  if (!t || !t->pDsc || t->iBaleOutState >= 0 || !IsSquareBaler(*t) || t->pDsc->samozbierajaca) return;
  // One unit back along the forward axis from the block's last position.
  const math::Float3 at = point - orientation.forward;
  HOBJECT bale =
      Engine.CreateObject(OBJ_MESH, t->pDsc->szKostkujacaMesh, FLAG_VISIBLE, 0, &at, nullptr, &orientation);
  if (!bale) return;
  bale->bSquareBale = true;
  // Without grass the new bale keeps the texture of its mesh, so no call is needed.
  if (t->bGrassHay) SetBaleHayTexture(bale, true, "haygrass_box.tga");
  EngineObject.SetupObject(bale);
  BodyParams body;
  body.nKind = 1;
  body.fMass = kSquareBaleMass;
  Engine.SetObjectPhysicsParams(bale, &body);
  const math::Float3 forward = orientation.forward;
  // Pushes the bale backwards and down, once its physics parameters are set.
  PutForceToObject(bale, {-80.0f * forward.x, -40.0f, -80.0f * forward.z});
}
