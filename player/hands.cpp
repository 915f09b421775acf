// The hands in front of the camera with the tool in them, the held ladder
// and building material, the motor scythe and the chainsaw at work, the
// work sounds and effects of the material in hand, and the cut bushes.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/music.h"
#include "audio/sound_mgr.h"
#include "engine/core/console.h"
#include "engine/core/math_helpers.h"
#include "engine/engine.h"
#include "player/action.h"
#include "player/materials.h"
#include "player/player.h"
#include "player/player_helpers.h"
#include "people/dialog.h"
#include "render/camera.h"
#include "render/fx.h"
#include "render/skin_mesh.h"
#include "ui/menu.h"
#include "world/env.h"
#include "world/field_mgr.h"

namespace {

constexpr const char* kHandsModel = "prefabs\\models\\man1_hands\\man1_hands.x";
constexpr const char* kLadderModel = "prefabs\\buildings\\held_materials\\held_ladder_nocenter.x";
// The model, socket and idle arrays share one index, the tool kind 0 to 2, so an entry added to
// one must be added at the same place in the others.
constexpr const char* kToolModels[3] = {"prefabs\\vehicles\\motorsense\\motorsense_nocenter.x",
                                        "prefabs\\vehicles\\chainsaw\\chainsaw_nocenter.x",
                                        "prefabs\\vehicles\\fishing_rod\\fishing_rod_nocenter.x"};
constexpr const char* kToolSockets[3] = {"motorsense", "chainsaw", "fishingrod"};
constexpr const char* kToolIdles[3] = {"T_motorsense_idle1", "T_chainsaw_idle1", "T_fishing_idle1"};
// The motor arrays have two entries because the rod has no motor; kRod must not be used as an
// index into them.
constexpr const char* kMotorStart[2] = {"sfx\\vehicles\\motorsense_start.wav", "sfx\\tools\\chainsaw_start.wav"};
constexpr const char* kMotorStop[2] = {"sfx\\vehicles\\motorsense_stop.wav", "sfx\\tools\\chainsaw_stop.wav"};
constexpr const char* kMotorIdle[2] = {"sfx\\vehicles\\motorsense_idle.wav", "sfx\\tools\\chainsaw_idle.wav"};
// Indexed by the fix kind, 0 to 2. Each pattern holds one %u, which RandomNumbered fills in.
constexpr const char* kFixSounds[3] = {"sfx\\tools\\nailer_hit%u.wav", "sfx\\tools\\plaster_drag%u.wav",
                                       "sfx\\tools\\grinder%u.wav"};
constexpr uint32_t kHandsFlags = 0x8081;
constexpr uint32_t kHandsNoShadow = 0x4;  // second flag word: casts no shadow
constexpr uint32_t kToolFlags = 0x80;
constexpr int32_t kScythe = 0, kChainsaw = 1, kRod = 2;
// Negative values keep these selections apart from the material indices, which start at 0 and
// share the same field.
constexpr int32_t kSelectTool = -3, kSelectLadder = -2, kSelectNone = -500;
// Fade per second: a full fade in takes a third of a second, a full fade out a quarter.
constexpr float kFadeIn = 3.0f, kFadeOut = 4.0f;
constexpr float kFixTimerCap = 10.0f;
constexpr float kMotorLoopAfter = 1.0f;
constexpr float kSoundDistance = 40.0f;
// Seconds that must have passed since the last cut sound before another may replace the motor's
// sound.
constexpr float kScytheCutSoundAfter = 1.6f;
constexpr float kSawCutSoundAfter = 0.6f;
constexpr float kScytheSide = 0.5f;
constexpr float kScytheEffectBelow = 0.2f;
constexpr float kBushLargest = 6.5f;
constexpr float kBushReach = 1.9f;
constexpr float kCutBushNear = 0.1f;
constexpr float kHandsScale = 0.5f;
constexpr float kHeldScale = 0.24f;
constexpr float kPi = 3.14159265f;
constexpr float kOutOfSight = 100.0f;  // how far below the hands go while the player sits or talks
constexpr float kWorkSoundInterval = 0.2f;
const math::Float3 kHidden{0.0f, -9999.0f, 0.0f};


bool IsShown(HOBJECT o) { return o && (o->flags & FLAG_VISIBLE); }

// The object starts far below the world and invisible. Null comes back when the engine can't
// create it, so users of the handles must allow for null.
HOBJECT CreateHidden(uint8_t type, const char* model, uint32_t flags) {
  const math::Float3 one{1.0f, 1.0f, 1.0f};
  HOBJECT o = Engine.CreateObject(type, model, flags, 0, &kHidden, &one, nullptr);
  if (o) ShowObject(o, false);
  return o;
}

void Place(HOBJECT o, const math::Float3& at, const Orientation& orientation, float scale) {
  Engine.SetObjectScale(o, {scale, scale, scale});
  Engine.SetObjectTransform(o, at, orientation, false);
}

// The material of the part the player aims at, or -1000 for none.
int32_t AimedPartMaterial() {
  HOBJECT o = Player.m_hPartTarget;
  const BuildingPartDef* part = o ? CMaterials::FindBuildingPart(o->pBuilding, o->nBuildingPartId) : nullptr;
  return part ? part->nMaterial : -1000;
}

// The n-th entry listed for the material, counting cyclically through the
// list; null when none is listed for it.
template <size_t N>
const char* NthForMaterial(const int32_t (&ids)[32], const char (&names)[32][N], int32_t count, int32_t material) {
  // The first pass counts the matches, the second walks to the drawn one; n goes down on matching
  // entries only, because && skips the decrement for the others. With ids {3, 5, 3}, material 3
  // and a draw of 7, matches is 2 and n is 1: entry 0 lowers n to 0 and entry 2 is returned.
  int32_t matches = 0;
  for (int32_t i = 0; i < count; ++i) matches += ids[i] == material;
  if (matches == 0) return nullptr;
  int32_t n = static_cast<int32_t>(RandomIndex(0, 31)) % matches;
  for (int32_t i = 0; i < count; ++i)
    if (ids[i] == material && n-- == 0) return names[i];
  return nullptr;
}

// The name lives in one static buffer that the next call overwrites, so use or copy it before
// asking for another.
const char* RandomNumbered(const char* pattern) {
  static char name[128];
  std::snprintf(name, sizeof name, pattern, RandomIndex(1, 5));
  return name;
}

}  // namespace

// --- objects ---

void CMaterials::CreateHandObjects() {
  m_hHands = CreateHidden(OBJ_SKINNED, kHandsModel, kHandsFlags);
  if (m_hHands) Engine.SetObjectFlags2(m_hHands, kHandsNoShadow, kHandsNoShadow);
  m_hLadder = CreateHidden(OBJ_MESH, kLadderModel, kToolFlags);
  for (int32_t k = 0; k < 3; ++k) m_hTools[k] = CreateHidden(OBJ_MESH, kToolModels[k], kToolFlags);
  // An array that already exists is kept together with its count, so creating the hand objects
  // again does not lose the recorded bushes.
  if (!m_pCutBushes) m_pCutBushes = std::make_unique<CutBush[]>(MAX_CUT_BUSH);
  m_iSelectedHeld = kSelectNone;
  m_bMotorRunning = false;
  m_fMotorRunTime = m_fMotorSoundTimer = m_fFixTimer = 0.0f;
  m_iFixKind = 0;
}

// Walks over the addresses of the handles so that each member is cleared after its object is
// deleted. The cut bushes are left as they are.
void CMaterials::DeleteHandObjects() {
  for (HOBJECT* o : {&m_hHands, &m_hLadder, &m_hTools[0], &m_hTools[1], &m_hTools[2]}) {
    Engine.DeleteObject(*o);
    *o = nullptr;
  }
  if (m_pMotorSound) SoundMgr.ReleaseSound(m_pMotorSound);
  m_pMotorSound = nullptr;
  m_bMotorRunning = false;
}

// The choice counts for one frame: UpdateHeldObjects uses it for the fades and then clears it, so
// it has to be made again each frame. For the tools the choice is stored but null is returned,
// since UpdateHandsModel places them.
HOBJECT CMaterials::SelectHeldObject(int32_t index) {
  m_iSelectedHeld = index;
  if (index == kSelectLadder) return m_hLadder;
  if (index >= 0 && index < MAX_MATERIALS) return m_pMaterials[index].hHeld;
  return nullptr;
}

// --- the record in the hands ---

void CMaterials::HideRepairTools() {
  for (const MaterialDef* def : {&m_Default, &m_Fix[0], &m_Fix[1]}) ShowObject(def->hTool, false);
}

// Picks the repair tool from the building path of the aimed part. The first part on the path with
// a negative material decides: kind 1 or 2 if that record lists the material, otherwise 0.
void CMaterials::UpdateFixTool() {
  m_fFixTimer = std::min(m_fFixTimer + Engine.m_fFrameTime, kFixTimerCap);
  int32_t kind = 0;
  HOBJECT o = Player.m_hPartTarget;
  if (const BuildingPath* path = o ? FindBuildingPath(o->pBuilding, o->nBuildingPartId) : nullptr) {
    for (int32_t i = 0; i < path->nCount && kind == 0; ++i) {
      const BuildingPartDef* part = FindBuildingPart(o->pBuilding, path->nParts[i]);
      // Parts without a definition and parts with a material of 0 or above are passed over; the
      // search goes on to the next one.
      if (!part || part->nMaterial >= 0) continue;
      // The first record is tried first and wins if both list the material.
      for (int32_t fix = 1; fix <= 2 && kind == 0; ++fix) {
        const MaterialDef& record = m_Fix[fix - 1];
        for (int32_t j = 0; j < record.nFixMaterialCount; ++j)
          if (record.nFixMaterials[j] == part->nMaterial) kind = fix;
      }
      // Later parts are not looked at, even when neither record listed this one.
      break;
    }
  }
  if (kind == m_iFixKind) return;
  m_iFixKind = kind;
  // Restarting the timer makes UpdateHandsModel drop the hands and raise them again with the new
  // tool.
  m_fFixTimer = 0.0f;
  const MaterialDef* records[3] = {&m_Default, &m_Fix[0], &m_Fix[1]};
  // This only hides the tools no longer wanted; UpdateHandsModel shows the chosen one, which it
  // gets through GetHandTool.
  for (int32_t r = 0; r < 3; ++r)
    if (r != kind) ShowObject(records[r]->hTool, false);
}

// In repair mode the tool, sockets and animations come from the fix record, while callers that
// pass forEffects get the default record. Modes other than repair and build give null, and
// building with no material chosen gives the default record.
const MaterialDef* CMaterials::GetActiveMaterialDef(bool forEffects) const {
  if (Player.m_iHandMode == HAND_REPAIR) {
    if (!forEffects && (m_iFixKind == 1 || m_iFixKind == 2)) return &m_Fix[m_iFixKind - 1];
    return &m_Default;
  }
  if (Player.m_iHandMode == HAND_BUILD) {
    if (m_iCurrentMaterial == kNoMaterial) return &m_Default;
    return GetMaterialDef(m_iCurrentMaterial);
  }
  return nullptr;
}

// Repairing takes a numbered sound by fix kind. Building tries the sounds listed for the aimed
// part's material, then the record's general ones, and falls back to the second numbered pattern
// when neither gives a name.
const char* CMaterials::GetWorkSound() const {
  const MaterialDef* def = GetActiveMaterialDef(true);
  if (!def) {
    Console.Print("No working material, empty sound name!");
    return nullptr;
  }
  if (Player.m_iHandMode == HAND_REPAIR) return RandomNumbered(kFixSounds[std::clamp(m_iFixKind, 0, 2)]);
  const char* sound =
      NthForMaterial(def->nMaterialSoundIds, def->szMaterialSounds, def->nMaterialSounds, AimedPartMaterial());
  if (!sound && def->nWorkingSounds > 0) sound = def->szWorkingSounds[RandomIndex(0, def->nWorkingSounds)];
  return sound && *sound ? sound : RandomNumbered(kFixSounds[1]);
}

// Chosen like the work sound, but with no last fallback: null means that AnimateHands creates no
// effect.
const char* CMaterials::GetWorkEffect() const {
  const MaterialDef* def = GetActiveMaterialDef(true);
  if (!def) return nullptr;
  const char* effect =
      NthForMaterial(def->nMaterialEffectIds, def->szMaterialEffects, def->nMaterialEffects, AimedPartMaterial());
  if (!effect && def->nEffects > 0) effect = def->szEffects[RandomIndex(0, def->nEffects)];
  return effect && *effect ? effect : nullptr;
}

namespace {

// Draws a random entry of the list, not the first. The speed is written only when there is an
// entry, so the caller's own default stays in force for an empty list.
const char* FirstAnimation(const MaterialDef::Animations& list, float* speed) {
  if (list.nCount == 0) return nullptr;
  const uint32_t i = RandomIndex(0, list.nCount);
  if (speed) *speed = list.fSpeeds[i];
  return list.szNames[i];
}

}  // namespace

const char* CMaterials::GetWorkAnimation(float* speed) const {
  const MaterialDef* def = GetActiveMaterialDef(false);
  return def ? FirstAnimation(def->working, speed) : nullptr;
}

const char* CMaterials::GetIdleAnimation(float* speed) const {
  const MaterialDef* def = GetActiveMaterialDef(false);
  return def ? FirstAnimation(def->idle, speed) : nullptr;
}

// A record without walking animations uses its standing ones, and the speed then comes from that
// list too.
const char* CMaterials::GetIdleWalkAnimation(float* speed) const {
  const MaterialDef* def = GetActiveMaterialDef(false);
  if (!def) return nullptr;
  const char* walk = FirstAnimation(def->idleWalk, speed);
  return walk ? walk : FirstAnimation(def->idle, speed);
}

HOBJECT CMaterials::GetHandTool() const {
  const MaterialDef* def = GetActiveMaterialDef(false);
  return def ? def->hTool : nullptr;
}

const char* CMaterials::GetToolSocket() const {
  const MaterialDef* def = GetActiveMaterialDef(false);
  return def ? def->szToolSocket : "";
}

// The result is never null for a missing record, which UpdateHeldObject relies on when it reads
// the first character without a check.
const char* CMaterials::GetHeldSocket() const {
  const MaterialDef* def = GetActiveMaterialDef(false);
  return def ? def->szHeldSocket : "";
}

// --- the held objects and the motor, per frame in the render ---

void CMaterials::FadeHeldObject(HOBJECT o, bool selected) {
  // A selected object becomes visible at once and its fade climbs to 1; a deselected one stays
  // visible until its fade has reached 0. At 0.05 s a frame the fade rises by 0.15 and falls by
  // 0.2 per frame.
  if (!o) return;
  const float dt = Engine.m_fFrameTime;
  if (selected) {
    if (!IsShown(o)) {
      Console.PrintStr2("Enabling FLAG_VISIBLE on ", o->szFileName);
      ShowObject(o, true);
    }
    o->fHeldFade = std::min(o->fHeldFade + kFadeIn * dt, 1.0f);
    return;
  }
  o->fHeldFade = std::max(o->fHeldFade - kFadeOut * dt, 0.0f);
  if (o->fHeldFade <= 0.0f && IsShown(o)) {
    Console.Print("Disabling FLAG_VISIBLE");
    ShowObject(o, false);
  }
}

// Works on the selection made earlier through SelectHeldObject: one object fades in, the others
// fade out, and a selected motor tool runs. A frame in which nothing was selected therefore puts
// everything away and stops the motor.
void CMaterials::UpdateHeldObjects() {
  if (Player.m_iHandMode == HAND_REPAIR)
    UpdateFixTool();
  else
    HideRepairTools();
  if (m_bChangeActive)
    UpdateChange();
  else
    m_bWorking = false;

  // Clamped because the kind indexes the tool and motor arrays.
  const int32_t kind = std::clamp(Player.m_iToolKind, kScythe, kRod);
  bool motor = false;
  for (int32_t k = 0; k < 3; ++k) {
    const bool selected = m_iSelectedHeld == kSelectTool && k == kind;
    FadeHeldObject(m_hTools[k], selected);
    if (selected && k != kRod && m_hTools[k]) {
      RunMotor(m_hTools[k], k);
      motor = true;
    }
  }
  FadeHeldObject(m_hLadder, m_iSelectedHeld == kSelectLadder);
  for (int32_t i = 0; i < MAX_MATERIALS; ++i)
    if (m_pMaterials[i].bDefined) FadeHeldObject(m_pMaterials[i].hHeld, m_iSelectedHeld == i);

  // Start and stop sounds belong to the change of state, so they play once and not every frame.
  if (motor != m_bMotorRunning) {
    if (!motor) {
      if (m_pMotorSound) SoundMgr.ReleaseSound(m_pMotorSound);
      m_pMotorSound = nullptr;
      // The remembered kind is used because the current one may already be the rod, for which
      // there is no stop sound.
      PlaySound2DOnce(kMotorStop[m_iMotorKind]);
    } else {
      m_iMotorKind = kind;
      PlaySound2DOnce(kMotorStart[kind]);
    }
    m_bMotorRunning = motor;
  }
  // Counted after RunMotor, so the tool's first frame still sees 0 and the idle loop stays quiet
  // until the run time reaches one second.
  m_fMotorRunTime = motor ? m_fMotorRunTime + Engine.m_fFrameTime : 0.0f;
  // Cleared last, after the fades have read it; the next frame has to select again.
  m_iSelectedHeld = kSelectNone;
}

// Finds the point where the tool cuts, then moves the sound there and cuts. The scythe cuts at its
// rotor socket, so its model must already be placed; the chainsaw cuts one unit in front of the
// camera.
void CMaterials::RunMotor(HOBJECT tool, int32_t kind) {
  math::Float3 point;
  if (kind == kScythe) {
    if (!Engine.GetObjectSocket(tool, "rotor", &point, nullptr)) {
      Console.Print("FAILED to read rotor socket from mower");
      return;
    }
  } else {
    point = Camera.m_vPosition + Camera.m_Orientation.forward;
  }
  // Measures the time since the last cut sound; PlayMotorCutSound sets it back to 0.
  m_fMotorSoundTimer += Engine.m_fFrameTime;
  UpdateMotorSound(point, kind);
  if (kind == kScythe)
    CutGrass(point);
  else
    CutBushes(point);
}

// Keeps one sound alive for the running motor. In the first second it does nothing, which leaves
// the start sound to itself unless a cut sound is played.
void CMaterials::UpdateMotorSound(const math::Float3& point, int32_t kind) {
  if (m_fMotorRunTime < kMotorLoopAfter) return;
  // A cut sound played in the loop's place gives way to the loop again.
  if (m_pMotorSound && !m_bMotorSoundLoops && !SoundMgr.IsSoundPlaying(m_pMotorSound)) {
    SoundMgr.ReleaseSound(m_pMotorSound);
    m_pMotorSound = nullptr;
  }
  if (!m_pMotorSound) {
    m_pMotorSound = PlaySound3DAt(kMotorIdle[kind], &point, kSoundDistance, true, false, false);
    m_bMotorSoundLoops = true;
  }
  // The sound follows the tool, whether it is the loop or a cut sound.
  if (m_pMotorSound) SoundMgr.SetSoundPosition(m_pMotorSound, &point);
}

// Takes over the motor's single sound slot. Marking it as not looping lets UpdateMotorSound notice
// its end and bring the idle loop back.
void CMaterials::PlayMotorCutSound(const char* file, const math::Float3& point) {
  if (m_pMotorSound) SoundMgr.ReleaseSound(m_pMotorSound);
  m_pMotorSound = PlaySound3DAt(file, &point, kSoundDistance, false, false, false);
  m_bMotorSoundLoops = false;
  m_fMotorSoundTimer = 0.0f;
}

// Tries the rotor point and then four points half a unit away along the world's x and z axes. It
// stops at the first one where something was cut, so the effect and sound come at most once a
// frame.
void CMaterials::CutGrass(const math::Float3& point) {
  const math::Float3 sides[] = {{0, 0, 0}, {kScytheSide, 0, 0}, {-kScytheSide, 0, 0}, {0, 0, -kScytheSide},
                                {0, 0, kScytheSide}};
  for (const math::Float3& side : sides) {
    if (!FieldMgr.CutPlantAt(point + side)) continue;
    RequestAmbientMusic();
    if (m_fMotorSoundTimer > kScytheCutSoundAfter) {
      char file[64];
      std::snprintf(file, sizeof file, "sfx\\vehicles\\motorsense_cut%u.wav", RandomIndex(1, 3));
      PlayMotorCutSound(file, point);
    }
    FX.CreateEffect("afx_motorsense", point - math::Float3{0.0f, kScytheEffectBelow, 0.0f});
    return;
  }
}

// Goes through the mesh objects and cuts every uncut tree object in reach whose radius is no more
// than kBushLargest. There is no early return, so one frame can cut several bushes.
void CMaterials::CutBushes(const math::Float3& point) {
  for (StrObject& o : Engine.UsedObjects(FIRST_MESH_SLOT, FIRST_SKINNED_SLOT)) {
    if (o.type != OBJ_MESH || !o.bTree || o.bCut || o.fRadius > kBushLargest) continue;
    if (math::Length(o.position - point) > kBushReach) continue;
    // Recorded by position, which is how FindCutBush recognises the bush later.
    AddCutBush(o.position);
    RequestAmbientMusic();
    o.bCut = true;
    // The bush is not moved here; the request and a progress of 0 are left on the object. bCut
    // keeps it from being cut again next frame.
    o.bSinkRequest = true;
    o.fSinkProgress = 0.0f;
    // Sixteen effects are scattered around the cutting point: the first ten harvest, the other six
    // hay.
    for (int i = 0; i < 16; ++i) {
      const math::Float3 at = point + math::Float3{RandomSpread(0.8f), RandomSpread(0.05f) + RandomFloat(0.6f),
                                                   RandomSpread(0.8f)};
      FX.CreateEffect(i < 10 ? "afx_harvest" : "afx_hay", at);
    }
    // Playing the sound resets the timer, so further bushes cut in the same frame stay silent.
    if (m_fMotorSoundTimer > kSawCutSoundAfter) PlayMotorCutSound("sfx\\tools\\chainsaw_cut.wav", point);
    // The hands' animation state is not changed here, so AnimateHands lets this hit play to its
    // end and then returns to the idle, unless the player starts or stops moving first.
    if (!Engine.SetAnimation(m_hHands, "T_chainsaw_hit1", false, 0.2f, 0.9f + RandomFloat(0.2f)))
      Console.Print("FAILED to set work anim \"T_chainsaw_hit1\" to hands model");
  }
}

// --- cut bushes ---

bool CMaterials::FindCutBush(const math::Float3& position) const {
  // Compares with a small tolerance instead of exact equality; positions less than 0.1 apart count
  // as the same bush.
  for (int32_t i = 0; i < m_nCutBushes; ++i)
    if (math::Length(m_pCutBushes[i].position - position) < kCutBushNear) return true;
  return false;
}

// Safe to call twice for one bush, since a known position adds nothing. The array is made here if
// no hands have been created yet, and a full list logs and drops the new entry.
void CMaterials::AddCutBush(const math::Float3& position) {
  if (!m_pCutBushes) m_pCutBushes = std::make_unique<CutBush[]>(MAX_CUT_BUSH);
  if (FindCutBush(position)) return;
  if (m_nCutBushes >= MAX_CUT_BUSH) {
    Console.Print("MAX_CUT_BUSH EXCEEDED!");
    return;
  }
  m_pCutBushes[m_nCutBushes++] = CutBush{position, static_cast<int32_t>(Env.m_dwDayOfYear.Load()), {0, 0}};
}

// --- the player's hands ---

void CPlayer::HideHands() {
  // Hides the hands and the tools of the default, fix and material records. The scythe, chainsaw,
  // rod and ladder are not touched here, as FadeHeldObject handles them.
  ShowObject(Materials.m_hHands, false);
  Materials.HideRepairTools();
  for (int32_t i = 0; i < MAX_MATERIALS; ++i)
    if (const MaterialDef* def = Materials.GetMaterialDef(i)) ShowObject(def->hTool, false);
  ResetHandsAnimation();
}

namespace {

// The player cannot use his hands: they are put out of sight.
bool HandsAway() {
  return Action.IsSittingOrMilking() || Action.m_bActionRunning || Dialog.IsHeroDialogActive();
}

}  // namespace

// The order matters: place the hands, choose the animation, pose the skeleton, read the socket,
// then place the tool. Reading the socket earlier would put the tool where the hands were before.
void CPlayer::UpdateHandsModel() {
  HOBJECT hands = Materials.m_hHands;
  const bool toolMode = m_iHandMode == HAND_TOOL;
  const int32_t kind = std::clamp(m_iToolKind, kScythe, kRod);
  HOBJECT tool = toolMode ? Materials.ToolOfKind(kind) : Materials.GetHandTool();
  if (!tool || !hands) {
    HideHands();
    return;
  }
  const Orientation& camera = Camera.m_Orientation;
  math::Float3 base = Camera.m_vPosition;
  // For 0.2 s after a change of repair tool the hands rise from one unit below: at 0.1 s they are
  // still 1 - 5 * 0.1 = 0.5 units down.
  if (Materials.m_fFixTimer < 0.2f) base = base - camera.up * std::clamp(1.0f - 5.0f * Materials.m_fFixTimer, 0.0f, 1.0f);
  Orientation facing = camera;
  math::Float3 at;
  if (!toolMode) {
    facing.RotateAboutUp(kPi);
    // The offset's x goes up, y forward and z to the right, not the usual world order.
    at = base + camera.up * m_vHandsOffset.x + camera.forward * m_vHandsOffset.y + camera.right * m_vHandsOffset.z;
  } else {
    const math::Float3 look = camera.forward;
    // The tool follows the view's pitch only in part: h is the level heading and k the share of
    // the difference added to it. Looking 45 degrees down with the scythe, k = 0.65 gives about
    // (0, -0.46, 0.81) before normalizing, which is roughly 30 degrees down.
    const math::Float3 h = math::Normalize(math::Float3{look.x, 0.0f, look.z});
    const float k = kind == kRod ? 0.75f : 0.65f;
    const math::Float3 d = math::Normalize(h + (look - h) * k);
    facing = Orientation::LookAlong(d);
    // Copied before the tilt and the half turn change facing, so that the offsets below still use
    // the untilted axes.
    const math::Float3 right = facing.right, up = facing.up;
    facing.RotateAboutAxis(kind == kChainsaw ? -0.45f : kind == kRod ? 0.14f : 0.0f, &right);
    facing.RotateAboutUp(kPi);
    at = base + up * m_vHandsOffset.x + d * m_vHandsOffset.y + right * m_vHandsOffset.z;
    if (kind == kRod) at = at + d * 0.12f + right * 0.12f;
  }
  // The hands are lowered, not hidden, so they go on being animated, and the tool follows them
  // through its socket.
  if (HandsAway()) at.y -= kOutOfSight;
  ShowObject(hands, true);
  ShowObject(tool, true);
  Place(hands, at, facing, kHandsScale);
  AnimateHands(toolMode, kind);
  // The hands carry the no-animation flag, so the engine's pass leaves them
  // to their owner: never posed, their sockets read as the world's origin
  // and the tool in them would lie (and cut) there.
  if (hands->pSkinMesh) hands->pSkinMesh->Animate();

  const char* socket = toolMode ? kToolSockets[kind] : Materials.GetToolSocket();
  math::Float3 toolAt;
  Orientation toolFacing;
  if (!Engine.GetObjectSocket(hands, socket, &toolAt, &toolFacing)) {
    Console.Printf("FAILED to read working socket \"%s\" from working hands model", socket);
    // Without the socket the tool is put at the hands' own position and direction.
    toolAt = at;
    toolFacing = facing;
  }
  Place(tool, toolAt, toolFacing, kHandsScale);
}

// m_iHandsAnimation holds what plays: 0 standing, 1 working, 2 walking. A new animation is set
// when the old one has ended or the state changes. The caller must have checked that the hands
// exist.
void CPlayer::AnimateHands(bool toolMode, int32_t kind) {
  HOBJECT hands = Materials.m_hHands;
  if (!hands->pSkinMesh) {
    Console.Print("Player hands model: NO ESkinMesh content!");
    return;
  }
  const bool ended = Engine.IsAnimationFinished(hands);
  if (Materials.m_bWorking && !toolMode) {
    m_fHandWorkTimer -= m_fFrameTime;
    if (m_fHandWorkTimer <= 0.0f) {
      // Set anew instead of added to, so a frame longer than the interval gives one sound and not
      // a burst.
      m_fHandWorkTimer = kWorkSoundInterval;
      const math::Float3 at = hands->position;
      if (const char* sound = Materials.GetWorkSound()) PlaySound3DOnce(sound, &at, kSoundDistance);
      if (const char* effect = Materials.GetWorkEffect()) FX.CreateEffect(effect, m_vToolPoint);
    }
    if (ended || m_iHandsAnimation != 1) {
      float speed = 1.0f;
      const char* name = Materials.GetWorkAnimation(&speed);
      // The work animation speeds up with the root of the condition: with a listed speed of 1,
      // condition 0 gives 0.7 and condition 1 gives 1.4. The max keeps a negative condition out of
      // the root.
      const float v = (std::sqrt(std::max(g_PlayerData.condition, 0.0f)) + 1.0f) * 0.5f * 1.4f * speed;
      if (!name || !Engine.SetAnimation(hands, name, false, 0.2f, v + RandomFloat(0.2f * v)))
        Console.Printf("FAILED to set working anim \"%s\" to hands model", name ? name : "");
      m_iHandsAnimation = 1;
    }
    return;
  }
  const int state = m_bMovedThisFrame ? 2 : 0;
  // Coming from work the stored state is 1, which matches neither idle state, so the work
  // animation is replaced at once.
  if (!ended && state == m_iHandsAnimation) return;
  float speed = 1.0f;
  // A tool has one idle for standing and walking, played at the default speed of 1.
  const char* name = toolMode ? kToolIdles[kind]
                     : state == 2 ? Materials.GetIdleWalkAnimation(&speed)
                                  : Materials.GetIdleAnimation(&speed);
  if (!name || !Engine.SetAnimation(hands, name, false, 0.2f, speed + RandomFloat(0.2f * speed)))
    Console.Printf("FAILED to set %s anim \"%s\" to hands model", state == 2 ? "idle walk" : "idle", name ? name : "");
  m_iHandsAnimation = state;
}

// The hands go first because the held material may hang on one of their sockets, which must be
// posed for this frame. Whatever is selected here is faded in by UpdateHeldObjects.
void CPlayer::UpdateHeldObject() {
  UpdateHandsModel();
  HOBJECT held = nullptr;
  float scale = kHeldScale, ahead = 0.0f, upward = 0.0f, side = 0.0f, turn = 0.0f;
  if (m_iHandMode == HAND_BUILD) {
    // With no selection made, a material shown before fades out.
    if (Materials.m_iCurrentMaterial < 0) return;
    held = Materials.SelectHeldObject(Materials.m_iCurrentMaterial);
    ahead = 0.24f;
    upward = -0.05f;
  } else if (m_iHandMode == HAND_LADDER) {
    held = Materials.SelectHeldObject(kSelectLadder);
    ahead = 0.24f;
    upward = -0.1f;
    side = 0.14f;
    turn = 0.46f;
  } else if (m_iHandMode == HAND_TOOL) {
    // Only the selection is needed, as UpdateHandsModel has already placed the tool.
    Materials.SelectHeldObject(kSelectTool);
    return;
  }
  if (!held) return;

  const Orientation& camera = Camera.m_Orientation;
  const math::Float3 h = math::Normalize(math::Float3{camera.forward.x, 0.0f, camera.forward.z});
  Orientation facing = Orientation::LookAlong(h);
  // The object turns 85 percent of the way from the level heading to the camera, while its
  // position below follows the camera's tilt by 67 percent, so it lags a little behind the view.
  facing.Slerp(0.85f, &camera.quaternion);
  const math::Float3 worldUp{0.0f, 1.0f, 0.0f};
  const math::Float3 D = h + (camera.forward - h) * 0.67f;
  const math::Float3 U = worldUp + (camera.up - worldUp) * 0.67f;
  const math::Float3 R = math::Normalize(math::Float3{camera.right.x, 0.0f, camera.right.z});
  math::Float3 at = Camera.m_vPosition + D * ahead + U * upward + R * side;
  if (std::fabs(turn) > 0.0001f) facing.RotateAboutAxis(turn, &U);

  if (m_bMovedThisFrame) {
    // 5.4 radians a second make one bob about every 1.2 seconds. The phase stands still with the
    // player, so the object keeps its height instead of jumping back.
    m_fHeldBobPhase += 5.4f * m_fFrameTime;
    if (m_fHeldBobPhase > 2.0f * kPi) m_fHeldBobPhase -= 2.0f * kPi;
  }
  // While hits are ahead of the progress, the material sinks: the push reaches -1 in half a
  // second, which is 0.1 units down, and returns to 0 at the same rate.
  const bool waiting = Materials.m_bChangeActive && Materials.m_fHits > Materials.m_fProgress;
  if (m_iHandMode == HAND_BUILD && waiting)
    m_fHeldPush = std::max(m_fHeldPush - 2.0f * m_fFrameTime, -1.0f);
  else
    m_fHeldPush = std::min(m_fHeldPush + 2.0f * m_fFrameTime, 0.0f);
  at.y += std::sin(m_fHeldBobPhase) * 0.01f + m_fHeldPush * (m_iHandMode == HAND_BUILD ? 0.1f : 0.02f);

  // A held socket replaces the position and direction worked out above, including bob and push,
  // and the object takes the scale of the hands.
  if (m_iHandMode == HAND_BUILD && *Materials.GetHeldSocket() && Materials.m_hHands &&
      Engine.GetObjectSocket(Materials.m_hHands, Materials.GetHeldSocket(), &at, &facing))
    scale = kHandsScale;
  if (HandsAway()) at.y -= kOutOfSight;
  Place(held, at, facing, scale);
}
