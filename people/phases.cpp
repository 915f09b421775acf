// Scripted phases: what happens when a villager's phase is set, how a
// scripted phase runs frame by frame (animation, facing, bezier walks,
// sounds, its end and the next phase), the suspension of a villager whose
// phase is missing, and the movement steps the daily routine shares.
// Models face backwards: every orientation given to one is turned by pi.
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

#include "audio/sound_mgr.h"
#include "engine/bezier_movers.h"
#include "engine/core/console.h"
#include "engine/core/settings.h"
#include "engine/core/strings.h"
#include "engine/engine.h"
#include "engine/engine_object.h"
#include "engine/main_game.h"
#include "engine/object_filters.h"
#include "people/bezier_nodes.h"
#include "people/dialog.h"
#include "people/pmgr.h"
#include "physics/body_transform.h"
#include "physics/physics.h"
#include "platform/os/random.h"
#include "player/player.h"
#include "render/camera.h"
#include "render/fx.h"
#include "render/skin_mesh.h"
#include "world/grass.h"

namespace {

constexpr float kPlayerNear = 5.0f;
constexpr float kHeadHeight = 1.7f;
constexpr float kBlend = 0.2f;
constexpr float kUnblendedAge = 2.0f;  // seconds: a villager's first animations start at once
// AnimateModel passes over a hidden model, so IsAnimationDone lets this many seconds stand in for
// the end of its clip.
constexpr float kHiddenAnimationTime = 2.0f;
constexpr float kSuspendCheckInterval = 0.3f;
constexpr uint32_t kPhaseLogFromFrame = 150;
constexpr float kMaxBezierSpeed = 100.0f;
constexpr float kShortestBezier = 1.0f;
constexpr float kBezierProbeRange = 90.0f;
constexpr float kGrassBendRange = 32.0f;
// A dot product of unit vectors: below -0.98 the two directions are more than about 168 degrees
// apart.
constexpr float kOppositeFacing = -0.98f;
constexpr float kNudgeAngle = 0.1f;
constexpr float kModelLift = 0.05f;
constexpr float kBodyLift = 1.0f;
constexpr float kMovedPosition = 0.001f;
// The length of the difference between two unit vectors, which for small turns is nearly the
// angle: 0.03 is about 1.7 degrees.
constexpr float kMovedFacing = 0.03f;
constexpr float kProbeAbove = 0.5f;
constexpr float kProbeBelow = 8.0f;
// Radians, about 55 degrees to either side.
constexpr float kMaxHeadTurn = 0.96f;
constexpr float kSeenCloseRange = 40.0f;
constexpr float kSoundLift = 1.0f;
constexpr uint32_t kCarriedItemFlags = 129;
constexpr uint32_t kCarriedItemFlags2 = 0x211000;

// Step log lines of SetPhase: from the log level, once the world has run a while.
bool PhaseLogs(int32_t level) { return g_Settings.Debug >= level && MainGame.m_nFrame > kPhaseLogFromFrame; }

// Facing is worked out from flattened vectors, so a target higher or lower than the villager
// doesn't tilt it.
math::Float3 Flat(math::Float3 v) {
  v.y = 0.0f;
  return v;
}

// The unit vector, or zero for a zero vector.
math::Float3 Unit(const math::Float3& v) {
  const float length = math::Length(v);
  return length > 0.0f ? v * (1.0f / length) : math::Float3{};
}

// When this holds, EndBezier moves the villager but leaves its facing to UpdateFacing.
bool TurnsToTarget(const ActorPhase* b) {
  return b && (b->rotate_to_player || b->rotate_to_mesh[0] || b->rotate_to_actor[0]);
}

// The phase's own name for log lines: the actor's.
const char* ActorOf(const Postac* p) { return p->pDsc ? p->pDsc->szActor : ""; }

}  // namespace

// --- setting a phase ---

bool SetPhase(Postac* p, const char* name) {
  if (!p || !p->pDsc || !p->hModel) return false;
  if (!name) name = "";
  // With the recorded name empty, StartPhaseAnimation can't take the new clip for the one already
  // playing, so a phase that names the same clip still starts it afresh.
  p->szAnimation[0] = 0;
  ActorPhase* block = CPMgr::FindPhaseBlock(p->pDsc, name);
  // pPhase isn't touched on this path: Suspend records the phase that was running as the one to
  // resume, not the name that wasn't found.
  if (!block) {
    Console.Printf("Phase \"%s\" NOT found for %s", name, ActorOf(p));
    PMgr.Suspend(p);
    return false;
  }
  // Only a mark is set, since callers up the stack still use p. CPMgr::Update deletes marked
  // villagers once its main loop is over.
  if (block->self_delete) {
    p->bDeletePending = 1;
    return true;
  }
  if (block->szPrint[0]) Console.Print(block->szPrint);
  if (block->szAction[0]) Engine.FireObjectAction(block->szAction);
  p->fPhaseTime = 0.0f;
  // Measured here because InitPostac can set a phase before UpdatePostac has measured any distance
  // for this villager.
  p->fPlayerDistance = PMgr.PlayerDistance(p);
  if (PhaseLogs(2)) Console.PrintStr4("SetPhase: ", p->szUniqueName, " ", name);
  // A suspended villager keeps its old pPhase. The message and the object action above have
  // already run by then, and the caller still gets true.
  if (p->Suspended()) {
    if (PhaseLogs(2)) Console.Print("leaving SetPhase, Suspended");
    return true;
  }
  p->bPhaseSaved = 0;
  p->pPhase = block;
  p->bAnimationMissing = 0;
  if (PhaseLogs(3)) Console.PrintStr2("in setPhase for ", p->szUniqueName);
  if (PhaseLogs(2)) Console.Print("SetPhase: b4 UpdateTargetsAndVisParams");
  // Bot phases are handed over whole. Nothing below applies to them: no item, effect, sound,
  // dialog or path is started from here.
  if (block->bot) {
    if (p->bDebugSelected) Console.Print("Setting bot from main setPhase");
    PMgr.ApplyBotPhase(p);
    return true;
  }
  // Must come after pPhase is assigned, because the clip names are read from p->pPhase and not
  // passed in.
  PMgr.StartPhaseAnimation(p, block->loop);
  PMgr.AnimateModel(p, true);
  if (block->rotate_to_mesh[0])
    if (HOBJECT target = Engine.FindObject(block->rotate_to_mesh)) p->vTurnTo = target->position;

  // An item stays in hand across phases when the new phase names the same model, ignoring case.
  // Any other item is dropped, also when the new phase carries nothing.
  bool kept = false;
  if (p->hCarriedItem) {
    if (block->szAttachModel[0] && CompareNoCase(block->szAttachModel, p->szCarriedModel) == 0)
      kept = true;
    else
      PMgr.DropItem(p);
  }
  if (block->szAttachModel[0] && block->szAttachSocket[0] && !kept) {
    PMgr.AttachItem(p, block->szAttachModel, block->szAttachSocket, false);
    CopyLeft(p->szCarriedModel, block->szAttachModel, sizeof p->szCarriedModel - 1);
  }

  // Comes after the item has been attached, because the effect may sit on a socket of the item.
  // Without an item in hand it goes on the villager's model.
  if (block->szFX[0] && block->szFXSocket[0]) {
    HOBJECT on = block->bFXOnItem && p->hCarriedItem ? p->hCarriedItem : p->hModel;
    math::Float3 socket;
    if (!Engine.GetObjectSocket(on, block->szFXSocket, &socket, nullptr))
      Console.PrintStr4("FAILED to read FX socket ", block->szFXSocket, " from ", on->szFileName);
    FX.CreateEffectOnObject(block->szFX, on, block->szFXSocket);
  }

  if (PhaseLogs(3)) Console.Print("SetPhase: b4 patrol ");
  if (block->szSound[0]) {
    if (g_Settings.Debug) Console.PrintStr2(" Sound: ", p->szUniqueName);
    PMgr.PlayPhaseSound(p, block->szSound, block->fSoundDistance);
  } else {
    // A phase without a sound still makes the call, because the null name stops the sound left
    // from the previous phase.
    PMgr.PlayPhaseSound(p, nullptr, 0.0f);
  }
  if (block->szSound2D[0]) {
    PlaySound2DOnce(block->szSound2D);
    if (g_Settings.Debug) Console.PrintStr2(" Sound2D: ", block->szSound2D);
  }
  const struct {
    const char* phase;
    const char* actor;
  } others[] = {{block->setfaza0_phase, block->setfaza0_actor}, {block->setfaza1_phase, block->setfaza1_actor}};
  // Each entry runs the other villager's whole SetPhase, nested in this one, before the next step
  // here. An actor name that isn't found is passed over.
  for (const auto& other : others) {
    if (!other.phase[0]) continue;
    if (g_Settings.Debug) Console.PrintStr4("NPC ", other.actor, " set phase ", other.phase);
    PMgr.SetPhaseByName(other.actor, other.phase);
  }
  if (block->bSay) PMgr.ActorSay(p, block->szSay);
  if (block->szDialog[0]) {
    if (g_Settings.Debug) Console.Printf("Start dialog \"%s\"", block->szDialog);
    StartDialog(block->szDialog, p, PMgr.FindActor(block->szDialogActor2), PMgr.FindActor(block->szDialogActor3));
  }
  if (block->szHeroDialog[0] && g_Settings.Debug) Console.Printf("Start hero dialog \"%s\"", block->szHeroDialog);
  if (block->stop_dialog && g_Settings.Debug) {
    Console.Print("Stopping dialog");
    Console.Print("Dialog stopped");
  }
  // A walk along too short a path is stopped inside this call and goes on to its next phase, so
  // p->pPhase may no longer be block afterwards.
  if (block->szBezier[0]) PMgr.StartBezier(p);
  PMgr.GroundProbe(p, &p->vPosition);
  if (block->run_to[0][0] && g_Settings.Debug) Console.PrintStr2("Start NPCRunTo ", block->run_to[0]);
  if (PhaseLogs(2)) Console.PrintStr2("Exit SetPhase ", p->szUniqueName);
  return true;
}

// The fallback when nothing names a next phase: models from the world file and animals return to
// their description's default phase, the others to the daily routine under "bot".
void SetEstimate(Postac* p) {
  const bool scripted = (p->hModel && p->hModel->bFromWorldFile) || (p->pDsc && p->pDsc->animal);
  if (p->bDebugSelected) Console.PrintStr2(p->szUniqueName, ": SetEstimate");
  SetPhase(p, scripted ? p->pDsc->default_phase : "bot");
}

// --- suspension ---

void CPMgr::Suspend(Postac* p) {
  // A second call changes nothing, so the resume phase recorded by the first one survives.
  if (g_Settings.WideScreen || p->Suspended()) return;
  // Raised before the animation is started, because StartPhaseAnimation picks "idle1" only for a
  // suspended villager.
  p->path.bSuspended = 1;
  StartPhaseAnimation(p, false);
  if (g_Settings.Debug) Console.PrintStr2(p->szUniqueName, " bSuspended");
  // Left empty when there was no phase yet. StopSuspended then falls back to the default phase.
  CopyLeft(p->szResumePhase, p->pPhase ? p->pPhase->szName : "", sizeof p->szResumePhase - 1);
  p->fSuspendTimer = 0.0f;
}

void CPMgr::UpdateSuspended(Postac* p) {
  if (g_Settings.WideScreen) return;
  const math::Float3 toPlayer = Unit(Flat(Player.m_vPosition - p->vPosition));
  // The direction is zero when the player stands exactly above or below. The villager then keeps
  // the facing it has.
  if (math::Length(toPlayer) > 0.0f) {
    // Current and target are set together, so the villager snaps round at once and no gradual turn
    // is left pending.
    p->TargetOrientation = p->CurrentOrientation = Orientation::LookAlong(toPlayer);
    p->vWalkDirection = p->vDesiredFacing = p->vForward = toPlayer;
    SetTransform(p, p->vPosition, p->CurrentOrientation);
  }
  // The idle clip is started without looping, so it has to be started again each time it runs out.
  if (IsAnimationDone(p)) StartPhaseAnimation(p, false);
  // It stands idle, not frozen: the models are animated by this manager alone.
  AnimateModel(p, false);
  p->fSuspendTimer += m_fFrameTime;
  // Waking is tried about every 0.3 seconds, roughly each 18th frame at 60 frames per second.
  if (p->fSuspendTimer < kSuspendCheckInterval) return;
  p->fSuspendTimer = 0.0f;
  // Both limits must hold. bPlayerNear means closer than kPlayerNear, so a wake-up distance above
  // 5 doesn't widen the range here.
  if (p->fPlayerDistance < static_cast<float>(m_nWakeUpDistance) && p->bPlayerNear) {
    if (g_Settings.Debug) Console.Print(" wake up from bSuspended");
    StopSuspended(p);
  }
}

void StopSuspended(Postac* p) {
  // The distance is measured afresh, not taken from fPlayerDistance, so other callers can't wake a
  // villager on an outdated value.
  if (PMgr.PlayerDistance(p) >= static_cast<float>(PMgr.m_nWakeUpDistance)) return;
  // Must be cleared before SetPhase, which returns without applying the phase while the villager
  // is suspended.
  p->path.bSuspended = 0;
  if (p->szResumePhase[0]) {
    SetPhase(p, p->szResumePhase);
    return;
  }
  Console.PrintStr2(p->szUniqueName, " StopSuspended sets estimate");
  SetPhase(p, p->pDsc ? p->pDsc->default_phase : "");
}

// --- animation ---

void CPMgr::StartPhaseAnimation(Postac* p, bool loop) {
  const ActorPhase* block = p->pPhase;
  if (!p->hModel || p->hModel->type != OBJ_SKINNED || !block) return;
  // Suspension overrides the phase's own list. With several clips one is drawn by remainder: out
  // of 3 clips a draw of 7 gives index 1.
  const char* name = p->Suspended()            ? "idle1"
                     : block->nAnimations > 1 ? block->szAnimations[os::rand() % block->nAnimations]
                     : block->nAnimations == 1 ? block->szAnimations[0]
                                               : "";
  if (!name[0]) {
    // Tells CheckPhaseEnd not to wait for a clip that was never started, so a phase that doesn't
    // loop ends at its next check.
    p->bAnimationMissing = 1;
    return;
  }
  if (g_Settings.Debug) Console.PrintStr4("NPC ", p->szUniqueName, " set anim ", name);
  const float blend = block->no_interpolation || p->fAge < kUnblendedAge ? 0.0f : kBlend;
  if (g_Settings.Debug) Console.PrintStrFloat("fInterpolation == ", blend);
  if (Engine.HasAnimation(p->hModel, name)) {
    const bool same = CompareNoCase(name, p->szAnimation) == 0;
    // A looping clip that already plays is left running so that it doesn't jump back to its start,
    // except in a phase with a bezier path. SetPhase empties szAnimation first, so its own calls
    // always start the clip.
    if (!(loop && same && !block->szBezier[0])) {
      Engine.SetAnimation(p->hModel, name, loop, blend, 1.0f);
      CopyLeft(p->szRestartAnimation, name, sizeof p->szRestartAnimation - 1);
      p->bRestartAnimationLoop = loop;
      if (!same) p->fBlendCountdown = blend;
    }
    CopyLeft(p->szAnimation, name, sizeof p->szAnimation - 1);
  } else {
    p->bAnimationMissing = 1;
    // Emptied so that a later call for this clip isn't taken for a continuation.
    p->szAnimation[0] = 0;
  }
  p->fSinceAnimationStart = 0.0f;
}

void CPMgr::SetAnimation(Postac* p, const char* name, bool loop, float blend, float speed) {
  // When the engine refuses the clip, the recorded names and loop flag go on describing the
  // previous one.
  if (!Engine.SetAnimation(p->hModel, name, loop, blend, speed)) return;
  CopyLeft(p->szRestartAnimation, name, sizeof p->szRestartAnimation - 1);
  CopyLeft(p->szAnimation, name, sizeof p->szAnimation - 1);
  p->bRestartAnimationLoop = loop;
}

// With force the skin mesh is updated whatever its visibility. Otherwise the model must be visible
// and drawn, apart from the family cases below.
void CPMgr::AnimateModel(Postac* p, bool force) {
  HOBJECT model = p->hModel;
  if (!model || !model->pSkinMesh) return;
  // A sleeping or cooking wife and a sleeping kid are animated even when they aren't drawn.
  const bool family = (p->bWife && (p->nPhase == PA_WIFE_SLEEP || p->nPhase == PA_WIFE_COOK)) ||
                      ((p->bKid1 || p->bKid2) && p->nPhase == PA_KID_SLEEP);
  // This only matters when force is false, where the comparison simply reads as bDrawn.
  const bool drawn = (model->flags & FLAG_VISIBLE) && model->bDrawn != force;
  if (!force && !family && !drawn) return;
  model->pSkinMesh->Animate();
  p->bFrameByte = 0;
}

bool CPMgr::IsAnimationDone(const Postac* p) const {
  // Without a model there is no clip to wait for, so the phase may end.
  if (!p->hModel) return true;
  return Engine.IsAnimationFinished(p->hModel) || (p->bHidden && p->fSinceAnimationStart > kHiddenAnimationTime);
}

// --- the end of a phase ---

void CPMgr::CheckPhaseEnd(Postac* p) {
  if (!p->bAnimationMissing && !IsAnimationDone(p)) return;
  NextScriptedPhase(p);
}

void CPMgr::NextScriptedPhase(Postac* p) {
  const ActorPhase* block = p->pPhase;
  // The player standing near takes precedence over the ordinary successors. The count tests also
  // guard the two random picks, which divide by these counts.
  if (block && block->nOnKoniecWidzi && p->bPlayerNear)
    SetPhase(p, RandomOnSeePhase(p));
  else if (block && block->nOnEnd)
    SetPhase(p, RandomOnEndPhase(p));
  else
    SetEstimate(p);
}

// Needs a phase with nOnEnd above zero: the remainder by zero would be undefined.
const char* CPMgr::RandomOnEndPhase(const Postac* p) const {
  return p->pPhase->on_end[os::rand() % p->pPhase->nOnEnd];
}

// Needs nOnKoniecWidzi above zero, for the same reason as RandomOnEndPhase.
const char* CPMgr::RandomOnSeePhase(const Postac* p) const {
  return p->pPhase->on_koniec_widzi[os::rand() % p->pPhase->nOnKoniecWidzi];
}

// --- bezier walks ---

void CPMgr::StartBezier(Postac* p) {
  const ActorPhase* block = p->pPhase;
  p->bOnBezier = 1;
  // A flight is moved by the engine, and EndBezier only follows it. A walk is advanced by
  // EndBezier itself, from the position and length set further down.
  if (block->bezier_flight) {
    StrBezierMovingParameter params;
    params.bMove = 1;
    CopyLeft(params.szStartNode, block->szBezier, sizeof params.szStartNode - 1);
    params.nLaps = block->bezier_once ? 1 : 0;
    Engine.SetBezierMoving(p->hModel, &params);
    Engine.StartBezierMoving(p->hModel);
    return;
  }
  p->dBezierPos = 0.0;
  p->dBezierLength = GetBezierPathLength(block->szBezier);
  CopyLeft(p->szBezier, block->szBezier, sizeof p->szBezier - 1);
  // Stopping goes straight on to the phase's successor, so the villager doesn't start a walk with
  // no length to cover.
  if (p->dBezierLength < kShortestBezier) {
    Console.PrintStr3("Bezier ", p->szBezier, " too short!");
    StopBezier(p);
  }
}

// Runs in every update while bOnBezier is set, not just at the end: it moves the villager one step
// and handles the arrival when the path is used up.
void EndBezier(Postac* p) {
  const ActorPhase* block = p->pPhase;
  if (block->bezier_flight) {
    // The engine moves only the model, so its position is copied back for the distances, sounds
    // and probes that read vPosition.
    p->vPosition = p->hModel->position;
    if (Engine.IsBezierMoving(p->hModel)) return;
    PMgr.StopBezier(p);
    // StopBezier picks no successor after a flight, so it's chosen here: the phase for the path's
    // end, or else the first on_end entry.
    SetPhase(p, block->on_bezier_end[0] ? block->on_bezier_end : block->on_end[0]);
    return;
  }
  p->dBezierPos += PMgr.PhaseStep(p);
  if (p->dBezierPos >= p->dBezierLength) {
    // Without an on_bezier_end phase the villager stays at the last point with bOnBezier still
    // set, until its animation or another trigger ends the phase.
    p->dBezierPos = p->dBezierLength;
    if (block->on_bezier_end[0]) {
      Console.PrintStrDouble("EndBezier, pom->dBezierPos == ", p->dBezierPos);
      PMgr.StopBezier(p);
      // block was taken before StopBezier, which can change p->pPhase, so this still reads the
      // successor named by the finished walk.
      SetPhase(p, block->on_bezier_end);
      return;
    }
  }
  math::Float3 point, direction;
  if (!GetBezierPathPoint(p->szBezier, p->dBezierPos, &point, &direction)) return;
  // A stretch that runs straight up or down leaves a zero direction, and the tests below then keep
  // the old facing.
  direction = Unit(Flat(direction));
  // Beyond this camera distance the probe is saved and the path's own height is used.
  if (p->fCameraDistance < kBezierProbeRange) PMgr.GroundProbe(p, &point);
  p->vPosition = point;
  if (math::Length(direction) > 0.0f) p->TargetOrientation = Orientation::LookAlong(direction);
  if (!TurnsToTarget(block)) {
    if (math::Length(direction) > 0.0f) p->vDesiredFacing = direction;
    PMgr.TurnTowardsTarget(p);
    PMgr.SetTransform(p, p->vPosition, p->CurrentOrientation);
  }
  if (p->fCameraDistance < kGrassBendRange) PGrsMgr.AddBend(point);
}

void CPMgr::StopBezier(Postac* p) {
  if (!p->bOnBezier) return;
  // Cleared first, because NextScriptedPhase may start another walk and raise the flag again.
  // Clearing it afterwards would cancel that walk.
  p->bOnBezier = 0;
  if (p->pPhase && p->pPhase->bezier_flight)
    Engine.StopBezierMoving(p->hModel);
  else
    NextScriptedPhase(p);
}

float CPMgr::PhaseStep(const Postac* p) const {
  // A running hero dialog holds every scripted walk in place, whoever takes part in it.
  if (Dialog.IsHeroDialogActive() || !p->pPhase) return 0.0f;
  // Speed times frame time: 2 units per second over a 0.02 second frame gives 0.04. A negative
  // speed counts as zero, so walks don't run backwards.
  return std::clamp(p->pPhase->force_speed, 0.0f, kMaxBezierSpeed) * m_fFrameTime;
}

// --- facing and placement ---

void CPMgr::UpdateFacing(Postac* p) {
  if (!p->pPhase) {
    SetEstimate(p);
    return;
  }
  UpdateFaceTarget(p);
  TurnTowardsTarget(p);
}

// The first rule that applies wins: hero dialog camera, player, mesh, actor. When none applies or
// the target isn't found, vDesiredFacing stays as it was. pPhase must be set, which UpdateFacing
// checks.
void CPMgr::UpdateFaceTarget(Postac* p) {
  const ActorPhase* block = p->pPhase;
  math::Float3 target;
  if (Dialog.IsHeroDialogActor(p->hModel)) {
    target = Dialog.m_ActiveHeroDialog.vCameraPosition;
  } else if (block->rotate_to_player || (block->bot && p->nPhase == 1)) {
    target = Player.m_vPosition;
  } else if (block->rotate_to_mesh[0]) {
    HOBJECT o = Engine.FindObject(block->rotate_to_mesh);
    if (!o) return;
    target = o->position;
  } else if (block->rotate_to_actor[0]) {
    const Postac* other = FindActor(block->rotate_to_actor);
    if (!other) return;
    target = other->vPosition;
  } else {
    return;
  }
  const math::Float3 facing = Unit(Flat(target - p->vPosition));
  if (math::Length(facing) > 0.0f) p->vDesiredFacing = facing;
}

// Eases the current orientation towards vDesiredFacing by a fraction of the remaining turn, so the
// turn slows as it closes in.
void CPMgr::TurnTowardsTarget(Postac* p) {
  const math::Float3 facing = Unit(p->vDesiredFacing);
  if (math::Length(facing) == 0.0f) return;
  p->vDesiredFacing = facing;
  p->TargetOrientation = Orientation::LookAlong(facing);
  // An interpolation between directions half a turn apart has no definite way round, so a small
  // push settles the side.
  if (math::Dot(p->vForward, facing) < kOppositeFacing) p->CurrentOrientation.RotateAboutUp(kNudgeAngle);
  // At 60 frames per second, with the 0.8 below, the fraction comes to about 0.07 when walking and
  // 0.10 when standing. A mod_obrotu of zero means no scaling.
  float step = m_fFrameTime * (p->bWalking ? 4.0f : 6.0f) * 1.3f;
  if (p->pPhase && p->pPhase->mod_obrotu != 0.0f) step *= p->pPhase->mod_obrotu;
  // The lower bound keeps very short frames turning. The upper one keeps long frames from
  // snapping: 0.2 seconds standing would give 1.25 and is cut to 0.59.
  step = std::clamp(step * 0.8f, 0.02f, 0.59f);
  p->CurrentOrientation.Slerp(step, &p->TargetOrientation.quaternion);
  p->vForward = Unit(p->CurrentOrientation.forward);
}

// Takes the villager's own position and facing, and derives from them the model's raised, reversed
// placement and the physics body's.
void CPMgr::SetTransform(Postac* p, const math::Float3& position, const Orientation& orientation) {
  HOBJECT model = p->hModel;
  if (!model) return;
  const math::Float3 placed = position + math::Float3{0.0f, kModelLift + p->fHeightOffset, 0.0f};
  Orientation turned = orientation;
  turned.RotateAboutUp(std::numbers::pi_v<float>);
  const math::Float3 facing = Unit(Flat(orientation.forward));
  const bool moved = math::Length(position - p->vLastModelPosition) > kMovedPosition;
  const bool turnedAround = math::Length(facing - p->vLastModelForward) > kMovedFacing;
  if (moved && turnedAround) {
    Engine.SetObjectTransform(model, placed, turned, false);
  } else {
    if (moved) Engine.SetObjectPosition(model, placed, false);
    Engine.SetObjectOrientation(model, turned);
  }
  p->vLastModelPosition = position;
  p->vLastModelForward = facing;
  // The body follows only when the position has changed. A turn on the spot leaves it as it is.
  if (!moved || !p->pBody) return;
  btTransform body;
  MakeBodyTransform(&body, position + math::Float3{0.0f, kBodyLift, 0.0f}, orientation);
  // Body and motion state get the same transform, so Bullet doesn't read back an older one from
  // the motion state.
  p->pBody->setWorldTransform(body);
  p->pMotionState->setWorldTransform(body);
  // Setting the transform doesn't refresh the box held by Bullet's broadphase, so without this
  // collisions would be looked up at the old place.
  if (Physics.m_dynamicsWorld) Physics.m_dynamicsWorld->updateSingleAabb(p->pBody);
}

void CPMgr::TeleportTo(Postac* p, const math::Float3& point) {
  p->vPosition = point;
  SetTransform(p, point, p->CurrentOrientation);
}

// Moves *point down or up to the static mesh and places the model there. On a miss it returns
// false and leaves *point alone. vPosition changes only when the caller passes its address.
bool CPMgr::GroundProbe(Postac* p, math::Float3* point) {
  if (p->nPhase == PA_WIFE_SLEEP) {
    *point = p->vPosition;
    return true;
  }
  // Starting above the point finds ground that lies slightly higher: for a height of 10 the
  // segment runs from 10.5 down to 2.
  const math::Float3 from = *point + math::Float3{0.0f, kProbeAbove, 0.0f};
  const math::Float3 to = *point - math::Float3{0.0f, kProbeBelow, 0.0f};
  SegmentQuery query;
  query.from = &from;
  query.to = &to;
  query.filter = FilterStaticMeshNotPlayer;
  query.self = p->hModel;
  SegmentHit hit;
  if (!IntersectSegment(&query, &hit)) return false;
  CopyLeft(p->szGroundObject, hit.object ? hit.object->szName : "", sizeof p->szGroundObject - 1);
  *point = hit.point;
  SetTransform(p, *point, p->CurrentOrientation);
  return true;
}

// --- the player ---

void CPMgr::UpdatePlayerRelation(Postac* p) {
  // Relies on fPlayerDistance, so the caller has to measure that first.
  p->bPlayerNear = p->fPlayerDistance < kPlayerNear;
  // Positive within 90 degrees either side of the facing the villager is turning to, not the one
  // it has reached.
  p->bPlayerInFront = math::Dot(p->vDesiredFacing, Flat(Player.m_vPosition - p->vPosition)) > 0.0f;
  p->vHead = p->vPosition + math::Float3{0.0f, kHeadHeight, 0.0f};
}

void CPMgr::UpdateHeadTurn(Postac* p) {
  float turn = 0.0f;
  if (p->bPlayerNear && !p->bWalking && p->bPlayerInFront) {
    turn = AngleToPlayer(p);
    // Past the limit the head looks straight ahead instead of stopping at the limit: 0.9 is used
    // as it is, 1.2 becomes 0.
    if (std::fabs(turn) > kMaxHeadTurn) turn = 0.0f;
  }
  if (Dialog.IsHeroDialogActor(p->hModel) || p->nPhase == PA_WIFE_SLEEP || p->nPhase == PA_KID_SLEEP) turn = 0.0f;
  Engine.SetSkinMeshTargetValue(p->hModel, turn);
}

// Gives the signed angle through the arcsine of the cross product: (1,0,0) and (0,0,1) give a
// quarter turn. The result can't exceed that, so 135 degrees reads as 45, which is why
// UpdateHeadTurn tests bPlayerInFront as well.
float CPMgr::AngleXZ(const math::Float3& a, const math::Float3& b) {
  float denominator = math::Length(Flat(a)) * math::Length(Flat(b));
  // Keeps a zero vector from causing a division by zero.
  if (std::fabs(denominator) < 0.00001f) denominator = 0.00001f;
  const float angle = std::asin((a.x * b.z - a.z * b.x) / denominator);
  // Rounding can push the quotient just past 1, where the arcsine is not a number.
  return std::isnan(angle) ? 0.0f : angle;
}

float CPMgr::AngleToPlayer(const Postac* p) const { return AngleXZ(Player.m_vPosition - p->vPosition, p->vDesiredFacing); }

float CPMgr::PlayerDistance(const Postac* p) const { return math::Length(Player.m_vPosition - p->vPosition); }

bool CPMgr::IsSeenClose(const Postac* p) const {
  return p->InUse() && PlayerDistance(p) < kSeenCloseRange && p->hModel && p->hModel->bDrawn;
}

// --- sounds ---

void CPMgr::PlayPhaseSound(Postac* p, const char* sound, float maxDistance) {
  // A villager has one phase sound at a time. The old one is stopped and released first, also when
  // no new one follows.
  if (p->pPhaseSound) {
    SoundMgr.StopSound(p->pPhaseSound);
    SoundMgr.ReleaseSound(p->pPhaseSound);
    p->pPhaseSound = nullptr;
  }
  if (!sound || !sound[0]) return;
  const math::Float3 at = p->vPosition + math::Float3{0.0f, kSoundLift, 0.0f};
  p->pPhaseSound = PlaySound3DAt(sound, &at, maxDistance, true, false, false);
  p->fPhaseSoundDistance = maxDistance;
}

void CPMgr::UpdatePhaseSound(Postac* p) {
  const float range = p->fPhaseSoundDistance;
  // Full volume up to half the range, then a straight fade: with range 20 it is 1 at 10, 0.5 at 15
  // and 0 at 20. A zero range never reaches the division.
  const float volume =
      p->fCameraDistance < range ? std::min(1.0f, 2.0f * (1.0f - p->fCameraDistance / range)) : 0.0f;
  SoundMgr.SetSoundVolume(p->pPhaseSound, volume);
}

void CPMgr::ReleaseFinishedVoice(Postac* p) {
  if (!p->pVoice || SoundMgr.IsSoundPlaying(p->pVoice)) return;
  SoundMgr.ReleaseSound(p->pVoice);
  p->pVoice = nullptr;
}

// --- carried items ---

void CPMgr::AttachItem(Postac* p, const char* model, const char* socket, bool placeNow) {
  // The villager owns a single carried item, so the old object is deleted before its handle is
  // overwritten.
  if (p->hCarriedItem) Engine.DeleteObject(p->hCarriedItem);
  const math::Float3 origin;
  p->hCarriedItem = Engine.CreateObject(OBJ_MESH, model, kCarriedItemFlags, kCarriedItemFlags2, &origin, nullptr, nullptr);
  CopyLeft(p->szCarriedSocket, socket, sizeof p->szCarriedSocket - 1);
  HOBJECT item = p->hCarriedItem;
  // Without placeNow the new object isn't put at the socket here. SetPhase uses it that way.
  if (!placeNow || !item) return;
  math::Float3 position;
  Orientation orientation;
  if (Engine.GetObjectSocket(p->hModel, socket, &position, &orientation))
    Engine.SetObjectTransform(item, position, orientation, false);
  EngineObject.SetupObject(item);
  item->bDrawn = true;
}

void CPMgr::DropItem(Postac* p) {
  HOBJECT item = p->hCarriedItem;
  if (!item) return;
  // The ties to the holder are undone before the object is deleted. szCarriedModel keeps its text,
  // which does no harm because SetPhase tests hCarriedItem before comparing it.
  item->bHeld = false;
  item->hTieTarget = nullptr;
  Engine.DeleteObject(item);
  p->hCarriedItem = nullptr;
}
