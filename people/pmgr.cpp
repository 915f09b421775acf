/*
 * Keeps the villagers in a fixed table of slots and takes them from creation to deletion. Entering
 * a world fills the table from placed objects and yards, or prepares it for a saved game, whose
 * yard villagers follow in the first update. Each frame a villager in use is initialised if
 * needed, then updated, shown or hidden, and those marked for deletion go after the loop. A
 * villager's update measures distances and timers first, because the triggers, walks and phase
 * checks after them read these values. Models, attachments and sounds belong to the slot and are
 * released with it.
 */
#include "people/pmgr.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/sound_mgr.h"
#include "engine/core/console.h"
#include "engine/core/settings.h"
#include "engine/core/strings.h"
#include "engine/core/text_mgr.h"
#include "engine/engine.h"
#include "engine/save_mgr.h"
#include "people/dialog.h"
#include "platform/os/random.h"
#include "render/camera.h"
#include "ui/panel.h"

CPMgr PMgr;

namespace {

constexpr const char* kMoodIconFiles[kMoodIcons] = {"icon_smile_sad.dds",   "icon_smile_neutral.dds",
                                                     "icon_smile_like.dds", "icon_smile_happy.dds",
                                                     "icon_smile_heart.dds", "icon_exclamation.dds"};
constexpr float kMoodIconSize = 64.0f;
// The texts are numbered 1 to 50 for each sex. RandomName wraps round after the last.
constexpr uint32_t kNamesPerSex = 50;
constexpr float kDebugSelectRange = 80.0f;
constexpr int32_t kFramesFrozenAfterLoad = 40;
constexpr float kHiddenBeyond = 480.0f;
constexpr float kMaxStartLiking = 0.6f;
constexpr float kTimerStart = 5000.0f;
constexpr int32_t kNpcOwnerId = 1000;

float HorizontalDistance(const math::Float3& a, const math::Float3& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

// The skinned-mesh objects of the table in use.
template <typename F>
void ForEachSkinnedObject(F&& f) {
  for (StrObject& o : Engine.UsedObjects(FIRST_SKINNED_SLOT, FIRST_LIGHT_SLOT))
    if (o.bUsed && o.type == OBJ_SKINNED) f(o);
}

}  // namespace

CPMgr::CPMgr() {
  for (CharacterDsc& d : m_Dscs) d = CharacterDsc{};
  BuildBotPhases(m_BotPhases);
}

// True both while a save is being read and later in a world that came from one.
bool CPMgr::IsLoadingSave() { return SaveMgr.m_bLoading || SaveMgr.m_bFromSave; }

Postac* CPMgr::Table() {
  // The table is made once, at the first call, and its slots are then reused, so a Postac pointer
  // stays valid while its occupant may change.
  if (!m_pNPCs) {
    m_pNPCs = std::make_unique<Postac[]>(kMaxNPCs);
    for (int32_t i = 0; i < kMaxNPCs; ++i) m_pNPCs[i].Inventory.Reset(kNpcOwnerId, "NPC");
  }
  return m_pNPCs.get();
}

// --- the manager's steps ---

void CPMgr::OnEnterWorld() {
  Console.Print("CPMgr::OnEnterWorld");
  Table();  // made before the path worker first reads the slots
  // Makes the next Update run FirstUpdate for this world.
  m_bFirstUpdateDone = 0;
  m_nUniqueNames = 0;
  EnumAllYards();
  if (!IsLoadingSave()) {
    // Objects already in the world are claimed before the yards add theirs.
    CreateActorsFromWorld();
    CreateNPCsFromYards(false);
    CreateActorsFromWorld();  // claims the objects the yards just made
    // Names come last because AssignNames counts the villagers that exist.
    AssignNames();
  } else {
    DeleteLoadedActorObjects();
  }
  for (uint32_t i = 0; i < kMoodIcons; ++i) m_MoodIcons[i].Init(0.0f, 0.0f, kMoodIconFiles[i], kMoodIconSize, kMoodIconSize);
}

// Work put off until the first frame. For a saved game this includes the yard villagers, which
// OnEnterWorld doesn't create.
void CPMgr::FirstUpdate() {
  m_bFirstUpdateDone = 1;
  if (SaveMgr.m_bFromSave) {
    Console.Print("****");
    Console.Print("Before latter CreateNPCsFromYards");
    CreateNPCsFromYards(true);
    CreateActorsFromWorld();
    for (int32_t i = 0; i < kMaxNPCs; ++i) {
      Postac& p = m_pNPCs[i];
      // A villager that already has a display name keeps it, and those placed by the world file
      // are left out, as in AssignNames.
      if (!p.InUse() || !p.hModel || p.hModel->bFromWorldFile || p.szDisplayName[0] || !p.pDsc) continue;
      CopyLeft(p.szDisplayName, p.pDsc->animal ? p.pDsc->szActor : RandomName(!p.bWoman),
               sizeof p.szDisplayName - 1);
    }
  }
  SyncWifeModel();
  SynchronizeKid1Model();
  SynchronizeKid2Model();
  Console.Print("CPMgr::FirstUpdate OK");
}

// Clears the mark on every slot while searching, so at most one villager carries it. None does
// beyond the range or with the setting off.
void CPMgr::SelectDebugVillager() {
  Postac* nearest = nullptr;
  for (int32_t i = 0; i < kMaxNPCs; ++i) {
    Postac& p = m_pNPCs[i];
    p.bDebugSelected = 0;
    if (p.InUse() && p.fCameraDistance < kDebugSelectRange && (!nearest || p.fCameraDistance < nearest->fCameraDistance))
      nearest = &p;
  }
  if (nearest && g_Settings.DebugCharacters) nearest->bDebugSelected = 1;
}

void CPMgr::Update() {
  if (!g_Settings.UpdateModels || !m_pNPCs) return;
  // With the manager switched off, phases and movement stand still but drawn models go on
  // animating.
  if (!g_Settings.UpdatePMgr) {
    for (int32_t i = 0; i < kMaxNPCs; ++i)
      if (m_pNPCs[i].InUse()) AnimateModel(&m_pNPCs[i], false);
    return;
  }
  if (!m_bFirstUpdateDone) FirstUpdate();
  m_fFrameTime = Engine.m_fFrameTime;
  SelectDebugVillager();
  // For the first 40 frames after a load neither state nor appearance is updated. Initialisation,
  // phase sounds and visibility still are.
  const bool frozenAfterLoad = SaveMgr.m_bFromSave && SaveMgr.m_nFramesSinceLoad < kFramesFrozenAfterLoad;
  for (int32_t i = 0; i < kMaxNPCs; ++i) {
    Postac* p = &m_pNPCs[i];
    if (!p->InUse()) continue;
    p->bFrameByte = 0;
    // Creation only fills the record. The model and the first phase come here, in the villager's
    // first update.
    if (!p->bInitialised) InitPostac(p, nullptr);
    if (p->pPhaseSound) UpdatePhaseSound(p);
    if (!p->hModel) continue;
    // A villager in a hero dialog is skipped for the whole frame, so its timers and phase wait
    // until the dialog is over.
    if (Dialog.IsHeroDialogActor(p->hModel)) continue;
    if (!p->pPhase) {
      // The new phase gets its first update in the next frame.
      SetEstimate(p);
      continue;
    }
    if (!frozenAfterLoad) {
      UpdatePostac(p);
      UpdateAppearance(p);
    }
    UpdateVisibility(p);
    if (p->pDsc && p->pDsc->debug_position) Console.PrintVec3((std::string(p->szUniqueName) + " position: ").c_str(), p->vPosition);
  }
  // Deletion waits for a pass of its own, so no slot is emptied while the loop above is still
  // working on it.
  for (int32_t i = 0; i < kMaxNPCs; ++i)
    if (m_pNPCs[i].InUse() && m_pNPCs[i].bDeletePending) DeleteNPC(&m_pNPCs[i]);
  UpdateYardDoors();
}

void CPMgr::UpdatePostac(Postac* p) {
  if (!p->hModel) return;
  // Both distances come first: the head turn, triggers, ground probe and visibility below depend
  // on them.
  p->fCameraDistance = math::Length(Camera.m_vPosition - p->vPosition);
  p->fPlayerDistance = PlayerDistance(p);
  if (p->nVoice == 0) PickVoice(p);
  if (!p->pDsc) return;
  if (!p->szUniqueName[0]) MakeUniqueName(p);
  if (!p->pPhase) return;
  if (g_Settings.Debug > 3) Console.PrintStr2("UpdatePostac ", p->szUniqueName);

  const float dt = m_fFrameTime;
  p->fBlendCountdown -= dt;
  // The phase clock stands still while a walk is requested.
  if (!p->bWalkRequested) p->fPhaseTime += dt;
  p->fAge += dt;
  p->fSinceAnimationStart += dt;
  for (float& t : p->fTimers) t += dt;
  p->fHungerTimer += dt;
  if (p->pVoice) ReleaseFinishedVoice(p);

  UpdatePlayerRelation(p);
  UpdateHeadTurn(p);
  UpdateTalkMarker(p);
  // Counts an unbroken stay: it falls back to zero as soon as the player is no longer near.
  p->fPlayerNearTime = p->bPlayerNear ? p->fPlayerNearTime + dt : 0.0f;
  // Done before the suspension test, so a suspended villager is kept on the ground too.
  if (p->pPhase->rownaj_do_podloza) p->nGroundProbe = GroundProbe(p, &p->vPosition);
  if (p->Suspended()) {
    UpdateSuspended(p);
    return;
  }
  const ActorPhase* block = p->pPhase;
  // A trigger distance of zero means it isn't used. The new phase gets its first full update in
  // the next frame, hence the return.
  if (block->on_player_closer_than > 0.01f && p->fPlayerDistance > 0.25f &&
      p->fPlayerDistance < block->on_player_closer_than) {
    SetPhase(p, block->on_player_closer_phase);
    return;
  }
  if (block->on_player_farther_than > 0.01f && p->fPlayerDistance > 0.25f &&
      p->fPlayerDistance > block->on_player_farther_than) {
    SetPhase(p, block->on_player_farther_phase);
    return;
  }
  if (p->bOnBezier) EndBezier(p);
  // EndBezier can switch to another phase, so pPhase is tested and read again from here on, and
  // block is refreshed.
  if (!p->pPhase) return;
  if (p->pPhase->bot) {
    UpdateBot(p);
    return;
  }
  block = p->pPhase;
  p->fScriptedPhaseTime += dt;
  const bool turns = block->rotate_to_player || block->rotate_to_mesh[0] || block->rotate_to_actor[0];
  // On a path EndBezier has already turned and placed the villager, unless the phase asks it to
  // face a target.
  if (!p->bOnBezier || turns) {
    UpdateFacing(p);
    // mod_y goes only into the position handed to the model. Adding it to vPosition would raise
    // the villager further every frame.
    SetTransform(p, p->vPosition + math::Float3{0.0f, block->mod_y, 0.0f}, p->CurrentOrientation);
  }
  AnimateModel(p, false);
  // A looping phase has no end of its own. It lasts until a trigger, a path's end or another
  // caller changes it.
  if (!block->loop) CheckPhaseEnd(p);
}

void CPMgr::UpdateVisibility(Postac* p) {
  const bool hidden = p->fCameraDistance > kHiddenBeyond;
  // The flags are written only when the state changes, not in each frame.
  if (hidden == static_cast<bool>(p->bHidden)) return;
  p->bHidden = hidden;
  Engine.SetObjectFlags(p->hModel, hidden ? 0 : FLAG_VISIBLE, FLAG_VISIBLE);
}

void CPMgr::OnLeaveWorld() {
  for (ERect& icon : m_MoodIcons) icon.Release();
  DeleteAllNPCs();
}

void CPMgr::DeleteAllNPCs() {
  if (!m_pNPCs) return;
  for (int32_t i = 0; i < kMaxNPCs; ++i)
    if (m_pNPCs[i].InUse()) DeleteNPC(&m_pNPCs[i]);
}

// --- world actors ---

void CPMgr::CreateActorsFromWorld() {
  // Descriptions with a world name choose first. Otherwise the match by model file below could
  // claim an object meant for one of them.
  for (CharacterDsc& d : m_Dscs) {
    if (!d.bInUse || !d.world_name[0]) continue;
    ForEachSkinnedObject([&](StrObject& o) {
      if (o.bClaimedByVillager || CompareNoCase(o.szName, d.world_name) != 0) return;
      CreateActorAtObject(&d, &o);
      // The mark lets the function run again and take only objects added since.
      o.bClaimedByVillager = true;
    });
  }
  for (CharacterDsc& d : m_Dscs) {
    if (!d.bInUse || d.world_name[0]) continue;
    for (uint32_t m = 0; m < d.nModels; ++m)
      ForEachSkinnedObject([&](StrObject& o) {
        if (o.bClaimedByVillager || CompareNoCase(o.szFileName, d.models[m]) != 0) return;
        Postac* p = CreateActorAtObject(&d, &o);
        o.bClaimedByVillager = true;
        // Objects made by a yard hand their yard on to the villager. Those from the world file
        // keep what the description gave.
        if (p && !o.bFromWorldFile && o.pYard) p->pYard = o.pYard;
      });
  }
}

void CPMgr::DeleteLoadedActorObjects() {
  for (const CharacterDsc& d : m_Dscs) {
    if (!d.bInUse || !d.world_name[0]) continue;
    ForEachSkinnedObject([&](StrObject& o) {
      // Objects that a villager has claimed are spared.
      if (!o.bClaimedByVillager && CompareNoCase(o.szName, d.world_name) == 0) Engine.DeleteObject(&o);
    });
  }
}

// --- lookups ---

template <typename Match>
Postac* CPMgr::FirstInUse(Match&& match) const {
  // Searches in slot order, so with several matches the lowest slot wins. It returns null before
  // the table exists.
  if (!m_pNPCs) return nullptr;
  for (int32_t i = 0; i < kMaxNPCs; ++i)
    if (m_pNPCs[i].InUse() && match(m_pNPCs[i])) return &m_pNPCs[i];
  return nullptr;
}

Postac* CPMgr::FindActor(const char* uniqueName) {
  // Villagers have an empty unique name until one is made, so an empty search must not match them.
  if (!uniqueName || !uniqueName[0]) return nullptr;
  return FirstInUse([&](const Postac& p) { return CompareNoCase(p.szUniqueName, uniqueName) == 0; });
}

Postac* CPMgr::FindNPCByObject(HOBJECT object) {
  if (!object) return nullptr;
  return FirstInUse([&](const Postac& p) { return p.hModel == object; });
}

// The walk grid asks from the path worker: the position it may read is the
// one published with the villager's path request.
Postac* CPMgr::FindNPCNear(const math::Float3& point, float radius) const {
  // Height is ignored: a villager on another floor above the point also counts.
  return FirstInUse([&](const Postac& p) { return HorizontalDistance(p.path.position, point) < radius; });
}

Postac* CPMgr::FindWife() {
  return FirstInUse([](const Postac& p) { return p.bWife != 0; });
}
Postac* CPMgr::FindKid1() {
  return FirstInUse([](const Postac& p) { return p.bKid1 != 0; });
}
Postac* CPMgr::FindKid2() {
  return FirstInUse([](const Postac& p) { return p.bKid2 != 0; });
}

// --- creation and deletion ---

Postac* CPMgr::AllocPostac(CharacterDsc* dsc) {
  if (!dsc) return nullptr;
  Postac* table = Table();
  Postac* p = nullptr;
  for (int32_t i = 0; i < kMaxNPCs && !p; ++i)
    if (!table[i].InUse()) p = &table[i];
  if (!p) return nullptr;
  // DeleteNPC leaves names, timers and flags in the slot, so it's overwritten from a blank record
  // before reuse.
  static const Postac kCleared;
  *p = kCleared;
  p->pDsc = dsc;
  p->nSlot = static_cast<int32_t>(p - table);
  p->nHair = p->nBeard = p->nMoustache = kNoAppearance;
  p->bAttachmentsShown = 0;
  p->nSavedPhaseCount = static_cast<int32_t>(dsc->nPhases);
  p->bWoman = dsc->woman;
  CopyLeft(p->szHeroDialog, dsc->on_action_hero_dialog, sizeof p->szHeroDialog - 1);
  // About one villager in twelve.
  p->bNeverOffersJobs = os::rand() % 12 == 0;
  p->ConversationPrefs[0] = p->bNeverOffersJobs ? 2 : os::rand() % 2;
  p->ConversationPrefs[1] = 2;
  const int r = os::rand() % 10;
  // 60 in 100 get the likely value. Of the other 40 a fifth, 8 in 100, get the rare one, and the
  // remaining 32 keep the 2 set above.
  const int likely = p->bWoman ? 0 : 1, rare = p->bWoman ? 1 : 0;
  if (r < 6)
    p->ConversationPrefs[1] = likely;
  else if (os::rand() % 10 < 2)
    p->ConversationPrefs[1] = rare;
  // These count up in UpdatePostac, so a new villager starts as if 5000 seconds had already
  // passed.
  p->fTimers[0] = p->fTimers[1] = kTimerStart;
  // A description can't start a villager above 0.6: a value of 0.9 is cut to that.
  p->fLiking = std::clamp(dsc->likes_player, 0.0f, kMaxStartLiking);
  p->path.bInUse = 1;
  return p;
}

Postac* CPMgr::NewVillager(CharacterDsc* dsc, const math::Float3& position, const Orientation& orientation) {
  Postac* p = AllocPostac(dsc);
  if (!p) return nullptr;
  p->vPosition = position;
  p->TargetOrientation = p->CurrentOrientation = orientation;
  const float length = math::Length(orientation.forward);
  // The forward vector is brought to unit length. A zero vector stays zero rather than being
  // divided by its length.
  p->vWalkDirection = p->vDesiredFacing = length > 0.0f ? orientation.forward * (1.0f / length) : math::Float3{};
  return p;
}

// The villager has no model yet when this returns. InitPostac makes it in the next update.
Postac* CPMgr::CreateActor(const char* actor, const math::Float3& position, const Orientation& orientation) {
  CharacterDsc* dsc = FindCharacterDsc(actor);
  if (!dsc) {
    Console.PrintStr2("No description ", actor ? actor : "");
    return nullptr;
  }
  return NewVillager(dsc, position, orientation);
}

// The villager takes over an existing object as its model, and DeleteNPC deletes that object with
// it. Marking the object as claimed is left to the caller.
Postac* CPMgr::CreateActorAtObject(CharacterDsc* dsc, HOBJECT object) {
  if (!object) return nullptr;
  Postac* p = NewVillager(dsc, object->position, object->orientation);
  if (!p) return nullptr;
  p->hModel = object;
  CopyLeft(p->szUniqueName, object->szName, sizeof p->szUniqueName - 1);
  if (dsc->belongs_to_yard[0]) p->pYard = FindYardByName(dsc->belongs_to_yard);
  return p;
}

void CPMgr::InitPostac(Postac* p, const char* modelOverride) {
  // Set before the model is made, so a villager whose model fails isn't tried again every frame.
  p->bInitialised = 1;
  CreateModel(p, modelOverride);
  if (!p->hModel) return;
  if (p->hModel->bFromWorldFile || p->pDsc->animal) {
    SetPhase(p, p->pDsc->default_phase);
  } else {
    p->nRequestedPhase = 0;
    SetPhase(p, "bot");
  }
}

// A slot not in use is ignored, so a second call does nothing.
void CPMgr::DeleteNPC(Postac* p) {
  if (!p || !p->InUse()) return;
  // A tag left up would follow the deleted model, and then the next villager in this record.
  ClearNameTagsOf(p);
  DeleteBody(p);
  for (SoundRecord** sound : {&p->pVoice, &p->pPhaseSound}) {
    if (!*sound) continue;
    SoundMgr.StopSound(*sound);
    SoundMgr.ReleaseSound(*sound);
    *sound = nullptr;
  }
  auto remove = [](HOBJECT& o) {
    Engine.DeleteObject(o);
    o = nullptr;
  };
  remove(p->hModel);
  for (HOBJECT& a : p->hAttachments) remove(a);
  p->nAttachments = 0;
  remove(p->hHair);
  remove(p->hBeard);
  remove(p->hMoustache);
  remove(p->hCarriedItem);
  if (m_pCurrentNPC == p) m_pCurrentNPC = nullptr;
  // Comes last: the slot is free for AllocPostac only once everything it owned is gone.
  p->path.bInUse = 0;
}

void CPMgr::SetPhaseByName(const char* uniqueName, const char* phase) {
  if (Postac* p = FindActor(uniqueName)) SetPhase(p, phase);
}

// --- names and voices ---

void CPMgr::MakeUniqueName(Postac* p) {
  char name[96];
  // One counter serves all descriptions: an actor called smith and then one called cook become
  // smith_0 and cook_1.
  std::snprintf(name, sizeof name, "%s_%u", p->pDsc ? p->pDsc->szActor : "", m_nUniqueNames);
  CopyLeft(p->szUniqueName, name, sizeof p->szUniqueName - 1);
  ++m_nUniqueNames;
}

void CPMgr::PickVoice(Postac* p) {
  if (p->pDsc && p->pDsc->voice > 0)
    p->nVoice = p->pDsc->voice;
  else
    p->nVoice = os::rand() % 2 + (p->bWoman ? 7 : 10);
}

// Names are handed out in turn, not at random. With a base of 3 the keys run from 4 to 50 and
// start again at 4. The result lies in a static buffer that the next call overwrites, so copy it
// at once.
const char* CPMgr::RandomName(bool male) {
  static char name[64];
  uint32_t& next = male ? m_nMaleNext : m_nFemaleNext;
  const uint32_t base = male ? m_nMaleBase : m_nFemaleBase;
  if (next < base) next = base;
  char key[32];
  std::snprintf(key, sizeof key, male ? ">NameM%u" : ">NameF%u", next + 1);
  if (++next >= kNamesPerSex) next = base;
  CopyLeft(name, TextMgr.GetText(key), sizeof name - 1);
  return name;
}

void CPMgr::AssignNames() {
  m_nMaleBase = m_nFemaleBase = m_nFemaleNext = m_nMaleNext = 0;
  if (!m_pNPCs) return;
  // Counts the people placed by the world file, by sex. The counts become the bases below which
  // RandomName gives out no number.
  for (int32_t i = 0; i < kMaxNPCs; ++i) {
    const Postac& p = m_pNPCs[i];
    if (!p.InUse() || !p.hModel || !p.hModel->bFromWorldFile || !p.pDsc || p.pDsc->animal) continue;
    ++(p.bWoman ? m_nFemaleBase : m_nMaleBase);
  }
  for (int32_t i = 0; i < kMaxNPCs; ++i) {
    Postac& p = m_pNPCs[i];
    if (!p.InUse() || !p.hModel || p.hModel->bFromWorldFile || !p.pDsc) continue;
    CopyLeft(p.szDisplayName, p.pDsc->animal ? p.pDsc->szActor : RandomName(!p.bWoman), sizeof p.szDisplayName - 1);
  }
}

// --- the console's villager ---

const char* CPMgr::GetName(const Postac* p) const { return p ? p->szDisplayName : ""; }
// The value is stored as given, without the limit AllocPostac puts on the starting one.
void CPMgr::SetLiking(Postac* p, float liking) {
  if (p) p->fLiking = liking;
}
