#pragma once
// Vehicle definitions: what a vehicle or implement is, read from the vehicle
// scripts ("scripts\vehicles" in "GameData") before every world. A vehicle
// keeps a pointer to its definition for its whole life; every vehicle
// feature reads its settings there.
//
// Fields bear the name of the script keyword that fills them; a field no
// single keyword names carries a name of its own saying its role. Strings
// are terminated within their fields (a longer script word is cut). An
// attachment-index field holds 0-based slots, 32 meaning "none", unless its
// comment says otherwise.
#include <cstddef>
#include <cstdint>

constexpr uint32_t kMaxVehicleWheels = 16;
constexpr uint32_t kMaxVehicleSlots = 32;       // attachments, attachment wheels, rollers, effects, lights
constexpr uint32_t kMaxVehicleLights = 8;       // `vehicle_light` entries
constexpr uint32_t kMaxVehicleMotions = 8;      // `track`, `move_on_operate`, `move_on_unload`
constexpr uint32_t kMaxSplashSounds = 7;        // per kind; the arrays hold 8
constexpr uint32_t kMaxVehiclePistons = 31;     // the arrays hold 32
constexpr int32_t kNoAttachment = 32;

// The turning rule of one attachment slot (the `rotate` line). The angle it
// turns the attachment by lives in each vehicle, so two vehicles of one
// definition turn on their own.
struct RotateParams {
  uint8_t bEnabled = 0;  // set when the condition word is one of the list
  int32_t axis = 0;      // 0 forward, 1 right, 2 up
  int32_t condition = 0;  // 0 enable, 1 rpm, 2 speed, 3 turn, 4 gas, 5 brake, 6 direction, 7 clutch
  float rate = 1.0f;     // radians
  float add_rot_forward = 0.0f, add_rot_right = 0.0f, add_rot_up = 0.0f;  // fixed extra turn, radians
};

// A list of splash sounds with the pause after each.
struct SplashSounds {
  char szSound[8][256];
  float fPause[8];
  uint32_t dwCount;
};

// An animated part moved by the vehicle (`track`, `move_on_operate`,
// `move_on_unload`): attachment 1-based (0 the vehicle's own object), the
// custom shader parameter slot its phase goes to, and the phase speed.
struct PartMotion {
  int32_t iAttachment;
  int32_t iParamSlot;
  float fSpeed;
};

// The two words of a mirror line and whether it was given.
struct MirrorWords {
  uint8_t bGiven;
  char szFirst[64];
  char szSecond[64];
};

struct MeshAtSocket {
  char szMesh[256];
  char szSocket[64];
};

// A hook the vehicle offers, at a socket of its mesh.
struct HookSocket {
  uint8_t bGiven;
  char szSocket[64];
};

struct AttachmentSlot;

struct VehicleDsc {
  // The defaults (every other field zero or empty).
  VehicleDsc() { SetDefaults(); }
  // Clears the whole record, then writes the defaults.
  void SetDefaults();
  // The entries of attachment slot `slot` (below 32; a larger one gives 31).
  AttachmentSlot Attachment(uint32_t slot);

  // --- identity and wheels ---
  char szName[256];  // the rest of the "Vehicle" line
  char prefab[256];  // the vehicle's mesh file: engine objects find their definition by it
  char szWheelMesh[kMaxVehicleWheels][256];
  char szWheelSocket[kMaxVehicleWheels][64];
  uint8_t bWheelFront[kMaxVehicleWheels];  // steered
  uint8_t bWheelRear[kMaxVehicleWheels];
  uint8_t bWheelInvisible[kMaxVehicleWheels];
  float fWheelExtra[kMaxVehicleWheels];  // no keyword fills it; copied into the vehicle
  float fWheelScale[kMaxVehicleWheels];  // also scales the radius
  uint8_t dont_destroy_crops;
  uint8_t bColorGiven;
  float Color[3];  // 0..1, applied to the vehicle's meshes

  // --- wheel splash sounds ---
  SplashSounds Wheel_Spin_Splash_Sound_Water;
  SplashSounds Wheel_Spin_Splash_Sound_Mud;
  SplashSounds Wheel_Splash_Sound_Enter_Water;

  // --- sounds, lights and driver ---
  char working_sound[256];
  char szLightSocket[kMaxVehicleLights][64];  // `vehicle_light`
  float fLightColor[kMaxVehicleLights][3];    // 0..1
  float fLightValueA[kMaxVehicleLights];
  float fLightValueB[kMaxVehicleLights];
  uint32_t dwLights;
  char sound_cmd0_on[256], sound_cmd0_off[256], sound_cmd1_on[256], sound_cmd1_off[256];
  char sound_cmd2_on[256], sound_cmd2_off[256], sound_cmd3_on[256], sound_cmd3_off[256];
  char sound_cmd4_on[256], sound_cmd4_off[256];
  char Sound_Gear_Up[256], Sound_Gear_Down[256], Sound_Speed_Up[256], Sound_Speed_Down[256];
  char Sound_Direction_Forward[256], Sound_Direction_Back[256];
  char Driver_Anim_Drive_Left[64], Driver_Anim_Drive_Right[64], Driver_Anim_Drive[64];
  char Desc1[256], Desc2[256];  // the shop's two description lines

  // --- mirrors, movement rules and three-point settings ---
  uint8_t attachment_wheels_work_on_cmd3;
  MirrorWords mirror_left, mirror_right, mirror_cam;
  uint8_t Used;  // sold as used
  uint8_t bTrailerPathGiven;
  int32_t tpath_left, tpath_right;  // attachment slots of the path attachments
  float add_when_loose;
  float mnoznik_podniesienia_na_3p_gora, mnoznik_podniesienia_na_3p_dol;
  float mnoznik_kata_na_3p_gora, mnoznik_kata_na_3p_dol;
  float additional_lift_3p_when_up, additional_lift_3p_when_Down;
  uint8_t invert_groove, flat_groove, truck_only, loose_3p, front3p;
  char tag[64];
  char tag_short[64];
  uint8_t suitable_for[10];  // cargo kinds 0..9 taken
  uint8_t orchard, sadzi_drzewka, soften_suspension, soften_suspension1, heavy_wheels, Auto_Unfold_On_Work;
  uint8_t bCrane0[kMaxVehicleSlots];  // the slot is the crane's base
  uint8_t bCrane[kMaxVehicleSlots];   // the slot is the crane's arm
  PartMotion track[kMaxVehicleMotions];
  uint32_t dwTracks;
  int32_t iAnimFxAttachment;
  float fAnimFxValues[3];
  int32_t iAnimGrainFxAttachment;
  float fAnimGrainFxValues[3];
  int32_t iAxleAttachment;  // placed between the first two wheels
  int32_t iDoorAttachment;
  char szSecondDoor[64];  // the second door attachment's name
  float fDoorRotation;    // opening angle, radians
  PartMotion move_on_operate[kMaxVehicleMotions];
  uint32_t dwMoveOnOperate;
  uint8_t hide_if_empty[kMaxVehicleSlots];
  PartMotion move_on_unload[kMaxVehicleMotions];
  uint32_t dwMoveOnUnload;
  int32_t wrapper_lift, wrapper_elevator, wrapper_wrapper, wrapper_backlift, wrapper_stretch;
  float mnoznik_napelniania;
  uint8_t old_tractor, old_tractors_can_attach, no_camera_1;
  uint8_t heder_V2;
  char szHederV2[256];
  uint8_t heder_V3;
  char szHederV3[256];

  // --- body, pistons, effects and engine ---
  uint32_t dwWheels;
  uint8_t reverse_wheels;
  float width;  // working width of field work
  int32_t furrows_attachment;  // 1-based slot that draws the furrows; 0 none
  uint8_t invisible;
  uint8_t bRotateCmd4Given;  // some `rotate_cmd4` line was read
  uint8_t high_3P, trolley_classic, trolley_side, trolley_other_side, _1st_season;
  float max_vel;
  char szPistonMesh[32][256];
  int32_t iPistonSource[32];  // attachment numbers as the script writes them
  char szPistonSourceSocket[32][64];
  int32_t iPistonTarget[32];
  char szPistonTargetSocket[32][64];
  int32_t iPistonAxis[32];  // 1 right, 2 forward, 3 up; 0 not given
  uint32_t dwPistons;
  char szExhaustFx[64];
  char szThickExhaustFx[64];
  char szWorkingFxName[kMaxVehicleSlots][64];  // `working_FX`
  char szWorkingFxSocket[kMaxVehicleSlots][64];
  uint8_t bWorkingFxFlag[kMaxVehicleSlots];
  int32_t iWorkingFxNumber[kMaxVehicleSlots];
  char szWorkingFxText[kMaxVehicleSlots][256];
  float fWorkingFxValue[kMaxVehicleSlots];
  uint32_t dwWorkingFx;
  char szSpillGrainFx[64];
  char szSpillGrainSocket[64];
  int32_t iSpillGrainAttachment;  // 1-based
  char szThillPrefab[256];        // `thill`: the second thill prefab and two sockets
  char szThillSocketA[64];
  char szThillSocketB[64];
  int32_t kombajn_id;
  float mnoznik_wzrostu_ladunku, mnoznik_skali_ladunku, mnoznik_skali_ladunku_x;
  uint8_t special1;
  char PTO[64];  // power take-off socket
  uint8_t limited_wheel_turn, tight_wheel_turn, slow_vehicle;
  char szFileName[256];  // the script's file name without its folder
  char icon[128];
  char engine_start_sound[256];
  char engine_sound[256];
  char engine_stop_sound[256];
  int32_t engine_frequency_base, engine_frequency_change, engine_frequency_add_during_wheel_spin;
  char engine_sound2[256];
  int32_t engine_frequency_base2, engine_frequency_change2;
  uint8_t CVT;
  uint8_t bCVTValue;  // the value after `CVT` is a non-zero integer
  uint8_t car, automatic;
  int32_t manual[2];  // gears
  float working_width;
  float Price;
  float Tank;  // fuel; a new vehicle starts full
  float BHP;
  double grain_capacity;  // cargo capacity
  char lift_hydraulics[256];
  float Wysokosc_Podniesienia3P;  // lift height of the three-point hitch

  // --- lights and dashboard (panel pixels) ---
  char szFrontLightSocket[kMaxVehicleSlots][64];  // `swiatlo_przod`
  int32_t iFrontLightValue[kMaxVehicleSlots];
  uint8_t bFrontLightFlag[kMaxVehicleSlots];
  char szRearLightSocket[kMaxVehicleSlots][64];  // `swiatlo_tyl`
  int32_t iRearLightValue[kMaxVehicleSlots];
  char szReversingLightSocket[kMaxVehicleSlots][64];  // `swiatlo_cofania`
  int32_t iReversingLightValue[kMaxVehicleSlots];
  uint32_t dwFrontLights, dwRearLights, dwReversingLights;
  char panel[256];  // dashboard texture
  float wskazowka_predkosc[4], wskazowka_obrotow[4];  // x, y, size, scale
  float wskazowka_temp[2], wskazowka_paliwo[2], napis_obroty[2], napis_predkosc[2];
  float fSparePair[2];  // no keyword fills it
  float napis_czas[2], napis_bieg0[2], napis_bieg1[2], napis_przebieg0[2], napis_przebieg1[2];
  float napis_roboczogodziny[2], ikona_heder_wlaczony[2], ikona_heder_podniesiony[2], ikona_swiatla[2];
  float ikona_max_temp[2], ikona_3P[2], ikona_WOM[2], graf_wypelnienie[2], graf_pole[2];

  // --- kinds ---
  int32_t klasa;  // 0..3
  uint8_t heder, corn, bush_harvester, tree_platform, standard_heder, kombajn, traktor, prasa;
  uint8_t samozbierajaca, kostkujaca, plug, kultywator, sadzarka, grain, header_trolley, kosiarka;
  uint8_t front_weight, tree_cutter, siewnik, siewnik_duzy, staly, nawoz, plynny, dung;
  uint8_t bale, no_back_beep, no_door_sound, sprayer, bez_spryskiwaczy, traffic, old_car, potatoes_harvester;
  uint8_t beets_only, potatoes_only, rake, plant_on_unfold, reverse_fold, reverse_fold_panel_info, do_not_rotate;
  uint8_t rotate_plough_on_lift, deviate_plough, deviate_other_side, bale_wrapper, side_bale_wrapper;
  uint8_t cultivate_as_well, HDS, dromader, force_WOM;
  char szKostkujacaMesh[256];  // a square baler's extra mesh
  uint8_t DE, FR, UK, US;       // market versions
  float fWheelBase[kMaxVehicleWheels];   // no keyword fills it
  float fWheelBuild[kMaxVehicleWheels];  // set when a vehicle builds the wheel

  // --- attachments (one slot per index; see AttachmentSlot) ---
  RotateParams rotate[kMaxVehicleSlots];
  char szAttachmentMesh[kMaxVehicleSlots][256];
  char szAttachmentSocket[kMaxVehicleSlots][64];  // on the vehicle, or on the parent attachment
  uint32_t dwAttachments;
  uint8_t visible_when_attached[kMaxVehicleSlots];
  uint8_t bRakeRotor[kMaxVehicleSlots];
  float fRakeRotorSpeed[kMaxVehicleSlots];  // radians per second
  char szRakeRotorSocket[kMaxVehicleSlots][32];  // the grass target
  int32_t iParentAttachment[kMaxVehicleSlots];   // -1 the vehicle
  int32_t iSecondIndex[kMaxVehicleSlots];        // no keyword fills it; copied into the vehicle
  int32_t iAttachmentWheelWheel[kMaxVehicleSlots];  // per attachment wheel: the wheel it follows
  uint8_t frontloader[kMaxVehicleSlots], frontloader_ext[kMaxVehicleSlots], frontloader_base[kMaxVehicleSlots];
  uint8_t movable_ext, frontloader_limited;
  uint8_t frontloader_manure;
  char szManureForkMesh[256];
  char szAttachmentWheelMesh[kMaxVehicleSlots][256];
  uint32_t dwAttachmentWheels;
  char szAttachmentWheelSocket[kMaxVehicleSlots][64];
  float fAttachmentWheelScale[kMaxVehicleSlots];
  float fAttachmentWheelFifth[kMaxVehicleSlots];  // the fifth word of its line
  float additional_rotation_f[kMaxVehicleSlots];   // per attachment wheel
  char szRollerMesh[kMaxVehicleSlots][256];
  char szRollerSocket[kMaxVehicleSlots][64];
  int32_t iRollerValue[kMaxVehicleSlots];
  uint32_t dwRollers;
  // per attachment wheel
  uint8_t reverse[kMaxVehicleSlots], always_rotate[kMaxVehicleSlots], Rotate_Y[kMaxVehicleSlots];
  uint8_t rotate_on_work[kMaxVehicleSlots], rotate_on_3p_down[kMaxVehicleSlots];
  // per attachment slot, set by the attachment keyword of the slot's line
  uint8_t bAlarmLamp[kMaxVehicleSlots], bPhysics[kMaxVehicleSlots], wobbly[kMaxVehicleSlots];
  uint8_t bPhysicsFull[kMaxVehicleSlots], bMudguard[kMaxVehicleSlots], bStable[kMaxVehicleSlots];
  uint8_t bZboze[kMaxVehicleSlots], bAtomizer[kMaxVehicleSlots], bStand[kMaxVehicleSlots];
  uint8_t bBalerFlap[kMaxVehicleSlots], static_rotation[kMaxVehicleSlots];
  int32_t iFront3PAttachment;
  float fStandValues[2][kMaxVehicleSlots];  // `attachment_stopka` words 3 and 4
  float _3P_Lift_Angle[2][kMaxVehicleSlots];
  int32_t iTrolleyAttachment;  // -1 none
  float rotate_cmd0_angle[kMaxVehicleSlots];
  int32_t rotate_cmd0_axis[kMaxVehicleSlots];  // 0 X, 1 Y, 2 Z
  float rotate_cmd1_first[kMaxVehicleSlots];
  float rotate_cmd3_first[kMaxVehicleSlots], rotate_cmd3_third[kMaxVehicleSlots];
  int32_t rotate_cmd3_axis[kMaxVehicleSlots];
  float rotate_cmd4_first[kMaxVehicleSlots], rotate_cmd4_second[kMaxVehicleSlots];
  float rotate_cmd4_fwd_first[kMaxVehicleSlots];
  float rotate_on_fill[kMaxVehicleSlots];
  float rotate_cmd4_fourth[kMaxVehicleSlots], rotate_cmd4_fifth[kMaxVehicleSlots];
  float rotate_cmd4_fwd_second[kMaxVehicleSlots], rotate_cmd4_fwd_third[kMaxVehicleSlots];
  float lift_cmd4_first[kMaxVehicleSlots], lift_cmd4_third[kMaxVehicleSlots], lift_cmd4_second[kMaxVehicleSlots];
  int32_t rotate_cmd4_axis[kMaxVehicleSlots];  // 0 Z, 1 Y, 2 X, or the number given
  float rotate_cmd1_second[kMaxVehicleSlots];

  // --- trolley, hitches, steering and mass ---
  MeshAtSocket trolley_hook, trolley_gate, trolley_piston_gate, trolley_piston_hook;
  char szTrolleyPistonMesh[4][256];  // `trolley_piston1` .. `trolley_piston4`
  char szTrolleyPistonSocket[64];
  uint8_t zaczep3p;  // rear three-point hitch of an implement
  char szZaczep3PSocket[64];
  char Zaczep3PGora[64], Zaczep3Pshaft[64];
  char z3p1[256], z3p2[256], z3p3[256], shaft1[256], shaft2[256], shaft1s[256], shaft2s[256];
  char piston1[256], piston2[256];
  uint8_t zaczep_front3p;
  char szZaczepFront3PSocket[64];
  char zaczep_front3p_pto[64], zaczep_front3p_gora[64];
  char front_shaft1[256], front_shaft2[256], front_shaft1s[256], front_shaft2s[256];
  char front_piston1[256], front_piston2[256];
  MeshAtSocket steering_wheel;
  float korekcja_kierownicy, mnoznik_obrotu_kierownicy, skala_kierowcy;
  float mnoznik_fizyki_x, mnoznik_fizyki_y, mnoznik_fizyki_z;  // chassis box
  float przesuniecie_fizyki_prawo, przesuniecie_fizyki_gora, przesuniecie_fizyki_przod;
  float Stiffness;
  float Mass;  // chassis mass, kg: a fifth of the script's value
  uint8_t player_can_drive;
  uint8_t przyczepa;  // towed: a trailer or an implement
  uint8_t Zaczep_do_hak_gorny;
  char szZaczepPrefab[256];  // `zaczep`: the drawbar (thill) and its sockets
  char szZaczepHitchSocket[64], szZaczepTrailerSocket[64], szZaczepTractorSocket[64];
  HookSocket hak, hak_tyl, hak_gorny, hak_siewnik, hak_front;
  int32_t iCraneAttachment;  // the last `attachment_crane` slot
};

// One attachment slot: the entries of one index in the definition's
// per-slot arrays. An attachment line fills the slot of the current count;
// the modifier lines before it write into that same slot.
struct AttachmentSlot {
  char (&szMesh)[256];
  char (&szSocket)[64];
  int32_t& iParent;  // -1 the vehicle
  int32_t& iSecondIndex;
  RotateParams& rotate;
  uint8_t& bCrane0;
  uint8_t& bCrane;
  uint8_t& hide_if_empty;
  uint8_t& visible_when_attached;
  uint8_t& bRakeRotor;
  float& fRakeRotorSpeed;
  char (&szRakeRotorSocket)[32];
  uint8_t& frontloader;
  uint8_t& frontloader_ext;
  uint8_t& frontloader_base;
  uint8_t& bAlarmLamp;
  uint8_t& bPhysics;
  uint8_t& wobbly;
  uint8_t& bPhysicsFull;
  uint8_t& bMudguard;
  uint8_t& bStable;
  uint8_t& bZboze;
  uint8_t& bAtomizer;
  uint8_t& bStand;
  uint8_t& bBalerFlap;
  uint8_t& static_rotation;
  float& fStandValue3;
  float& fStandValue4;
  float& _3P_Lift_Angle_first;
  float& _3P_Lift_Angle_second;
  float& rotate_cmd0_angle;
  int32_t& rotate_cmd0_axis;
  float& rotate_cmd1_first;
  float& rotate_cmd1_second;
  float& rotate_cmd3_first;
  float& rotate_cmd3_third;
  int32_t& rotate_cmd3_axis;
  float& rotate_cmd4_first;
  float& rotate_cmd4_second;
  float& rotate_cmd4_fourth;
  float& rotate_cmd4_fifth;
  int32_t& rotate_cmd4_axis;
  float& rotate_cmd4_fwd_first;
  float& rotate_cmd4_fwd_second;
  float& rotate_cmd4_fwd_third;
  float& rotate_on_fill;
  float& lift_cmd4_first;
  float& lift_cmd4_second;
  float& lift_cmd4_third;
};

// The definition in use whose `prefab` is the name (any case), the first in
// table order; null for a null or empty name or when none matches.
VehicleDsc* GetVehicleDscByName(const char* name);
