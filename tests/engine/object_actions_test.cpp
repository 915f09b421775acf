// The object action executor: the two-state toggle, the conditions of a run
// and what the player's look handling is told, the straight movement and
// the rotation over the frames, hand-overs at once and delayed, the render
// settings and the time speed, sounds, variables, lights, teleports,
// animations, scripts, pushes, the world change, the camera at another
// object and its zoom, and sectors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "audio/sound_mgr.h"
#include "engine/mouse.h"
#include "engine/action_params.h"
#include "engine/core/console.h"
#include "engine/core/settings.h"
#include "engine/engine_object.h"
#include "people/game_ai.h"
#include "player/player.h"
#include "render/camera.h"
#include "render/fx.h"
#include "render/skin_mesh.h"
#include "tests/engine/object_fixture.h"
#include "tests/support/x_meshes.h"
#include "ui/panel.h"
#include "world/greenhouse.h"

namespace {

// A quarter of a second is exact in binary, so sums of frame times carry no rounding: 2 seconds
// are exactly 8 updates.
constexpr float kFrame = 0.25f;

// Matches a whole console line, exactly, counting back from age 0, the newest. A negative result
// only means that the line is not among the last kLines.
bool Logged(const std::string& text) {
  for (int age = 0; age < EConsole::kLines; ++age)
    if (text == Console.GetLine(age)) return true;
  return false;
}

float Variable(const char* name) {
  // Starts at a value that no test expects, so a lookup that leaves it untouched fails the
  // comparison instead of passing as 0.
  float value = -1.0f;
  Console.GetVariable(name, value);
  return value;
}

}  // namespace

// Tests make a named object, give it an action record and start it with RunAction. They then call
// UpdateActionMotion themselves instead of running game frames, so time passes for an action only
// in those calls, one kFrame each.
class ObjectActions : public ObjectTable {
 protected:
  void SetUp() override {
    ObjectTable::SetUp();
    EngineObject.m_fFrameTime = kFrame;
    // Well away from the objects, which stand near the origin. The lift test moves the player back
    // to see the warp flag raised.
    Player.m_vPosition = {0.0f, 0.0f, -100.0f};
  }
  // The name matters as much as the handle: hand-overs, teleports, pushes, animations and the
  // camera find their object by name.
  HOBJECT Mesh(const char* name, const math::Float3& at = {}) {
    HOBJECT o = Add(OBJ_MESH);
    Engine.SetObjectName(o, name);
    Engine.SetObjectPosition(o, at, false);
    return o;
  }
  // An enabled, usable action with the fields the test fills.
  static StrActionParams& Give(HOBJECT o, const std::function<void(StrActionParams&)>& fill = {}) {
    StrActionParams params;
    // Set before the fill, so that a test can clear either of them again.
    params.nEnabled = 1;
    params.nUsable = 1;
    // The default fill is an empty std::function, and calling one throws.
    if (fill) fill(params);
    Engine.SetActionParams(o, params);
    return *o->pActionParams;
  }
  // Motion updates of one frame each for the seconds.
  static void Play(HOBJECT o, float seconds) {
    // The small tolerance keeps rounding from adding an update: 0.5 seconds give t = 0 and 0.25,
    // so two updates. The loop does not look at bActionRunning, because a delayed hand-over still
    // counts down after the motion has ended.
    for (float t = 0.0f; t < seconds - 1e-4f; t += kFrame) EngineObject.UpdateActionMotion(o);
  }
  // A run and its motion until it has ended.
  static void RunToEnd(HOBJECT o) {
    // Mode 0, so an object that is not usable runs too. If the run is refused and none is under
    // way, the loop below does nothing.
    EngineObject.RunAction(o, 0);
    // The guard ends the loop after 1000 updates, 250 seconds of motion, so an action that never
    // finishes fails its test instead of hanging it.
    for (int guard = 0; o->bActionRunning && guard < 1000; ++guard) EngineObject.UpdateActionMotion(o);
  }
};

// --- the toggle and its conditions ---

TEST_F(ObjectActions, AnActionWithoutMotionFlipsItsStateAtTheFirstMotionUpdate) {
  HOBJECT o = Mesh("switch");
  Give(o);
  for (uint8_t expected : {1, 0, 1}) {
    EngineObject.RunAction(o, 1);
    EXPECT_TRUE(o->bActionRunning);
    EXPECT_NE(o->bActionAtDestination, expected) << "the state flips only when the motion ends";
    EngineObject.RunAction(o, 1);  // refused while running
    EngineObject.UpdateActionMotion(o);
    EXPECT_FALSE(o->bActionRunning);
    EXPECT_EQ(o->bActionAtDestination, expected);
  }
  // Unlike bActionRunning, this flag stays set after the run ends, so other tests use it to see
  // that an action was started at all.
  EXPECT_TRUE(o->bActionDone);
}

TEST_F(ObjectActions, ConditionsRefuseARunAndTellTheLookHandling) {
  struct Case {
    const char* what;
    std::function<void(StrActionParams&)> fill;
    // 1 when a run would be accepted, 2 when a condition fails, 0 when the object offers no
    // action. The hide-icon flag turns a 2 into a 0.
    int canRun;       // what the look handling is told
    bool runsMode1;   // on the player's behalf
    // Mode 0 passes over nUsable only. The variable conditions and the wait hold in both modes, so
    // the "not usable" row is the one where the two columns differ.
    bool runsMode0;   // by name, a door or a hand-over
  };
  // Makes the if-not-set row fail its condition. "key_found" is left unset for the if-set rows,
  // and the last row relies on a new object having waited less than 5 seconds.
  SetAIVariable("blocked");
  const Case cases[] = {
      {"plain", {}, 1, true, true},
      {"not usable", [](StrActionParams& p) { p.nUsable = 0; }, 0, false, true},
      {"ifset unset", [](StrActionParams& p) { std::strcpy(p.szIfSet, "key_found"); }, 2, false, false},
      {"ifset unset, icon hidden",
       [](StrActionParams& p) {
         std::strcpy(p.szIfSet, "key_found");
         p.bHideIconIfActionInvalid = 1;
       },
       0, false, false},
      {"if-not-set set", [](StrActionParams& p) { std::strcpy(p.szIfNotSet, "blocked"); }, 2, false, false},
      {"next run after 5", [](StrActionParams& p) { p.fNextRunAfter = 5.0f; }, 2, false, false},
  };
  for (const Case& c : cases) {
    for (int mode : {1, 0}) {
      // A new object for each mode, because bActionDone stays set after a run and would hide a
      // refusal in the next one.
      HOBJECT o = Mesh("lever");
      Give(o, c.fill);
      EXPECT_EQ(EngineObject.CanRunAction(o), c.canRun) << c.what;
      EngineObject.RunAction(o, mode);
      EXPECT_EQ(o->bActionDone, mode == 1 ? c.runsMode1 : c.runsMode0) << c.what << ", mode " << mode;
      // Holds for the accepted runs as well: without a motion update, no run reaches its end.
      EXPECT_EQ(o->bActionAtDestination, 0) << c.what;
      Engine.DeleteObject(o);
    }
  }
  EXPECT_EQ(EngineObject.CanRunAction(nullptr), 0);
  EXPECT_EQ(EngineObject.CanRunAction(Mesh("bare")), 0) << "no record";
}

TEST_F(ObjectActions, ARunWithinTheWaitIsRefusedAndARunOnceActionRunsOnce) {
  HOBJECT o = Mesh("pump");
  Give(o, [](StrActionParams& p) { p.fNextRunAfter = 5.0f; });
  // The waiting time is set by hand. A wait exactly as long as fNextRunAfter is enough, so 5.0
  // passes and 4.9 is refused.
  o->fSinceLastAction = 5.0f;
  RunToEnd(o);
  EXPECT_EQ(o->bActionAtDestination, 1);
  o->fSinceLastAction = 4.9f;
  EXPECT_EQ(EngineObject.CanRunAction(o), 2);
  g_Settings.Debug = 1;
  EngineObject.RunAction(o, 1);
  EXPECT_FALSE(o->bActionRunning);
  EXPECT_TRUE(Logged("Timeof od ost. uruchomienia: 4.900000; wymagany: 5.000000"));
  o->fSinceLastAction = 5.0f;
  EXPECT_EQ(EngineObject.CanRunAction(o), 1);

  HOBJECT once = Mesh("once");
  Give(once, [](StrActionParams& p) { p.nRunOnce = 1; });
  RunToEnd(once);
  // A spent run-once action reports 0, not 2, and mode 0 does not get past it, although it gets
  // past nUsable.
  EXPECT_EQ(EngineObject.CanRunAction(once), 0);
  EngineObject.RunAction(once, 0);
  EXPECT_FALSE(once->bActionRunning);
}

TEST_F(ObjectActions, RefusedRunsWriteTheirLinesOnlyWithDebug) {
  HOBJECT o = Mesh("gate");
  Give(o, [](StrActionParams& p) {
    std::strcpy(p.szIfSet, "gate_unlocked");
    std::strcpy(p.szIfNotSet, "gate_jammed");
  });
  EngineObject.RunAction(o, 0);
  EXPECT_FALSE(Logged("Jest ActionIf gate_unlocked a zmienna nie ustawiona, wychodze!"));
  g_Settings.Debug = 1;
  EngineObject.RunAction(o, 0);
  EXPECT_STREQ(Console.GetLine(0), "Jest ActionIf gate_unlocked a zmienna nie ustawiona, wychodze!");
  // With both variables set, the first condition holds and the second one refuses the run. Only
  // with gate_unlocked set and gate_jammed unset does the action start.
  SetAIVariable("gate_unlocked");
  SetAIVariable("gate_jammed");
  EngineObject.RunAction(o, 0);
  EXPECT_STREQ(Console.GetLine(0), "Jest ActionIfNot gate_jammed a zmienna ustawiona, wychodze!");
  UnsetAIVariable("gate_jammed");
  EngineObject.RunAction(o, 0);
  // Searched for in the whole console, because the closing line checked next is written after it.
  EXPECT_TRUE(Logged("gate w srodku, uruchamiam akcje"));
  EXPECT_STREQ(Console.GetLine(0), "gate - wychodze z uruchomienia akcji OK.");
}

// --- motion ---

TEST_F(ObjectActions, StraightMovementRisesOverItsDistanceAndSinksBackOnTheNextRun) {
  HOBJECT o = Mesh("lift", {5.0f, 1.0f, 0.0f});
  Give(o, [](StrActionParams& p) {
    // Not of unit length on purpose: used as it stands, it would bring the lift to 1 + 2 × 2 = 5
    // after two seconds instead of 3.
    p.moveDirection = {0.0f, 2.0f, 0.0f};
    p.fMoveSpeed = 1.0f;
    p.fMoveDistance = 4.0f;
  });
  Player.m_vPosition = {0.0f, 0.0f, 0.0f};
  EngineObject.RunAction(o, 1);
  Play(o, 2.0f);
  EXPECT_NEAR(o->position.y, 3.0f, 1e-4f) << "one unit a second along the normalised direction";
  EXPECT_TRUE(o->bActionRunning);
  EXPECT_TRUE(Player.m_bWarpPending) << "the player may stand on it";
  Play(o, 2.0f);
  EXPECT_NEAR(o->position.y, 5.0f, 1e-4f);
  EXPECT_EQ(o->bActionAtDestination, 1);
  EXPECT_FALSE(o->bActionRunning);
  EXPECT_EQ(o->startPosition.y, 1.0f) << "the start position is the base of the movement";

  // The second run goes back over the same 4 units: 5 - 3 = 2 after three seconds, then the start
  // height. That end is compared exactly, since a leftover error would add up over repeated runs.
  EngineObject.RunAction(o, 1);
  Play(o, 3.0f);
  EXPECT_NEAR(o->position.y, 2.0f, 1e-4f);
  Play(o, 1.0f);
  EXPECT_EQ(o->position.y, 1.0f);
  EXPECT_EQ(o->bActionAtDestination, 0);
  EXPECT_FALSE(o->bActionRunning);
}

// The up rotation turns fActionAngles.z; the forward and right ones turn x and y, as the next test
// shows. At 45 degrees a second, 90 degrees take 8 updates.
TEST_F(ObjectActions, RotationTurnsToItsLimitAndBack) {
  HOBJECT o = Mesh("wicket");
  Give(o, [](StrActionParams& p) {
    p.fRotationUp = 90.0f;
    p.fRotationSpeed = 45.0f;
  });
  EngineObject.RunAction(o, 1);
  Play(o, 1.0f);
  EXPECT_NEAR(o->fActionAngles.z, 45.0f, 1e-3f);
  Play(o, 1.0f);
  EXPECT_EQ(o->fActionAngles.z, 90.0f);
  EXPECT_EQ(o->fActionAngles.x, 0.0f);
  EXPECT_EQ(o->bActionAtDestination, 1);
  // The object's drawn orientation follows: forward (0, 0, 1) turned a
  // quarter about up.
  EXPECT_NEAR(std::fabs(o->finalOrientation.forward.x), 1.0f, 1e-4f);
  // Only the size of forward.x is checked above, so the test does not fix which way a positive
  // angle turns.
  EXPECT_NEAR(o->finalOrientation.forward.z, 0.0f, 1e-4f);

  EngineObject.RunAction(o, 1);
  Play(o, 2.0f);
  EXPECT_EQ(o->fActionAngles.z, 0.0f);
  EXPECT_EQ(o->bActionAtDestination, 0);
  EXPECT_NEAR(o->finalOrientation.forward.z, 1.0f, 1e-4f);
}

TEST_F(ObjectActions, RotationStepsGrowWithTheAccelerationAndNegativeLimitsTurnDown) {
  HOBJECT o = Mesh("hatch");
  Give(o, [](StrActionParams& p) {
    p.fRotationForward = -30.0f;
    p.fRotationRight = 200.0f;
    p.fRotationAcceleration = 40.0f;
  });
  EngineObject.RunAction(o, 1);
  Play(o, 0.5f);
  // Steps of 0.25 × 40 × run time: 2.5, then 5.
  EXPECT_NEAR(o->fActionAngles.x, -7.5f, 1e-4f);
  EXPECT_NEAR(o->fActionAngles.y, 7.5f, 1e-4f);
  // Four more updates with steps of 7.5, 10, 12.5 and 15. The x angle would pass -30 at the third
  // (-37.5) and is held there, while y is only at 52.5 of 200, so the action still runs.
  Play(o, 1.0f);
  EXPECT_EQ(o->fActionAngles.x, -30.0f) << "stops at its limit while the other axis turns on";
  EXPECT_TRUE(o->bActionRunning);
}

// --- hand-overs ---

TEST_F(ObjectActions, ADelayedHandOverRunsTheOtherActionAfterItsDelay) {
  HOBJECT button = Mesh("button");
  HOBJECT lamp = Mesh("lamp");
  Give(button, [](StrActionParams& p) {
    std::strcpy(p.szGiveActionTo, "lamp");
    p.fGiveActionDelay = 2.0f;
  });
  Give(lamp, [](StrActionParams& p) { p.nUsable = 0; });  // a hand-over runs in mode 0
  EngineObject.RunAction(button, 1);
  EXPECT_TRUE(button->bGivePending);
  // Seven updates make 1.75 of the 2 seconds; the eighth, below, fires the lamp. The button's own
  // motion ended at the first of them, so UpdateActionMotion has to be called for an object as
  // long as bGivePending is set.
  Play(button, 1.75f);
  EXPECT_FALSE(lamp->bActionDone);
  EXPECT_FALSE(button->bActionRunning) << "the hand-over waits on its own";
  Play(button, 0.25f);
  EXPECT_TRUE(lamp->bActionDone);
  EXPECT_FALSE(button->bGivePending);
}

TEST_F(ObjectActions, AHandOverAtOnceRunsTheOtherActionInTheSameRun) {
  HOBJECT left = Mesh("door_left");
  HOBJECT right = Mesh("door_right");
  // Two wings that open each other: each runs once, nothing recurses.
  Give(left, [](StrActionParams& p) { std::strcpy(p.szGiveActionTo, "door_right"); });
  Give(right, [](StrActionParams& p) { std::strcpy(p.szGiveActionTo, "door_left"); });
  // The right wing hands the action straight back. A running action refuses a new run, so the left
  // wing has to count as running before it hands over, or the two would call each other without
  // end.
  EngineObject.RunAction(left, 1);
  EXPECT_TRUE(left->bActionRunning);
  EXPECT_TRUE(right->bActionRunning);
  EngineObject.UpdateActionMotion(left);
  EngineObject.UpdateActionMotion(right);
  EXPECT_EQ(left->bActionAtDestination, 1);
  EXPECT_EQ(right->bActionAtDestination, 1);
}

TEST_F(ObjectActions, FiringByNameTakesMeshesLightsAndSkinnedObjectsOnly) {
  // It has a name and an enabled action, so only its type can be why it is not found.
  HOBJECT spot = Add(OBJ_PROJECTOR);
  Engine.SetObjectName(spot, "spot");
  Give(spot);
  g_Settings.Debug = 1;
  Engine.FireObjectAction("spot");
  EXPECT_FALSE(spot->bActionDone);
  EXPECT_STREQ(Console.GetLine(0), "EEngine chce akcje, ale nie znaleziono obiektu spot");
  HOBJECT lamp = Add(OBJ_LIGHT);
  Engine.SetObjectName(lamp, "lamp");
  Give(lamp);
  Engine.FireObjectAction("lamp");
  EXPECT_TRUE(lamp->bActionDone);
  EXPECT_TRUE(Logged("EEngine: Odpalam akcje na lamp"));
}

// --- what a run applies ---

TEST_F(ObjectActions, VariablesSoundsAndEffectsComeFromTheStateTheRunStartsIn) {
  StartSound({"sfx\\open.wav", "sfx\\close.wav"});
  HOBJECT o = Mesh("barn_door", {3.0f, 0.0f, 4.0f});
  // The Default fields apply to a run that starts in state 0, the Dest fields to one that starts
  // at the destination. The first run therefore sets door_open and clears door_shut, and the
  // second undoes both.
  Give(o, [](StrActionParams& p) {
    std::strcpy(p.szDefaultSet, "door_open");
    std::strcpy(p.szDefaultUnset, "door_shut");
    std::strcpy(p.szDestSet, "door_shut");
    std::strcpy(p.szDestUnset, "door_open");
    std::strcpy(p.szSoundActivate, "sfx\\open.wav");
    std::strcpy(p.szSoundDeactivate, "sfx\\close.wav");
    p.fSoundRange = 30.0f;
    std::strcpy(p.szDefaultSetFX, "dust");
    // Both effect names are Default fields, yet this one is applied by the second run, which
    // starts at the destination.
    std::strcpy(p.szDefaultUnsetFX, "smoke");
  });
  SetAIVariable("door_shut");
  RunToEnd(o);
  EXPECT_TRUE(IsAIVariableSet("door_open"));
  EXPECT_FALSE(IsAIVariableSet("door_shut"));
  ASSERT_NE(SoundMgr.m_pFirstSound, nullptr);
  EXPECT_STREQ(SoundMgr.m_pFirstSound->szName, "sfx\\open.wav");
  EXPECT_TRUE(SoundMgr.m_pFirstSound->bOneShot);
  EXPECT_EQ(SoundMgr.m_pFirstSound->fMaxDistance, 30.0f);
  EXPECT_EQ(SoundMgr.m_pFirstSound->position.z, 4.0f);
  EXPECT_STREQ(o->szEffectName.get(), "dust");
  RunToEnd(o);
  EXPECT_FALSE(IsAIVariableSet("door_open"));
  EXPECT_TRUE(IsAIVariableSet("door_shut"));
  // New sounds go to the head of the list, so the first entry is now the closing sound although
  // both are still counted.
  EXPECT_STREQ(SoundMgr.m_pFirstSound->szName, "sfx\\close.wav");
  EXPECT_EQ(CountSounds(), 2);
  EXPECT_STREQ(o->szEffectName.get(), "smoke");
}

TEST_F(ObjectActions, TheTimeSpeedAndTheFarDistanceHaveTheirFloors) {
  struct Case {
    float speed;
    float expectedSpeed;
    float farZ;
    uint8_t useRenderParams;
    float expectedFar;
  };
  // A speed of 0.005 or 0 leaves the 1.0 set before the run. A far distance of 50 is raised to 90,
  // and 400 passes unchanged.
  const Case cases[] = {
      {0.005f, 1.0f, 50.0f, 1, 90.0f},
      {2.0f, 2.0f, 400.0f, 1, 400.0f},
      {0.5f, 0.5f, 50.0f, 0, 1024.0f},  // render settings apply only with their flag
      {0.0f, 1.0f, 0.0f, 1, 1024.0f},   // 0 leaves the far distance
  };
  for (const Case& c : cases) {
    g_Settings.GlobalTimeSpeed = 1.0f;
    Camera.m_fFar = 1024.0f;
    HOBJECT o = Mesh("clock");
    Give(o, [&c](StrActionParams& p) {
      p.fGlobalTimeSpeed = c.speed;
      p.fRenderFarZ = c.farZ;
      p.bUseRenderParams = c.useRenderParams;
    });
    EngineObject.RunAction(o, 0);
    EXPECT_EQ(g_Settings.GlobalTimeSpeed, c.expectedSpeed) << c.speed;
    // The loop resets only the setting, so after a speed that was not taken the console variable
    // may still hold the value of an earlier row.
    if (c.expectedSpeed != 1.0f) {
      EXPECT_EQ(Variable("GlobalTimeSpeed"), c.expectedSpeed);
    }
    EXPECT_EQ(Camera.m_fFar, c.expectedFar) << c.farZ;
    Engine.DeleteObject(o);
  }
}

TEST_F(ObjectActions, RenderStatesSwitchTheDrawingOfLitObjectsOffBeforeOn) {
  HOBJECT o = Mesh("cellar");
  Give(o, [](StrActionParams& p) {
    p.bUseRenderParams = 1;
    p.bRenderStates[0] = 1;  // sky-lit on
    // Both sky-lit switches are set in one record. Were "off" applied last, the objects would end
    // up hidden and the variable would be 0.
    p.bRenderStates[1] = 1;  // sky-lit off
    p.bRenderStates[3] = 1;  // ambient-lit off
  });
  g_Settings.Debug = 1;
  EngineObject.RunAction(o, 0);
  EXPECT_EQ(Variable("DrawSkylightLitObjects"), 1.0f) << "off, then on";
  EXPECT_EQ(Variable("DrawAmbientLitObjects"), 0.0f);
  // The line for the ambient-lit switch says Shadowcasted, and the two sky-lit lines differ in the
  // case of one letter. Logged compares exactly, so the spelling has to stay as it is.
  EXPECT_TRUE(Logged("cellar wylacza render obiektow Shadowcasted"));
  EXPECT_TRUE(Logged("cellar wylacza render obiektow SkyLight"));
  EXPECT_TRUE(Logged("cellar wlacza render obiektow Skylight"));
}

TEST_F(ObjectActions, LightsAndBlinkingToggle) {
  HOBJECT lamp = Add(OBJ_LIGHT);
  Give(lamp, [](StrActionParams& p) {
    p.nSwitchLight = 1;
    p.nSwitchBlinking = 1;
  });
  StrBlinkParams blink;
  blink.bOn = true;
  Engine.SetObjectBlinking(lamp, &blink);
  // Caught at a dim moment of the blinking: the current power is 0.2 and the full power to return
  // to is 1.5.
  lamp->fPower = 0.2f;
  lamp->fSavedPower = 1.5f;
  strFXInstance glow;
  glow.m_dwColor = 0x40FF0000;
  lamp->pFXInstance = &glow;
  // The light's starting state is not assumed, only that the run changes it.
  const bool wasOn = lamp->bLightOn;
  RunToEnd(lamp);
  EXPECT_NE(lamp->bLightOn, wasOn);
  EXPECT_FALSE(lamp->pBlink->bOn);
  EXPECT_EQ(lamp->fPower, 1.5f) << "the blinking ends at full power";
  EXPECT_EQ(glow.m_dwColor, 0xFFFFFFFFu);
  // The effect instance is a local of this test, so the object must let go of it before it goes
  // out of scope.
  lamp->pFXInstance = nullptr;

  HOBJECT box = Mesh("box");
  Give(box, [](StrActionParams& p) { p.nSwitchLight = 1; });
  RunToEnd(box);
  EXPECT_FALSE(box->bLightOn) << "only lights and projectors have a light";
}

TEST_F(ObjectActions, TeleportsBringAnObjectOrThePlayerHere) {
  HOBJECT pad = Mesh("pad", {7.0f, 1.0f, -2.0f});
  Engine.SetObjectOrientation(pad, Orientation::LookAlong({-1.0f, 0.0f, 1.0f}));
  HOBJECT crate = Mesh("crate", {50.0f, 0.0f, 50.0f});
  Give(pad, [](StrActionParams& p) {
    std::strcpy(p.szTeleportObjectHere, "crate");
    p.nTeleportWithMyRotation = 1;
    p.nTeleportPlayerHere = 1;
  });
  EngineObject.RunAction(pad, 0);
  EXPECT_EQ(crate->position.x, 7.0f);
  // The start position moves along with the object. It is the base of a movement, so with the old
  // one a later run would begin from where the crate used to stand.
  EXPECT_EQ(crate->startPosition.z, -2.0f);
  EXPECT_NEAR(crate->orientation.forward.x, pad->orientation.forward.x, 1e-6f);
  EXPECT_EQ(Player.m_vPosition.x, 7.0f);
  EXPECT_TRUE(Player.m_bWarpPending);
  // The yaw is atan2(x, z) of the pad's direction: atan2(-1, 1) = -π/4 = -0.785398.
  EXPECT_NEAR(Mouse.m_State.yaw, -0.785398, 1e-5) << "facing -x and +z";
  EXPECT_NEAR(Camera.m_vForward.x, pad->orientation.forward.x, 1e-6f);

  HOBJECT gone = Mesh("gone");
  Give(gone, [](StrActionParams& p) { std::strcpy(p.szTeleportObjectHere, "nobody"); });
  g_Settings.Debug = 1;
  EngineObject.RunAction(gone, 0);
  EXPECT_TRUE(Logged("Nie ma obiektu do teleportacji!"));
}

TEST_F(ObjectActions, AnimationsAreSetOnSkinnedObjectsOnly) {
  for (const char* name : {"wave", "dance"})
    game.Write(std::string("prefabs/models/animations/") + name + ".x", testing_support::NeckTurnAnimationX(name));
  // Reads the animation files, so they have to be written before this call.
  SkinMeshMgr.ReadAllAnims();
  HOBJECT farmer = Add(OBJ_SKINNED);
  ASSERT_NE(farmer, nullptr);
  ASSERT_NE(farmer->pSkinMesh, nullptr);
  Engine.SetObjectName(farmer, "farmer");
  Give(farmer, [](StrActionParams& p) {
    std::strcpy(p.szDefaultSetAnimation, "wave");
    p.nDefaultAnimationLoop = 1;
  });
  EngineObject.RunAction(farmer, 0);
  ASSERT_NE(farmer->pSkinMesh->GetCurrentAnimation(), nullptr);
  EXPECT_STREQ(farmer->pSkinMesh->GetCurrentAnimation()->szName, "wave");
  EXPECT_TRUE(farmer->pSkinMesh->IsLooping());

  struct Case {
    const char* target;
    const char* line;
  };
  Mesh("scarecrow");
  // The two failing rows come first, so that the farmer still has his looping "wave" when the last
  // row replaces it. Their lines appear without Debug being switched on here.
  const Case cases[] = {{"nobody", "SetAnimFor nobody nie ma obiektu!"},
                        {"scarecrow", "SetAnimFor scarecrow - obiekt nie jest skinmeshem!"},
                        {"farmer", nullptr}};
  for (const Case& c : cases) {
    HOBJECT bell = Mesh("bell");
    Give(bell, [&c](StrActionParams& p) {
      std::strcpy(p.szSetAnimForObject, c.target);
      std::strcpy(p.szSetAnimForAnimation, "dance");
    });
    EngineObject.RunAction(bell, 0);
    if (c.line) {
      EXPECT_STREQ(Console.GetLine(0), c.line);
    }
    Engine.DeleteObject(bell);
  }
  EXPECT_STREQ(farmer->pSkinMesh->GetCurrentAnimation()->szName, "dance");
  // Setting an animation for another object plays it once: the looping of the "wave" it replaces
  // is not carried over.
  EXPECT_FALSE(farmer->pSkinMesh->IsLooping());
}

TEST_F(ObjectActions, ScriptsPrintsAndTheWorldChange) {
  game.Write("scripts/night.cfg", "GlobalTimeSpeed 0.25\n");
  HOBJECT o = Mesh("signpost");
  Give(o, [](StrActionParams& p) {
    std::strcpy(p.szConsolePrint, "The road is closed");
    std::strcpy(p.szRunScript, "scripts\\night.cfg");
    std::strcpy(p.szStartWorld, "maps\\town.map");
  });
  EngineObject.RunAction(o, 0);
  EXPECT_TRUE(Logged("The road is closed"));
  // The script has already run when RunAction returns, whereas the world change is seen here only
  // as a name stored in the engine.
  EXPECT_EQ(g_Settings.GlobalTimeSpeed, 0.25f);
  EXPECT_STREQ(Engine.m_szWorldToStart, "maps\\town.map");
}

TEST_F(ObjectActions, APushFindsItsObjectOrSaysWhoIsMissing) {
  HOBJECT o = Mesh("boot");
  Give(o, [](StrActionParams& p) {
    std::strcpy(p.szPushObject, "ball");
    p.fPushForce = 10.0f;
  });
  EngineObject.RunAction(o, 0);
  EXPECT_STREQ(Console.GetLine(0), "boot nie znalazl obiektu do kopniecia ball");
  Mesh("ball");
  g_Settings.Debug = 1;
  // The run started above has had no motion update and is still going, so this call's own
  // RunAction is refused and it only plays that run to its end. The second call starts the run
  // that finds the ball.
  RunToEnd(o);
  RunToEnd(o);
  EXPECT_TRUE(Logged("Kopie obiekt ball"));
  EXPECT_TRUE(Logged("PutForceToObject: ball nie ma fizyki!")) << "no body could be made for it";
}

TEST_F(ObjectActions, ThePlayerTheViewAndTheGreenhouse) {
  HOBJECT o = Mesh("bench", {2.0f, 0.0f, 2.0f});
  Give(o, [](StrActionParams& p) {
    p.bFadeToBlack = 1;
    p.fFadeToBlackRate = 0.5f;
    p.bMouseInertiaSet = 1;
    p.fMouseInertia = 0.7f;
    p.bMovementRadiusOn = 1;
    p.fMovementRadius = 6.0f;
    p.bBezierWalkOn = 1;
    std::strcpy(p.szBezierToWalkOn, "lane");
    p.bGreenhouseWatering = 1;
  });
  EngineObject.RunAction(o, 0);
  EXPECT_EQ(Panel.m_fFadeAlpha, 0.0f);
  EXPECT_EQ(Panel.m_fFadeRate, 0.5f);
  EXPECT_EQ(Player.m_fSmoothing, 0.7f);
  EXPECT_EQ(Player.m_fRadius, 6.0f);
  // No curve named "lane" exists. The run reports that and still applies its other settings.
  EXPECT_TRUE(Logged("Player Bezier lane too short or not existing!"));
  EXPECT_TRUE(g_PlayerData.greenhouseWatering);
  // Ends the first run and puts the object at its destination. Without it, RunToEnd would only
  // finish that run, and the switching off that belongs to the destination state would not be
  // reached.
  EngineObject.UpdateActionMotion(o);
  RunToEnd(o);
  EXPECT_FALSE(g_PlayerData.greenhouseWatering) << "the destination state switches it off";
}

// --- the camera ---

TEST_F(ObjectActions, TheCameraSitsAtAnotherObjectWhileTheActionMoves) {
  HOBJECT eye = Mesh("eye", {0.0f, 5.0f, 0.0f});
  // An arbitrary value, there to show that the exact flags come back after the camera has let go.
  eye->flags = 13;
  HOBJECT well = Mesh("well");
  Give(well, [](StrActionParams& p) {
    p.bUseCameraPositioning = 1;
    std::strcpy(p.szCameraPositionObject, "eye");
    p.moveDirection = {0.0f, -1.0f, 0.0f};
    p.fMoveSpeed = 2.0f;
    p.fMoveDistance = 1.0f;
  });
  EngineObject.RunAction(well, 0);
  EXPECT_EQ(Engine.m_hCameraObject, eye);
  EXPECT_EQ(Engine.m_hCameraLookAt, well);
  EXPECT_EQ(eye->flags, 0x80u) << "hidden while it holds the camera";
  EXPECT_EQ(Camera.m_vPosition.y, 5.0f);
  // One unit at 2 units a second takes half a second, so the motion ends at the second update.
  Play(well, 0.5f);
  EXPECT_EQ(Engine.m_hCameraObject, nullptr) << "let go when the motion ends";
  EXPECT_EQ(eye->flags, 13u);

  Give(well, [](StrActionParams& p) {
    p.bUseCameraPositioning = 1;
    std::strcpy(p.szCameraPositionObject, "mirror");
  });
  EngineObject.RunAction(well, 0);
  EXPECT_TRUE(Logged("No object for camera positioning: mirror"));
  EXPECT_FALSE(well->bCameraPositioned);
}

TEST_F(ObjectActions, TheActionZoomEasesWhileTheCameraIsTiedAndEndsWhenItIsNot) {
  Console.SetVariable("FOV", 1.0f);
  HOBJECT o = Mesh("telescope");
  Give(o, [](StrActionParams& p) {
    p.cameraPositioning.bUse = 1;
    p.cameraPositioning.fZoomTarget = 0.5f;
    p.cameraPositioning.fZoomRate = 0.25f;
    p.cameraPositioning.bMotionBlur = 1;
  });
  EXPECT_EQ(EngineObject.m_CameraPositioning.fZoomTarget, 1.0f) << "the default group before any action";
  // Differs from the FOV variable, to show that the zoom takes its start from the variable and not
  // from the current view.
  Camera.m_fFieldOfView = 0.8f;
  EngineObject.RunAction(o, 0);
  EXPECT_TRUE(EngineObject.m_bZoomActive);
  EXPECT_EQ(Camera.m_fFieldOfView, 1.0f) << "the zoom starts from FOV";
  Engine.m_bCameraTiedToObject = true;
  // Each update moves the view by 0.25 × 0.25 = 0.0625, so four bring it from 1.0 to 0.75. Four
  // more reach 0.5, and the rest of the next eight must not go past it.
  for (int i = 0; i < 4; ++i) EngineObject.UpdateCameraZoom();
  EXPECT_NEAR(Camera.m_fFieldOfView, 0.75f, 1e-5f);
  for (int i = 0; i < 8; ++i) EngineObject.UpdateCameraZoom();
  EXPECT_EQ(Camera.m_fFieldOfView, 0.5f) << "stops at its target";
  Engine.m_bCameraTiedToObject = false;
  EngineObject.UpdateCameraZoom();
  EXPECT_EQ(Camera.m_fFieldOfView, 1.0f);
  EXPECT_FALSE(EngineObject.m_bZoomActive);
  EXPECT_EQ(EngineObject.m_CameraPositioning.bMotionBlur, 0);

  // Untying the camera cleared the motion blur and the zoom switch but kept the zoom target, so
  // 0.5 is still what the view jumps to.
  EngineObject.m_CameraPositioning.fZoomRate = 0.0f;
  Engine.m_bCameraTiedToObject = true;
  EngineObject.UpdateCameraZoom();
  EXPECT_EQ(Camera.m_fFieldOfView, 0.5f) << "a rate of 0 jumps at once, zoom switch or not";
}

// --- sectors ---

TEST_F(ObjectActions, SectorsAreShownHiddenAndDeleted) {
  HOBJECT a = Mesh("a"), b = Mesh("b"), c = Mesh("c"), none = Mesh("none");
  a->nSector = 3;
  b->nSector = 4;
  c->nSector = 5;
  a->bSectorDisabled = b->bSectorDisabled = true;
  HOBJECT key = Mesh("key");
  Give(key, [](StrActionParams& p) {
    p.bUseRenderParams = 1;
    p.nShowSectors[0] = 3;
    p.nShowSectors[1] = 4;
    p.nHideSectors[0] = 5;
    p.nHideSectors[2] = 0;
  });
  // Cleared first, so that the check after the run proves that the run itself asks for the
  // visibility to be worked out again.
  EngineObject.m_bRefreshVisibility = false;
  EngineObject.RunAction(key, 0);
  EXPECT_FALSE(a->bSectorDisabled);
  EXPECT_FALSE(b->bSectorDisabled);
  EXPECT_TRUE(c->bSectorDisabled);
  EXPECT_FALSE(none->bSectorDisabled) << "sector 0 is no sector";
  EXPECT_TRUE(EngineObject.m_bRefreshVisibility);

  EngineObject.SetSectorDisabled(0, true);
  EXPECT_FALSE(none->bSectorDisabled);
  // Objects without a sector carry 0, so taking 0 as a real sector would delete all of them, the
  // key included.
  EngineObject.DeleteSector(0);
  EXPECT_TRUE(none->bUsed);
  EngineObject.DeleteSector(4);
  EXPECT_FALSE(b->bUsed);
  EXPECT_TRUE(a->bUsed);
}

TEST_F(ObjectActions, AnActionThatDeletesItsOwnSectorEndsItsRun) {
  // Directly, or through the action it hands over to at once.
  for (bool handedOver : {false, true}) {
    HOBJECT bomb = Mesh("bomb");
    HOBJECT fuse = Mesh("fuse");
    HOBJECT shed = Mesh("shed");
    shed->nSector = bomb->nSector = 7;
    Give(fuse, [](StrActionParams& p) { p.nDeleteSector = 7; });
    Give(bomb, [handedOver](StrActionParams& p) {
      if (handedOver)
        std::strcpy(p.szGiveActionTo, "fuse");
      else
        p.nDeleteSector = 7;
      p.bUseCameraPositioning = 1;
      // A probe: looking for this missing object would write a console line, and that step comes
      // after the deletion. No line means that the run stopped once its object was gone.
      std::strcpy(p.szCameraPositionObject, "nowhere");
    });
    EngineObject.RunAction(bomb, 0);
    EXPECT_FALSE(shed->bUsed);
    // In the second round the bomb is deleted inside the fuse's run, so the bomb's own run has to
    // notice this when the hand-over returns.
    EXPECT_FALSE(bomb->bUsed);
    EXPECT_FALSE(Logged("No object for camera positioning: nowhere")) << "nothing more runs on a deleted object";
    // The fuse belongs to no sector and survives, so it is removed before the next round makes
    // another object of the same name.
    Engine.DeleteObject(fuse);
  }
}
