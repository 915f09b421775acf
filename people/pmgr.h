#pragma once
// The people manager: every villager of the world (`Postac`), the actor
// descriptions they are made from, their homes and the mood icons above
// them. Runs on the main thread inside the game frame; the path worker reads
// and writes only the path request of each villager record.
//
// The bodies: the manager's steps, lookups, creation and names in
// people/pmgr.cpp; the actor scripts in people/actors.cpp; models, goods,
// appearance and bodies in people/villager_model.cpp; phases, movement and
// animation in people/phases.cpp; the parts built later (yards, the daily
// routine, the family, conversations) in their own files.
#include <cstdint>
#include <memory>

#include "engine/core/orientation.h"
#include "engine/object.h"
#include "people/actors.h"
#include "people/bot_phases.h"
#include "people/path_mgr.h"
#include "people/yards.h"
#include "platform/math/vector.h"
#include "player/inventory.h"
#include "render/rect.h"

class SaveStream;
struct SoundRecord;
namespace gpu {
class DeviceContext;
}

constexpr int32_t kMaxNPCs = 256;
constexpr uint32_t MAX_ATTACHMENTS = 16;
constexpr int32_t kNoAppearance = 16;  // an appearance index of none
constexpr uint32_t kMoodIcons = 6;

// One villager. Fields follow the save's order; those marked "saved only"
// have no meaning here but keep their place for the save section. The
// in-use and suspension bytes are the path request's (`path`), which the
// path worker reads.
struct Postac {
  bool InUse() const { return path.bInUse; }
  bool Suspended() const { return path.bSuspended; }

  int32_t nSlot = 0;
  CharacterDsc* pDsc = nullptr;
  InventoryBlock Inventory{};
  char szDisplayName[64] = {};  // a text (or text key) shown to the player
  int32_t hIcon = 0;
  uint8_t bDebugSelected = 0;
  // The kinematic body that vehicles and the player collide with.
  btDefaultMotionState* pMotionState = nullptr;
  btCollisionShape* pShape = nullptr;
  btRigidBody* pBody = nullptr;
  uint8_t bPlayerNear = 0;  // closer than 5 m
  float fPlayerNearTime = 0.0f;
  uint8_t bWalking = 0;  // following walk points
  Yard* pYard = nullptr;
  uint8_t bHidden = 0;
  float fHeightOffset = 0.0f;
  float fWalkSpeed = 0.0f;
  uint8_t bWalkRequested = 0;
  uint8_t bRunning = 0;
  int32_t nPhase = 0;     // the bot phase (PA_...)
  int32_t nSubPhase = 0;  // -2..2
  uint8_t bPlayFirstAnimation = 0;
  uint8_t bPlayExtraAnimation = 0;
  int32_t nRequestedPhase = 0;
  Postac* pTalkPartner = nullptr;
  float fPhaseDuration = 0.0f;
  math::Float3 vYardPartFacing;
  float fSinceAnimationStart = 0.0f;
  math::Float3 vHead;      // position + 1.7 m up
  math::Float3 vTurnTo;    // the rotate_to_mesh object's position
  HOBJECT hCarriedItem = nullptr;
  char szCarriedSocket[64] = {};
  float fCameraDistance = 0.0f;
  float fScriptedPhaseTime = 0.0f;
  SoundRecord* pPhaseSound = nullptr;
  float fPhaseSoundDistance = 0.0f;
  SoundRecord* pVoice = nullptr;  // the line it speaks
  HOBJECT hAttachments[MAX_ATTACHMENTS] = {};
  uint8_t bAttachmentChosen[MAX_ATTACHMENTS] = {};
  uint32_t nAttachments = 0;
  char szAttachmentSockets[MAX_ATTACHMENTS][64] = {};
  uint8_t bAttachmentsShown = 0;
  HOBJECT hHair = nullptr;
  char szHairSocket[64] = {};
  uint8_t bHairShown = 0;
  int32_t nHair = kNoAppearance;
  char szHairVariant[256] = {};  // the texture variant the renderer chose
  HOBJECT hBeard = nullptr;
  char szBeardSocket[64] = {};
  uint8_t bBeardShown = 0;
  int32_t nBeard = kNoAppearance;
  HOBJECT hMoustache = nullptr;
  char szMoustacheSocket[64] = {};
  uint8_t bMoustacheShown = 0;
  int32_t nMoustache = kNoAppearance;
  uint8_t bWoman = 0;
  int32_t nVoice = 0;  // 0 until `PickVoice`
  char szHeroDialog[64] = {};
  uint8_t bOffersDialog = 0;
  char szRestartAnimation[64] = {};  // kept to restart it after a model change
  uint8_t bRestartAnimationLoop = 0;
  uint8_t bAnimationMissing = 0;  // the phase ends at once
  float fSaved1 = 0.0f;           // saved only
  uint8_t bFrameByte = 0;         // saved only; cleared every frame
  float fSaved2 = 0.0f;           // saved only
  char szGroundObject[64] = {};   // under the villager at the last ground probe
  uint8_t bInitialised = 0;
  uint8_t bModelCreated = 0;
  float fSaved3 = 0.0f;  // saved only, the five of them
  uint8_t bSaved4 = 0;
  math::Float3 vSaved5;
  uint8_t bSaved6 = 0, bSaved7 = 0;
  uint8_t bDeletePending = 0;  // self_delete: deleted at the end of the frame
  uint8_t bPhaseSaved = 0;     // saved, cleared by SetPhase
  float fPlayerDistance = 0.0f;
  uint8_t bPlayerInFront = 0;
  char szUniqueName[64] = {};  // how scripts address it; its model's name
  math::Float3 vPosition;
  Orientation TargetOrientation;
  Orientation CurrentOrientation;  // the model's
  math::Float3 vWalkDirection;
  math::Float3 vDesiredFacing;  // horizontal, unit
  math::Float3 vForward;        // the current forward axis
  HOBJECT hModel = nullptr;     // the skinned-mesh object
  ActorPhase* pPhase = nullptr;  // null before the first phase
  float fPhaseTime = 0.0f;
  float fBlendCountdown = 0.0f;
  uint8_t bSaved8 = 0;  // saved only
  float fSaved9 = 0.0f;
  char szCarriedModel[64] = {};
  char szAnimation[64] = {};
  int32_t nSavedPhaseCount = 0;  // saved only: the description's blocks at creation
  uint32_t nSaved10 = 0;         // saved only
  char szResumePhase[64] = {};   // after a suspension
  float fSuspendTimer = 0.0f;
  float fSaved11 = 0.0f;  // saved only
  uint8_t bOnBezier = 0;
  char szBezier[64] = {};
  uint8_t bSaved12 = 0;  // saved only
  double dBezierPos = 0.0;
  double dBezierLength = 0.0;
  float fWalked = 0.0f;
  PathRequest path;  // with the villager's in-use and suspension bytes
  float fSegmentLength = 0.0f;
  float fSegmentDone = 0.0f;
  math::Float3 vLastModelPosition;
  math::Float3 vLastModelForward;
  float fAge = 0.0f;  // seconds since creation
  uint8_t bSaved13 = 0;
  int32_t nGroundProbe = 0;  // the last probe's result
  uint8_t bGiftToday = 0;
  uint8_t bWifePregnant = 0;
  uint8_t Conversation[31] = {};
  uint8_t Saved14[128] = {};
  int32_t nJobReward = 0;
  int32_t nKidAge = 0;
  uint8_t bWife = 0, bKid1 = 0, bKid2 = 0;
  int32_t nKidModelStage = 0;  // 0 infant, 1 toddler, 2 child
  float fLiking = 0.0f;        // of the player
  float fTimers[5] = {};
  int32_t ConversationPrefs[2] = {};
  uint8_t bNeverOffersJobs = 0;
  uint8_t nJobOffered = 0;  // 0 none, 1 plowing, 2 fixing, 3 transport, 4 cultivating
  uint8_t bHungry = 0;
  float fHungerTimer = 0.0f;
};

class CPMgr {
 public:
  CPMgr();

  // --- the manager's steps (people/pmgr.cpp) ---
  void OnEnterWorld();
  void FirstUpdate();
  void Update();
  void OnLeaveWorld();
  void DeleteAllNPCs();
  // The villagers' overlay in the game layer's render; nothing yet.
  void Render();
  // The villagers' name tags in the place icons' highlight view; until
  // they are drawn, the passes are only counted.
  void DrawNameTags() { ++m_nNameTagPasses; }
  int32_t m_nNameTagPasses = 0;
  // Six o'clock and a set day: the villagers' day begins.
  void DailyUpdate();
  // New year: the children grow a year older.
  void AgeKids();
  // The villagers' debug drawing, in the effects pass.
  void RenderDebug(gpu::DeviceContext* context);
  // The villagers' block of a save slot.
  void Save(SaveStream* stream);
  void Load(SaveStream* stream);

  // --- lookups: the first match in slot order, or null ---
  Postac* FindActor(const char* uniqueName);
  Postac* FindNPCByObject(HOBJECT object);
  // The player's use key on the villager of the object: a conversation
  // (comes with the villagers' conversations).
  void TalkToActor(HOBJECT) {}
  // Horizontally within the radius; the first in slot order, not the nearest.
  Postac* FindNPCNear(const math::Float3& point, float radius) const;
  Postac* FindWife();
  Postac* FindKid1();
  Postac* FindKid2();
  // The villager slots (kMaxNPCs), made at the first world entry or
  // creation; null before.
  Postac* NPCs() const { return m_pNPCs.get(); }

  // --- creation and deletion ---
  // A cleared record in the first free slot; null when all are used or
  // without a description.
  Postac* AllocPostac(CharacterDsc* dsc);
  // Null with "No description <name>" for an unknown actor.
  Postac* CreateActor(const char* actor, const math::Float3& position, const Orientation& orientation);
  Postac* CreateActorAtObject(CharacterDsc* dsc, HOBJECT object);
  void InitPostac(Postac* p, const char* modelOverride);
  void DeleteNPC(Postac* p);
  void SetPhaseByName(const char* uniqueName, const char* phase);
  void MakeUniqueName(Postac* p);
  void PickVoice(Postac* p);
  // The next display name of the sex, in a static buffer the caller copies.
  const char* RandomName(bool male);
  void AssignNames();
  void CreateActorsFromWorld();
  void DeleteLoadedActorObjects();
  void UpdatePostac(Postac* p);
  // A save is being restored or the world was entered from one: stored
  // appearance choices are used and world villagers come from the save.
  static bool IsLoadingSave();
  void UpdateVisibility(Postac* p);

  // --- the console's villager ---
  Postac* GetCurrentNPC() { return m_pCurrentNPC; }
  const char* GetName(const Postac* p) const;
  float GetLiking(const Postac* p) const;
  void SetLiking(Postac* p, float liking);

  // --- actor scripts (people/actors.cpp) ---
  void ReadActorScripts();
  void ReadActorScript(const char* fileName);
  CharacterDsc* AddCharacterDsc();
  CharacterDsc* FindCharacterDsc(const char* actor);
  ActorPhase* AddPhaseBlock(CharacterDsc* dsc);
  static ActorPhase* FindPhaseBlock(const CharacterDsc* dsc, const char* name);
  void FreeCharacterDscs();

  // --- models, goods and appearance (people/villager_model.cpp) ---
  void CreateModel(Postac* p, const char* modelOverride);
  // The skinned object of the file set up as the villager's model; null
  // (logged) when it cannot be made.
  void AddModelObject(Postac* p, const char* file);
  void CreateAttachments(Postac* p);
  void CreateHair(Postac* p);
  void CreateBeard(Postac* p);
  void CreateMoustache(Postac* p);
  void CreateBody(Postac* p);
  void DeleteBody(Postac* p);
  void UpdateAppearance(Postac* p);
  void UpdateAttachments(Postac* p);
  void UpdateCarriedItem(Postac* p);
  void UpdateHair(Postac* p);
  void UpdateBeard(Postac* p);
  void UpdateMoustache(Postac* p);

  // --- phases, movement and animation (people/phases.cpp) ---
  void Suspend(Postac* p);
  void UpdateSuspended(Postac* p);
  void StartPhaseAnimation(Postac* p, bool loop);
  void SetAnimation(Postac* p, const char* name, bool loop, float blend, float speed);
  void AnimateModel(Postac* p, bool force);
  bool IsAnimationDone(const Postac* p) const;
  void CheckPhaseEnd(Postac* p);
  void NextScriptedPhase(Postac* p);
  const char* RandomOnEndPhase(const Postac* p) const;
  const char* RandomOnSeePhase(const Postac* p) const;
  void StartBezier(Postac* p);
  void StopBezier(Postac* p);
  float PhaseStep(const Postac* p) const;
  void UpdateFacing(Postac* p);
  void UpdateFaceTarget(Postac* p);
  void TurnTowardsTarget(Postac* p);
  void SetTransform(Postac* p, const math::Float3& position, const Orientation& orientation);
  void TeleportTo(Postac* p, const math::Float3& point);
  bool GroundProbe(Postac* p, math::Float3* point);
  void UpdatePlayerRelation(Postac* p);
  void UpdateHeadTurn(Postac* p);
  float AngleToPlayer(const Postac* p) const;
  static float AngleXZ(const math::Float3& a, const math::Float3& b);
  float PlayerDistance(const Postac* p) const;
  bool IsSeenClose(const Postac* p) const;
  void PlayPhaseSound(Postac* p, const char* sound, float maxDistance);
  void UpdatePhaseSound(Postac* p);
  void ReleaseFinishedVoice(Postac* p);
  void AttachItem(Postac* p, const char* model, const char* socket, bool placeNow);
  void DropItem(Postac* p);

  // --- yards (people/yards.cpp) ---
  void EnumAllYards();
  void CreateNPCsFromYards(bool afterLoad);
  Yard* FindYardByName(const char* name);
  void UpdateYardDoors();
  // Opens the yard's door by one frame's swing; once a frame at most.
  void PushYardDoor(Yard* yard);
  // The player's home: the last yard with the player's-yard flag, or null.
  Yard* PlayersYard();

  // --- the daily routine (people/bot_phases.cpp, people/bot_walk.cpp) ---
  void ApplyBotPhase(Postac* p);
  void UpdateBot(Postac* p);
  void StartBotAnimation(Postac* p);
  void OnBotAnimationEnd(Postac* p);
  bool IsPhaseOver(const Postac* p) const;
  void ChooseNextBotPhase(Postac* p);
  static int32_t PhaseForPlace(int32_t place);
  // An index of the villager's yard parts (the yard has at least one).
  static uint32_t ChooseYardPart(const Postac* p);
  void WalkAlongPath(Postac* p);
  void EndWalk(Postac* p);
  const char* GetWalkAnimation(Postac* p) const;
  Postac* FindBlockingNPC(const Postac* p) const;
  static bool IsVehicleAhead(const Postac* p);
  static const char* GetPhaseName(int32_t phase);

  // --- the family (people/family.cpp) ---
  // On waking: a pregnancy may begin or end in a birth.
  void UpdateWifePregnant();
  void BirthOfKid();
  void SyncWifeModel();
  void SynchronizeKid1Model();
  void SynchronizeKid2Model();
  // With apply set the bed's phase starts at once.
  void PutWifeToBed(bool apply);
  void PutKid1ToBed(bool apply);
  void PutKid2ToBed(bool apply);
  void PlaceAtPhaseSpot(Postac* p);
  // At the end of a family animation: true when the villager gets up and
  // its requested phase changes.
  bool WifeSleepCheck(Postac* p);
  bool BotUpdateWifeCook(Postac* p);
  bool KidSleepCheck(Postac* p);
  // The clock's hours 9, 10, 12 and 15: the eggs and milk into the pantry.
  void WifeGathersProduce();
  // The villager becomes the player's spouse (the wedding); null changes
  // nothing.
  void MarkSpouse(Postac* p);

  // --- conversations (people/conversations.cpp) ---
  void ActorSay(Postac* p, const char* key);
  // The named villager offers that hero dialog (none for an empty name).
  void SetActorDialog(const char* uniqueName, const char* dialog);
  // The named villager's liking of the player changes by the amount.
  void AddLiking(const char* uniqueName, float amount);
  // The villager's liking of the player changes by the amount.
  void ChangeLiking(float amount, Postac* p);
  void UpdateTalkMarker(Postac* p);

  Yard m_Yards[MAX_YARDS];
  uint32_t m_nYards = 0;
  BotPhaseDef m_BotPhases[kBotPhases];
  CharacterDsc m_Dscs[MAX_CHARACTER_DSCS];
  uint32_t m_nMaleBase = 0, m_nFemaleBase = 0, m_nFemaleNext = 0, m_nMaleNext = 0;
  uint8_t m_bFirstUpdateDone = 0;
  uint32_t m_nUniqueNames = 0;
  float m_fFrameTime = 0.0f;
  uint32_t m_nWakeUpDistance = 300;  // metres
  ERect m_MoodIcons[kMoodIcons];
  // The villager the player faces, or null.
  Postac* m_pCurrentNPC = nullptr;
  bool m_bRefuseBodies = false;  // failure injection: no villager body can be made

 private:
  Postac* Table();  // the slots, made on first use
  // The first villager in use, in slot order, that matches; null when none.
  template <typename Match>
  Postac* FirstInUse(Match&& match) const;
  // A new villager of the description standing at the place and facing.
  Postac* NewVillager(CharacterDsc* dsc, const math::Float3& position, const Orientation& orientation);
  void SelectDebugVillager();

  std::unique_ptr<Postac[]> m_pNPCs;
};

extern CPMgr PMgr;

// The phase of that name for the villager (see people/phases.cpp): found,
// it starts at once; missing, the villager is suspended and false is
// returned.
bool SetPhase(Postac* p, const char* phase);
// The default phase: the description's default_phase for a world-placed or
// animal villager, "bot" for the rest.
void SetEstimate(Postac* p);
// Wakes a suspended villager into the phase it was in, or its default.
void StopSuspended(Postac* p);
// Per frame while it walks a bezier path.
void EndBezier(Postac* p);
