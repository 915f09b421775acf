// The world file reader: the sample game's map against a table of expected
// objects, line cutting and line ends, the keywords of each kind of object,
// object lines that fail, bounded texts, numbers that do not parse, and the
// world settings handed to the environment, the camera and the terrain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/action_params.h"
#include "engine/core/color.h"
#include "engine/core/file_mgr.h"
#include "engine/core/text_mgr.h"
#include "platform/os/env.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/mesh_mgr.h"
#include "render/renderer.h"
#include "tests/engine/world_file_fixture.h"
#include "world/env.h"
#include "world/terrain.h"

namespace {

// Feeds world files to WorldMgr and checks the objects and settings that come out. Some tests load
// a copy of the sample map; the others write a few lines through Load, which ends each with CR LF,
// or raw bytes through LoadBytes when the line ends or the end of the file matter. Results are
// read from the engine's object slots, the environment, camera, terrain and renderer, the
// console's variables and the log. Each kind of object has its own range of slots, so the first
// light is found in the same place whatever meshes come before it.
float Variable(const char* name) {
  float value = -1.0f;
  Console.GetVariable(name, value);
  return value;
}

// Compares each component with an absolute tolerance of 0.00001, which leaves room for float
// rounding in angles and colours.
void ExpectNear(const math::Float3& a, const math::Float3& b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
}

// The sample game's world file, copied into the test's game folder.
void CopySampleMap(const testing_support::TempDir& game) {
  // The environment variable must be set, since a path cannot be built from a null pointer. The
  // target folder is made first because copy_file does not create it, and copy_file reports an
  // error if the map is already there.
  const std::filesystem::path source = std::filesystem::path(std::getenv("TILLHOLM_SOURCE_DIR")) / "game" / "maps";
  std::filesystem::create_directories(game / "maps");
  std::filesystem::copy_file(source / "map1.map", game / "maps/map1.map");
}

}  // namespace

// --- the sample map ---

TEST_F(WorldFile, TheSampleMapFillsTheTableWithItsObjects) {
  CopySampleMap(game);
  // Every mesh the map names is the same single triangle, enough for the object to be added. The
  // farmer's model is already written by SetUp.
  for (const char* mesh : {"sky/sky_dome.x", "farm/barn.x", "farm/barn_door.x", "farm/well.x", "farm/yard_gate.x",
                           "terrain/patch_00.x", "special/marker.x", "farm/kitchen_stove_nocenter.x"})
    game.Write(std::string("prefabs/") + mesh, kTriangleX);
  ASSERT_TRUE(WorldMgr.LoadWorld("maps\\map1.map"));

  // One expected object. The slot shows its kind as well: in this table meshes count up from 1,
  // after the sky dome in slot 0, and the skinned farmer, the light and the projector open their
  // ranges at 10200, 10800 and 11200.
  struct Expected {
    int32_t slot;
    uint8_t type;
    const char* name;
    const char* file;
    Pesel pesel;
    math::Float3 position;
    math::Float3 angles;  // pitch, yaw, roll in degrees
  };
  const Expected expected[] = {
      {1, OBJ_MESH, "barn", "prefabs\\farm\\barn.x", {1200, 4711, 0}, {10, 3.25f, -25}, {0, 90, 0}},
      {2, OBJ_MESH, "barn_door", "prefabs\\farm\\barn_door.x", {1201, 133, 1}, {12.5f, 1.75f, -21}, {0, 90, 0}},
      {3, OBJ_MESH, "well", "prefabs\\farm\\well.x", {1202, 9001, 2}, {-14, 0.25f, 6}, {0, -30, 0}},
      {4, OBJ_MESH, "yard_gate", "prefabs\\farm\\yard_gate.x", {1203, 17, 3}, {0, 0, 30}, {0, 0, 0}},
      {10200, OBJ_SKINNED, "farmer", "models\\farmer.x", {1204, 21, 10200}, {2, 0, 4}, {0, 180, 0}},
      {10800, OBJ_LIGHT, "barn_lamp", "", {1205, 555, 10800}, {10, 4.5f, -21}, {0, 0, 0}},
      {11200, OBJ_PROJECTOR, "yard_spot", "spot_round.dds", {1206, 77, 11200}, {0, 8, 24}, {60, 180, 0}},
      {5, OBJ_MESH, "church_bells", "prefabs\\special\\marker.x", {1209, 310, 6}, {60, 12, 140}, {0, 0, 0}},
      {6, OBJ_MESH, "level_start", "prefabs\\special\\marker.x", {1208, 31, 5}, {0, 0, 0}, {0, 0, 0}},
      {7, OBJ_MESH, "start_camera", "prefabs\\special\\marker.x", {1217, 47, 15}, {-42, 12, -4}, {0, 0, 0}},
      {8, OBJ_MESH, "game_start_point", "prefabs\\special\\marker.x", {1500, 9101, 47}, {-1, 1, -14}, {0, 0, 0}},
      {9, OBJ_MESH, "home", "prefabs\\special\\marker.x", {1501, 9102, 48}, {2, 0, -8}, {0, 0, 0}},
      {10, OBJ_MESH, "player_kitchen", "prefabs\\farm\\kitchen_stove_nocenter.x", {1502, 9103, 49}, {-4, 0, -22},
       {0, 90, 0}},
      {11, OBJ_MESH, "old_pickup", "prefabs\\special\\marker.x", {1503, 9104, 50}, {-8, 1.6f, -16}, {0, 0, 0}},
      {12, OBJ_MESH, "spawn_baler_q3", "prefabs\\special\\marker.x", {1504, 9105, 51}, {28, 0.4f, -8}, {0, 0, 0}},
      {13, OBJ_MESH, "spawn_tractor_l94", "prefabs\\special\\marker.x", {1505, 9106, 52}, {16, 1.6f, -8}, {0, 0, 0}},
      {14, OBJ_MESH, "spawn_trailer_k500", "prefabs\\special\\marker.x", {1506, 9107, 53}, {22, 1, -8}, {0, 0, 0}},
      {15, OBJ_MESH, "player_bed_start", "prefabs\\special\\marker.x", {1508, 9109, 55}, {-6, 0, -20}, {0, 0, 0}},
      // The wedding's camera, the couple's places and the point they are seen at.
      {16, OBJ_MESH, "wedding_camera", "prefabs\\special\\marker.x", {1900, 91900, 200}, {0.7f, 1.7f, 41}, {0, 180, 0}},
      {17, OBJ_MESH, "wedding_spot1", "prefabs\\special\\marker.x", {1901, 91901, 201}, {0, 0, 36}, {0, 0, 0}},
      {18, OBJ_MESH, "wedding_spot2", "prefabs\\special\\marker.x", {1902, 91902, 202}, {1.4f, 0, 36}, {0, 0, 0}},
      {19, OBJ_MESH, "wedding_view", "prefabs\\special\\marker.x", {1903, 91903, 203}, {0.7f, 1.5f, 36}, {0, 0, 0}},
  };
  // The sky dome is the first mesh; the terrain patch is left to the terrain.
  // After these the farm animals' markers: nine cow places, ten hen places
  // and their ten nests; then the village yard's door, the family's four
  // beds and its five spawn points (the yard's areas have no mesh here).
  constexpr int kFarmAnimalMarkers = 29;
  constexpr int kVillageMarkers = 10;
  // The sum is 1 sky dome + 22 table rows + 29 + 10 = 62. A new object in the sample map changes
  // it, and so would a terrain patch added as an ordinary mesh.
  EXPECT_EQ(Engine.m_TotalObjects, 1 + static_cast<int>(std::size(expected)) + kFarmAnimalMarkers + kVillageMarkers);
  // Mostly the first or last name of a numbered series, so a series that breaks off early is
  // noticed without listing all its members.
  for (const char* marker : {"krowa_m1", "krowa_m9", "kura_m10", "jajka_m1", "jajka_m10", "village_yard_door",
                             "wife_bed", "kid2_bed", "player_spawn1", "player_spawn5"})
    EXPECT_NE(Engine.FindObject(marker), nullptr) << marker;
  ASSERT_EQ(Env.m_hSkyMesh, Slot(0));
  EXPECT_STREQ(Env.m_hSkyMesh->szFileName, "prefabs\\sky\\sky_dome.x");
  for (const Expected& e : expected) {
    HOBJECT o = Slot(e.slot);
    ASSERT_NE(o, nullptr) << e.name;
    EXPECT_EQ(o->type, e.type) << e.name;
    EXPECT_STREQ(o->szName, e.name);
    EXPECT_STREQ(o->szFileName, e.file) << e.name;
    EXPECT_EQ(o->pesel, e.pesel) << e.name;
    EXPECT_TRUE(o->bFromWorldFile) << e.name;
    ExpectNear(o->position, e.position, e.name);
    ExpectNear(o->startPosition, e.position, e.name);
    // A light's record does not take rotation_angles, as the keyword table further down also
    // checks, so there is no turn to compare.
    if (e.type == OBJ_LIGHT) continue;  // lights are not turned
    ExpectNear(o->fileAngles, e.angles, e.name);
    // Degrees to radians, rounded: 180 degrees gives 3.141594, about 0.0000014 more than pi and
    // well inside the tolerance.
    const float k = 0.0174533f;
    // FromAngles takes yaw, pitch, roll, while the table holds pitch, yaw, roll, so y is passed
    // before x. The barn's {0, 90, 0} is a yaw of 90 degrees. Comparing forward and up is enough
    // to fix the whole turn.
    Orientation turned = Orientation::FromAngles(e.angles.y * k, e.angles.x * k, e.angles.z * k);
    ExpectNear(o->orientation.forward, turned.forward, e.name);
    ExpectNear(o->orientation.up, turned.up, e.name);
  }

  HOBJECT barn = Slot(1), door = Slot(2), well = Slot(3), gate = Slot(4), start = Slot(6);
  HOBJECT lamp = Slot(10800), spot = Slot(11200);
  // Action records: the door, the gate, the farmer, the lamp and the level
  // start have one.
  HOBJECT farmer = Slot(10200);
  // An object without action keywords has no record at all, so code that reads pActionParams must
  // expect null.
  for (HOBJECT o : {Slot(0), barn, well, Slot(5), spot}) EXPECT_EQ(o->pActionParams, nullptr) << o->szName;
  // Stops the test here if a record is missing, because the lines below dereference these
  // pointers.
  ASSERT_TRUE(door->pActionParams && gate->pActionParams && lamp->pActionParams && start->pActionParams &&
              farmer->pActionParams);
  // The farmer idles once the player comes near; the door makes him wave.
  EXPECT_EQ(farmer->pActionParams->nRadiusTrigger, 1);
  EXPECT_STREQ(farmer->pActionParams->szDefaultSetAnimation, "idle");
  EXPECT_STREQ(door->pActionParams->szSetAnimForObject, "farmer");
  EXPECT_STREQ(door->pActionParams->szSetAnimForAnimation, "wave");
  const StrActionParams& d = *door->pActionParams;
  EXPECT_EQ(d.nEnabled, 1);
  EXPECT_EQ(d.nUsable, 1);
  EXPECT_EQ(d.fRotationUp, -90.0f);
  EXPECT_EQ(d.fRotationSpeed, 60.0f);
  EXPECT_STREQ(d.szSoundActivate, "sfx\\doors\\barn_open.wav");
  EXPECT_STREQ(d.szSoundDeactivate, "sfx\\doors\\barn_close.wav");
  EXPECT_EQ(d.fSoundRange, 80.0f);
  EXPECT_STREQ(d.szGiveActionTo, "barn_lamp");
  EXPECT_EQ(d.fGiveActionDelay, 0.5f);
  const StrActionParams& g = *gate->pActionParams;
  EXPECT_EQ(g.fRotationUp, 90.0f);
  EXPECT_EQ(g.fRotationSpeed, 45.0f);
  EXPECT_STREQ(g.szIfSet, "gate_unlocked");
  EXPECT_STREQ(g.szDestSet, "gate_open");
  EXPECT_EQ(g.bUseRenderParams, 1);
  EXPECT_EQ(g.nShowSectors[0], 3);
  EXPECT_EQ(g.nShowSectors[1], 4);
  EXPECT_STREQ(g.szSoundActivate, "sfx\\doors\\gate_open.wav");
  EXPECT_EQ(g.fSoundRange, 60.0f);
  const StrActionParams& l = *lamp->pActionParams;
  EXPECT_EQ(l.nEnabled, 1);
  EXPECT_EQ(l.nUsable, 0);
  EXPECT_EQ(l.nSwitchLight, 1);
  EXPECT_STREQ(l.szDefaultSet, "barn_lamp_on");
  EXPECT_STREQ(l.szDestUnset, "barn_lamp_on");
  const StrActionParams& s = *start->pActionParams;
  EXPECT_EQ(s.nUsable, 0);
  EXPECT_STREQ(s.szAmbientSound, "sfx\\ambient\\birds.wav");
  EXPECT_STREQ(s.szGiveActionTo, "barn_door");
  EXPECT_EQ(s.fGiveActionDelay, 1.0f);

  // The other keywords of the objects.
  ASSERT_TRUE(barn->pPhysicsParams);
  EXPECT_EQ(barn->pPhysicsParams->nKind, 1);
  EXPECT_EQ(barn->pPhysicsParams->fMass, 0.0f);
  EXPECT_EQ(barn->pPhysicsParams->fFriction, 0.8f);
  EXPECT_EQ(barn->nSector, 2);
  ASSERT_TRUE(well->pSound);
  EXPECT_STREQ(well->pSound->szFile, "sfx\\ambient\\well_water.wav");
  EXPECT_EQ(well->pSound->fRange, 40.0f);
  ASSERT_TRUE(barn->pSound);
  EXPECT_STREQ(barn->pSound->szFile, "sfx\\ambient\\lamp_hum.wav");
  EXPECT_EQ(barn->pSound->fRange, 100.0f);
  EXPECT_STREQ(barn->pSound->szCondition, "barn_lamp_on");
  EXPECT_EQ(well->nRange, 300);
  EXPECT_EQ(lamp->fRadius, 12.0f);
  EXPECT_EQ(lamp->fPower, 1.5f);
  ExpectNear(lamp->colour, {1, 0.85f, 0.6f}, "lamp");
  EXPECT_EQ(spot->fRadius, 30.0f);
  EXPECT_EQ(spot->fConeAngle, 0.9f);
  EXPECT_EQ(spot->nShadowMapSize, 512);
  EXPECT_EQ(spot->fPower, 2.0f);

  // The world's settings.
  ExpectNear(Env.m_vFogColor, ColorToRGB(4290295992u), "fog");
  EXPECT_EQ(Env.m_fFogDistanceCoef, 0.35f);
  EXPECT_EQ(Env.m_fFogMaxOverlay, 0.8f);
  EXPECT_EQ(Camera.m_fFar, 2400.0f);
  // The far distance is kept in two places, the camera and the console variable, and the world
  // file has to set both.
  EXPECT_EQ(Variable("FarZ"), 2400.0f);
  ExpectNear(Camera.m_vBackgroundColour, ColorToRGB(4284914359u), "background");
  EXPECT_TRUE(Env.m_bSkyLightUse);
  EXPECT_EQ(Variable("SkyLightPower"), 1.4f);
  EXPECT_EQ(Variable("SunObjectMultiplier"), 1.2f);
  EXPECT_EQ(Terrain.m_AlbedoParams[1], 0.85f);
  EXPECT_EQ(Terrain.m_AlbedoParams[9], 1.0f);
}

TEST_F(WorldFile, WithoutItsMeshFilesTheSampleMapStillLoadsEverythingElse) {
  CopySampleMap(game);
  // SetUp wrote this model, so it has to go for the farmer to fail along with the meshes.
  std::filesystem::remove(game / "models/farmer.x");
  // The log file keeps the map's first lines, which the lines in memory
  // have scrolled past by its end.
  const std::string folder = os::ProgramFolder();
  os::SetProgramFolder(game.path());
  ASSERT_TRUE(WorldMgr.LoadWorld("maps\\map1.map"));
  os::SetProgramFolder(folder);
  std::ifstream log(game / "!ConsoleLog.txt");
  std::vector<std::string> lines;
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  // Matches whole lines only, so the messages must agree to the last character.
  auto inFile = [&lines](const std::string& text) { return std::find(lines.begin(), lines.end(), text) != lines.end(); };
  // A sky mesh that cannot be added is reported with a message of its own, unlike the ordinary
  // meshes below.
  EXPECT_TRUE(inFile("Failed adding sky mesh prefabs\\sky\\sky_dome.x"));
  EXPECT_TRUE(inFile("WorldMgr::LoadWorld failed to add object prefabs\\farm\\barn.x"));
  EXPECT_TRUE(inFile("WorldMgr::LoadWorld failed to add object prefabs\\farm\\yard_gate.x"));
  EXPECT_FALSE(Logged("WorldMgr::LoadWorld failed to add object prefabs\\terrain\\patch_00.x"));
  EXPECT_TRUE(inFile("SkinMesh Nie Created!"));
  // Only the light and the projector exist, each with its own keywords.
  EXPECT_EQ(Engine.m_TotalObjects, 2);
  ASSERT_TRUE(FirstLight() && FirstProjector());
  EXPECT_STREQ(FirstLight()->szName, "barn_lamp");
  EXPECT_STREQ(FirstProjector()->szName, "yard_spot");
  EXPECT_EQ(FirstProjector()->fConeAngle, 0.9f);
}

// --- files and lines ---

TEST_F(WorldFile, AMissingOrEmptyFileIsNoWorldAndBlankLinesAre) {
  EXPECT_FALSE(WorldMgr.LoadWorld("maps\\nowhere.map"));
  EXPECT_FALSE(WorldMgr.LoadWorld(nullptr));
  // A file of no bytes is refused, while one holding only blank lines is a valid world without
  // objects. That is why tests that need a bare world write a single line end.
  EXPECT_FALSE(LoadBytes(""));
  EXPECT_TRUE(LoadBytes("\r\n  \r\n\t\r\n"));
  EXPECT_EQ(Engine.m_TotalObjects, 0);
}

TEST_F(WorldFile, ALineLongerThanTheLimitGoesOnAsTheNextLine) {
  // 3,500 characters: a line of 2,999, then one of the remaining 501.
  std::string first = "power 3", second = "range 9";
  // Pads "power 3" to exactly the limit, 7 characters and 2,992 blanks, so that "range 9" begins
  // at the first character of the next piece. The next statement adds 494 blanks to reach 3,500.
  std::string line = first + std::string(EWorldMgr::kMaxLine - first.size(), ' ') + second;
  line += std::string(3500 - line.size(), ' ');
  ASSERT_TRUE(Load({"light", line, "diffuse 0.5 0.5 0.5"}));
  ASSERT_NE(FirstLight(), nullptr);
  // Three ways to go wrong are told apart: a lost head would miss the power, a lost tail the
  // radius, and a lost line end the colour.
  EXPECT_EQ(FirstLight()->fPower, 3.0f);
  EXPECT_EQ(FirstLight()->fRadius, 9.0f);
  ExpectNear(FirstLight()->colour, {0.5f, 0.5f, 0.5f}, "the line after the long one");
}

TEST_F(WorldFile, LinesEndAtACarriageReturnAndItsLineFeedOrAtALoneLineFeed) {
  EXPECT_TRUE(LoadBytes("light\nname lamp\n"));
  ASSERT_NE(FirstLight(), nullptr);
  EXPECT_STREQ(FirstLight()->szName, "lamp");
  // Constructs the engine anew so that the second file's light is again the one in the first light
  // slot and cannot be confused with the earlier one.
  Engine.Construct();
  // A last line without its line feed, and tabs as blanks.
  EXPECT_TRUE(LoadBytes("light\r\nname\tlamp\r"));
  ASSERT_NE(FirstLight(), nullptr);
  EXPECT_STREQ(FirstLight()->szName, "lamp");
}

TEST_F(WorldFile, AFileIsReadWholeAndALaterShorterOneOnlyToItsEnd) {
  // Past the first 64 KB read: the light after 70,000 bytes of blank lines.
  std::string large(70000, ' ');
  // A line feed at every hundredth byte keeps the filler lines far below the line limit, so only
  // the size of the file is tested. The light starts at byte 70,001, beyond the first 65,536.
  for (size_t at = 100; at < large.size(); at += 100) large[at] = '\n';
  ASSERT_TRUE(LoadBytes(large + "\nlight\npower 3\n"));
  ASSERT_NE(FirstLight(), nullptr);
  EXPECT_EQ(FirstLight()->fPower, 3.0f);
  // A shorter file after a longer one ends in its own bytes: "pow" is no
  // keyword, while the longer file went on to "power 7".
  Engine.Construct();
  ASSERT_TRUE(LoadBytes("light\npower 7\n"));
  Engine.Construct();
  // Both files begin with the same nine bytes, "light", a line feed and "pow". Reading on into
  // bytes kept from the longer file would complete the keyword and set the power to 7.
  ASSERT_TRUE(LoadBytes("light\npow"));
  ASSERT_NE(FirstLight(), nullptr);
  EXPECT_NE(FirstLight()->fPower, 7.0f);
}

TEST_F(WorldFile, ALoneCarriageReturnEndsALineAndANulEndsItsText) {
  using namespace std::string_literals;
  // Lines split at lone CRs, a name cut at its NUL, and a line of exactly
  // the limit before its line end: an empty line follows, then the next.
  const std::string full = "range 5" + std::string(EWorldMgr::kMaxLine - 7, ' ');
  // The s suffix makes a std::string that keeps the NUL; as a plain C string the text would stop
  // at "lamp". The reader drops "post" from the name but still finds the line end after it.
  EXPECT_TRUE(LoadBytes("light\rpower 4\rname lamp\0post\r\n"s + full + "\r\ndiffuse 0.5 0.5 0.5\r\n"));
  ASSERT_NE(FirstLight(), nullptr);
  EXPECT_EQ(FirstLight()->fPower, 4.0f);
  EXPECT_STREQ(FirstLight()->szName, "lamp");
  // The line that fills the limit is read normally; its CR LF then starts a new, empty line that
  // must not disturb the light.
  EXPECT_EQ(FirstLight()->fRadius, 5.0f);
  ExpectNear(FirstLight()->colour, {0.5f, 0.5f, 0.5f}, "the line after the empty one");
}

TEST_F(WorldFile, TheSampleMapWithLineFeedsOnlyLoadsTheSameObjects) {
  CopySampleMap(game);
  for (const char* mesh : {"sky/sky_dome.x", "farm/barn.x", "farm/barn_door.x", "farm/well.x", "farm/yard_gate.x",
                           "terrain/patch_00.x", "special/marker.x", "farm/kitchen_stove_nocenter.x"})
    game.Write(std::string("prefabs/") + mesh, kTriangleX);
  // Takes down each used slot as one text with its number, name, file, x and z, so two loads can
  // be compared as lists and a difference shows which object it concerns.
  auto objects = [] {
    std::vector<std::string> found;
    for (int32_t slot = 0; slot < MAX_OBJECTS; ++slot)
      if (const HOBJECT o = Slot(slot))
        found.push_back(std::to_string(slot) + " " + o->szName + " " + o->szFileName + " " +
                        std::to_string(o->position.x) + " " + std::to_string(o->position.z));
    return found;
  };
  ASSERT_TRUE(WorldMgr.LoadWorld("maps\\map1.map"));
  const std::vector<std::string> withCrLf = objects();
  // Without a minimum, two loads that both found nothing would compare as equal.
  ASSERT_GE(withCrLf.size(), 7u);

  std::string text = game.Read("maps/map1.map");
  // If the sample map had no CR LF, removing the carriage returns would change nothing and the
  // test would compare a file with itself.
  ASSERT_NE(text.find("\r\n"), std::string::npos) << "the sample map keeps its CRLF line ends";
  std::erase(text, '\r');
  // Clears out the first load, so that the second fills the same slots from the start and the slot
  // numbers in the texts can match.
  Engine.DeleteAllObjects();
  Engine.Construct();
  ASSERT_TRUE(LoadBytes(text));
  EXPECT_EQ(objects(), withCrLf);
}

TEST_F(WorldFile, KeywordsAreComparedWithCaseAndUnknownLinesAreIgnored) {
  // Only three lines act: the lower-case mesh line, "name box" and "xpos 4". "MESH", "Light" and
  // "Name" fail on case alone, and a "Light" that was accepted would raise the total to 2.
  ASSERT_TRUE(Load({"MESH meshes\\box.x", "Light", "mesh meshes\\box.x", "colour 1 2 3", "Name box", "name box",
                    "frobnicate 7", "xpos 4"}));
  EXPECT_EQ(Engine.m_TotalObjects, 1);
  ASSERT_NE(FirstMesh(), nullptr);
  EXPECT_STREQ(FirstMesh()->szName, "box");
  EXPECT_EQ(FirstMesh()->position.x, 4.0f);
}

TEST_F(WorldFile, NumbersThatDoNotParseReadAsZero) {
  // Reading stops at the first character that does not fit: "-2.5e1kg" gives -25 and "7abc" gives
  // 7, while nothing or "x12" gives 0. In the diffuse line the lone dash reads as 0 but keeps its
  // place, so 0.25 is still the third component.
  ASSERT_TRUE(Load({"light", "xpos 5", "ypos", "zpos x12", "range -2.5e1kg", "power .5", "flags 7abc",
                    "diffuse 1 - 0.25"}));
  HOBJECT light = FirstLight();
  ASSERT_NE(light, nullptr);
  ExpectNear(light->position, {5, 0, 0}, "position");
  EXPECT_EQ(light->fRadius, -25.0f);
  EXPECT_EQ(light->fPower, 0.5f);
  EXPECT_EQ(light->flags, 7u);
  ExpectNear(light->colour, {1, 0, 0.25f}, "colour");
}

// A line's words are parted by runs of blanks, tabs among them; its value
// is what follows the keyword without the blanks around it, and a word past
// the last is empty.
TEST_F(WorldFile, WordsArePartedByRunsOfBlanksAndTabs) {
  struct Case {
    const char* line;
    const char* keyword;
    const char* value;
    std::vector<std::string> words;  // from word 1; the next one is empty
  };
  const Case cases[] = {
      {"xpos 4", "xpos", "4", {"4"}},
      {"   \t diffuse\t\t1   2 \t3  ", "diffuse", "1   2 \t3", {"1", "2", "3"}},
      {"terrain_mesh", "terrain_mesh", "", {}},
      {"name    ", "name", "", {}},
      {"\t\t", "", "", {}},
      {"sound_for_mesh 60\tsfx\\a b.wav", "sound_for_mesh", "60\tsfx\\a b.wav", {"60", "sfx\\a", "b.wav"}},
  };
  for (const Case& c : cases) {
    // Each case is a file of one line without a line end. The reader keeps the last line after the
    // load, so its keyword, value and words can be asked for afterwards.
    ASSERT_TRUE(LoadBytes(c.line)) << c.line;
    // Tabs read as blanks, in the value too.
    std::string value = c.value;
    std::replace(value.begin(), value.end(), '\t', ' ');
    EXPECT_EQ(WorldMgr.GetKeyword(), c.keyword) << c.line;
    EXPECT_EQ(WorldMgr.GetValue(), value) << c.line;
    // Word 0 is the keyword itself, so the values begin at word 1.
    EXPECT_EQ(WorldMgr.GetWord(0), c.keyword) << c.line;
    for (size_t i = 0; i < c.words.size(); ++i) EXPECT_EQ(WorldMgr.GetWord(static_cast<int>(i) + 1), c.words[i]) << c.line;
    // Asking one word too far must be harmless, because a line may give fewer values than its
    // keyword takes.
    EXPECT_EQ(WorldMgr.GetWord(static_cast<int>(c.words.size()) + 1), "") << c.line;
  }
}

TEST(WorldNumbers, IntegersKeepWithinTheirWidth) {
  EXPECT_EQ(ReadInt("  -42xyz"), -42);
  // Values too large for 32 bits stop at the nearest limit instead of wrapping around.
  EXPECT_EQ(ReadInt("99999999999"), INT32_MAX);
  EXPECT_EQ(ReadInt("-99999999999"), INT32_MIN);
  EXPECT_EQ(ReadInt("+"), 0);
  // Colours and ids keep their bits whether written signed or not.
  EXPECT_EQ(ReadBits("4290295992"), 4290295992u);
  // -4671304 + 4294967296 = 4290295992, so both spellings stand for the same 32 bits.
  EXPECT_EQ(ReadBits("-4671304"), 4290295992u);
  // An exponent without digits is left out and the 1 before it counts. In the next line there is
  // no digit before the exponent, so the result is 0.
  EXPECT_EQ(ReadFloat("1e"), 1.0f);
  EXPECT_EQ(ReadFloat("-.e5"), 0.0f);
  // The word "nan" must not become a real NaN, which would spread through every position or matrix
  // computed from it.
  EXPECT_EQ(ReadFloat("nan"), 0.0f);
}

TEST_F(WorldFile, LinesWithTextKeysAreReadWithTheirTexts) {
  os::SetProgramFolder(game.path());
  std::filesystem::create_directory(game / "data");
  game.Write("scripts/lockit/text_keys.txt", ">LampName Barn lamp\n");
  // The key file is registered before TextMgr.Init. Its line holds the key, a blank and the text,
  // so "name >LampName" comes out as "Barn lamp", with the blank inside the text preserved.
  EFileMgr::AddFile("GameText", "scripts\\lockit\\text_keys.txt", true);
  TextMgr.Init("");
  ASSERT_TRUE(Load({"light", "name >LampName"}));
  ASSERT_NE(FirstLight(), nullptr);
  EXPECT_STREQ(FirstLight()->szName, "Barn lamp");
}

// What follows the last dot is replaced, so "farm.v2.map" keeps its "v2". A name without a dot is
// replaced whole, leaving just "bzr".
TEST(WorldBezierFile, IsTheWorldNameWithTheExtensionBzr) {
  EXPECT_EQ(BezierFileName("maps\\map1.map"), "maps\\map1.bzr");
  EXPECT_EQ(BezierFileName("maps\\farm.v2.map"), "maps\\farm.v2.bzr");
  EXPECT_EQ(BezierFileName("map1"), "bzr");
}

// --- objects ---

TEST_F(WorldFile, KeywordsActOnlyForTheKindsTheyBelongTo) {
  // One object line, one keyword line, and a test of the field that keyword would change. For a
  // row with acts false, the value looked for must differ from the object's default, or the row
  // would fail without the keyword doing anything.
  struct Case {
    const char* object;
    const char* line;
    bool acts;
    bool (*changed)(const StrObject&);
  } cases[] = {
      {"projector", "xpos 5", true, [](const StrObject& o) { return o.position.x == 5.0f; }},
      {"light", "cone 0.5", false, [](const StrObject& o) { return o.fConeAngle == 0.5f; }},
      {"projector", "cone 0.5", true, [](const StrObject& o) { return o.fConeAngle == 0.5f; }},
      {"mesh meshes\\box.x", "range 7", false, [](const StrObject& o) { return o.fRadius == 7.0f; }},
      {"projector", "diffuse 0 0 0", false, [](const StrObject& o) { return o.colour.x == 0.0f; }},
      {"light", "rotation_angles 0 90 0", false, [](const StrObject& o) { return o.fileAngles.y == 90.0f; }},
      {"skinmesh models\\farmer.x", "scaling_axis 2 2 2", true, [](const StrObject& o) { return o.scale.x == 2.0f; }},
      {"skinmesh models\\farmer.x", "terrain_mesh", false, [](const StrObject& o) { return o.bTerrainMesh; }},
      {"light", "ignore_calculating_player_visibility 1", true,
       [](const StrObject& o) { return o.bIgnorePlayerVisibility; }},
      {"projector", "ignore_calculating_player_visibility 1", false,
       [](const StrObject& o) { return o.bIgnorePlayerVisibility; }},
      {"projector", "light_linear_scatter 1", true, [](const StrObject& o) { return o.bLinearScatter; }},
      {"mesh meshes\\box.x", "editor_display_radius 3", true, [](const StrObject& o) { return o.nEditorRadius == 3; }},
      {"mesh meshes\\box.x", "is_it_tree 1", true, [](const StrObject& o) { return o.bTree; }},
      {"projector", "shadow_map_size 256", true, [](const StrObject& o) { return o.nShadowMapSize == 256; }},
      {"projector", "shadow_map_size 300", false, [](const StrObject& o) { return o.nShadowMapSize != 0; }},
  };
  for (const Case& c : cases) {
    // Each case needs an empty table, because the search below takes the first used slot,
    // whichever range it lies in.
    Engine.DeleteAllObjects();
    ASSERT_TRUE(Load({c.object, c.line}));
    auto used = std::find_if(std::begin(Engine.m_Objects), std::end(Engine.m_Objects),
                             [](const StrObject& o) { return o.bUsed; });
    ASSERT_NE(used, std::end(Engine.m_Objects)) << c.object;
    HOBJECT o = &*used;
    // Rows that should not act matter as much as the others: a cone for a light or a shadow map
    // size of 300 must leave the object as it was.
    EXPECT_EQ(c.changed(*o), c.acts) << c.object << " / " << c.line;
  }
}

TEST_F(WorldFile, AnObjectIsPlacedAtItsCoordinatesWhateverLineFollowsThem) {
  // Its matrices and bounds as the coordinates make them without a turn or
  // a scale: the position below the identity, the mesh's box moved there.
  auto same = [](const math::Float3& a, const math::Float3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
  // Compares exactly, without a tolerance. With no turn and no scale the coordinates should arrive
  // unchanged in every copy, and a copy that was not refreshed shows at once.
  auto expectPlacedAt = [&same](HOBJECT o, const math::Float3& p, const std::string& what) {
    ASSERT_NE(o, nullptr) << what;
    EXPECT_TRUE(same(o->position, p)) << what;
    EXPECT_TRUE(same(o->startPosition, p)) << what;
    // The position is in the last row of the world matrix and therefore in the last column of its
    // transposed copy. Both have to follow when an object is moved.
    EXPECT_TRUE(same({o->world.m[3][0], o->world.m[3][1], o->world.m[3][2]}, p)) << what;
    EXPECT_TRUE(same({o->worldTransposed.m[0][3], o->worldTransposed.m[1][3], o->worldTransposed.m[2][3]}, p)) << what;
    if (o->type == OBJ_PROJECTOR) {
      // A projector's target lies one forward vector from its position and has to move with it. It
      // returns here because the checks below need the object's mesh.
      EXPECT_TRUE(same(o->lookTarget, p + o->orientation.forward)) << what;
      return;
    }
    // The inverse of a plain move is the move back, so its last row holds the negated position.
    EXPECT_TRUE(same({o->worldInverse.m[3][0], o->worldInverse.m[3][1], o->worldInverse.m[3][2]}, -p)) << what;
    EXPECT_TRUE(same(o->worldMin, o->pStrMesh->vMin + p)) << what;
    EXPECT_TRUE(same(o->worldMax, o->pStrMesh->vMax + p)) << what;
  };
  const math::Float3 placed{2.0f, 3.0f, -4.0f};
  // What follows the coordinates: the file's end, another object, a keyword
  // of the object, one that closes it, one that turns it, and a line of
  // nothing; then coordinates split by other lines.
  const std::vector<std::vector<std::string>> followers = {
      {}, {"mesh meshes\\box.x"}, {"name shed"}, {"world_general_properties"}, {"rotation_angles 0 0 0"},
      {"frobnicate"}, {""},
  };
  for (const char* object : {"mesh meshes\\box.x", "projector"}) {
    for (const std::vector<std::string>& after : followers) {
      // Each coordinate has a line of its own, so all three are known only after the zpos line.
      // Whatever comes next, even the end of the file, must find the object placed.
      std::string text = std::string(object) + "\r\nxpos 2\r\nypos 3\r\nzpos -4\r\n";
      for (const std::string& line : after) text += line + "\r\n";
      Engine.DeleteAllObjects();
      ASSERT_TRUE(LoadBytes(text));
      expectPlacedAt(std::string(object) == "projector" ? FirstProjector() : FirstMesh(), placed, text);
    }
    Engine.DeleteAllObjects();
    // The second xpos replaces the first, so 9 must not survive in the position or in any matrix.
    ASSERT_TRUE(Load({object, "xpos 9", "name a", "xpos 2", "flags 0", "ypos 3", "pesel 1 2 3", "zpos -4"}));
    expectPlacedAt(std::string(object) == "projector" ? FirstProjector() : FirstMesh(), placed, "split");
  }
  // Each of two objects at its own coordinates: the first is placed before
  // the second is made.
  Engine.DeleteAllObjects();
  // The second mesh gives only an x, so its y and z must be 0 and not the 3 and -4 of the mesh
  // before it.
  ASSERT_TRUE(Load({"mesh meshes\\box.x", "xpos 2", "ypos 3", "zpos -4", "mesh meshes\\box.x", "xpos 7"}));
  expectPlacedAt(Slot(FIRST_MESH_SLOT), placed, "first of two");
  expectPlacedAt(Slot(FIRST_MESH_SLOT + 1), {7.0f, 0.0f, 0.0f}, "second of two");
}

TEST_F(WorldFile, ClosingKeywordsEndTheObjectsOwnKeywords) {
  for (const char* closing : {"world_general_properties", "fog0 0 0 0", "farz 900", "background_color 0"}) {
    Engine.DeleteAllObjects();
    // The reader tells the open object from the last one. The closing line ends the first, so
    // "xpos 5" is ignored, but "pesel" still goes to the last object made.
    ASSERT_TRUE(Load({"projector", "xpos 1", closing, "xpos 5", "pesel 1 2 3"}));
    ASSERT_NE(FirstProjector(), nullptr);
    EXPECT_EQ(FirstProjector()->position.x, 1.0f) << closing;
    // The last object still takes the keywords of every line.
    EXPECT_EQ(FirstProjector()->pesel, (Pesel{1, 2, 3})) << closing;
  }
}

TEST_F(WorldFile, AnObjectThatCannotBeAddedTakesNoKeywords) {
  // A failed mesh line must also let go of the object before it; otherwise "ghost" and pesel 9 9 9
  // would overwrite the first light.
  ASSERT_TRUE(Load({"light", "name lamp", "mesh meshes\\missing.x", "name ghost", "pesel 9 9 9", "light",
                    "name second"}));
  EXPECT_TRUE(Logged("WorldMgr::LoadWorld failed to add object meshes\\missing.x"));
  EXPECT_EQ(Engine.m_TotalObjects, 2);
  EXPECT_STREQ(FirstLight()->szName, "lamp");
  EXPECT_NE(FirstLight()->pesel, (Pesel{9, 9, 9}));
  EXPECT_STREQ(Slot(FIRST_LIGHT_SLOT + 1)->szName, "second");
}

TEST_F(WorldFile, ASkippedMeshLineClosesTheObjectButKeepsItAsTheLast) {
  // Skipping differs from failing: the name is dropped because no object is open, but sector_idx
  // and disappear_range still reach the light, which remains the last object.
  ASSERT_TRUE(Load({"light", "mesh prefabs\\Terrain\\piece.x", "name terrain", "sector_idx 4", "mesh x",
                    "disappear_range 12"}));
  EXPECT_EQ(Engine.m_TotalObjects, 1);
  EXPECT_STREQ(FirstLight()->szName, "");
  EXPECT_EQ(FirstLight()->nSector, 4);
  EXPECT_EQ(FirstLight()->nRange, 12);
}

TEST_F(WorldFile, TextsLongerThanTheirLimitAreLeftEmptyAndLogged) {
  // Each text is one character too long, since the field also needs room for its terminating zero;
  // a name of 31 characters fits, as the next test shows.
  const std::string name32(32, 'n'), file256(256, 'f');
  ASSERT_TRUE(Load({"mesh " + file256, "light", "name " + name32, "set_fx " + std::string(255, 'x'),
                    "light_link_by_socket 1 " + name32 + " hook", "projector",
                    "texture_for_projector " + file256 + " second.dds", "xpos 3"}));
  EXPECT_TRUE(LoggedTooLong("mesh file name"));
  EXPECT_TRUE(Logged("WorldMgr::LoadWorld failed to add object "));
  EXPECT_TRUE(LoggedTooLong(""));
  EXPECT_TRUE(LoggedTooLong("light_link_by_socket_ObjectName"));
  EXPECT_TRUE(LoggedTooLong("texture_for_projector"));
  ASSERT_TRUE(FirstLight() && FirstProjector());
  EXPECT_STREQ(FirstLight()->szName, "");
  EXPECT_EQ(FirstLight()->szEffectName, nullptr);
  ASSERT_NE(FirstLight()->szKeptTieSocket, nullptr);  // no world yet: the names wait
  // The two names are judged separately: the target is too long and left empty, while the socket
  // on the same line is kept.
  EXPECT_STREQ(FirstLight()->szKeptTieTarget.get(), "");
  EXPECT_STREQ(FirstLight()->szKeptTieSocket.get(), "hook");
  EXPECT_STREQ(FirstProjector()->szFileName, "");
  EXPECT_EQ(FirstProjector()->position.x, 3.0f) << "the rest of the file still loads";
}

TEST_F(WorldFile, NamesPositionsAndFlags) {
  ASSERT_TRUE(Load({"mesh meshes\\box.x", "name " + std::string(31, 'b'), "name", "pesel 4000000000 -5 7",
                    "container_pesel 1 2 3", "flags 4294967295", "invisible_in_game 1", "invisible_in_edytor 1",
                    "flag2 6", "terrain_mesh", "road_mesh", "set_fx smoke_small"}));
  HOBJECT o = FirstMesh();
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(std::string(o->szName), std::string(31, 'b')) << "an empty name leaves the name";
  // The first number is read as unsigned, so 4000000000 survives although it is beyond the signed
  // 32-bit range; the second may be negative.
  EXPECT_EQ(o->pesel, (Pesel{4000000000u, -5, 7}));
  EXPECT_EQ(o->containerPesel, (Pesel{1, 2, 3}));
  EXPECT_EQ(o->flags, 0xFFFFFFFEu);
  // 0xA0000 is 0x80000 + 0x20000, two separate bits that the two invisible keywords leave behind
  // together.
  EXPECT_EQ(o->flags3, 0xA0000u);
  EXPECT_EQ(o->flags2, 6u);
  EXPECT_TRUE(o->bTerrainMesh && o->bRoadMesh);
  ASSERT_NE(o->szEffectName, nullptr);
  EXPECT_STREQ(o->szEffectName.get(), "smoke_small");
  // A value of 0 takes back the bit that an earlier 1 set. The table is not cleared between the
  // loads, so this mesh is in slot 1.
  ASSERT_TRUE(Load({"mesh meshes\\box.x", "invisible_in_game 1", "invisible_in_game 0", "invisible_in_edytor 0"}));
  EXPECT_EQ(Slot(1)->flags3, 0u);
}

TEST_F(WorldFile, SoundsKeepWhatTheirLinesDoNotGive) {
  // The farmer's second range and file line replaces the first one's values but leaves the
  // condition given in between, so the keywords may come in any mix without wiping each other.
  ASSERT_TRUE(Load({"mesh meshes\\box.x", "sound_for_mesh 40 sfx\\mill.wav", "sound_for_mes_ifset mill_on",
                    "skinmesh models\\farmer.x", "skinmesh_sound_range_and_filename 12 sfx\\hum.wav",
                    "skinmesh_sound_ifset farmer_talks", "skinmesh_sound_range_and_filename 14 sfx\\hum2.wav"}));
  ASSERT_TRUE(FirstMesh() && FirstMesh()->pSound);
  const StrObjectSound& mill = *FirstMesh()->pSound;
  EXPECT_STREQ(mill.szFile, "sfx\\mill.wav");
  EXPECT_EQ(mill.fRange, 40.0f);
  EXPECT_STREQ(mill.szCondition, "mill_on");
  EXPECT_TRUE(mill.bActive);
  HOBJECT farmer = Slot(FIRST_SKINNED_SLOT);
  ASSERT_TRUE(farmer && farmer->pSound);
  EXPECT_STREQ(farmer->pSound->szFile, "sfx\\hum2.wav");
  EXPECT_EQ(farmer->pSound->fRange, 14.0f);
  EXPECT_STREQ(farmer->pSound->szCondition, "farmer_talks");
}

TEST_F(WorldFile, PhysicsKeysChangeOneBlockThatStartsFromTheWorldDefaults) {
  ASSERT_TRUE(Load({"mesh meshes\\box.x", "rigid_body_physics_not_important 1", "mesh meshes\\box.x",
                    "rigid_body_physics_general 3 120", "rigid_body_physics_friction_coef 0.4",
                    "rigid_body_physics_construction_prefab_filename prefabs\\cart.txt",
                    "rigid_body_physics_construction_prefab_filename " + std::string(127, 'p')}));
  ASSERT_TRUE(Slot(0)->pPhysicsParams && Slot(1)->pPhysicsParams);
  // A single physics keyword creates the whole block; what the file does not mention stays at the
  // defaults, here kind 0, mass 8 and friction 1.
  const BodyParams& first = *Slot(0)->pPhysicsParams;
  EXPECT_EQ(first.nKind, 0);
  EXPECT_EQ(first.fMass, 8.0f);
  EXPECT_EQ(first.fFriction, 1.0f);
  EXPECT_TRUE(first.bNotImportant);
  EXPECT_STREQ(first.szHullMesh, "");
  const BodyParams& second = *Slot(1)->pPhysicsParams;
  EXPECT_EQ(second.nKind, 3);
  EXPECT_EQ(second.fMass, 120.0f);
  EXPECT_EQ(second.fFriction, 0.4f);
  // The name of 127 characters follows a valid one, so a text that is too long does not leave the
  // earlier value in place.
  EXPECT_STREQ(second.szHullMesh, "") << "the long name empties it";
  EXPECT_TRUE(LoggedTooLong("rigid_body_physics_construction_prefab_filename"));
}

TEST_F(WorldFile, LightsBlinkingAndLinks) {
  ASSERT_TRUE(Load({"light", "power 4", "blinking1 1 0.1 0.2 0.3 0.4 0.5 0.6", "link_by_socket 1 tractor hook",
                    "mesh meshes\\box.x", "mesh_link_by_socket 1 barn roof"}));
  HOBJECT light = FirstLight();
  ASSERT_TRUE(light && light->pBlink);
  EXPECT_EQ(light->fPower, 4.0f);
  EXPECT_EQ(light->fSavedPower, 4.0f);
  EXPECT_TRUE(light->pBlink->bOn);
  // The first number after blinking1 is the switch and the six after it are the values, so index 5
  // holds the last, 0.6.
  EXPECT_EQ(light->pBlink->values[5], 0.6f);
  EXPECT_STREQ(light->szKeptTieTarget.get(), "tractor");
  EXPECT_STREQ(FirstMesh()->szKeptTieSocket.get(), "roof");
}

// --- world settings ---

TEST_F(WorldFile, DirectionsComeFromPitchAndRotation) {
  ASSERT_TRUE(Load({"lens_flare_direction 30 120", "sky_light_direction -45 10", "sky_light_color 4278255360",
                    "sky_light_use 0", "AlbedoParams 1 2 3"}));
  const float k = 3.14159265f / 180.0f;
  // The file gives pitch and then rotation, while FromAngles wants the rotation first: "30 120"
  // becomes (120, 30, 0). The console variables keep the plain degrees from the file.
  ExpectNear(Env.m_vLensFlareDir, Orientation::FromAngles(120 * k, 30 * k, 0).forward, "lens flare");
  ExpectNear(Env.m_vSkyLightDir, Orientation::FromAngles(10 * k, -45 * k, 0).forward, "sky light");
  EXPECT_EQ(Variable("LensFlarePitch"), 30.0f);
  EXPECT_EQ(Variable("LensFlareRotation"), 120.0f);
  EXPECT_EQ(Variable("SkyLightPitch"), -45.0f);
  EXPECT_EQ(Variable("SkyLightRotation"), 10.0f);
  // 4278255360 is 0xFF00FF00, full green, and the stored components run from 0 to 1.
  ExpectNear(Env.m_vSkyLightColor, {0, 1, 0}, "sky light colour");
  EXPECT_FALSE(Env.m_bSkyLightUse);
  EXPECT_EQ(Terrain.m_AlbedoParams[2], 3.0f);
  EXPECT_EQ(Terrain.m_AlbedoParams[3], 0.0f) << "missing words read as 0";
}

TEST_F(WorldFile, FogColourReachesTheConsoleAndTheOverlayStaysWithinRange) {
  // 4294901760 is 0xFFFF0000, pure red. The console variables hold it on a scale of 0 to 255, and
  // the overlay of 3 is held at 1.
  ASSERT_TRUE(Load({"fog0 4294901760 0.5 3"}));
  EXPECT_EQ(Variable("FogR"), 255.0f);
  EXPECT_EQ(Variable("FogG"), 0.0f);
  EXPECT_EQ(Env.m_fFogDistanceCoef, 0.5f);
  EXPECT_EQ(Env.m_fFogMaxOverlay, 1.0f);
}

TEST_F(WorldFile, WorldTerrainNamesTheRenderersTerrainAndReadsItsTextures) {
  // The one word serves twice, as the terrain's name and as the base of its texture list's path.
  // This test writes no such list, and the world still loads.
  ASSERT_TRUE(Load({"WorldTerrain map1"}));
  EXPECT_STREQ(Renderer.GetTerrainName(), "map1");
  EXPECT_EQ(Renderer.GetTerrainTexturesPath(), "data\\terrain\\map1.txt");
}
