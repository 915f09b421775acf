// The object action record: its defaults, storing and discarding, the
// conversions of the action keys, the camera group, bounded texts with their
// error tags, and the sector tables that take only their own slots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/action_params.h"
#include "tests/engine/world_file_fixture.h"

namespace {

// Drives the action record through small world files: LoadLight writes a light and the given
// action lines, loads the text and returns the record the loading left on that light. The tests
// then read the fields directly, and the log where input is refused. The record belongs to the
// light and is merely lent here. LoadLight deletes the objects before it loads, so a record must
// be checked before the next call, and its pointer reassigned afterwards.
class ActionRecord : public WorldFile {
 protected:
  // A world of one light with the given lines after it; the light's record
  // (null when it has none).
  const StrActionParams* LoadLight(std::initializer_list<std::string> lines) {
    // Removes the light of an earlier call, so that FirstLight finds the one loaded below.
    Engine.DeleteAllObjects();
    std::vector<std::string> all = {"light"};
    all.insert(all.end(), lines);
    std::string text;
    for (const std::string& line : all) text += line + "\r\n";
    // An EXPECT rather than an ASSERT, because gtest's fatal checks return without a value and
    // this function has to return a pointer.
    EXPECT_TRUE(LoadBytes(text));
    HOBJECT light = FirstLight();
    return light ? light->pActionParams.get() : nullptr;
  }
};

}  // namespace

// The 7 is a value the defaults do not hold. Reading 0 after the call proves that GetActionParams
// writes to the caller's record even when the object has none of its own.
TEST_F(ActionRecord, AnObjectWithoutActionLinesHasNoneAndReadsTheDefaults) {
  EXPECT_EQ(LoadLight({"name lamp"}), nullptr);
  StrActionParams p;
  p.nEnabled = 7;
  Engine.GetActionParams(FirstLight(), &p);
  EXPECT_EQ(p.nEnabled, 0);
  EXPECT_STREQ(p.szRespawnPhase0, "estimate");
  EXPECT_STREQ(p.szShootWeapon, "ColtM4");
  EXPECT_STREQ(p.szCharacterRunsToAnimation, "idzie");
  EXPECT_EQ(p.nRespawnCount, 1);
  EXPECT_EQ(p.nDoorB, 1);
  EXPECT_EQ(p.fDoorA, 80.0f);
  EXPECT_EQ(p.fKnobB, 45.0f);
  EXPECT_EQ(p.nShootA, 10);
  EXPECT_EQ(p.nShootB, 5);
  EXPECT_EQ(p.cameraPositioning.fZoomTarget, 1.0f);
  EXPECT_EQ(p.cameraPositioning.fValues[3], 6.0f);
  EXPECT_EQ(p.fConstantShakeParams[5], 1.0f);
  EXPECT_EQ(p.fShortShakeParams[6], 640.0f);
  EXPECT_EQ(p.fAmbientSoundVolume, 1.0f);
  EXPECT_EQ(p.fFadeToBlackRate, 1.0f);
  // The f suffix matters: 0.3 has no exact binary form, so comparing the float with a double 0.3
  // would fail.
  EXPECT_EQ(p.fMouseInertia, 0.3f);
  EXPECT_EQ(p.fCountdownTime, 60.0f);
}

// The record comes into being with action_general_opt, so line order decides what is kept. Here
// the move line comes first and leaves direction and distance at 0, while the rotation line after
// it stores its 45.
TEST_F(ActionRecord, KeysBeforeTheRecordIsEnabledAreLostAndDisablingDiscardsIt) {
  const StrActionParams* p = LoadLight({"action_moving 1 2 3 4 5", "action_general_opt 1 1", "action_rotation 0 45"});
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->nEnabled, 1);
  EXPECT_EQ(p->nUsable, 1);
  EXPECT_EQ(p->moveDirection.x, 0.0f);
  EXPECT_EQ(p->fMoveDistance, 0.0f);
  EXPECT_EQ(p->fRotationUp, 45.0f);
  // The leading 0 discards the record together with the text stored just before it. The second
  // word, 1, does not save it.
  EXPECT_EQ(LoadLight({"action_general_opt 1 1", "action_ifset x", "action_general_opt 0 1"}), nullptr);
}

// A key in another case is not recognised, so no record is made. In the second load
// world_general_properties ends the light's block, and the action key after it has no object to
// act on.
TEST_F(ActionRecord, KeysAreComparedWithCaseAndActOnlyOnAnOpenObject) {
  EXPECT_EQ(LoadLight({"ACTION_GENERAL_OPT 1 1", "Action_general_opt 1 1"}), nullptr);
  EXPECT_EQ(LoadLight({"world_general_properties", "action_general_opt 1 1"}), nullptr);
}

TEST_F(ActionRecord, ValuesWordsAndConversions) {
  // The enabling line must stand first, or the lines below it would be lost. Flags turn any
  // non-zero number into 1 (5, -1, 7, 3 and 2 here), whereas counts and amounts keep their value.
  const StrActionParams* p = LoadLight({
      "action_general_opt 5 -1",
      "action_console_print   Hello there, farmer  ",  // the whole value
      "action_knob_object knob left",                  // only the first word
      "action_camera_position_mesh 2 cam_post extra",
      "action_switch_light 7",
      "action_hide_icon_if_action_invalid 3",
      "action_respawn_params 5 2.9",
      "action_shoot_general 1 -3 8.7",
      "action_door 0 0 12.5",
      "action_render_params_states 1 0 1",
      "action_player_move_and_view_fades 1 0.5 2 x",
      "greenhouse_watering 1",
  });
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->nEnabled, 1) << "flags are stored as 0 or 1";
  EXPECT_EQ(p->nUsable, 1);
  // Spaces around the value are dropped, those inside it stay. A one-word key such as
  // action_knob_object stops at the first space instead, so "knob left" gives "knob".
  EXPECT_STREQ(p->szConsolePrint, "Hello there, farmer");
  EXPECT_STREQ(p->szKnobObject, "knob");
  EXPECT_EQ(p->bUseCameraPositioning, 1);
  EXPECT_STREQ(p->szCameraPositionObject, "cam_post");
  EXPECT_EQ(p->nSwitchLight, 1);
  EXPECT_EQ(p->bHideIconIfActionInvalid, 1);
  EXPECT_EQ(p->fRespawnTime, 5.0f);
  // Integers are cut, not rounded: 2.9 gives 2, and 8.7 below gives 8. The sign survives, as -3
  // shows.
  EXPECT_EQ(p->nRespawnCount, 2);
  EXPECT_EQ(p->nShoot, 1);
  EXPECT_EQ(p->nShootA, -3);
  EXPECT_EQ(p->nShootB, 8);
  // The default is 1, so this 0 really came from the line.
  EXPECT_EQ(p->nDoorB, 0);
  EXPECT_EQ(p->fDoorA, 12.5f);
  EXPECT_EQ(p->fDoorB, 0.0f) << "a missing word reads as 0";
  EXPECT_EQ(p->bRenderStates[0], 1);
  EXPECT_EQ(p->bRenderStates[1], 0);
  EXPECT_EQ(p->bRenderStates[2], 1);
  EXPECT_EQ(p->bFadeFromBlack, 1);
  EXPECT_EQ(p->fFadeFromBlackRate, 0.5f);
  EXPECT_EQ(p->bFadeToBlack, 1);
  // The word "x" is no number and reads as 0, which replaces the default rate of 1. A bad word
  // therefore does not leave the default standing.
  EXPECT_EQ(p->fFadeToBlackRate, 0.0f);
  EXPECT_EQ(p->bGreenhouseWatering, 1);
}

// The positioning line rewrites the whole camera group, including the motion blur it has no word
// for. The blur set by the line before it is therefore reset to 0, and a world file has to put the
// blur line second.
TEST_F(ActionRecord, TheCameraGroupIsWrittenWholeSoItsMotionBlurComesAfterIt) {
  const StrActionParams* p = LoadLight({"action_general_opt 1 0", "action_camera1_positioning_motion_blur 1",
                                        "action_camera_positioning 1 2.5 0.5 3 4 5 6 1"});
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->cameraPositioning.bMotionBlur, 0);
  EXPECT_EQ(p->cameraPositioning.bUse, 1);
  EXPECT_EQ(p->cameraPositioning.fZoomTarget, 2.5f);
  EXPECT_EQ(p->cameraPositioning.fZoomRate, 0.5f);
  // After the use flag, zoom target and zoom rate, words four to seven (3 4 5 6) fill fValues[0]
  // to fValues[3], and the eighth sets bFlag.
  EXPECT_EQ(p->cameraPositioning.fValues[0], 3.0f);
  EXPECT_EQ(p->cameraPositioning.fValues[3], 6.0f);
  EXPECT_EQ(p->cameraPositioning.bFlag, 1);
  // The same two keys in the working order. The positioning line carries a single word, so the
  // words it lacks are stored as 0 and the zoom target loses its default of 1.
  p = LoadLight({"action_general_opt 1 0", "action_camera_positioning 1", "action_camera1_positioning_motion_blur 1"});
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->cameraPositioning.bMotionBlur, 1);
  EXPECT_EQ(p->cameraPositioning.fZoomTarget, 0.0f);
}

// A text that is too long is refused whole, never cut to fit. The limit differs from field to
// field, so each row carries its own, and both sides of that limit are tried.
TEST_F(ActionRecord, TextsAtTheirLimitAreLeftEmptyAndLoggedWithTheirTag) {
  using Field = const char* (*)(const StrActionParams&);
  struct Case {
    std::string key;
    size_t limit;  // the field holds texts shorter than this
    // The name expected in the log, which need not equal the key: action_knob_object reports
    // itself as action_knob_prefab. A renamed key must not change its tag by accident.
    std::string tag;
    // Lambdas without captures convert to this plain function pointer, so one loop can read a
    // different member for each row.
    Field field;
  } cases[] = {
      {"action_ifset", 32, "", [](const StrActionParams& p) -> const char* { return p.szIfSet; }},
      {"action_sounds_activate", 256, "sound activate",
       [](const StrActionParams& p) -> const char* { return p.szSoundActivate; }},
      {"action_knob_object", 31, "action_knob_prefab",
       [](const StrActionParams& p) -> const char* { return p.szKnobObject; }},
      {"action_set_anim_for_object_name", 63, "set_anim_for_object_name",
       [](const StrActionParams& p) -> const char* { return p.szSetAnimForObject; }},
      {"action_shoot_weapon", 31, "action_shoot_weapon",
       [](const StrActionParams& p) -> const char* { return p.szShootWeapon; }},
      {"action_sound_ambient_sound", 254, "action_sound_ambient_sound",
       [](const StrActionParams& p) -> const char* { return p.szAmbientSound; }},
      {"action_respawn_force_skinmesh", 255, "action_respawn_force_skinmesh",
       [](const StrActionParams& p) -> const char* { return p.szRespawnForceSkinmesh; }},
  };
  for (const Case& c : cases) {
    // The longest text that fits is kept; one more character empties the field.
    const StrActionParams* p = LoadLight({"action_general_opt 1 0", c.key + " " + std::string(c.limit - 1, 'a')});
    ASSERT_NE(p, nullptr) << c.key;
    // Both sides become std::string so that the characters are compared; two char pointers would
    // be compared by address.
    EXPECT_EQ(std::string(c.field(*p)), std::string(c.limit - 1, 'a')) << c.key;
    // Has to be checked before the overlong load below, which logs this very tag.
    EXPECT_FALSE(LoggedTooLong(c.tag)) << c.key;
    p = LoadLight({"action_general_opt 1 0", c.key + " " + std::string(c.limit, 'a')});
    ASSERT_NE(p, nullptr) << c.key;
    // For action_shoot_weapon, 30 characters are kept and 31 leave the field empty. The default
    // "ColtM4" does not come back either.
    EXPECT_STREQ(c.field(*p), "") << c.key;
    EXPECT_TRUE(LoggedTooLong(c.tag)) << c.key;
  }
}

// Each line names a slot and then a value, and valid slots run from 0 to 31. The lines try both
// ends, 0 and 31, and the first numbers beyond them, 32 and -1.
TEST_F(ActionRecord, SectorTablesTakeOnlyTheirOwnSlots) {
  const StrActionParams* p = LoadLight({"action_general_opt 1 0", "action_render_params_show_sectors 0 3",
                                        "action_render_params_show_sectors 31 9", "action_render_params_show_sectors 32 5",
                                        "action_render_params_hide_sectors -1 6", "action_render_params_hide_sectors 2 6",
                                        "action_render_params_hide_sectors 99999999999 1"});
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->nShowSectors[0], 3);
  EXPECT_EQ(p->nShowSectors[31], 9);
  EXPECT_EQ(p->nHideSectors[2], 6);
  // Slot 0 is still 0, so the refused slots were not pulled into the table's range and written
  // there.
  EXPECT_EQ(p->nHideSectors[0], 0);
  EXPECT_TRUE(Logged("action_render_params_show_sectors: ignored, sector slot outside 0..31: 32"));
  EXPECT_TRUE(Logged("action_render_params_hide_sectors: ignored, sector slot outside 0..31: -1"));
  // 99999999999 does not fit 32 bits and is held at the largest signed value, 2147483647. That is
  // still outside the table, so the number is refused rather than wrapping round to a valid slot.
  EXPECT_TRUE(Logged("action_render_params_hide_sectors: ignored, sector slot outside 0..31: 2147483647"));
}

// An action key belongs to the object line before it, so the enabling line is repeated after each
// of the four objects.
TEST_F(ActionRecord, EveryKindOfObjectTakesActionKeys) {
  ASSERT_TRUE(Load({"mesh meshes\\box.x", "action_general_opt 1 0", "skinmesh models\\farmer.x",
                    "action_general_opt 1 0", "light", "action_general_opt 1 0", "projector", "action_general_opt 1 0"}));
  // Each kind has its own slot range, and the first object of a kind lands on that range's first
  // slot.
  for (int32_t slot : {FIRST_MESH_SLOT, FIRST_SKINNED_SLOT, FIRST_LIGHT_SLOT, FIRST_PROJECTOR_SLOT}) {
    ASSERT_NE(Slot(slot), nullptr) << slot;
    EXPECT_NE(Slot(slot)->pActionParams, nullptr) << slot;
  }
}
