// Lamps: the definitions of "scripts\lamps.txt"; by night a lamp mesh near
// the camera gets its light, its projector turned down and its effects at
// the sockets, and loses them beyond 120 units or by day; the scan waits
// for a 10-unit move; deleting the carrier deletes its lamp; a missing
// socket puts the part at the carrier and a full table builds nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "engine/engine.h"
#include "physics/truck.h"
#include "platform/math/matrix.h"
#include "render/camera.h"
#include "tests/world/world_objects_fixture.h"
#include "world/env.h"
#include "world/lamps.h"

namespace {

using world_testing::Near;

// Runs the global LampMgr on scripted definitions, placed meshes and a set hour, and checks which
// lights, projectors and effects exist afterwards. Script writes the definitions and has the
// manager read them, Place puts a carrier in the world, and an update then builds or removes lamps
// by the hour and the ground distance to the camera. Some tests call AddLamp directly, which
// passes by both conditions. The hour, the camera and the last scan point are shared globals, so
// they have to be set before the update, and Script has to run before that, since a carrier is
// recognised by its definition.
constexpr float kPi = std::numbers::pi_v<float>;
const char* const kLampMesh = "meshes\\streetlamp.x";
const math::Float3 kLightSocket{0.0f, 5.0f, 1.0f};
const math::Float3 kProjectorSocket{0.0f, 4.8f, 1.2f};
const math::Float3 kGlowSockets[2] = {{0.0f, 5.0f, 1.0f}, {0.2f, 5.0f, 1.0f}};

class Lamps : public world_testing::WorldObjectsTest {
 protected:
  void SetUp() override {
    WorldObjectsTest::SetUp();
    SocketMesh(kLampMesh, {{"light_socket", kLightSocket},
                           {"proj_socket", kProjectorSocket},
                           {"glow_socket", kGlowSockets[0]},
                           {"glow_socket2", kGlowSockets[1]}});
    Effect("glow", "Type Spark\nLife_Time -1\n");
    Camera.m_vPosition = {0.0f, 0.0f, 0.0f};
  }
  // The lamps go before the base fixture takes the rest down, because leaving the world deletes
  // the lights, projectors and effects they hold.
  void TearDown() override {
    LampMgr.OnLeaveWorld();
    WorldObjectsTest::TearDown();
  }
  // Entering the world reads the file just written. A test can call this again, and the
  // definitions then start over at m_Defs[0].
  void Script(const std::string& text) {
    GameData("scripts\\lamps.txt", text);
    LampMgr.OnEnterWorld();
  }
  // The light's numbers are radius, power and a colour out of 255; the projector's are radius,
  // power and cone angle in degrees. The projector line has no colour of its own and gets the
  // light's.
  static std::string StreetLamp() {
    return std::string("lamp ") + kLampMesh +
           "\n"
           "light light_socket 25 1.5 255 200 100\n"
           "projector proj_socket 30 2 60 spot.dds\n"
           "fx glow_socket glow\n"
           "fx glow_socket2 glow\n";
  }
  // A night frame that scans wherever the camera stands.
  static void NightScan() {
    Env.m_fHour = 22.0f;
    // A last scan point this far off makes the camera count as moved by more than 10 units, so the
    // update scans at once.
    LampMgr.m_vLastScan = {0.0f, 0.0f, 99999.0f};
    LampMgr.Update();
  }
};

TEST_F(Lamps, AtTwentyOClockNoLightExistsAndJustAfterTheLampIsBuilt) {
  Script(StreetLamp());
  HOBJECT lamp = Place(kLampMesh, {100.0f, 0.0f, 0.0f});
  Env.m_fHour = 20.0f;
  // At exactly 20.0 it still counts as day, so nothing is built although the carrier stands 100
  // away and within range.
  LampMgr.Update();
  EXPECT_EQ(CountObjects(OBJ_LIGHT), 0);
  EXPECT_EQ(CountObjects(OBJ_PROJECTOR), 0);
  EXPECT_EQ(RunningEffects("glow"), 0);
  EXPECT_EQ(lamp->pLamp, nullptr);

  Env.m_fHour = 20.01f;
  LampMgr.Update();
  ASSERT_EQ(CountObjects(OBJ_LIGHT), 1);
  ASSERT_EQ(CountObjects(OBJ_PROJECTOR), 1);
  EXPECT_EQ(RunningEffects("glow"), 2);
  ASSERT_NE(lamp->pLamp, nullptr);
  EXPECT_EQ(lamp->pLamp->hOwner, lamp);

  const HOBJECT light = Objects(OBJ_LIGHT)[0];
  EXPECT_EQ(lamp->pLamp->hLight, light);
  // The carrier is not turned, so a socket's offset simply adds to its position: (100, 5, 1) for
  // the light.
  EXPECT_TRUE(Near(light->position, math::Float3{100.0f, 0.0f, 0.0f} + kLightSocket));
  EXPECT_FLOAT_EQ(light->fRadius, 25.0f);
  EXPECT_FLOAT_EQ(light->fPower, 1.5f);
  EXPECT_TRUE(Near(light->colour, {1.0f, 200.0f / 255.0f, 100.0f / 255.0f}, 1e-6f));
  EXPECT_EQ(light->flags, 1u);

  const HOBJECT projector = Objects(OBJ_PROJECTOR)[0];
  EXPECT_EQ(lamp->pLamp->hProjector, projector);
  EXPECT_TRUE(Near(projector->position, math::Float3{100.0f, 0.0f, 0.0f} + kProjectorSocket));
  EXPECT_FLOAT_EQ(projector->fRadius, 30.0f);
  EXPECT_FLOAT_EQ(projector->fPower, 2.0f);
  EXPECT_NEAR(projector->fConeAngle, 60.0f * kPi / 180.0f, 1e-6f);
  EXPECT_STREQ(projector->szFileName, "spot.dds") << "the projected texture";
  EXPECT_TRUE(Near(projector->colour, {1.0f, 200.0f / 255.0f, 100.0f / 255.0f}, 1e-6f));
  EXPECT_TRUE(Near(projector->orientation.forward, {0.0f, -1.0f, 0.0f})) << "it points down";

  for (int i = 0; i < 2; ++i) {
    const strFXInstance* effect = lamp->pLamp->pEffects[i];
    ASSERT_NE(effect, nullptr);
    EXPECT_TRUE(effect->m_bUsed);
    EXPECT_TRUE(Near(effect->m_vPos, math::Float3{100.0f, 0.0f, 0.0f} + kGlowSockets[i])) << "effect " << i;
  }
}

TEST_F(Lamps, ALampIsBuiltWithin120UnitsAndTakenDownBeyond) {
  const struct {
    float distance;
    bool hadLamp, hasLamp;
  } cases[] = {
      {119.9f, false, true},
      {120.0f, false, false},  // exactly 120 gets none ...
      {120.0f, true, true},    // ... and keeps the one it has
      {120.1f, true, false},
  };
  Script(StreetLamp());
  Env.m_fHour = 22.0f;
  for (const auto& c : cases) {
    HOBJECT lamp = Place(kLampMesh, {0.0f, 0.0f, c.distance});
    // AddLamp does not look at the distance, so it can set up a lamp at 120.1 for the scan to take
    // down.
    if (c.hadLamp) LampMgr.AddLamp(lamp, LampMgr.FindLampDef(lamp));
    ASSERT_EQ(lamp->pLamp != nullptr, c.hadLamp);
    NightScan();
    EXPECT_EQ(lamp->pLamp != nullptr, c.hasLamp) << c.distance << (c.hadLamp ? " with a lamp" : " without one");
    Engine.DeleteObject(lamp);
  }
  EXPECT_EQ(CountObjects(OBJ_LIGHT), 0);
}

TEST_F(Lamps, OnlyTheGroundDistanceCounts) {
  Script(StreetLamp());
  // Measured in space it would be about 510 away and out of range.
  HOBJECT high = Place(kLampMesh, {0.0f, 500.0f, 100.0f});
  NightScan();
  EXPECT_NE(high->pLamp, nullptr) << "500 units up and 100 across";
}

TEST_F(Lamps, ByDayEveryLampGoesAndTheNextNightBuildsThemAgain) {
  Script(StreetLamp());
  HOBJECT lamp = Place(kLampMesh, {10.0f, 0.0f, 0.0f});
  NightScan();
  ASSERT_NE(lamp->pLamp, nullptr);

  // 5.0 itself is already day: night is above 20 or below 5.
  for (float hour : {5.0f, 12.0f}) {
    Env.m_fHour = hour;
    LampMgr.Update();
    EXPECT_EQ(lamp->pLamp, nullptr) << hour;
    EXPECT_EQ(CountObjects(OBJ_LIGHT) + CountObjects(OBJ_PROJECTOR) + RunningEffects("glow"), 0) << hour;
    // Far away again, so the first update of the next night scans without a camera move.
    EXPECT_TRUE(Near(LampMgr.m_vLastScan, {0.0f, 0.0f, 99999.0f})) << hour;
  }
  Env.m_fHour = 4.99f;
  LampMgr.Update();
  EXPECT_NE(lamp->pLamp, nullptr) << "the morning before five is night";
}

TEST_F(Lamps, TheScanWaitsForTheCameraToMoveMoreThanTenUnitsAcrossTheGround) {
  Script(StreetLamp());
  HOBJECT lamp = Place(kLampMesh, {0.0f, 0.0f, 130.0f});
  // This scan stores the camera's place, the origin, as the point from which the next move is
  // measured.
  NightScan();
  ASSERT_EQ(lamp->pLamp, nullptr);
  // Now well inside 120, so whether it has a lamp tells whether a scan ran.
  Engine.SetObjectPosition(lamp, {0.0f, 0.0f, 60.0f}, false);

  Camera.m_vPosition = {6.0f, 80.0f, 8.0f};  // 10 across, and up
  LampMgr.Update();
  EXPECT_EQ(lamp->pLamp, nullptr) << "no scan after a move of exactly 10";
  // sqrt(6^2 + 8.5^2) is about 10.4, just over the limit.
  Camera.m_vPosition = {6.0f, 0.0f, 8.5f};
  LampMgr.Update();
  EXPECT_NE(lamp->pLamp, nullptr);
  EXPECT_TRUE(Near(LampMgr.m_vLastScan, Camera.m_vPosition));
}

TEST_F(Lamps, TreesVehiclesAndOtherMeshesFindNoDefinition) {
  Script(StreetLamp());
  SocketMesh("meshes\\barn.x", {});
  HOBJECT lamp = Place("MESHES\\StreetLamp.X", {});
  EXPECT_EQ(LampMgr.FindLampDef(lamp), &LampMgr.m_Defs[0]) << "the mesh name in any case";
  EXPECT_EQ(LampMgr.FindLampDef(Place("meshes\\barn.x", {})), nullptr);
  EXPECT_EQ(LampMgr.FindLampDef(nullptr), nullptr);

  lamp->bTree = true;
  EXPECT_EQ(LampMgr.FindLampDef(lamp), nullptr) << "a tree";
  lamp->bTree = false;
  // That hTruck is set is enough to refuse the object. It is cleared again so that the same object
  // counts as a lamp in the scan below.
  HTRUCK record;
  lamp->hTruck = &record;
  EXPECT_EQ(LampMgr.FindLampDef(lamp), nullptr) << "a vehicle";
  lamp->hTruck = nullptr;

  HOBJECT tree = Place(kLampMesh, {5.0f, 0.0f, 0.0f});
  tree->bTree = true;
  NightScan();
  EXPECT_EQ(tree->pLamp, nullptr);
  EXPECT_NE(lamp->pLamp, nullptr);
}

TEST_F(Lamps, TheScriptGivesUpToSixteenDefinitionsOfUpToEightEffects) {
  std::string text = "light light_socket 1 1 1 1 1\n";  // before the first "lamp": no definition's
  // Keywords and names in mixed case, and 17 blocks for 16 places. Each light line gives radius 1,
  // power 2 and colour 3, 4, 5.
  for (int i = 0; i < 17; ++i) text += "LAMP Meshes\\Lamp" + std::to_string(i) + ".X\nLight s 1 2 3 4 5\n";
  // This line follows the refused 17th block and must not be added to the 16th.
  text += "fx a b\n";
  Script(text);
  EXPECT_EQ(CountLogged("MAX_LAMP_DEFS EXCEEDED!"), 1);
  ASSERT_EQ(LampMgr.m_dwDefs, 16u);
  EXPECT_STREQ(LampMgr.m_Defs[0].szName, "meshes\\lamp0.x") << "lower-cased";
  EXPECT_STREQ(LampMgr.m_Defs[15].szName, "meshes\\lamp15.x");
  EXPECT_TRUE(LampMgr.m_Defs[15].bLight) << "the sixteenth is read whole";
  EXPECT_FLOAT_EQ(LampMgr.m_Defs[15].fLightRadius, 1.0f);
  // The definition keeps the colour as written; the division by 255 shows up in the light built
  // from it.
  EXPECT_TRUE(Near(LampMgr.m_Defs[15].vColour, {3.0f, 4.0f, 5.0f}, 0.0f));
  for (const LampDef& def : LampMgr.m_Defs) EXPECT_EQ(def.dwEffects, 0u) << "the lines after the 17th go nowhere";

  text = std::string("lamp ") + kLampMesh + "\nleft\n";
  for (int i = 0; i < 9; ++i) text += "fx socket" + std::to_string(i) + " effect" + std::to_string(i) + "\n";
  Script(text);
  const LampDef& def = LampMgr.m_Defs[0];
  EXPECT_EQ(def.dwEffects, 8u) << "a ninth \"fx\" line is ignored";
  EXPECT_STREQ(def.szEffectSockets[7], "socket7");
  EXPECT_STREQ(def.szEffectNames[7], "effect7");
  EXPECT_TRUE(def.bLeft);
  EXPECT_FALSE(def.bLight || def.bProjector);
}

TEST_F(Lamps, NamesAreCutToTheirFields) {
  // Both are longer than the fields they go into. A field that keeps 63 characters has room for 64
  // with the terminator; the effect's socket name has a shorter one and keeps 31.
  const std::string long64(100, 's'), long256(300, 't');
  Script(std::string("lamp ") + kLampMesh + "\nlight " + long64 + " 1 1 1 1 1\nprojector " + long64 + " 1 1 1 " +
         long256 + "\nfx " + long64 + " " + long64 + "\n");
  const LampDef& def = LampMgr.m_Defs[0];
  EXPECT_EQ(std::string(def.szLightSocket), long64.substr(0, 63));
  EXPECT_EQ(std::string(def.szProjectorSocket), long64.substr(0, 63));
  EXPECT_EQ(std::string(def.szProjectorTexture), long256.substr(0, 255));
  EXPECT_EQ(std::string(def.szEffectSockets[0]), long64.substr(0, 31));
  EXPECT_EQ(std::string(def.szEffectNames[0]), long64.substr(0, 63));
}

TEST_F(Lamps, ADefinitionOfEffectsAloneGivesNoLightOrProjector) {
  Script(std::string("lamp ") + kLampMesh + "\nfx glow_socket glow\n");
  HOBJECT lamp = Place(kLampMesh, {});
  NightScan();
  ASSERT_NE(lamp->pLamp, nullptr);
  EXPECT_EQ(CountObjects(OBJ_LIGHT) + CountObjects(OBJ_PROJECTOR), 0);
  EXPECT_EQ(RunningEffects("glow"), 1);
}

// Turned by a quarter turn about the carrier's right axis, and a "left"
// lamp's by -3/4 pi about its forward axis too, the turns applied in world
// space one after the other.
TEST_F(Lamps, TheProjectorPointsDownAndALeftLampsTurnsFurther) {
  const struct {
    const char* what;
    float yaw;
    bool left;
  } cases[] = {{"straight", 0.0f, false}, {"left", 0.0f, true}, {"turned carrier", 0.7f, false},
               {"turned carrier, left", 0.7f, true}};
  for (const auto& c : cases) {
    Script(std::string("lamp ") + kLampMesh + "\nprojector proj_socket 30 2 60 spot.dds\n" + (c.left ? "left\n" : ""));
    HOBJECT lamp = Place(kLampMesh, {});
    // Turned before AddLamp, because the projector's direction is worked out from the carrier's
    // orientation when the lamp is built.
    Engine.SetObjectOrientation(lamp, Orientation::FromAngles(c.yaw, 0.0f, 0.0f));
    LampMgr.AddLamp(lamp, LampMgr.FindLampDef(lamp));
    ASSERT_NE(lamp->pLamp->hProjector, nullptr) << c.what;
    const Orientation& carrier = lamp->orientation;
    // The carrier's forward turned about its right axis and then its forward axis.
    math::Matrix turn = math::MatrixRotationQuaternion(math::QuaternionRotationAxis(carrier.right, kPi / 2.0f));
    // The order matters: the first turn brings forward down, and the second swings that about the
    // carrier's forward. For a level carrier the result's y is -cos(135 degrees), about +0.71, so
    // a left lamp's projector points sideways and up.
    if (c.left)
      turn = math::MatrixMultiply(
          turn, math::MatrixRotationQuaternion(math::QuaternionRotationAxis(carrier.forward, -3.0f * kPi / 4.0f)));
    const math::Float3 forward = math::TransformNormal(carrier.forward, turn);
    EXPECT_TRUE(Near(lamp->pLamp->hProjector->orientation.forward, forward)) << c.what;
    // Turning a level forward by 90 degrees about the right axis gives straight down whatever the
    // yaw, so this fixed value also checks the computed one.
    if (!c.left) {
      EXPECT_TRUE(Near(forward, {0.0f, -1.0f, 0.0f})) << c.what << ": down";
    }
    Engine.DeleteObject(lamp);
  }
}

TEST_F(Lamps, DeletingTheCarrierDeletesItsLightProjectorAndEffects) {
  Script(StreetLamp());
  const int32_t before = Engine.m_TotalObjects;
  HOBJECT lamp = Place(kLampMesh, {});
  NightScan();
  ASSERT_NE(lamp->pLamp, nullptr);
  // The carrier, its light and its projector; the two effects do not count as engine objects.
  EXPECT_EQ(Engine.m_TotalObjects, before + 3);
  Engine.DeleteObject(lamp);
  EXPECT_EQ(Engine.m_TotalObjects, before);
  EXPECT_EQ(RunningEffects("glow"), 0);
  for (const LampRec& record : LampMgr.m_Lamps) EXPECT_EQ(record.hOwner, nullptr);
  LampMgr.DeleteLamp(nullptr);  // nothing for no object
}

TEST_F(Lamps, AMissingSocketPutsThePartAtTheCarrier) {
  Script(std::string("lamp ") + kLampMesh +
         "\nlight nothere 25 1.5 255 255 255\nprojector nothere2 30 2 60 spot.dds\nfx nothere3 glow\n");
  // Away from the origin, so a part put at zero after a failed lookup would show.
  const math::Float3 at{30.0f, 2.0f, -40.0f};
  HOBJECT lamp = Place(kLampMesh, at);
  LampMgr.AddLamp(lamp, LampMgr.FindLampDef(lamp));
  ASSERT_NE(lamp->pLamp->hLight, nullptr);
  EXPECT_TRUE(Near(lamp->pLamp->hLight->position, at)) << "not at the origin";
  EXPECT_TRUE(Logged(std::string(kLampMesh) + " FAILED to read light socket nothere"));
  ASSERT_NE(lamp->pLamp->hProjector, nullptr);
  EXPECT_TRUE(Near(lamp->pLamp->hProjector->position, at));
  EXPECT_TRUE(Logged(std::string(kLampMesh) + " FAILED to read projector socket nothere2"));
  ASSERT_NE(lamp->pLamp->pEffects[0], nullptr);
  EXPECT_TRUE(Near(lamp->pLamp->pEffects[0]->m_vPos, at));
  EXPECT_TRUE(Logged(std::string(kLampMesh) + " FAILED to read FX socket nothere3"));
}

TEST_F(Lamps, AnUnknownEffectLeavesItsSlotEmpty) {
  // The unknown effect comes first, so the known one shows that slots follow the script's lines:
  // it stays in slot 1 and does not move up.
  Script(std::string("lamp ") + kLampMesh + "\nfx glow_socket nosuch\nfx glow_socket glow\n");
  HOBJECT lamp = Place(kLampMesh, {});
  LampMgr.AddLamp(lamp, LampMgr.FindLampDef(lamp));
  EXPECT_TRUE(Logged("Failed to create FX for a lamp: nosuch"));
  EXPECT_EQ(lamp->pLamp->pEffects[0], nullptr);
  EXPECT_NE(lamp->pLamp->pEffects[1], nullptr);
}

TEST_F(Lamps, ASecondLampOnAnObjectAndALampBeyondTheTableAreRefused) {
  Script(std::string("lamp ") + kLampMesh + "\nlight light_socket 25 1.5 255 255 255\n");
  const LampDef* def = &LampMgr.m_Defs[0];
  HOBJECT first = Place(kLampMesh, {});
  LampMgr.AddLamp(first, def);
  LampRec* record = first->pLamp;
  LampMgr.AddLamp(first, def);
  EXPECT_TRUE(Logged("Warning: AddLamp h->pLamp already has a lamp entry!"));
  EXPECT_EQ(first->pLamp, record);
  EXPECT_EQ(CountObjects(OBJ_LIGHT), 1);

  // 128 lamp records in all.
  for (uint32_t i = 1; i < 128; ++i) LampMgr.AddLamp(Place(kLampMesh, {static_cast<float>(i), 0, 0}), def);
  // AddLamp ignores distance, so carriers out to 127 units fill the table too.
  ASSERT_EQ(CountObjects(OBJ_LIGHT), 128);
  // Counted before the carrier is placed, hence the + 1 below: a light made and left behind would
  // give + 2.
  const int32_t before = Engine.m_TotalObjects;
  HOBJECT extra = Place(kLampMesh, {});
  LampMgr.AddLamp(extra, def);
  EXPECT_TRUE(Logged("MAX_LAMPS exceeded!"));
  EXPECT_EQ(extra->pLamp, nullptr);
  EXPECT_EQ(Engine.m_TotalObjects, before + 1) << "only the carrier itself";
}

TEST_F(Lamps, LeavingTheWorldRemovesEveryLampAndTheDefinitions) {
  Script(StreetLamp());
  HOBJECT lamp = Place(kLampMesh, {});
  NightScan();
  ASSERT_NE(lamp->pLamp, nullptr);
  LampMgr.OnLeaveWorld();
  // The carrier itself stays in the world, but its pointer into the lamp table has to be cleared.
  EXPECT_EQ(lamp->pLamp, nullptr);
  EXPECT_EQ(CountObjects(OBJ_LIGHT) + CountObjects(OBJ_PROJECTOR) + RunningEffects("glow"), 0);
  EXPECT_EQ(LampMgr.m_dwDefs, 0u);
  EXPECT_EQ(LampMgr.FindLampDef(lamp), nullptr);
}

}  // namespace
