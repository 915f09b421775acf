// Windmills: a tower set up gets its motor at its socket, turned by a random
// yaw about the tower's up axis, and its rotor at the motor's socket with a
// random speed; the rotor turns about the socket's forward axis, wrapping
// once past 2 pi and five times as fast while the player sleeps; at night
// the warning light starts at its interval; a socket that cannot be read
// puts the part at the tower; leaving deletes the parts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "engine/engine.h"
#include "platform/math/matrix.h"
#include "platform/os/random.h"
#include "player/player.h"
#include "tests/world/world_objects_fixture.h"
#include "world/env.h"
#include "world/windmills.h"

namespace {

using world_testing::Near;

// Sets up windmills from a script and small meshes with known sockets, then steps the global
// Windmills frame by frame. Script fills the definitions, Mill places a tower and hands it to
// AddWindmill, and Frame sets the frame time and updates once, so the definitions have to be read
// before a tower is added. Speeds, yaws and timers start at random; a test that needs exact
// numbers writes them into the instance first.
const char* const kTower = "meshes\\tower.x";
const math::Float3 kMotorSocket{0.0f, 20.0f, 0.0f};
// The tower has a rotor socket too, at another place than the motor's, so a test can tell which of
// the two a rotor was put on.
const math::Float3 kTowerRotorSocket{0.0f, 19.0f, 0.5f};
const math::Float3 kRotorSocket{0.0f, 0.5f, 1.5f};
const math::Float3 kLightSocket{0.0f, 1.0f, 0.0f};

// The vector turned by the angle about the axis (world space).
math::Float3 Turned(const math::Float3& v, const math::Float3& axis, float angle) {
  // Only the rotation matters here: a direction is transformed as a normal, with no shift of
  // position.
  return math::TransformNormal(v, math::MatrixRotationQuaternion(math::QuaternionRotationAxis(axis, angle)));
}

class Windmill : public world_testing::WorldObjectsTest {
 protected:
  void SetUp() override {
    WorldObjectsTest::SetUp();
    SocketMesh(kTower, {{"motor_socket", kMotorSocket}, {"rotor_socket", kTowerRotorSocket}});
    SocketMesh("meshes\\motor.x", {{"rotor_socket", kRotorSocket}, {"light_socket", kLightSocket}});
    SocketMesh("meshes\\rotor.x", {});
    Effect("blink", "Type Spark\nLife_Time -1\n");
    // Noon and an awake player are the neutral state: the night light keeps quiet and the rotors
    // turn at their plain speed unless a test changes it.
    Env.m_fHour = 12.0f;
    Player.m_bSleeping = false;
  }
  void TearDown() override {
    // The instances refer to engine objects, so they go before the base fixture is torn down.
    Windmills.RemoveAll();
    WorldObjectsTest::TearDown();
  }
  // Reading a script replaces the earlier definitions, so a test can call this again to go on with
  // another set.
  void Script(const std::string& text) {
    GameData("scripts\\windmill.txt", text);
    Windmills.ReadScript();
  }
  static std::string Turbine(const std::string& extra = "") {
    return std::string("windmill ") + kTower +
           "\nmotor meshes\\motor.x motor_socket\nrotor meshes\\rotor.x rotor_socket\n"
           "night_fx blink light_socket 1.0\nmotor_random_angle 1.5\nrotor_max_vel 2\n" +
           extra;
  }
  // A tower at the place, turned by the yaw, made a windmill.
  static WindmillInst& Mill(const math::Float3& at = {10.0f, 0.0f, 5.0f}, float yaw = 0.0f) {
    HOBJECT tower = Place(kTower, at);
    Engine.SetObjectOrientation(tower, Orientation::FromAngles(yaw, 0.0f, 0.0f));
    // A new instance goes to the end of the table, so the old count is its index. The reference
    // returned points into the table itself, and a test may change the speed, angle or timer
    // through it.
    const uint32_t before = Windmills.m_dwInstances;
    Windmills.AddWindmill(tower);
    EXPECT_EQ(Windmills.m_dwInstances, before + 1);
    return Windmills.m_Instances[before];
  }
  static void Frame(float seconds) {
    Engine.m_fFrameTime = seconds;
    Windmills.Update();
  }
  static math::Float3 WorldPoint(HOBJECT object, const math::Float3& local) {
    math::Float3 out;
    EXPECT_TRUE(Engine.LocalToWorld(object, local, &out));
    return out;
  }
};

TEST_F(Windmill, ATowerGetsItsMotorTurnedByItsYawAndItsRotorAtTheMotorsSocket) {
  Script(Turbine());
  const WindmillInst& mill = Mill({10.0f, 0.0f, 5.0f}, 0.4f);
  ASSERT_NE(mill.hMotor, nullptr);
  ASSERT_NE(mill.hRotor, nullptr);
  EXPECT_EQ(mill.pDef, &Windmills.m_Defs[0]);
  for (HOBJECT part : {mill.hMotor, mill.hRotor}) {
    EXPECT_EQ(part->flags, 0x1000081u);
    EXPECT_EQ(part->flags2, 0u);
  }
  EXPECT_STREQ(mill.hMotor->szFileName, "meshes\\motor.x");
  EXPECT_STREQ(mill.hRotor->szFileName, "meshes\\rotor.x");
  EXPECT_TRUE(Near(mill.hMotor->position, WorldPoint(mill.hTower, kMotorSocket)));
  EXPECT_GE(mill.fMotorYaw, 0.0f);
  EXPECT_LT(mill.fMotorYaw, 1.5f);
  const Orientation& tower = mill.hTower->orientation;
  // The yaw is random, so the expected direction is worked out from the value the instance kept;
  // the turn is about the tower's up axis, which leaves up unchanged.
  EXPECT_TRUE(Near(mill.hMotor->orientation.forward, Turned(tower.forward, tower.up, mill.fMotorYaw)));
  EXPECT_TRUE(Near(mill.hMotor->orientation.up, tower.up));
  EXPECT_GE(mill.fNightFxTimer, 0.0f);
  EXPECT_LT(mill.fNightFxTimer, 0.3f);

  // The rotor's place is compared after an update, which puts it at the motor's socket with the
  // motor already turned.
  Frame(0.1f);
  EXPECT_TRUE(Near(mill.hRotor->position, WorldPoint(mill.hMotor, kRotorSocket)));
}

TEST_F(Windmill, TheRotorTurnsAboutTheSocketsForwardAxis) {
  Script(Turbine());
  WindmillInst& mill = Mill({0.0f, 0.0f, 0.0f}, 1.1f);
  // Fixed values in place of the random ones: 0.25 + 1.5 * 0.5 = 1 radian, short of a full turn,
  // so no wrap comes into it.
  mill.fRotorSpeed = 1.5f;
  mill.fRotorAngle = 0.25f;
  Frame(0.5f);
  EXPECT_FLOAT_EQ(mill.fRotorAngle, 1.0f);
  const Orientation& socket = mill.hMotor->orientation;
  const Orientation& rotor = mill.hRotor->orientation;
  // Forward is the axis of the turn and stays; right and up swing round it by the 1 radian.
  EXPECT_TRUE(Near(rotor.forward, socket.forward));
  EXPECT_TRUE(Near(rotor.right, Turned(socket.right, socket.forward, 1.0f)));
  EXPECT_TRUE(Near(rotor.up, Turned(socket.up, socket.forward, 1.0f)));
}

TEST_F(Windmill, TheAngleWrapsOncePastTwoPi) {
  Script(Turbine());
  WindmillInst& mill = Mill();
  const struct {
    float angle, speed, seconds, after;
  } cases[] = {
      {6.2f, 2.0f, 0.1f, 0.1168145f},  // 6.2 + 0.2 less one 6.2831855
      {1.0f, 2.0f, 0.1f, 1.2f},
      {6.2831855f, 0.0f, 0.1f, 6.2831855f},  // exactly 2 pi is not past it
      {6.0f, 20.0f, 0.5f, 9.7168145f},       // a step of 10: one subtraction only
  };
  for (const auto& c : cases) {
    // Angle and speed are both written anew, so no case depends on the one before it or on the
    // speed drawn at set-up.
    mill.fRotorAngle = c.angle;
    mill.fRotorSpeed = c.speed;
    Frame(c.seconds);
    EXPECT_NEAR(mill.fRotorAngle, c.after, 1e-5f) << c.angle << " + " << c.speed * c.seconds;
  }
}

// The script's number is read as it stands: the largest float is a speed
// it can give. Its steps add up past the largest float within a few
// frames (at once while the player sleeps, five steps a frame).
TEST_F(Windmill, ARotorTooFastForAFloatKeepsAnAngleAndAnOrientation) {
  Script(Turbine());
  WindmillInst& mill = Mill();
  for (bool sleeping : {false, true}) {
    Player.m_bSleeping = sleeping;
    // Each frame of 0.25 s adds 0.85e38. Four such steps still fit in a float, whose largest value
    // is about 3.4028e38, and the fifth does not; asleep, the first step of 4.25e38 is already too
    // large. Twelve frames therefore go well past the limit in both rounds.
    mill.fRotorSpeed = 3.4e38f;
    mill.fRotorAngle = 1.0f;
    for (int frame = 0; frame < 12; ++frame) {
      Frame(0.25f);
      ASSERT_TRUE(std::isfinite(mill.fRotorAngle)) << "frame " << frame << (sleeping ? ", asleep" : "");
      const Orientation& rotor = mill.hRotor->orientation;
      for (const math::Float3& axis : {rotor.right, rotor.up, rotor.forward})
        ASSERT_TRUE(std::isfinite(axis.x) && std::isfinite(axis.y) && std::isfinite(axis.z)) << "frame " << frame;
    }
  }
  Player.m_bSleeping = false;
}

TEST_F(Windmill, WhileThePlayerSleepsTheRotorsTurnFiveTimesAsFast) {
  Script(Turbine());
  WindmillInst& mill = Mill();
  mill.fRotorSpeed = 0.5f;
  mill.fRotorAngle = 0.0f;
  Player.m_bSleeping = true;
  Frame(0.4f);
  EXPECT_FLOAT_EQ(mill.fRotorAngle, 5.0f * 0.5f * 0.4f);
  Player.m_bSleeping = false;
}

// A draw mod 5: 0 and 1 stand still, 2 turns at the maximum, 3 and 4 at a
// random speed below it.
TEST_F(Windmill, TwoInFiveStandStillAndOneInFiveTurnsAtTheMaximum) {
  Script(Turbine());
  os::srand(77);
  int still = 0, fastest = 0, between = 0;
  // 250 mills stay under the table's limit of 256, beyond which a tower is not added and Mill
  // would fail.
  constexpr int kMills = 250;
  for (int i = 0; i < kMills; ++i) {
    const WindmillInst& mill = Mill({static_cast<float>(i) * 30.0f, 0.0f, 0.0f});
    // The script's maximum is 2, so 0, 2 and the values between them are the three outcomes; their
    // sum is checked against kMills to show that no speed falls outside.
    still += mill.fRotorSpeed == 0.0f;
    fastest += mill.fRotorSpeed == 2.0f;
    between += mill.fRotorSpeed > 0.0f && mill.fRotorSpeed < 2.0f;
  }
  EXPECT_EQ(still + fastest + between, kMills);
  EXPECT_NEAR(still / double(kMills), 0.4, 0.08);
  EXPECT_NEAR(fastest / double(kMills), 0.2, 0.08);
  EXPECT_NEAR(between / double(kMills), 0.4, 0.08);
}

TEST_F(Windmill, WithoutARandomAngleTheMotorKeepsTheTowersTurn) {
  // The script names neither a random angle nor a rotor, so the yaw has to stay 0 and the rotor
  // null.
  Script(std::string("windmill ") + kTower + "\nmotor meshes\\motor.x motor_socket\nrotor_max_vel 1\n");
  const WindmillInst& mill = Mill({0.0f, 0.0f, 0.0f}, 0.9f);
  EXPECT_EQ(mill.fMotorYaw, 0.0f);
  EXPECT_TRUE(Near(mill.hMotor->orientation.forward, mill.hTower->orientation.forward));
  EXPECT_EQ(mill.hRotor, nullptr);
  Frame(0.1f);  // no rotor to place
}

TEST_F(Windmill, WithoutAMotorTheRotorTurnsOnTheTowersRotorSocket) {
  // Without a motor line the same socket name, rotor_socket, is looked up on the tower's mesh
  // instead.
  Script(std::string("windmill ") + kTower + "\nrotor meshes\\rotor.x rotor_socket\nrotor_max_vel 1\n");
  const WindmillInst& mill = Mill({3.0f, 0.0f, 4.0f}, 0.5f);
  EXPECT_EQ(mill.hMotor, nullptr);
  ASSERT_NE(mill.hRotor, nullptr);
  Frame(0.1f);
  EXPECT_TRUE(Near(mill.hRotor->position, WorldPoint(mill.hTower, kTowerRotorSocket)));
  EXPECT_TRUE(Near(mill.hRotor->orientation.forward, mill.hTower->orientation.forward));
}

// The timer starts at 0 .. 0.3 and counts only at night.
TEST_F(Windmill, TheNightLightFiresFirstWithinItsIntervalThenOncePerInterval) {
  Script(Turbine());
  WindmillInst& mill = Mill();
  const float start = mill.fNightFxTimer;
  // 100 frames of 0.05 s make 5 seconds, several intervals long, so a timer that ran by day would
  // have fired.
  for (int i = 0; i < 100; ++i) Frame(0.05f);
  EXPECT_EQ(RunningEffects("blink"), 0) << "by day";
  EXPECT_EQ(mill.fNightFxTimer, start);

  Env.m_fHour = 23.0f;
  // A power of two adds up without rounding, which lets the checks below count on exact sums.
  constexpr float kStep = 0.0625f;  // 16 steps make the interval exactly
  float night = 0.0f;
  // The bound of 5 seconds ends the loop if the light does not fire at all.
  while (RunningEffects("blink") == 0 && night < 5.0f) {
    Frame(kStep);
    night += kStep;
  }
  // The timer starts between 0 and 0.3 and has to pass 1, so the first light takes more than 0.7 s
  // and at most one step over 1 s.
  EXPECT_GT(night, 0.7f);
  EXPECT_LE(night, 1.0f + kStep);
  EXPECT_EQ(mill.fNightFxTimer, 0.0f);
  // After 16 steps the timer is exactly 1, which is not past the interval; the 17th fires and sets
  // it back to 0. Three rounds of 17 add three lights to the first one.
  for (int i = 0; i < 17 * 3; ++i) Frame(kStep);  // past the interval on the 17th step
  EXPECT_EQ(RunningEffects("blink"), 4);

  Frame(0.5f);  // half the interval, then the day
  Env.m_fHour = 12.0f;
  Frame(0.5f);
  Env.m_fHour = 1.0f;
  // The 0.5 s from before the day and these 0.5625 s make 1.0625, just past the interval. Without
  // the extra step the sum would be exactly 1 and nothing would fire.
  Frame(0.5f + kStep);
  EXPECT_EQ(RunningEffects("blink"), 5) << "the timer kept its value over the day";

  const strFXInstance* last = nullptr;
  for (const strFXInstance& fx : FX.m_Instances)
    if (fx.m_bUsed) last = &fx;
  ASSERT_NE(last, nullptr);
  EXPECT_TRUE(Near(last->m_vPos, WorldPoint(mill.hMotor, kLightSocket)));
}

TEST_F(Windmill, ASocketThatCannotBeReadPutsThePartAtTheTower) {
  Script(std::string("windmill ") + kTower + "\nmotor meshes\\motor.x nosuch\nrotor meshes\\rotor.x nosuch2\n");
  const math::Float3 at{40.0f, 3.0f, -7.0f};
  const WindmillInst& mill = Mill(at);
  ASSERT_NE(mill.hMotor, nullptr);
  // The motor falls back to the tower's own position, and the failed name goes into the log after
  // the tower's file name.
  EXPECT_TRUE(Near(mill.hMotor->position, at));
  EXPECT_TRUE(Logged(std::string(kTower) + " FAILED to read windmill socket nosuch"));
  ASSERT_NE(mill.hRotor, nullptr);
  EXPECT_TRUE(Near(mill.hRotor->position, at));
  EXPECT_TRUE(Logged(std::string(kTower) + " FAILED to read windmill socket nosuch2"));
  Frame(0.1f);
  EXPECT_TRUE(Near(mill.hRotor->position, at));
}

TEST_F(Windmill, OnlyANewObjectInUseWithADefinitionBecomesAWindmillWhileThereIsRoom) {
  Script(Turbine());
  SocketMesh("meshes\\barn.x", {});
  Windmills.AddWindmill(nullptr);
  Windmills.AddWindmill(Place("meshes\\barn.x", {}));
  // It has the tower's file name, which has a definition, so what keeps it out is that it is not
  // an object in use.
  StrObject unused;
  std::strcpy(unused.szFileName, kTower);
  Windmills.AddWindmill(&unused);
  EXPECT_EQ(Windmills.m_dwInstances, 0u);

  // Without motors and rotors, filling the table costs one engine object per mill instead of
  // three.
  Script(std::string("windmill ") + kTower + "\n");  // towers without parts
  for (uint32_t i = 0; i < 256; ++i) Mill({static_cast<float>(i), 0.0f, 0.0f});
  Windmills.AddWindmill(Place(kTower, {}));
  EXPECT_EQ(Windmills.m_dwInstances, 256u) << "a table of 256";
}

TEST_F(Windmill, LeavingTheWorldDeletesTheMotorsAndRotors) {
  Script(Turbine());
  const int32_t before = Engine.m_TotalObjects;
  Mill();
  Mill({50.0f, 0.0f, 0.0f});
  // Two mills of a tower, a motor and a rotor each make six objects.
  EXPECT_EQ(Engine.m_TotalObjects, before + 6);
  Windmills.RemoveAll();
  EXPECT_EQ(Engine.m_TotalObjects, before + 2) << "the towers stay";
  EXPECT_EQ(Windmills.m_dwInstances, 0u);
  for (const WindmillInst& mill : Windmills.m_Instances) {
    EXPECT_EQ(mill.hTower, nullptr);
    // A cleared entry goes back to a rotor speed of 2, not to 0.
    EXPECT_EQ(mill.fRotorSpeed, 2.0f);
  }
}

TEST_F(Windmill, TheScriptHoldsUpToEightDefinitions) {
  // A motor line with no windmill above it has no definition to belong to and must leave the first
  // one's motor empty.
  std::string text = "motor before the first windmill\n";
  // The numbers run from 0 to 8 and each speed is the number plus one, so definition 7 has speed
  // 8. The mixed case of the keywords and of the names looked up below shows that case does not
  // matter.
  for (int i = 0; i < 9; ++i)
    text += "Windmill Meshes\\Mill" + std::to_string(i) + ".x\nROTOR_MAX_VEL " + std::to_string(i + 1) + "\n";
  Script(text);
  ASSERT_EQ(Windmills.m_dwDefs, 8u);
  EXPECT_EQ(Windmills.m_Defs[0].szMotorMesh[0], 0);
  EXPECT_FLOAT_EQ(Windmills.m_Defs[7].fRotorMaxVel, 8.0f);
  EXPECT_EQ(Windmills.FindDef("MESHES\\MILL7.X"), &Windmills.m_Defs[7]);
  EXPECT_EQ(Windmills.FindDef("meshes\\mill8.x"), nullptr) << "a ninth ends the reading";
  EXPECT_EQ(Windmills.FindDef(""), nullptr);
  EXPECT_EQ(Windmills.FindDef(nullptr), nullptr);

  Script(Turbine());
  const WindmillDef& def = Windmills.m_Defs[0];
  EXPECT_STREQ(def.szMotorSocket, "motor_socket");
  EXPECT_STREQ(def.szRotorMesh, "meshes\\rotor.x");
  EXPECT_STREQ(def.szNightFx, "blink");
  EXPECT_STREQ(def.szNightFxSocket, "light_socket");
  EXPECT_FLOAT_EQ(def.fNightFxInterval, 1.0f);
  EXPECT_FLOAT_EQ(def.fMotorRandomAngle, 1.5f);
  EXPECT_FLOAT_EQ(def.fRotorMaxVel, 2.0f);
}

TEST_F(Windmill, NamesAreCutToTheirFields) {
  // Both are longer than their fields: the names keep 255 characters and the sockets 63, which
  // leaves room for the closing zero in 256 and 64.
  const std::string longSocket(100, 's'), longName(270, 'n');
  Script("windmill " + longName + "\nmotor " + longName + " " + longSocket + "\nrotor " + longName + " " +
         longSocket + "\nnight_fx " + longName + " warning 1\n");
  const WindmillDef& def = Windmills.m_Defs[0];
  EXPECT_EQ(std::string(def.szName), longName.substr(0, 255));
  EXPECT_EQ(std::string(def.szMotorMesh), longName.substr(0, 255));
  EXPECT_EQ(std::string(def.szMotorSocket), longSocket.substr(0, 63));
  EXPECT_EQ(std::string(def.szRotorMesh), longName.substr(0, 255));
  EXPECT_EQ(std::string(def.szRotorSocket), longSocket.substr(0, 63));
  EXPECT_EQ(std::string(def.szNightFx), longName.substr(0, 255));
}

}  // namespace
