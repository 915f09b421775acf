// The action keys of the world file: each fills its fields of the current
// object's action record.
#include "engine/action_params.h"

#include <string>

#include "engine/core/console.h"
#include "engine/core/strings.h"
#include "engine/engine.h"
#include "engine/keyword_index.h"
#include "engine/world_mgr.h"

namespace {

using P = StrActionParams;
using L = const EWorldMgr&;
using T = const char*;  // the error tag of a text that is too long

// A text shorter than the field; a longer one empties it and logs the tag.
template <size_t N>
void Text(char (&field)[N], const std::string& text, T tag) {
  // N is deduced from the array itself, so a field resized in the record brings its own limit
  // along. It counts the terminating zero: a field of 64 holds at most 63 characters.
  safe_string_copy(tag, N, field, text.c_str());
}

// Consecutive words from `first` on, one field each.
template <typename... F>
void Floats(L l, int first, F&... fields) {
  // The fold below runs over the comma operator, which works strictly from left to right, so the
  // n-th argument gets the n-th word. Floats(l, 2, a, b) puts word 2 in a and word 3 in b. The
  // order of the arguments therefore is the file format, whatever the order of the fields in the
  // record.
  int word = first;
  ((fields = ReadFloat(l.GetWord(word++))), ...);
}
// The fields of one call may differ in type, as each is deduced separately; every one of them ends
// up as exactly 1 or 0.
template <typename... F>
void Flags(L l, int first, F&... fields) {
  // The count advances once for each field, so a caller that reads on after the flags has to start
  // at first plus the number of flags.
  int word = first;
  ((fields = ReadFlag(l.GetWord(word++)) ? 1 : 0), ...);
}
// The length of the field decides how many words the key takes. A longer array in the record would
// read further along the line, into words that a following call may be using.
template <size_t N>
void FloatArray(L l, int first, float (&fields)[N]) {
  // The index is cast so that the sum stays an int, like the word numbers used elsewhere here.
  for (size_t i = 0; i < N; ++i) fields[i] = ReadFloat(l.GetWord(first + static_cast<int>(i)));
}
// Accepts byte arrays only, unlike Flags, which takes separate fields of mixed types.
template <size_t N>
void FlagArray(L l, int first, uint8_t (&fields)[N]) {
  for (size_t i = 0; i < N; ++i) fields[i] = ReadFlag(l.GetWord(first + static_cast<int>(i))) ? 1 : 0;
}

// For a single field assigned directly, where the text may come from GetValue as well as from a
// numbered word. Later code can compare the result with 1, since no other nonzero value is stored.
int32_t Flag(const std::string& text) { return ReadFlag(text) ? 1 : 0; }

// w1 is a slot of the table and w2 the sector stored there. The world file
// may hold any slot number, so one outside the table is logged and left.
void SetSector(int32_t (&table)[P::kSectorSlots], L l) {
  // Each line fills one slot, so a list of sectors takes one line for each. A line with the words
  // 3 and 17 stores sector 17 in slot 3, and a later line for slot 3 replaces it.
  int32_t slot = ReadInt(l.GetWord(1));
  // The slot is signed, so both ends need the test: without it, -1 or kSectorSlots itself would
  // write outside the table and over other memory.
  if (slot < 0 || slot >= P::kSectorSlots) {
    // The range in this message is plain text and has to be changed by hand together with
    // kSectorSlots.
    Console.PrintStr3Int(l.GetKeyword().c_str(), ": ignored, sector slot outside 0..31: ", "", slot);
    return;
  }
  table[slot] = ReadInt(l.GetWord(2));
}

// The float truncated toward zero, kept within int32.
int32_t Truncate(float value) {
  // The comparison is negated so that NaN lands here too: it is neither greater than the limit nor
  // below zero, and becomes 0. Anything at or below -2147483648, negative infinity included,
  // becomes INT32_MIN.
  if (!(value > -2147483648.0f)) return value < 0.0f ? INT32_MIN : 0;
  // Converting a float outside the range of int32 is undefined in C++, so the upper limit is
  // tested before the cast. 3.9 gives 3, -3.9 gives -3, and 1e10 gives INT32_MAX. The limit is 2
  // to the power 31, because INT32_MAX itself has no exact float.
  return value < 2147483648.0f ? static_cast<int32_t>(value) : INT32_MAX;
}

// One row ties a key of the world file to the code that stores its values. A new key needs only a
// new row and a field to fill, as ParseObjectAction treats all rows alike.
struct ActionKey {
  // Compared with the keyword of the line being read, so it must match the spelling used in world
  // files, odd spellings included.
  const char* keyword;
  T tag;  // null: the key's own name
  // A plain function pointer, so the lambdas in the table cannot capture anything and work only
  // from their arguments. The tag arrives already resolved, never null; rows that copy no text
  // leave that parameter unnamed.
  void (*apply)(P& p, L l, T tag);
};

// In record order. Tags: the key's own name (null), a text of its own, or
// an empty line ("").
const ActionKey kActionKeys[] = {
    {"action_general_opt", "", [](P& p, L l, T) { Flags(l, 1, p.nEnabled, p.nUsable); }},
    {"action_partner_can_use", "", [](P& p, L l, T) { p.nPartnerCanUse = Flag(l.GetWord(1)); }},
    {"action_ifset", "", [](P& p, L l, T t) { Text(p.szIfSet, l.GetValue(), t); }},
    {"action_default_set", "", [](P& p, L l, T t) { Text(p.szDefaultSet, l.GetValue(), t); }},
    {"action_default_unset", "", [](P& p, L l, T t) { Text(p.szDefaultUnset, l.GetValue(), t); }},
    {"action_dest_set", "", [](P& p, L l, T t) { Text(p.szDestSet, l.GetValue(), t); }},
    {"action_dest_unset", "", [](P& p, L l, T t) { Text(p.szDestUnset, l.GetValue(), t); }},
    {"action_sounds_activate", "sound activate", [](P& p, L l, T t) { Text(p.szSoundActivate, l.GetValue(), t); }},
    {"action_sounds_deactivate", "deactivate sound",
     [](P& p, L l, T t) { Text(p.szSoundDeactivate, l.GetValue(), t); }},
    {"action_sounds_range", "", [](P& p, L l, T) { p.fSoundRange = ReadFloat(l.GetValue()); }},
    {"action_camera_position_mesh", "",
     [](P& p, L l, T t) {
       // Two independent values share this line: word 1 is the switch and word 2 the name.
       p.bUseCameraPositioning = Flag(l.GetWord(1));
       // The name is copied even when the switch is 0, so turning the feature off does not keep an
       // earlier name.
       Text(p.szCameraPositionObject, l.GetWord(2), t);
     }},
    {"action_moving", "",
     [](P& p, L l, T) {
       // Five words in a fixed order: 0 1 0 2 5 gives the direction (0, 1, 0), a speed of 2 and a
       // distance of 5. The direction is stored as written, without being scaled to unit length.
       Floats(l, 1, p.moveDirection.x, p.moveDirection.y, p.moveDirection.z, p.fMoveSpeed, p.fMoveDistance);
     }},
    {"action_rotation", "",
     [](P& p, L l, T) { Floats(l, 1, p.fRotationForward, p.fRotationUp, p.fRotationRight, p.fRotationSpeed); }},
    {"action_give_action_to___mesh", "", [](P& p, L l, T t) { Text(p.szGiveActionTo, l.GetValue(), t); }},
    {"action_give_action_to___delay", "", [](P& p, L l, T) { p.fGiveActionDelay = ReadFloat(l.GetValue()); }},
    {"action_switch_moving_on_action", "", [](P& p, L l, T) { p.nSwitchMovingOnAction = Flag(l.GetValue()); }},
    {"action_can_be_held_up", "", [](P& p, L l, T) { p.nCanBeHeldUp = Flag(l.GetValue()); }},
    {"action_target_name", "", [](P& p, L l, T t) { Text(p.szTargetName, l.GetValue(), t); }},
    {"action_set_if_pickedup", "", [](P& p, L l, T t) { Text(p.szSetIfPickedUp, l.GetValue(), t); }},
    {"action_set_if_ontarget", "", [](P& p, L l, T t) { Text(p.szSetIfOnTarget, l.GetValue(), t); }},
    {"action_general_2", "", [](P& p, L l, T) { Flags(l, 1, p.nRadiusTrigger, p.nRunOnce); }},
    {"action_respawn_character_name", "", [](P& p, L l, T t) { Text(p.szRespawnCharacterName, l.GetValue(), t); }},
    {"action_respawn_params", "",
     [](P& p, L l, T) {
       // The file gives the time first and the count second, the reverse of the assignments here.
       // The count is read as a float and then cut, so the words 2.5 and 3.9 give a time of 2.5
       // and a count of 3.
       p.nRespawnCount = Truncate(ReadFloat(l.GetWord(2)));
       p.fRespawnTime = ReadFloat(l.GetWord(1));
     }},
    {"action_respawn_character_phase0", "", [](P& p, L l, T t) { Text(p.szRespawnPhase0, l.GetValue(), t); }},
    {"action_respawn_character_phase1", "", [](P& p, L l, T t) { Text(p.szRespawnPhase1, l.GetValue(), t); }},
    {"action_respawn_character_do_not_respawn_if", "",
     [](P& p, L l, T t) { Text(p.szRespawnDoNotRespawnIf, l.GetValue(), t); }},
    {"action_respawn_character_action_after_last_respawn", "",
     [](P& p, L l, T t) { Text(p.szRespawnActionAfterLast, l.GetValue(), t); }},
    {"action_general_3", "", [](P& p, L l, T) { Flags(l, 1, p.nTouchTrigger, p.nGeneral3b, p.nGeneral3c); }},
    {"action_take_health_away", "", [](P& p, L l, T) { p.fTakeHealthAway = ReadFloat(l.GetValue()); }},
    {"action_kill_object", "", [](P& p, L l, T t) { Text(p.szKillObject, l.GetValue(), t); }},
    {"action_push_object", "", [](P& p, L l, T t) { Text(p.szPushObject, l.GetValue(), t); }},
    {"action_push_obj_force", "", [](P& p, L l, T) { p.fPushForce = ReadFloat(l.GetValue()); }},
    {"action_switch_light", "", [](P& p, L l, T) { p.nSwitchLight = Flag(l.GetValue()); }},
    {"action_kill_delay", "", [](P& p, L l, T) { p.fKillDelay = ReadFloat(l.GetValue()); }},
    {"action_set_phase_for", "", [](P& p, L l, T t) { Text(p.szSetPhaseFor, l.GetValue(), t); }},
    {"action_phase_name", "", [](P& p, L l, T t) { Text(p.szPhaseName, l.GetValue(), t); }},
    {"action_teleport_player_here", "", [](P& p, L l, T) { p.nTeleportPlayerHere = Flag(l.GetValue()); }},
    {"action_allow_passing_blockers", "", [](P& p, L l, T t) { Text(p.szAllowPassingBlockers, l.GetValue(), t); }},
    {"action_forbid_passing_blockers", "",
     [](P& p, L l, T t) { Text(p.szForbidPassingBlockers, l.GetValue(), t); }},
    {"action_action_if_not_set", "", [](P& p, L l, T t) { Text(p.szIfNotSet, l.GetValue(), t); }},
    {"action_activate_ai_action", "", [](P& p, L l, T t) { Text(p.szActivateAIAction, l.GetValue(), t); }},
    {"action_play_music", "play music", [](P& p, L l, T t) { Text(p.szPlayMusic, l.GetValue(), t); }},
    {"action_rotation_acceleration", "", [](P& p, L l, T) { p.fRotationAcceleration = ReadFloat(l.GetWord(1)); }},
    {"action_start_world", "start_world", [](P& p, L l, T t) { Text(p.szStartWorld, l.GetValue(), t); }},
    {"action_run_script", "run_script", [](P& p, L l, T t) { Text(p.szRunScript, l.GetValue(), t); }},
    {"action_console_print", "console_print", [](P& p, L l, T t) { Text(p.szConsolePrint, l.GetValue(), t); }},
    {"action_door", "",
     [](P& p, L l, T) {
       // Two flags take words 1 and 2, which is why the floats below start at word 3. The words 1
       // 0 90 2 0.5 set nDoor to 1, nDoorB to 0 and the three floats to 90, 2 and 0.5.
       Flags(l, 1, p.nDoor, p.nDoorB);
       // Another flag added to the call above would have to move this start by one, or the first
       // float would be read from a flag's word.
       Floats(l, 3, p.fDoorA, p.fDoorB, p.fDoorC);
     }},
    {"action_knob_general", "",
     [](P& p, L l, T) {
       // Word 1 is the flag, and the two floats follow in words 2 and 3.
       p.nKnob = Flag(l.GetWord(1));
       Floats(l, 2, p.fKnobA, p.fKnobB);
     }},
    {"action_knob_object", "action_knob_prefab", [](P& p, L l, T t) { Text(p.szKnobObject, l.GetWord(1), t); }},
    {"action_knob_socket", nullptr, [](P& p, L l, T t) { Text(p.szKnobSocket, l.GetWord(1), t); }},
    {"action_2door_enemy_can_open_this_door", "", [](P& p, L l, T) { p.nEnemyCanOpenDoor = Flag(l.GetWord(1)); }},
    {"action_default_set_fx", nullptr, [](P& p, L l, T t) { Text(p.szDefaultSetFX, l.GetWord(1), t); }},
    {"action_default_unset_fx", nullptr, [](P& p, L l, T t) { Text(p.szDefaultUnsetFX, l.GetWord(1), t); }},
    {"action_shoot_general", "",
     [](P& p, L l, T) {
       // Only the first word is reduced to 1 or 0; the next two keep their whole integer value.
       p.nShoot = Flag(l.GetWord(1));
       p.nShootA = ReadInt(l.GetWord(2));
       p.nShootB = ReadInt(l.GetWord(3));
     }},
    {"action_shoot_target", nullptr, [](P& p, L l, T t) { Text(p.szShootTarget, l.GetWord(1), t); }},
    {"action_shoot_weapon", nullptr, [](P& p, L l, T t) { Text(p.szShootWeapon, l.GetWord(1), t); }},
    {"action_default_set_animation", nullptr,
     [](P& p, L l, T t) { Text(p.szDefaultSetAnimation, l.GetWord(1), t); }},
    {"action_destination_set_animation", nullptr,
     [](P& p, L l, T t) { Text(p.szDestinationSetAnimation, l.GetWord(1), t); }},
    {"action_ladder", "", [](P& p, L l, T) { p.nLadder = Flag(l.GetWord(1)); }},
    {"action_teleport_character_here", "", [](P& p, L l, T t) { Text(p.szTeleportCharacterHere, l.GetWord(1), t); }},
    {"action_set_anim_for_object_name", "set_anim_for_object_name",
     [](P& p, L l, T t) { Text(p.szSetAnimForObject, l.GetWord(1), t); }},
    {"action_set_anim_for_animation_name", "set_anim_for_animation_name",
     [](P& p, L l, T t) { Text(p.szSetAnimForAnimation, l.GetWord(1), t); }},
    {"action_make_object_move_on_bezier_object_name", nullptr,
     [](P& p, L l, T t) { Text(p.szMoveOnBezierObject, l.GetWord(1), t); }},
    {"action_make_object_move_on_bezier_bezier_name", nullptr,
     [](P& p, L l, T t) { Text(p.szMoveOnBezierNode, l.GetWord(1), t); }},
    {"action_switch_blinking", "", [](P& p, L l, T) { p.nSwitchBlinking = Flag(l.GetWord(1)); }},
    {"action_camera_positioning", "",
     [](P& p, L l, T) {
       // The whole group, so the motion-blur flag that ends it is cleared.
       StrCameraPositioning& c = p.cameraPositioning;
       // Four calls split one line by position, so each start number depends on how many words the
       // calls before it use: one flag, then two floats, then the array, then a last flag.
       Flags(l, 1, c.bUse);
       Floats(l, 2, c.fZoomTarget, c.fZoomRate);
       // The array starts at word 4 and the next flag is read from word 8, which leaves words 4 to
       // 7 for it. A change to the length of fValues has to move that 8 as well.
       FloatArray(l, 4, c.fValues);
       Flags(l, 8, c.bFlag);
       // The motion-blur key has its own line, and that line must come after this one: placed
       // before it, its value would be wiped here.
       c.bMotionBlur = 0;
     }},
    {"action_camera1_positioning_motion_blur", "", [](P& p, L l, T) { Flags(l, 1, p.cameraPositioning.bMotionBlur); }},
    {"action_kill_character", nullptr, [](P& p, L l, T t) { Text(p.szKillCharacter, l.GetWord(1), t); }},
    {"action_teleport_object_here", nullptr, [](P& p, L l, T t) { Text(p.szTeleportObjectHere, l.GetWord(1), t); }},
    {"action_teleport_with_my_rotation", "", [](P& p, L l, T) { p.nTeleportWithMyRotation = Flag(l.GetWord(1)); }},
    {"action_set_default_animation_loop", "", [](P& p, L l, T) { p.nDefaultAnimationLoop = Flag(l.GetWord(1)); }},
    {"action_set_destination_animation_loop", "",
     [](P& p, L l, T) { p.nDestinationAnimationLoop = Flag(l.GetWord(1)); }},
    {"action_make_object_move_on_bezier_loop", "", [](P& p, L l, T) { p.nMoveOnBezierLoop = Flag(l.GetValue()); }},
    {"action_hide_icon_if_action_invalid", "", [](P& p, L l, T) { p.bHideIconIfActionInvalid = Flag(l.GetValue()); }},
    {"action_multi_check_point", "", [](P& p, L l, T) { p.bMultiCheckPoint = Flag(l.GetValue()); }},
    {"action_action_on_look", "", [](P& p, L l, T) { p.bActionOnLook = Flag(l.GetValue()); }},
    {"action_shake_screen", "", [](P& p, L l, T) { Flags(l, 1, p.bShakeScreen); }},
    {"action_constant_shake_screen", "", [](P& p, L l, T) { Flags(l, 1, p.bConstantShakeScreen); }},
    {"action_constant_shake_params", "", [](P& p, L l, T) { FloatArray(l, 1, p.fConstantShakeParams); }},
    {"action_constant_shake_range", "", [](P& p, L l, T) { Floats(l, 1, p.fConstantShakeRange); }},
    {"action_short_shake_screen", "", [](P& p, L l, T) { Flags(l, 1, p.bShortShakeScreen); }},
    {"action_short_shake_params", "", [](P& p, L l, T) { FloatArray(l, 1, p.fShortShakeParams); }},
    {"action_render_params_farz", "", [](P& p, L l, T) { Floats(l, 1, p.fRenderFarZ); }},
    {"action_render_params_states", "", [](P& p, L l, T) { FlagArray(l, 1, p.bRenderStates); }},
    {"action_default_set_fx_tie_to_me", "", [](P& p, L l, T) { Flags(l, 1, p.bDefaultSetFXTieToMe); }},
    {"action_default_unset_fx_tie_to_me", "", [](P& p, L l, T) { Flags(l, 1, p.bDefaultUnsetFXTieToMe); }},
    {"action_character_name_runs_to", nullptr, [](P& p, L l, T t) { Text(p.szCharacterRunsTo, l.GetWord(1), t); }},
    {"action_character_runs_to_target", nullptr,
     [](P& p, L l, T t) { Text(p.szCharacterRunsToTarget, l.GetWord(1), t); }},
    {"action_character_uses_bezier", nullptr,
     [](P& p, L l, T t) { Text(p.szCharacterUsesBezier, l.GetWord(1), t); }},
    {"action_character_set_phase_on_target", nullptr,
     [](P& p, L l, T t) { Text(p.szCharacterPhaseOnTarget, l.GetWord(1), t); }},
    {"action_character_runs_to_animation_name", nullptr,
     [](P& p, L l, T t) { Text(p.szCharacterRunsToAnimation, l.GetWord(1), t); }},
    {"action_move_camera_to_object_name", nullptr,
     [](P& p, L l, T t) { Text(p.szMoveCameraToObject, l.GetWord(1), t); }},
    {"action_move_camera_to_object_time", "", [](P& p, L l, T) { Floats(l, 1, p.fMoveCameraToObjectTime); }},
    {"action_render_params_show_sectors", "", [](P& p, L l, T) { SetSector(p.nShowSectors, l); }},
    {"action_render_params_hide_sectors", "", [](P& p, L l, T) { SetSector(p.nHideSectors, l); }},
    {"action_render_params_use_render_params", "", [](P& p, L l, T) { Flags(l, 1, p.bUseRenderParams); }},
    {"greenhouse_watering", "", [](P& p, L l, T) { Flags(l, 1, p.bGreenhouseWatering); }},
    {"action_respawn_obe_after_death", "", [](P& p, L l, T) { Flags(l, 1, p.bRespawnObeAfterDeath); }},
    {"action_switch_to_peaceful_mode", "", [](P& p, L l, T) { Flags(l, 1, p.bSwitchToPeacefulMode); }},
    {"action_switch_to_combat_mode", "", [](P& p, L l, T) { Flags(l, 1, p.bSwitchToCombatMode); }},
    {"action_global_time_speed", "", [](P& p, L l, T) { Floats(l, 1, p.fGlobalTimeSpeed); }},
    {"action_respawn_forbid_obe_after_death", "", [](P& p, L l, T) { Flags(l, 1, p.bRespawnForbidObeAfterDeath); }},
    {"action_camera_look_from_object", nullptr,
     [](P& p, L l, T t) { Text(p.szCameraLookFromObject, l.GetWord(1), t); }},
    {"action_camera_look_from_socket", nullptr,
     [](P& p, L l, T t) { Text(p.szCameraLookFromSocket, l.GetWord(1), t); }},
    {"action_camera_look_from_time", "", [](P& p, L l, T) { Floats(l, 1, p.fCameraLookFromTime); }},
    {"action_loop_anim_for", "", [](P& p, L l, T) { Flags(l, 1, p.bLoopAnimFor); }},
    {"action_sound_ambient_sound", nullptr, [](P& p, L l, T t) { Text(p.szAmbientSound, l.GetWord(1), t); }},
    {"action_sound_volume_ambient_sound", "", [](P& p, L l, T) { Floats(l, 1, p.fAmbientSoundVolume); }},
    {"action_respawn_on_alert_action", "", [](P& p, L l, T t) { Text(p.szRespawnOnAlertAction, l.GetValue(), t); }},
    {"action_respawn_enemy_type", "", [](P& p, L l, T t) { Text(p.szRespawnEnemyType, l.GetValue(), t); }},
    {"action_respawn_num_enemies", "", [](P& p, L l, T) { p.nRespawnNumEnemies = ReadInt(l.GetWord(1)); }},
    {"action_character_allow_sprint", "", [](P& p, L l, T) { Flags(l, 1, p.bCharacterAllowSprint); }},
    {"action_character_forbid_sprint", "", [](P& p, L l, T) { Flags(l, 1, p.bCharacterForbidSprint); }},
    {"action_next_run_after", "", [](P& p, L l, T) { Floats(l, 1, p.fNextRunAfter); }},
    {"action_start_hero_dialogue", nullptr, [](P& p, L l, T t) { Text(p.szStartHeroDialogue, l.GetWord(1), t); }},
    {"action_start_dialogue0", nullptr, [](P& p, L l, T t) { Text(p.szStartDialogue0, l.GetWord(1), t); }},
    {"action_start_dialogue_actor0", nullptr, [](P& p, L l, T t) { Text(p.szStartDialogueActor0, l.GetWord(1), t); }},
    {"action_start_dialogue_actor1", nullptr, [](P& p, L l, T t) { Text(p.szStartDialogueActor1, l.GetWord(1), t); }},
    {"action_start_dialogue_actor2", nullptr, [](P& p, L l, T t) { Text(p.szStartDialogueActor2, l.GetWord(1), t); }},
    {"action_character_high_jump_on", "", [](P& p, L l, T) { Flags(l, 1, p.bCharacterHighJumpOn); }},
    {"action_character_high_jump_off", "", [](P& p, L l, T) { Flags(l, 1, p.bCharacterHighJumpOff); }},
    {"action_character_allow_jumping", "", [](P& p, L l, T) { Flags(l, 1, p.bCharacterAllowJumping); }},
    {"action_character_forbid_jumping", "", [](P& p, L l, T) { Flags(l, 1, p.bCharacterForbidJumping); }},
    {"action_camera_look_from_character_not_object", "",
     [](P& p, L l, T) { Flags(l, 1, p.bCameraLookFromCharacter); }},
    {"action_respawn_forbid_models_other_than_first", "",
     [](P& p, L l, T) { Flags(l, 1, p.bRespawnFirstModelOnly); }},
    {"action_respawn_force_weapon", nullptr, [](P& p, L l, T t) { Text(p.szRespawnForceWeapon, l.GetValue(), t); }},
    {"action_respawn_can_throw_grenades", "", [](P& p, L l, T) { Flags(l, 1, p.bRespawnCanThrowGrenades); }},
    {"action_respawn_agression_mode", "", [](P& p, L l, T) { p.nRespawnAggressionMode = ReadInt(l.GetWord(1)); }},
    {"action_player_move_and_view_turn_on_movement_radius", "",
     [](P& p, L l, T) { Flags(l, 1, p.bMovementRadiusOn); }},
    {"action_player_move_and_view_turn_off_movement_radius", "",
     [](P& p, L l, T) { Flags(l, 1, p.bMovementRadiusOff); }},
    {"action_player_move_and_view_movement_radius", "", [](P& p, L l, T) { Floats(l, 1, p.fMovementRadius); }},
    {"action_player_move_and_view_turn_on_panoramic_screen", "",
     [](P& p, L l, T) { Flags(l, 1, p.bPanoramicScreenOn); }},
    {"action_player_move_and_view_turn_off_panoramic_screen", "",
     [](P& p, L l, T) { Flags(l, 1, p.bPanoramicScreenOff); }},
    {"action_player_move_and_view_turn_on_bezier_walk", "", [](P& p, L l, T) { Flags(l, 1, p.bBezierWalkOn); }},
    {"action_player_move_and_view_bezier_to_walk_on", nullptr,
     [](P& p, L l, T t) { Text(p.szBezierToWalkOn, l.GetWord(1), t); }},
    {"action_player_move_and_view_turn_off_bezier_walk", "", [](P& p, L l, T) { Flags(l, 1, p.bBezierWalkOff); }},
    {"action_player_move_and_view_turn_on_look_at", "", [](P& p, L l, T) { Flags(l, 1, p.bLookAtOn); }},
    {"action_player_move_and_view_object_to_look_at", nullptr,
     [](P& p, L l, T t) { Text(p.szObjectToLookAt, l.GetWord(1), t); }},
    {"action_player_move_and_view_turn_off_look_at", "", [](P& p, L l, T) { Flags(l, 1, p.bLookAtOff); }},
    {"action_player_move_and_view_look_at_angle_degrees", "", [](P& p, L l, T) { Floats(l, 1, p.fLookAtAngle); }},
    {"action_player_move_and_view_turn_on_bw_postprocess", "",
     [](P& p, L l, T) { Flags(l, 1, p.bBWPostprocessOn); }},
    {"action_player_move_and_view_turn_off_bw_postprocess", "",
     [](P& p, L l, T) { Flags(l, 1, p.bBWPostprocessOff); }},
    {"action_player_move_and_view_add_object_to_bw_postprocess", nullptr,
     [](P& p, L l, T t) { Text(p.szBWPostprocessObject, l.GetWord(1), t); }},
    {"action_player_move_and_view_add_character_to_bw_postprocess", nullptr,
     [](P& p, L l, T t) { Text(p.szBWPostprocessCharacter, l.GetWord(1), t); }},
    {"action_render_params_delete_sector", "", [](P& p, L l, T) { p.nDeleteSector = ReadInt(l.GetWord(1)); }},
    {"action_checkpoint_checkpoint", "", [](P& p, L l, T) { Flags(l, 1, p.bCheckpoint); }},
    {"action_after_pickup", nullptr, [](P& p, L l, T t) { Text(p.szAfterPickup, l.GetWord(1), t); }},
    {"action_respawn_shoots_only_above", "", [](P& p, L l, T) { Flags(l, 1, p.bRespawnShootsOnlyAbove); }},
    {"action_player_move_and_view_fades", "",
     [](P& p, L l, T) {
       // Flags and rates alternate, a pair for each direction of the fade, so no single call can
       // read the line. The words 1 0.5 0 2 turn the fade from black on at rate 0.5 and leave the
       // fade to black off with a rate of 2.
       Flags(l, 1, p.bFadeFromBlack);
       Floats(l, 2, p.fFadeFromBlackRate);
       Flags(l, 3, p.bFadeToBlack);
       // A rate is stored whether or not its flag is set.
       Floats(l, 4, p.fFadeToBlackRate);
     }},
    {"action_player_move_and_view_motion_blur", "", [](P& p, L l, T) { Flags(l, 1, p.bMotionBlurA, p.bMotionBlurB); }},
    {"action_player_move_and_view_mouse_inertia", "",
     [](P& p, L l, T) {
       // Words 1 and 3 are flags on either side of the value in word 2. All three are written by
       // each such line, so both flags can be set at once; nothing here makes one exclude the
       // other.
       Flags(l, 1, p.bMouseInertiaSet);
       Floats(l, 2, p.fMouseInertia);
       Flags(l, 3, p.bMouseInertiaReset);
     }},
    {"action_player_move_and_view_turn_on_monochromatic", "", [](P& p, L l, T) { Flags(l, 1, p.bMonochromaticOn); }},
    {"action_player_move_and_view_turn_off_monochromatic", "",
     [](P& p, L l, T) { Flags(l, 1, p.bMonochromaticOff); }},
    {"action_full_ammo", "", [](P& p, L l, T) { Flags(l, 1, p.bFullAmmo); }},
    {"action_end_game", "", [](P& p, L l, T) { Flags(l, 1, p.bEndGame); }},
    {"action_respawn_ragdoll_physics_on_death", "", [](P& p, L l, T) { Flags(l, 1, p.bRespawnRagdoll); }},
    {"action_respawn_forbid_hat", "", [](P& p, L l, T) { Flags(l, 1, p.bRespawnForbidHat); }},
    {"action_player_move_and_view_turn_on_bezier2_walk_use_running_mode", "",
     [](P& p, L l, T) { Flags(l, 1, p.bBezierWalkRunning); }},
    {"action_countdown_turn_on", "", [](P& p, L l, T) { Flags(l, 1, p.bCountdownOn); }},
    {"action_countdown_time_in_seconds", "", [](P& p, L l, T) { Floats(l, 1, p.fCountdownTime); }},
    {"action_countdown_action_on_finish", nullptr,
     [](P& p, L l, T t) { Text(p.szCountdownActionOnFinish, l.GetWord(1), t); }},
    {"action_countdown_turn_off", "", [](P& p, L l, T) { Flags(l, 1, p.bCountdownOff); }},
    {"action_respawn_force_skinmesh", nullptr,
     [](P& p, L l, T t) { Text(p.szRespawnForceSkinmesh, l.GetValue(), t); }},
    {"action_gamefail", "", [](P& p, L l, T) { Flags(l, 1, p.bGameFail); }},
    {"action_fly_heli", "", [](P& p, L l, T) { Flags(l, 1, p.bFlyHeli); }},
    {"action_door_detector", "", [](P& p, L l, T) { Flags(l, 1, p.bDoorDetector); }},
};

}  // namespace

// The caller gets a reference to one shared constant record that lasts until the program ends.
// Code that wants to change values has to copy it first, as ParseObjectAction does.
const StrActionParams& DefaultActionParams() {
  // Built on the first call, so it does not depend on the order in which globals of different
  // source files are set up. A const object written without an initializer also requires the type
  // to supply its own starting values.
  static const StrActionParams kDefaults;
  return kDefaults;
}

// Handles one line for the object being read. Several lines build up one record:
// action_general_opt 1 1 followed by action_rotation 0 -90 0 60 first sets the two flags, then, in
// the record already kept, changes only the four rotation values. Fields that a key does not name
// keep what earlier lines or the defaults gave them.
void ParseObjectAction(const EWorldMgr& line, HOBJECT object) {
  // A line that arrives without an object has nowhere to store its values and is skipped before
  // any lookup.
  if (!object) return;
  // Built once, by the first line that has an object, and reused for all later lines. Building it
  // on each call would cost a pass over the whole table for every action line of the world.
  static const KeywordIndex<ActionKey> index(kActionKeys);
  const ActionKey* key = index.Find(line.GetKeyword());
  // A keyword that is not in the table is passed over silently: nothing is logged and the object
  // stays as it was.
  if (!key) return;
  // Only a null tag falls back to the keyword. An empty tag is still a valid pointer and stays
  // empty. So action_knob_socket reports under its own name, action_knob_object under
  // action_knob_prefab, and action_ifset under an empty text.
  const char* tag = key->tag ? key->tag : key->keyword;
  // A record whose enabled value is 0 is discarded. The object's record is
  // changed in place: fetched and stored back whole, each line copied the
  // 5 KB record three times.
  if (StrActionParams* kept = object->pActionParams.get()) {
    // Writes straight into the record that the object owns, so there is nothing to store back
    // afterwards.
    key->apply(*kept, line, tag);
    // Tested after every key, not just after the one that sets the value. The reset frees the
    // record that kept points to, so kept must not be used beyond this line. A later action key
    // for the same object starts again from the defaults.
    if (!kept->nEnabled) object->pActionParams.reset();
    return;
  }
  // A local copy, because the defaults are shared by all objects and must stay unchanged.
  StrActionParams params = DefaultActionParams();
  // The same row function serves a new record and a kept one, so a key means the same whether it
  // comes first or later.
  key->apply(params, line, tag);
  // The enabled value is not tested on this path; the engine is handed the record with the
  // defaults and the one key applied. Once the object holds a record, its further keys take the
  // branch above.
  Engine.SetActionParams(object, params);
}
