#pragma once
// The actor descriptions read from the scripts under "scripts\actors": what
// a kind of villager (or a yard animal the people manager moves) may wear
// and the named phases it plays, each a small script of animations,
// movement, sounds and follow-up phases. Read once at game start into the
// manager's 128 descriptions; every description starts with the built-in
// phase "bot", which hands the villager to its daily routine.
#include <cstdint>

constexpr uint32_t MAX_CHARACTER_DSCS = 128;
constexpr uint32_t MAX_ANIM_SPEEDS = 64;
constexpr uint32_t MAX_RANDOM_ENTRIES = 16;  // attachments, hair, beards, moustaches
constexpr uint32_t MAX_ACTOR_MODELS = 8;
constexpr uint32_t MAX_PHASE_ANIMATIONS = 8;
constexpr uint32_t MAX_NEXT_PHASES = 8;  // on_end and on_koniec_widzi
constexpr float kMinContactDistance = 10.0f;

// One random-appearance list of a description: models and their sockets.
struct RandomPartList {
  char szModel[MAX_RANDOM_ENTRIES][256];
  char szSocket[MAX_RANDOM_ENTRIES][64];
  uint32_t nCount;
};

// One phase block, in its description's doubly linked list (newest first).
struct ActorPhase {
  int32_t nIndex;  // the description's block count when it was made
  char szName[64];
  uint32_t nAnimations;
  char szAnimations[MAX_PHASE_ANIMATIONS][64];
  char animation_dn[64], animation_up[64], animation_face[64];  // stored only
  uint8_t rotate_to_player;
  uint8_t bExactEstimate;
  uint8_t rownaj_do_podloza;  // snap to the ground every frame
  uint8_t shut_up, notice_player, not_solid, ignore_player;
  uint8_t no_interpolation;
  uint8_t loop;
  uint8_t bot;  // only the built-in "bot" block
  char rotate_to_mesh[64];
  char rotate_to_actor[64];
  char szBezier[64];
  uint8_t bezier_continue, bezier_once, bezier_flight;
  char szAttachSocket[64];
  char szAttachModel[64];
  char szAction[256];
  char setfaza0_phase[64], setfaza0_actor[64];
  char setfaza1_phase[64], setfaza1_actor[64];
  uint8_t self_delete;
  char estimate_do_mesha[64];
  char estimate_do_postaci[64];
  uint8_t poziomy_skret_do_gracza, pionowy_skret_do_gracza;  // stored only
  float force_speed;  // metres per second on a bezier path
  float mod_obrotu;   // turn-rate factor
  float mod_y;        // height offset of the model
  float mod_kier, mod_rot, obrot;  // stored only
  char on_end[MAX_NEXT_PHASES][64];
  uint32_t nOnEnd;
  char on_koniec_widzi[MAX_NEXT_PHASES][64];
  uint32_t nOnKoniecWidzi;
  char run_to[4][64];  // stored only
  float on_player_closer_than;
  char on_player_closer_phase[64];
  float on_player_farther_than;
  char on_player_farther_phase[64];
  char on_bezier_end[64];
  char szSound[128];
  float fSoundDistance;
  char szSound2D[128];
  char szPrint[128];
  char subtitle0[128], subtitle1[128];  // stored only
  char szFX[64], szFXSocket[64];
  uint8_t bFXOnItem;
  char szSay[64];
  uint8_t bSay;
  char szDialog[64], szDialogActor2[64], szDialogActor3[64];
  char szHeroDialog[64];
  uint8_t stop_dialog;
  ActorPhase* pPrev;
  ActorPhase* pNext;
};

struct CharacterDsc {
  uint8_t bInUse;
  char anim_speed_names[MAX_ANIM_SPEEDS][64];
  float anim_speeds[MAX_ANIM_SPEEDS];
  uint32_t nAnimSpeeds;
  int32_t voice;  // -1 unless the script gives one
  char belongs_to_yard[64];
  float eyes_translation[3];
  float eyes_scale;
  float Scale_Y;  // vertical model scale
  uint8_t salesman;
  float likes_player;  // 0..1
  RandomPartList random_attachment;
  RandomPartList random_hair;
  RandomPartList random_beard;
  RandomPartList random_moustache;
  char szActor[64];  // the key scripts find the description by
  char Name[64];     // text key of the display name
  char icon[256];
  uint8_t bNotBlocker;
  uint8_t ignore_physics;  // no body
  uint8_t animal;
  uint8_t debug_position;
  uint8_t debug_paths;
  char models[MAX_ACTOR_MODELS][256];
  uint32_t nModels;
  char world_name[64];  // a world-placed skinned object this actor animates
  char default_phase[64];
  ActorPhase* pPhases;  // the head: the block made last
  uint32_t nPhases;
  float contact_distance;  // at least 10
  float contact_angle;     // radians
  uint8_t woman;
  char on_action_hero_dialog[64];
  uint8_t talkative;     // shows a talk marker (all but animals and "not_talkative")
  uint8_t fixed_liking;  // "fixed_liking": nothing changes its liking of the player
};
