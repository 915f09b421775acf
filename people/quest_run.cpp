// The quest command executor: from a given command, every immediate command
// in list order, up to the first waiting one; the end of the list finishes
// the quest and pays its awards.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "audio/music.h"
#include "audio/sound_mgr.h"
#include "engine/action_params.h"
#include "engine/bezier_movers.h"
#include "engine/core/console.h"
#include "engine/core/strings.h"
#include "engine/core/text_mgr.h"
#include "engine/engine.h"
#include "engine/engine_object.h"
#include "engine/main_game.h"
#include "engine/save_mgr.h"
#include "people/dialog.h"
#include "people/game_ai.h"
#include "people/pmgr.h"
#include "people/quests.h"
#include "physics/physics.h"
#include "physics/truck.h"
#include "physics/vehicle_dsc.h"
#include "platform/os/random.h"
#include "player/player.h"
#include "player/player_data.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "ui/menu.h"
#include "ui/panel.h"
#include "world/env.h"
#include "world/field_mgr.h"
#include "world/grass.h"
#include "world/ground_fx.h"

namespace {

// Together with kHiddenFlags2 this is the entire flag state of a hidden object: HideObject writes
// both words under kAllBits, so bits not listed here are cleared, not kept.
constexpr uint32_t kHiddenFlags = 0x80;
constexpr uint32_t kHiddenFlags2 = (1u << 6) | (1u << 12) | (1u << 16) | (1u << 20) | (1u << 27) | (1u << 28);
constexpr uint32_t kAllBits = 0xffffffffu;
constexpr float kFarQuestSquared = 6400.0f;  // 80 m from the start point
// Trailer cargo handed over by set_fill at a fill of 1.0; a fill of 0.5 gives 625.
constexpr float kFieldCargoPerFill = 1250.0f;

// What the executor does after a command.
enum class Flow {
  Next,   // the next command runs
  Chain,  // the rest of the quest runs; the command's options come after it
  Wait,   // the quest waits on the command
  Stop,   // the run ends here
};

// Membership decides the path in RunCommands: a command listed here goes to RunChained and its
// options are held back until the run ends. One in neither this list nor IsWaiting's is immediate
// and goes through the switch in Dispatch. A new chained command needs its id here and a case in
// RunChained, because Dispatch is not reached for it.
bool IsChained(int32_t id) {
  switch (id) {
    case QC_likes_player: case QC_forbid_auto_activate_quests: case QC_allow_auto_activate_quests:
    case QC_set_achievment: case QC_unset_achievment: case QC_set_actor_dialog: case QC_unset_actor_dialog:
    case QC_give_vehicle_to_player: case QC_activate_quest: case QC_start_quest: case QC_actor_say:
    case QC_force_selected: case QC_print: case QC_hero_dialog: case QC_allow_repair: case QC_forbid_repair:
    case QC_allow_rebuild: case QC_forbid_rebuild: case QC_allow_ladder: case QC_forbid_ladder:
    case QC_delete_object: case QC_set_weather: case QC_spawn: case QC_set_seed: case QC_set_field_state:
    case QC_set_seed_field: case QC_set_dirty: case QC_set_fill: case QC_cut_field: case QC_set_seed_sad:
    case QC_set_worn: case QC_field_to_orchard:
      return true;
    default:
      return false;
  }
}

// Tested in Dispatch, so after IsChained has had its say. A listed command ends the run and stays
// the quest's current command; leaving one out would let the run go straight on to the next
// command.
bool IsWaiting(int32_t id) {
  switch (id) {
    case QC_wait: case QC_goto: case QC_use: case QC_enemies_dead: case QC_wait_end_hero_dialog:
    case QC_enemy_dead: case QC_mission_failed: case QC_set_fail_on_enemy_reach: case QC_unset_fail_on_enemy_reach:
    case QC_wait_object_destroyed: case QC_set_look_at: case QC_unset_look_at: case QC_wait_end_dialogue:
    case QC_enter: case QC_exit: case QC_attach: case QC_mow: case QC_spill: case QC_gather_hay:
    case QC_fill_grain: case QC_bale: case QC_info: case QC_detach: case QC_plow: case QC_cultivate: case QC_sow:
    case QC_fertilize: case QC_enter_shop: case QC_plow_at_least: case QC_cultivate_at_least:
    case QC_harvest_at_least: case QC_bale_at_least: case QC_wait_for_next_year: case QC_gather_bale:
    case QC_plant_orchard: case QC_gather_fruit: case QC_wait_for_wide_tires: case QC_wait_repair:
    case QC_wait_rebuild: case QC_goto_actor: case QC_actor_goto: case QC_wait_repair_building:
    case QC_wait_rebuild_building:
      return true;
    default:
      return false;
  }
}

// The first field in use of that name, or -1.
int32_t FindFieldByName(const char* name) {
  // The second bound keeps the index below MAX_FIELDS even if the field count is larger. Case is
  // ignored, and with duplicate names the lowest index wins.
  for (uint32_t i = 0; i < FieldMgr.m_dwFields && i < MAX_FIELDS; ++i)
    if (CompareNoCase(FieldMgr.m_Fields[i].szName, name) == 0) return static_cast<int32_t>(i);
  return -1;
}

// The vehicle of the name, or null with the set_seed / set_fill messages.
HOBJECT FindQuestVehicle(const char* name) {
  // The two failures get separate messages, so a caller only has to skip its work on null. A
  // non-null result has a non-null hTruck, which set_seed and set_fill dereference unchecked.
  HOBJECT o = Engine.FindObject(name);
  if (!o) {
    Console.PrintStr2("FATAL - Quest system can't find SetSeed vehicle ", name);
    return nullptr;
  }
  if (!o->hTruck) {
    Console.PrintStr2("FATAL - Quest system SetSeed object NOT a vehicle ", name);
    return nullptr;
  }
  return o;
}

float RandomSignedFraction() {
  // The low 16 bits over 65536 give a value from 0 up to but not including 1: 0x8000 gives 0.5. A
  // second draw picks the sign, so the result lies strictly between -1 and 1.
  const float fraction = static_cast<float>(os::rand() & 0xffff) / 65536.0f;
  return os::rand() & 1 ? -fraction : fraction;
}

// cut_field: the cut plants, straw or hay here and there, the grass rebuilt.
void CutField(FieldRec& field, uint32_t index) {
  // Needs field.pPlants to be non-null when there are plants; RunFieldCommand checks that before
  // calling. Every plant with bit 0x2 is changed, but only about one in twenty of them also tries
  // to leave a ground effect.
  const math::Float3 up{0.0f, 1.0f, 0.0f};
  for (uint32_t n = 0; n < field.dwPlants; ++n) {
    PlantRec& plant = field.pPlants[n];
    // Read before SetPlantFlags below, because the crop number is later taken from this old value.
    const uint32_t flags = PlantFlags(plant);
    if (!(flags & 0x2)) continue;
    SetPlantFlags(plant, 1u << 21);
    if (os::rand() % 20 != 0) continue;
    // The crop number sits in bits 5 to 8. Flags 0x102 shift down to 8 and give effect type 1;
    // flags 0x22 give crop 1 and effect type 0. Crops other than 1, 4 and 8 are cut without an
    // effect.
    const uint32_t crop = (flags >> 5) & 0xf;
    const int32_t type = crop == 1 || crop == 4 ? 0 : crop == 8 ? 1 : -1;
    if (type < 0) continue;
    math::Float3 at;
    if (!FieldMgr.GetPlantPosition(index, n, &at)) continue;
    at.y += 0.1f;
    math::Float3 direction{RandomSignedFraction(), 0.0f, RandomSignedFraction()};
    const float length = math::Length(direction);
    // Both random parts can be zero, and dividing by that length would spoil the direction, so the
    // x axis stands in.
    direction = length > 0.0f ? direction * (1.0f / length) : math::Float3{1.0f, 0.0f, 0.0f};
    PGroundMgr.AddEffect(type, &at, &direction, &up);
  }
  // Done once after the loop, so a single invalidation covers all the plants changed above.
  PGrsMgr.InvalidateRebuildPosition();
}

// The field commands of the chained group; false when the field exists
// without plants, which stops the run.
bool RunFieldCommand(const QSCommand* c) {
  // An unknown field name is only reported and the run goes on. The return value passes through
  // RunChained to RunCommands, where false ends the run before the command's options are queued.
  const int32_t index = FindFieldByName(c->szParam1);
  const char* missing = c->iCommand == QC_set_field_state ? "FATAL - Quest system can't find QSSetFieldState field "
                        : c->iCommand == QC_set_seed_field ? "FATAL - Quest system can't find QSSetSeedField field "
                                                           : "FATAL - Quest system can't find CutField field ";
  if (index < 0) {
    Console.PrintStr2(missing, c->szParam1);
    return true;
  }
  FieldRec& field = FieldMgr.m_Fields[index];
  if (!field.pPlants) return false;
  const math::Float3 none;
  if (c->iCommand == QC_set_field_state) {
    // Value 0 adds FW_RESET to the whole-field kind. Other values add just their low three bits: 3
    // adds 3, 9 adds 1, and 8 adds nothing, not even the reset, since the test for 0 looks at the
    // full value.
    const uint8_t kind = static_cast<uint8_t>(FW_WHOLE_FIELD + (c->iValue == 0 ? FW_RESET : 0) + (c->iValue & 7));
    FieldMgr.QueueFieldWork(kind, static_cast<uint32_t>(index), none, none, none, 0, false);
  } else if (c->iCommand == QC_set_seed_field) {
    // Only the low eight bits of the value are passed on, so 258 arrives as 2.
    FieldMgr.QueueFieldWork(135, static_cast<uint32_t>(index), none, none, none, static_cast<uint8_t>(c->iValue & 0xff),
                            false);
  } else {
    CutField(field, static_cast<uint32_t>(index));
  }
  return true;
}

// The effect of a chained command; false stops the run.
bool RunChained(CQuestSystem& qs, QuestRecord* quest, const QSCommand* c) {
  // Lookup failures in these cases are printed and still return true, so a misspelt name does not
  // hold up the quest. Only the field commands can return false.
  switch (c->iCommand) {
    case QC_likes_player:
      PMgr.AddLiking(c->szParam1, c->fValue);
      break;
    case QC_forbid_auto_activate_quests:
      qs.m_bAutoActivateQuestsAllowed = 0;
      break;
    case QC_allow_auto_activate_quests:
      qs.m_bAutoActivateQuestsAllowed = 1;
      break;
    case QC_set_actor_dialog:
      PMgr.SetActorDialog(c->szParam1, c->szParam2);
      break;
    case QC_unset_actor_dialog:
      PMgr.SetActorDialog(c->szParam1, "");
      break;
    case QC_give_vehicle_to_player: {
      HOBJECT o = Engine.FindObject(c->szParam1);
      if (!o) {
        Console.PrintStr2("QuestSystem FAILED to find machine ", c->szParam1);
      } else if (!o->hTruck) {
        Console.PrintStr3("QuestSystem found object ", c->szParam1, " but it is NOT a vehicle");
      } else {
        o->hTruck->bOwnedByPlayer = 1;
        Console.PrintStr2(o->szName, " given to player from QS");
      }
      break;
    }
    case QC_activate_quest:
      if (!qs.ActivateQuestByName(c->szParam1)) Console.PrintStr2("QuestSystem FAILED to activate quest ", c->szParam1);
      break;
    case QC_start_quest:
      if (!qs.StartQuestByName(c->szParam1)) Console.PrintStr2("QuestSystem FAILED to start quest ", c->szParam1);
      break;
    case QC_actor_say:
      PMgr.ActorSay(PMgr.FindActor(c->szParam1), c->szParam2);
      break;
    case QC_force_selected:
      // RunCommands noted the selected quest before this call; it compares the two at the end of
      // the run to decide whether the banner is shown.
      qs.SelectQuest(quest);
      break;
    case QC_print:
      Console.Print(c->szParam1);
      break;
    case QC_hero_dialog:
      Dialog.StartHeroDialogWith(c->szParam1, c->szParam2);
      break;
    case QC_allow_repair:
    case QC_forbid_repair:
      // The allow and forbid ids share one assignment: the comparison is true only for the allow
      // command. The rebuild and ladder pairs below work the same way.
      g_PlayerData.repairAllowed = c->iCommand == QC_allow_repair;
      break;
    case QC_allow_rebuild:
    case QC_forbid_rebuild:
      g_PlayerData.rebuildAllowed = c->iCommand == QC_allow_rebuild;
      break;
    case QC_allow_ladder:
    case QC_forbid_ladder:
      g_PlayerData.ladderAllowed = c->iCommand == QC_allow_ladder;
      break;
    case QC_delete_object:
      // The object is only marked here, so it can still be found by handle during the rest of this
      // step.
      if (HOBJECT o = Engine.FindObject(c->szParam1)) o->bMarkedForDeletion = true;
      else Console.PrintStr2("QuestSystem delete_object CANNOT find ", c->szParam1);
      break;
    case QC_set_weather:
      // Environment and player data get the same clamped value, so they agree: 1.4 is stored as
      // 1.0 in both.
      Env.SetWeather(std::clamp(c->fValue, 0.0f, 1.0f));
      g_PlayerData.weather[0] = std::clamp(c->fValue, 0.0f, 1.0f);
      break;
    case QC_spawn: {
      HOBJECT at = Engine.FindObject(c->szParam2);
      if (!at) {
        Console.PrintStr2("FATAL - Quest system can't find spawn object ", c->szParam2);
        break;
      }
      const math::Float3 scale{1.0f, 1.0f, 1.0f};
      // The new object takes over the position and orientation of the marker named in the second
      // parameter, but not its scale, which is fixed at 1. The third parameter becomes its name,
      // by which later commands can find it.
      const math::Float3 position = at->position;
      const Orientation orientation = at->orientation;
      HOBJECT o = Engine.CreateObject(OBJ_MESH, c->szParam1, 5, 0, &position, &scale, &orientation);
      Console.PrintStr2("QSSpawn created ", c->szParam1);
      if (o) Engine.SetObjectName(o, c->szParam3);
      break;
    }
    case QC_set_seed:
      if (HOBJECT o = FindQuestVehicle(c->szParam1)) o->hTruck->iSeedKind = c->iValue;
      break;
    case QC_set_fill:
      if (HOBJECT o = FindQuestVehicle(c->szParam1)) {
        HTRUCK& t = *o->hTruck;
        // The fill is a share of capacity. With a grain capacity of 8000, a fill of 0.5 gives a
        // cargo of 4000 and a trailer amount of 625. A vehicle without a description gets a cargo
        // of 0, but its fill is still set.
        t.dFill = c->fValue;
        t.dCargo = c->fValue * (t.pDsc ? t.pDsc->grain_capacity : 0.0);
        AddTrailerCargo(o, o->position, kFieldCargoPerFill * c->fValue);
      }
      break;
    case QC_set_dirty:
      // Unlike set_seed and set_fill this accepts objects that are not vehicles, so it does not
      // use FindQuestVehicle. A name that is not found is passed over without a message.
      if (HOBJECT o = Engine.FindObject(c->szParam1)) {
        const float dirt = std::clamp(c->fValue, 0.0f, 1.0f);
        o->fDirt = dirt;
        if (o->hTruck) {
          // The first two attachment slots take the same dirt as the vehicle, and either may be
          // empty.
          for (HOBJECT part : {o->hTruck->hAttachments[0], o->hTruck->hAttachments[1]})
            if (part) part->fDirt = dirt;
          WakeTruck(o);
        }
      }
      break;
    case QC_set_field_state:
    case QC_set_seed_field:
    case QC_cut_field:
      return RunFieldCommand(c);
    default:  // set_achievment, unset_achievment, set_seed_sad, set_worn, field_to_orchard
      break;
  }
  return true;
}

// The at_least commands and wait_for_next_year name their goal before
// their options.
void SetWaitingObjective(QuestRecord* quest, const QSCommand* c) {
  // Runs before ApplyOptions, so an objective text given by the command itself replaces the one
  // built here. Commands outside the switch leave the quest's objective as it was.
  auto text = [](const char* key) { return TextMgr.GetText(key); };
  const char* key = nullptr;
  switch (c->iCommand) {
    case QC_plow_at_least: key = ">OT065"; break;
    case QC_cultivate_at_least: key = ">OT066"; break;
    case QC_harvest_at_least: key = ">OT068"; break;
    case QC_bale_at_least:
      // Bales are counted without the unit text the other goals share, hence the separate format.
      // snprintf cuts an overlong text to the buffer and still terminates it.
      std::snprintf(quest->szObjective, sizeof quest->szObjective, "%s %i.", text(">OT069"), c->iCount);
      ShowQuestObjectiveInfo(quest);
      return;
    case QC_wait_for_next_year:
      CopyLeft(quest->szObjective, text(">NT38"), sizeof quest->szObjective - 1);
      ShowQuestObjectiveInfo(quest);
      return;
    default:
      return;
  }
  // Builds goal text, count, unit text and a full stop: a count of 3 reads as the goal, then 3,
  // then the text of >MP01.
  std::snprintf(quest->szObjective, sizeof quest->szObjective, "%s %i %s.", text(key), c->iCount, text(">MP01"));
  ShowQuestObjectiveInfo(quest);
}

// The mask picks the bits to change and the value says what they become: set_rotate_to_player
// passes bit 31 in both, unset passes 0 under the same mask. An unknown name is ignored silently.
void SetObjectFlagsByName(const char* name, uint32_t value, uint32_t mask, bool second) {
  HOBJECT o = Engine.FindObject(name);
  if (!o) return;
  second ? Engine.SetObjectFlags2(o, value, mask) : Engine.SetObjectFlags(o, value, mask);
}

void MarkFieldLines(const char* name, uint8_t marked) {
  const int32_t index = FindFieldByName(name);
  // m_FieldInfo runs parallel to m_Fields, so an index found by name serves both.
  if (index >= 0) FieldMgr.m_FieldInfo[index].bLinesMarked = marked;
  else Console.PrintStr2(marked ? "QS cannot find field for QSMarkLines: " : "QS cannot find field for QSUnmarkLines: ", name);
}

void SetGunMounting(const char* name, bool allowed) {
  const char* what = allowed ? "QS: GunAllowMounting " : "QS: GunForbidMounting ";
  HOBJECT o = Engine.FindObject(name);
  if (!o) Console.PrintStr3(what, name, " doesn't exist!");
  else if (!o->pActionParams) Console.PrintStr3(what, name, " NOT a gun!");
  else o->pActionParams->bGunMountable = allowed;
}

void StartBezierMove(const QSCommand* c) {
  HOBJECT o = Engine.FindObject(c->szParam1);
  if (!o) {
    Console.PrintStr2("QS ERROR: not existing object for bezier_move: ", c->szParam1);
    return;
  }
  // An object that already has a path keeps its other movement settings: they are read first and
  // only the start node, lap count, move and placement fields are overwritten. An object without
  // one starts from the structure's own defaults.
  StrBezierMovingParameter params;
  if (o->pBezierParams) Engine.GetBezierMoving(o, &params);
  params.bMove = 1;
  CopyLeft(params.szStartNode, c->szBezier, sizeof params.szStartNode - 1);
  params.nLaps = 1;
  params.bPlaceOnPath = 1;
  // The parameters have to be stored before the start, which is given only the object.
  Engine.SetBezierMoving(o, &params);
  Engine.StartBezierMoving(o);
}

void TeleportObject(const QSCommand* c) {
  HOBJECT o = Engine.FindObject(c->szParam1);
  HOBJECT target = Engine.FindObject(c->szParam2);
  if (!o || !target) {
    // Names the object that is missing; if both are, only the first is reported.
    Console.PrintStr2("Object_Teleport can't find object ", o ? c->szParam2 : c->szParam1);
    return;
  }
  Engine.SetObjectPosition(o, target->position, false);
}

// The effect of an immediate or waiting command.
Flow Dispatch(CQuestSystem& qs, const QSCommand* c) {
  // Waiting commands are settled first; the switch below sees only immediate ones. Chained
  // commands do not get here, since RunCommands has already taken them.
  if (IsWaiting(c->iCommand)) {
    // The command's value becomes the wait time. The timer belongs to the quest system, not to the
    // quest, so quests share it.
    if (c->iCommand == QC_wait) qs.m_fWaitTimer = c->fValue;
    // info is listed among the waiting commands but shows its text at once. Stop and Wait have the
    // same effect in RunCommands: the loop ends with this command still current.
    if (c->iCommand == QC_info) {
      AddPanelInfo(c->szParam1, 0, nullptr, false, 0, kHudWhite);
      return Flow::Stop;
    }
    return Flow::Wait;
  }
  switch (c->iCommand) {
    case QC_clean_states: FieldMgr.ResetStatistics(); break;
    case QC_end_demo: Menu.On(0); break;
    case QC_set: SetAIVariable(c->szParam1); break;
    case QC_unset: UnsetAIVariable(c->szParam1); break;
    case QC_activate: Engine.FireObjectAction(c->szParam1); break;
    case QC_bezier_move: StartBezierMove(c); break;
    case QC_sound_ambient: EngineObject.PlayAmbientSound(c->szParam1, c->szParam1); break;
    case QC_unhide: qs.UnhideObject(Engine.FindObject(c->szParam1)); break;
    case QC_hide: qs.HideObject(Engine.FindObject(c->szParam1)); break;
    case QC_set_anim:
      if (HOBJECT o = Engine.FindObject(c->szParam1)) {
        Engine.SetAnimation(o, c->szParam2, c->bLoop, 0.2f, 1.0f);
        // Rewinds the animation, so it plays from the beginning even if the object was already
        // partway through it.
        Engine.SetAnimationTime(o, 0.0f);
      }
      break;
    case QC_start_world:
      // The world change is only queued, so the run ends here to keep the following commands from
      // acting on the world about to be left.
      MainGame.QueueWorldChange(c->szParam1);
      return Flow::Stop;
    // The engine call takes a disabled flag, so show passes false and hide passes true.
    case QC_sector_show: EngineObject.SetSectorDisabled(c->iCount, false); break;
    case QC_sector_hide: EngineObject.SetSectorDisabled(c->iCount, true); break;
    case QC_far_z:
      Camera.m_fFar = c->fValue;
      // The projection depends on the far distance just set and has to be rebuilt for it to take
      // effect; fov below does the same.
      Camera.BuildProjection();
      break;
    case QC_movement_radius_on: Player.SetMovementRadius(c->fValue); break;
    case QC_movement_radius_off: Player.ClearMovementRadius(); break;
    case QC_allow_bezier_pass_blockers: qs.AllowBezierPassBlockers(Engine.FindObject(c->szParam1)); break;
    case QC_forbid_bezier_pass_blockers: qs.ForbidBezierPassBlockers(Engine.FindObject(c->szParam1)); break;
    case QC_set_detailed_shadow: SetObjectFlagsByName(c->szParam1, 1u << 24, 1u << 24, false); break;
    case QC_set_rotate_to_player: SetObjectFlagsByName(c->szParam1, 1u << 31, 1u << 31, true); break;
    case QC_unset_rotate_to_player: SetObjectFlagsByName(c->szParam1, 0, 1u << 31, true); break;
    case QC_camera_look: MainGame.StartCameraMove(c->szCameraStart, c->szCameraDest, c->szCameraTarget); break;
    case QC_camera_stop: MainGame.StopCameraMove(); break;
    case QC_fov:
      // A positive value switches the override on and is used as given. Zero or less switches it
      // off and puts the field of view back to 1.0.
      qs.m_bFovOverride = c->fValue > 0.0f;
      qs.m_fFovOverride = c->fValue > 0.0f ? c->fValue : 1.0f;
      Camera.m_fFieldOfView = qs.m_fFovOverride;
      Camera.BuildProjection();
      break;
    case QC_object_teleport: TeleportObject(c); break;
    case QC_sound_3d:
      if (HOBJECT o = Engine.FindObject(c->szParam2)) PlaySound3DOnce(c->szParam1, &o->position, c->fValue);
      else Console.PrintStr2("sound_3d can't find object ", c->szParam2);
      break;
    case QC_sound: PlaySound2DOnce(c->szParam1); break;
    case QC_player_start_moving_on_object: Player.StartMovingOnObject(c->szParam1, c->szParam2); break;
    case QC_player_stop_moving_on_object: Player.StopMovingOnObject(); break;
    case QC_set_phase: PMgr.SetPhaseByName(c->szParam1, c->szParam2); break;
    case QC_gun_forbid_mounting: SetGunMounting(c->szParam1, false); break;
    case QC_gun_allow_mounting: SetGunMounting(c->szParam1, true); break;
    case QC_quit:
      Engine.QuitWithMessage(nullptr);
      return Flow::Stop;
    case QC_mark_field: MarkFieldLines(c->szParam1, 1); break;
    case QC_unmark_field: MarkFieldLines(c->szParam1, 0); break;
    case QC_allow_field_work: FieldMgr.AllowFieldWork(c->szParam1); break;
    case QC_forbid_field_work: FieldMgr.ForbidFieldWork(c->szParam1); break;
    case QC_next_round: Env.NextMonth(); break;
    // Added as it stands, so a negative value takes money away. This is separate from the cash
    // award FinishQuest pays.
    case QC_award: g_PlayerData.money += c->fValue; break;
    case QC_set_bought_combine_name:
      CopyLeft(qs.m_szBoughtCombineName, c->szParam1, sizeof qs.m_szBoughtCombineName - 1);
      break;
    case QC_set_bought_tractor_name:
      CopyLeft(qs.m_szBoughtTractorName, c->szParam1, sizeof qs.m_szBoughtTractorName - 1);
      break;
    case QC_set_day: Env.SetDay(static_cast<uint32_t>(c->iValue)); break;
    case QC_set_year: Env.SetYear(static_cast<uint32_t>(c->iValue)); break;
    case QC_set_pora: Env.SetHour(static_cast<uint32_t>(c->iValue)); break;
    default:  // the super lines and the commands of another kind of game
      break;
  }
  return Flow::Next;
}

}  // namespace

// --- hiding ---

void CQuestSystem::HideObject(HOBJECT o) {
  // The bQSDisabled test matters: hiding an object twice would save the hidden flags over the real
  // ones, and UnhideObject could no longer bring the object back.
  if (!o || !o->bUsed || o->bQSDisabled) return;
  o->dwQSSavedFlags = o->flags;
  o->dwQSSavedFlags2 = o->flags2;
  Engine.SetObjectFlags(o, kHiddenFlags, kAllBits);
  Engine.SetObjectFlags2(o, kHiddenFlags2, kAllBits);
  // Set before the linked objects are visited, so a link leading back to this object ends at the
  // guard above and does not recurse forever.
  o->bQSDisabled = true;
  if (!o->hTruck) return;
  Physics.SinkObjectBody(o);
  // Linked objects each save their own flags, so a whole vehicle combination can be hidden and
  // restored through one member.
  for (uint32_t i = 0; i < o->hTruck->dwLinkedObjects; ++i) HideObject(o->hTruck->hLinkedObjects[i]);
}

void CQuestSystem::UnhideObject(HOBJECT o) {
  // Only objects hidden by HideObject pass, since for others the saved flags hold nothing to
  // restore.
  if (!o || !o->bUsed || !o->bQSDisabled) return;
  constexpr uint32_t kShownBits = FLAG_MATRICES | kHiddenFlags;
  // These bits are switched off, then on, before the saved word replaces all bits. The first two
  // calls leave nothing in the final value; they count only for what SetObjectFlags does when
  // those bits change.
  Engine.SetObjectFlags(o, 0, kShownBits);
  Engine.SetObjectFlags(o, kShownBits, kShownBits);
  Engine.SetObjectFlags(o, o->dwQSSavedFlags, kAllBits);
  Engine.SetObjectFlags2(o, o->dwQSSavedFlags2, kAllBits);
  // Cleared before the recursion for the same reason HideObject sets it early: links that lead
  // back stop at the guard.
  o->bQSDisabled = false;
  if (o->type == OBJ_MESH || o->type == OBJ_SKINNED) Engine.UpdateObjectMatrices(o);
  if (!o->hTruck) return;
  // Undoes the sinking of the body done by HideObject, bringing it back to where the object is.
  Physics.SyncBodyToObject(o);
  for (uint32_t i = 0; i < o->hTruck->dwLinkedObjects; ++i) UnhideObject(o->hTruck->hLinkedObjects[i]);
}

void CQuestSystem::AllowBezierPassBlockers(HOBJECT o) {
  if (!o || !o->bUsed || !o->pBezierParams) return;
  o->pBezierParams->bPassThroughBlockers = 1;
  // Running state exists apart from the parameters and may be absent. Clearing bBlocked as well
  // frees an object already held up by a blocker.
  if (o->pBezierState) o->pBezierState->bBlocked = o->pBezierState->bStopAtBlockers = 0;
}

void CQuestSystem::ForbidBezierPassBlockers(HOBJECT o) {
  if (!o || !o->bUsed || !o->pBezierParams) return;
  o->pBezierParams->bPassThroughBlockers = 0;
  // Only the stop rule is turned on; bBlocked is left alone, so this call does not itself halt the
  // object.
  if (o->pBezierState) o->pBezierState->bStopAtBlockers = 1;
}

// --- the run ---

void CQuestSystem::ApplyOptions(QuestRecord* quest, QSCommand* c) {
  // Each option is independent, and an empty string means it is not given and leaves the quest's
  // value unchanged.
  if (c->szComment[0]) Console.PrintStr2("QS comment: ", c->szComment);
  if (c->szObjective[0]) {
    // The command stores the text key without its leading mark: an objective of OT065 is looked up
    // as >OT065.
    CopyLeft(quest->szObjective, TextMgr.GetText((std::string(">") + c->szObjective).c_str()),
             sizeof quest->szObjective - 1);
    ShowQuestObjectiveInfo(quest);
  }
  if (c->szNewWaypoint[0]) {
    // Only the selected quest may move the player's direction target; other quests just record the
    // waypoint in their own fields.
    if (quest == m_pSelectedQuest) {
      Console.PrintStr4("Chosen quest ", quest->szName, " sets command waypoint to ", c->szNewWaypoint);
      EngineObject.SetDirectionTarget(c->szNewWaypoint);
    }
    // The name * changes the current waypoint and the direction target but keeps szWaypoint and
    // hLastWaypoint, so the last named waypoint is still known.
    if (std::strcmp(c->szNewWaypoint, "*") != 0) {
      CopyLeft(quest->szWaypoint, c->szNewWaypoint, sizeof quest->szWaypoint - 1);
      quest->hLastWaypoint = Engine.FindObject(c->szNewWaypoint);
    }
    CopyLeft(quest->szCurrentWaypoint, c->szNewWaypoint, sizeof quest->szCurrentWaypoint - 1);
  }
}

void CQuestSystem::RunCommands(QuestRecord* quest, QSCommand* command) {
  if (!quest) return;
  // A chained command's options take effect once the commands behind it
  // have run. They are kept here and applied innermost first when the run
  // ends: as nested calls, a long chain of them exhausted the stack.
  struct Pending {
    QSCommand* command;
    QuestRecord* selectedBefore;  // force_selected: the quest selected before it
  };
  std::vector<Pending> pending;
  // Counts runs in progress, since a command's effect can lead to another run. Every way out of
  // the loop below is a break, so the matching decrement is reached.
  ++m_nRunDepth;
  for (;;) {
    // Null means the list is used up. A caller may also pass it directly, as JumpToNextLine does
    // from the last command, and the quest then finishes at once.
    if (!command) {
      FinishQuest(quest);
      break;
    }
    if (!m_pSelectedQuest) m_pSelectedQuest = quest;
    // Stored before the command takes effect, so when the loop ends on a waiting command this
    // already marks where the quest stands.
    quest->pCurrentCommand = command;
    const int32_t id = command->iCommand;
    if (IsChained(id)) {
      // Must be read before RunChained, because force_selected changes the selection there.
      QuestRecord* selectedBefore = m_pSelectedQuest;
      // A failed command is not queued, so its options are never applied, while those queued
      // before it still are.
      if (!RunChained(*this, quest, command)) break;
      pending.push_back({command, selectedBefore});
      command = command->pNext;
      continue;
    }
    // The order counts: the built-in goal text first, then the command's own options, which may
    // replace it, and the effect last.
    SetWaitingObjective(quest, command);
    ApplyOptions(quest, command);
    // Dispatch overwrites the timer only for QC_wait, so this starting value of 1.0 stands for the
    // two enemy commands.
    if (id == QC_enemies_dead || id == QC_enemy_dead) m_fWaitTimer = 1.0f;
    if (Dispatch(*this, command) != Flow::Next) break;
    command = command->pNext;
  }
  // With chained A and B before a waiting C, the options apply as C, B, A. If all three set an
  // objective, the text of A is the one left showing. When the list ended, this happens after
  // FinishQuest.
  for (auto p = pending.rbegin(); p != pending.rend(); ++p) {
    // The banner is shown only if force_selected really changed the selection.
    if (p->command->iCommand == QC_force_selected && p->selectedBefore != quest) ShowCurrentQuestBanner();
    ApplyOptions(quest, p->command);
  }
  // A job quest that finished in this run is freed only now: until the
  // outermost run returns, the options above and the callers' loops still
  // read its commands.
  if (--m_nRunDepth > 0) return;
  while (m_dwToFree > 0) QuestRecord::Free(m_pToFree[--m_dwToFree]);
}

void CQuestSystem::FinishQuest(QuestRecord* quest) {
  Console.PrintStr2("QS finished: ", quest->szName);
  // Cleared here, with bFinished set next, so the search for another quest below cannot pick this
  // one again.
  quest->pCurrentCommand = nullptr;
  quest->bFinished = 1;
  ShowQuestFinishedInfo(quest);
  PlayQuestDoneJingle();
  HOBJECT start = Engine.FindObject("game_start_point");
  // Without a start point a far corner stands in, so the distance test still has a position to
  // work with; a quest near the origin then counts as far.
  const math::Float3 home = start ? start->position : math::Float3{9999.0f, 0.0f, 9999.0f};
  const math::Float3 d = quest->vPos - home;
  // Squared distances are compared, which saves a root: 100 m gives 10000 and counts, exactly 80 m
  // gives 6400 and does not.
  if (math::Dot(d, d) > kFarQuestSquared) ++g_PlayerData.farQuests;
  // A cash award below 1 is ignored, so it cannot cost money. The social award is applied for any
  // non-zero value and may lower the points.
  if (quest->iCashAward >= 1) g_PlayerData.money += static_cast<float>(quest->iCashAward);
  if (quest->iSocialAward != 0) g_PlayerData.socialPoints += quest->iSocialAward;
  // Hands the selection to the first quest in the array that is active, unfinished and has a
  // current command. If there is none, the selection is not changed here.
  for (QuestRecord& q : m_Quests)
    if (q.bActive && !q.bFinished && q.pCurrentCommand) {
      SelectQuest(&q);
      break;
    }
  if (quest->bNpcQuest) {
    Console.Print("Deleting finished NPC quest");
    // The quest is only queued, since the run that finished it still uses the record; RunCommands
    // frees it when the outermost run ends. The search keeps a quest from being queued, and so
    // freed, twice.
    if (std::find(m_pToFree, m_pToFree + m_dwToFree, quest) == m_pToFree + m_dwToFree) m_pToFree[m_dwToFree++] = quest;
  }
  // Comes after the awards and the new selection, so the save includes them.
  if (g_D3DMain.m_VideoSettings.Autosave) {
    Menu.GrabScreenshot();
    Console.Print("Calling autosave");
    SaveMgr.Save();
  } else {
    Console.Print("Quest finish not calling autosave, feature is off.");
  }
}

// Skips whatever the selected quest is waiting for, without checking that its goal was met. From
// the last command pNext is null, so the quest finishes and pays its awards. A quest with no
// current command is left alone.
void CQuestSystem::JumpToNextLine() {
  QuestRecord* q = m_pSelectedQuest;
  if (!q || !q->pCurrentCommand) return;
  Console.PrintStr2("Jump to next quest line in ", q->szName);
  RunCommands(q, q->pCurrentCommand->pNext);
}
