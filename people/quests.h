#pragma once
// The quest system: up to 512 quests, each a named list of commands with a
// header (title, giver, waypoint, awards, auto-activation distance). Quests
// come from the quest scripts read at world entry (people/quest_script.cpp)
// or are built by the villagers' job offers. A running quest stands on a
// waiting command; the per-frame waiting tests and the event hooks other
// subsystems call move it on (people/quest_wait.cpp), the executor carries
// out the commands behind it (people/quest_run.cpp), and the quests' save
// block stores the records as the save format fixes them
// (people/quest_save.cpp). Everything here is the main thread's.
#include <cstdint>

#include "engine/object.h"
#include "platform/math/vector.h"

class SaveStream;
struct Postac;

// The command names by id. The ids are stored in saves: never reorder.
// Several belong to another kind of game and are read but do nothing.
#define TILLHOLM_QUEST_COMMANDS(X)                                                                                  \
  X(wait) X(goto) X(set) X(unset) X(activate) X(hero_dialog) X(super_line) X(use) X(bezier_move) X(sound_ambient)   \
  X(music) X(enemies_dead) X(set_warzone) X(set_hide_zone) X(allow_shooting) X(forbid_shooting) X(unhide) X(hide)   \
  X(set_anim) X(set_fail_on_shot) X(unset_fail_on_shot) X(mark_character) X(unmark_character)                        \
  X(wait_end_hero_dialog) X(enemy_dead) X(start_world) X(allow_OBE) X(forbid_OBE) X(alarm) X(rocket)                 \
  X(sector_show) X(sector_hide) X(far_z) X(checkpoint) X(kill_em_all) X(mission_failed) X(movement_radius_on)        \
  X(movement_radius_off) X(combat_mode_on) X(combat_mode_off) X(allow_bezier_pass_blockers)                          \
  X(forbid_bezier_pass_blockers) X(set_detailed_shadow) X(immortal_character) X(mortal_character)                    \
  X(set_grass_width) X(panoramic_on) X(panoramic_off) X(set_fail_on_enemy_reach) X(unset_fail_on_enemy_reach)        \
  X(character_phase) X(set_rotate_to_player) X(unset_rotate_to_player) X(character_teleport) X(camera_look)          \
  X(camera_stop) X(fov) X(fade_out) X(fade_in) X(object_teleport) X(black_out) X(sound_3d) X(sound)                  \
  X(player_start_moving_on_object) X(player_stop_moving_on_object) X(wait_object_destroyed) X(wind_calm)             \
  X(wind_normal) X(move_character) X(set_look_at) X(unset_look_at) X(allow_clouds) X(forbid_clouds)                  \
  X(set_heli_sound) X(unset_warzone) X(unset_all_warzones) X(set_player_look_at) X(unset_player_look_at)             \
  X(set_dof_target) X(unset_dof_target) X(dialogue) X(wait_end_dialogue) X(gun_forbid_dismounting)                   \
  X(gun_allow_dismounting) X(gun_dismount) X(battlefield_enable) X(set_phase) X(delete_character) X(BF_attack)       \
  X(gun_forbid_mounting) X(gun_allow_mounting) X(quit) X(white_on) X(white_off) X(super_line0) X(super_line1)        \
  X(super_line2) X(indoor_on) X(indoor_off) X(enter) X(exit) X(attach) X(mow) X(spill) X(gather_hay) X(mark_field)   \
  X(unmark_field) X(fill_grain) X(bale) X(info) X(detach) X(plow) X(cultivate) X(sow) X(fertilize)                   \
  X(allow_field_work) X(forbid_field_work) X(next_round) X(award) X(set_bought_combine_name)                         \
  X(set_bought_tractor_name) X(enter_shop) X(clean_states) X(plow_at_least) X(cultivate_at_least)                    \
  X(harvest_at_least) X(bale_at_least) X(wait_for_next_year) X(end_demo) X(set_day) X(set_year) X(set_pora)          \
  X(set_seed) X(set_fill) X(cut_field) X(gather_bale) X(plant_orchard) X(gather_fruit) X(spawn)                      \
  X(field_to_orchard) X(set_seed_field) X(set_field_state) X(set_seed_sad) X(set_weather) X(wait_for_wide_tires)     \
  X(set_dirty) X(set_worn) X(delete_object) X(forbid_ladder) X(allow_ladder) X(forbid_repair) X(allow_repair)        \
  X(forbid_rebuild) X(allow_rebuild) X(wait_repair) X(wait_rebuild) X(goto_actor) X(actor_say) X(actor_goto)         \
  X(print) X(force_selected) X(activate_quest) X(start_quest) X(give_vehicle_to_player) X(wait_repair_building)      \
  X(set_actor_dialog) X(set_achievment) X(unset_achievment) X(forbid_auto_activate_quests)                           \
  X(allow_auto_activate_quests) X(unset_actor_dialog) X(likes_player) X(wait_rebuild_building)

enum QuestCommandId : int32_t {
#define TILLHOLM_QUEST_COMMAND_ID(name) QC_##name,
  TILLHOLM_QUEST_COMMANDS(TILLHOLM_QUEST_COMMAND_ID)
#undef TILLHOLM_QUEST_COMMAND_ID
      QC_COUNT
};
extern const char* const QuestCommandNames[QC_COUNT];

constexpr uint32_t MAX_QUESTS = 512;

// One command of a quest; allocated one at a time, zero-filled, doubly
// linked per quest.
struct QSCommand {
  int32_t iCommand = 0;  // index into QuestCommandNames
  uint32_t iIndex = 0;   // position in its quest, 0-based
  char szParam1[256] = {};
  char szParam2[256] = {};
  char szParam3[256] = {};
  char szText[256] = {};
  float fValue = 0.0f;  // seconds, radius, amount, ...
  int32_t iValue = 0;   // seed kind, day, year, hour, count of fruit
  int32_t iCount = 0;   // the at_least counts, a sector number
  char szComment[256] = {};
  char szCameraStart[64] = {};
  char szCameraDest[64] = {};
  char szCameraTarget[64] = {};
  char szObjective[256] = {};  // a text key without ">"
  char szNewWaypoint[256] = {};
  char szExplosiveTarget[256] = {};
  char szBezier[256] = {};
  char szGoto[256] = {};
  uint8_t bDontInterrupt = 0;
  uint8_t bAlwaysInSight = 0;
  char szPhaseOnTarget[64] = {};
  char szMovingAnim[64] = {};
  uint8_t bEyesOnly = 0;
  float fRange = 0.0f;  // metres
  char szDialogueParams[3][64] = {};
  float fBurst = 0.0f;
  float fBurstInterval = 0.0f;
  uint8_t bDisplay = 0;
  uint8_t bLoop = 0;
  uint8_t bStopRunningWhenShot = 0;
  QSCommand* pPrev = nullptr;
  QSCommand* pNext = nullptr;
};

// A quest slot, in use while it has commands.
struct QuestRecord {
  uint8_t bDefault = 0;  // starts at the first update
  QSCommand* pFirstCommand = nullptr;
  int32_t iNumCommands = 0;  // read so far: the next command's iIndex
  QSCommand* pCurrentCommand = nullptr;  // the command the quest waits on; null while it does not run
  uint8_t bActive = 0;
  uint8_t bFinished = 0;
  char szName[128] = {};
  char szTitle[128] = {};      // the title text
  char szObjective[256] = {};  // the current objective's text
  uint8_t bReserved = 0;
  math::Float3 vPos;  // set by no script; measured at the finish
  char szWaypoint[256] = {};  // the object auto-activation measures against
  HOBJECT hLastWaypoint = nullptr;
  char szCurrentWaypoint[256] = {};  // for the direction pointer; "*" none
  char szGivenBy[256] = {};
  int32_t hGivenByIcon = 0;  // texture handles
  int32_t hIcon = 0;
  int32_t iCashAward = 0;
  int32_t iSocialAward = 0;
  char szAward[256] = {};  // the award item's name
  uint32_t AutoActivateDistance = 0;  // metres; 0 and 1: never by distance
  uint32_t dwReserved = 0;
  uint8_t bNpcQuest = 0;  // a job offer's: freed when it finishes
  uint8_t reserved[287] = {};

  // Clears the header and forgets the list (without deleting it).
  static void Reset(QuestRecord* quest);
  // Deletes the whole list, then zero-fills and resets; nothing for null.
  static void Free(QuestRecord* quest);
};

// The point the selected quest's current waypoint names: its kind, and
// whether the HUD's marker stands 2 units higher.
struct QuestWaypoint {
  math::Float3 vPos;
  uint8_t nKind = 0;
  uint8_t bRaise = 0;
};

class CQuestSystem {
 public:
  // --- records and scripts (people/quest_script.cpp) ---
  // World entry: "!QSErrors.txt" goes, no quest is selected, the scripts are
  // read unless a save is being loaded.
  void OnEnterWorld();
  void OnLeaveWorld() { FreeAll(); }
  void FreeAll();
  void ReadAllQuests();
  // False when the file is skipped: another world's, a repeated questname,
  // or one that cannot be opened.
  bool CheckQuestFile(const char* file);
  void ReadQuestFile(const char* file);
  void ParseQuestLine(const char* line, int32_t lineNumber);
  // The first slot without commands, or null.
  QuestRecord* GetFreeQuest();
  // A zero-filled command ("bieg" as its moving animation) at the list's
  // tail; null for a null quest. The caller fills id, index and distance.
  QSCommand* AppendCommand(QuestRecord* quest);
  // AppendCommand on the slot being read; null once 512 were read.
  QSCommand* NewCommand();
  QuestRecord* FindQuest(const char* name);
  QuestRecord* FindNpcQuest(const Postac* villager);
  // The slot the reader fills (null once 512 were read).
  QuestRecord* ReadQuest();

  // --- the executor (people/quest_run.cpp) ---
  // Runs the quest from the command: every immediate command, up to the
  // first waiting one; a null command finishes the quest.
  void RunCommands(QuestRecord* quest, QSCommand* command);
  // Console "NextQuest": the selected quest goes on after its current command.
  void JumpToNextLine();
  void HideObject(HOBJECT object);
  void UnhideObject(HOBJECT object);
  void AllowBezierPassBlockers(HOBJECT object);
  void ForbidBezierPassBlockers(HOBJECT object);

  // --- waiting and hooks (people/quest_wait.cpp) ---
  void UpdateQuestWait(QuestRecord* quest);
  // Takes the frame time from the shared timer, once a quest update.
  void TickWaitTimer();
  void HandleUse(HOBJECT object);
  void HandleBale();
  void HandleNextYear();
  void HandleEnter(HOBJECT vehicle);
  void HandleExit(HOBJECT vehicle);
  void HandleEnterShop();
  void HandleAttach(HOBJECT object);
  void HandleDetach(HOBJECT object);
  void HandleSpill(const math::Float3* point);
  void HandleRepair(HOBJECT object);
  void HandleRebuild(HOBJECT object);

  // --- activation, selection, the update (people/quests.cpp) ---
  void Update();
  void FirstUpdate();
  void FixStoryQuest();
  bool StartQuest(QuestRecord* quest);
  bool ActivateQuest(QuestRecord* quest);
  bool StartQuestByName(const char* name);
  bool ActivateQuestByName(const char* name);
  bool SelectQuest(QuestRecord* quest);
  bool SelectQuestByName(const char* name);
  // Every frame from the camera update: a quest's field of view holds.
  void ReapplyFov();
  bool IsBuildingReserved(const char* name);
  bool IsFieldReserved(const char* name);
  int32_t CountRunningQuests();
  int32_t CountWaitingNpcQuests();
  bool IsMainQuestFinished();
  // Console "QuestRaport".
  void ListQuests();
  // The current waypoint the HUD marks; null while there is none.
  const QuestWaypoint* GetCurrentWaypoint() const { return m_bHasWaypoint ? &m_CurrentWaypoint : nullptr; }

  // --- the save block (people/quest_save.cpp) ---
  void Save(SaveStream* stream);
  void Load(SaveStream* stream);
  // Reads a block as Load reads it, without applying it; false for a block
  // no writer leaves (see the file).
  static bool CheckBlock(SaveStream* stream);

  uint8_t m_bReserved = 0;
  uint8_t m_bFirstUpdateDone = 0;
  uint8_t m_bAutoActivateQuestsAllowed = 1;  // the console's "AutoQuests"
  QuestRecord m_Quests[MAX_QUESTS];
  QuestRecord* m_pSelectedQuest = nullptr;  // shown on the HUD, the map and by the direction pointer
  float m_fWaitTimer = 0.0f;  // one timer for wait, enemies_dead and enemy_dead of every quest
  float m_fFrameTime = 0.0f;
  uint32_t m_dwReadSlot = 0;  // the slot the reader fills next
  bool m_bFovOverride = false;
  float m_fFovOverride = 1.0f;  // the field of view the fov command set
  uint8_t m_bVerboseOnce = 0;   // one update logs its auto-activation tests
  char m_szBoughtCombineName[256] = {};
  char m_szBoughtTractorName[256] = {};
  bool m_bHasWaypoint = false;
  QuestWaypoint m_CurrentWaypoint;

 private:
  // The finish of a quest whose list has run out.
  void FinishQuest(QuestRecord* quest);
  // The options of a command once it has run (comment, objective, waypoint).
  void ApplyOptions(QuestRecord* quest, QSCommand* command);
  // Advances every quest standing on the command id whose object (when
  // given) is named by its first parameter.
  void AdvanceWaiting(int32_t command, HOBJECT object, bool matchName);
  void Advance(QuestRecord* quest);
  void RefreshWaypoint();
  // Depth of the running executors; job quests finished inside are freed
  // when the outermost returns.
  int32_t m_nRunDepth = 0;
  uint32_t m_nUpdates = 0;  // quest updates run, so the shared timer ticks once in each
  // The job icon could not be loaded in this world: not asked for again.
  bool m_bJobIconMissing = false;
  uint32_t m_nWaitTickedFrame = UINT32_MAX;
  QuestRecord* m_pToFree[MAX_QUESTS] = {};
  uint32_t m_dwToFree = 0;
};
using CQS = CQuestSystem;

extern CQuestSystem QuestSystem;
