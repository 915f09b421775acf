// The console's settings snapshot: the names in their order as the variable
// list holds them, the value each kind of name is written with, the two
// names written only now and then, the refresh when the hour is set, and the
// replay of a snapshot after a world entry.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/command_mgr.h"
#include "engine/console_display.h"
#include "engine/core/console.h"
#include "engine/core/settings.h"
#include "engine/core/strings.h"
#include "engine/engine.h"
#include "engine/frame/world_entry.h"
#include "engine/profiler.h"
#include "people/animals.h"
#include "people/pmgr.h"
#include "platform/os/clock.h"
#include "platform/os/env.h"
#include "player/player.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "tests/support/temp_dir.h"
#include "ui/menu.h"
#include "world/env.h"

using testing_support::ScopedCurrentDir;
using testing_support::TempDir;

namespace {

// Every name the snapshot writes, in the order it writes them.
// clang-format off
const std::vector<std::string> kSnapshotNames = {
    "Like", "AnimalFood", "Humidity", "Sleep", "Eat", "ScaffoldDistance", "StartQuest", "MaxUpgrade", "Can",
    "DetailedRain", "AutoQuests", "WorkerF", "WorkerR", "WorkerU", "ForceHit", "UpdateBuildings", "TABMenuAlt",
    "SkyDesaturate", "SkyBrightness", "FogDist", "CinematicFilter", "CineA", "CineB", "CineC", "CineD", "CineE",
    "CineF", "CineLinearWhite", "HDRAdd", "AOPower", "TreeNormalAdjustment", "RenderEnvProbe", "DrawSkeletons",
    "DrawInstances", "InstanceSwitchLimit", "UnlockAllTractors", "DrawSubset", "DrawNormals", "Manure", "Gamma",
    "DrawBlooms", "DrawHUD", "Day", "Year", "DumpOm", "QuestRaport", "Dirt", "NextQuest", "ListObjects",
    "DebugWarzones", "DebugMeshes", "MSensitivity", "MSmoothness", "TestWywalania", "PoryUpdate", "Pora", "PoraActive",
    "PorySave", "PoraTexture", "Weather", "SunObjectMultiplier", "SunFlareMultiplier", "DrawVPL", "UpdatePhysics",
    "UpdateStepSimulation", "UpdateOM", "UpdateMainGame", "UpdateEngine", "SkyFogCoef", "SkyFogHeight", "ASDist",
    "ASLim", "UseLod", "UseOPT", "UsePVS", "Profiler", "DrawMultitextures", "DrawDust", "DrawBirds", "DrawWires",
    "DrawTerrain", "DrawZTerrain", "DeleteWindows", "DeleteNotImportant", "Disable", "Desaturacja", "SectorShow",
    "SectorHide", "SectorShowAll", "RecalculateOccluders", "DrawPhysics", "DrawTextures", "AOEnable", "HDREnable",
    "SkinmeshLightCoef", "RaportUndefinedTextures", "RaportDoubleTextures", "BezierCamera", "WipeOut", "Action",
    "DeleteDead", "Teleport", "PrintShakeScreenDistance", "DebugHeroLights", "BloomPower", "BloomCone", "WideScreen",
    "RecalculateSkyLightEveryFrame", "DrawStickMarkers", "DrawDetail", "DrawAmbientLitObjects",
    "DrawSkylightLitObjects", "DrawSky", "DrawWater", "CutScene", "DrawNotImportant", "Demo", "RaportVariables",
    "LoadOneLevelTextureOnly", "LightPowerMultiplier", "UpdateBezier", "UpdateModels", "UpdatePMgr", "DrawModels",
    "UpdateObjects", "UpdateObjectsLoop", "UpdateObjectsLinked", "DrawWorld", "DrawFX", "UpdateFX", "SkyLightPower",
    "DebugPerformance", "DebugLights", "DebugVM", "DebugCharacters", "RecalculateCamera", "RecalculateSkyShadow",
    "UseSkyLight", "NumApprovedLights", "God", "FOV", "SkinMeshSpeed", "GlobalTimeSpeed", "Invisible", "fly", "FarZ",
    "FogR", "FogG", "FogB", "FogFar", "FogNear", "FogCone", "FogMax", "SkyLightR", "SkyLightG", "SkyLightB",
    "CorpseDisappearTime", "EnhanceTrees", "DrawTransparent", "DrawOpaque", "DrawOM", "DrawTranslucent", "DrawGrass",
    "DrawCrops", "DrawShadows", "DrawFields", "DrawCharacterPaths", "DrawPaths", "WireFrame", "Dither", "UpdateGrass",
    "DrawMainGame", "UpdateTraffic", "DrawMachineNames", "PrintPolygonCount", "DrawSprites", "DrawProjectors",
    "DrawLights", "DrawLinearLights", "DrawMinusLights", "DrawPostprocess", "StartMenu", "FlySpeed",
    "DrawCameraCoordinates", "DrawCompass", "EnableAntialiasing", "Debug", "SystemDebug",
};
// clang-format on

float Variable(const char* name) {
  // A name the console does not hold reads as -1, whatever GetVariable may have left in value. A
  // check against -1 therefore passes for a missing variable too; that the names exist is checked
  // by the tests that compare the whole list.
  float value = -1.0f;
  return Console.GetVariable(name, value) ? value : -1.0f;
}

// The variable list from its oldest entry ("quit", made with the console)
// to its newest, "quit" left out.
std::vector<std::string> VariablesOldestFirst() {
  // The walk starts at "quit" and follows the previous links, which lead from an older entry to
  // the one made after it. The result is thus the order in which the variables were created.
  // "quit" must be in the list, as the pointer FindVariable gives is used unchecked.
  std::vector<std::string> names;
  for (const ConsoleVar* v = Console.FindVariable("quit")->previous; v; v = v->previous) names.push_back(v->name);
  return names;
}

// The tests work on the global Console, Env, PMgr, Player and settings objects, and the fixture
// supplies only what those point to: a temporary folder, one villager and one vehicle. The folder
// serves as both program folder and current directory, so relative names such as settings.cfg are
// found in it.
class Snapshot : public testing::Test {
 protected:
  void SetUp() override { os::SetProgramFolder(dir.path()); }
  void TearDown() override {
    // The globals may point at members of this fixture, which is destroyed after each test. They
    // are cleared here, while the villager and the vehicle still exist, so that no later code
    // follows a dangling pointer.
    PMgr.m_pCurrentNPC = nullptr;
    Player.m_bDrive = false;
    Player.m_hObject = nullptr;
  }
  // A current villager and a vehicle the player drives, so that every name
  // is written.
  void FaceAVillagerWhileDriving() {
    // "Like" depends on the current villager alone; "Dirt" needs the driving flag and the vehicle
    // object together. Tests that expect the full name list call this before the snapshot.
    PMgr.m_pCurrentNPC = &villager;
    Player.m_bDrive = true;
    Player.m_hObject = &tractor;
  }

  // The order of these members matters: cwd is initialised from dir.path(), so dir has to come
  // first. Destruction runs the other way round, so cwd is gone before the folder it was made
  // from.
  TempDir dir;
  ScopedCurrentDir cwd{dir.path()};
  Postac villager;
  StrObject tractor;
};

}  // namespace

// The first check needs a list with nothing but "quit" in it, as the result must be empty. After
// that an opening creates the names, and a second one must find and overwrite them: a variable
// made twice or moved would change the walked order and fail the comparison.
TEST_F(Snapshot, EachOpeningWritesTheNamesInTheirOrder) {
  FaceAVillagerWhileDriving();
  Console.Open();
  EXPECT_EQ(VariablesOldestFirst(), std::vector<std::string>{}) << "the developer flag is off: no opening, no snapshot";

  SetDeveloperConsole(true);
  Console.Open();
  ASSERT_TRUE(Console.IsOpen());
  EXPECT_EQ(VariablesOldestFirst(), kSnapshotNames);
  // The count is pinned apart from the comparison, so adding or dropping a snapshot name means
  // changing both the list and this number.
  EXPECT_EQ(kSnapshotNames.size(), 188u);

  Console.Close();
  // Changed while the console is closed, so the 0 read below can come only from the second
  // opening's snapshot and not from the first.
  g_Settings.DrawHUD = 0;
  Console.Open();
  EXPECT_EQ(VariablesOldestFirst(), kSnapshotNames) << "a second opening writes the same variables again";
  EXPECT_EQ(Variable("DrawHUD"), 0.0f);
}

// All the setters run first, then a single snapshot is taken and every value is checked against
// it. The cases share one state, so a new case must not write a field that another case relies on.
// An empty setter checks the value the field already has.
TEST_F(Snapshot, EachNameIsWrittenWithItsValue) {
  struct Case {
    const char* name;
    std::function<void()> set;
    // Compared exactly, without a tolerance. That works because the numbers are either copied as
    // floats or come out exact in binary, as 5 / 20 = 0.25 does.
    float expected;
  };
  const std::vector<Case> cases = {
      // Switches as 1 or 0, whatever their field holds.
      {"DrawHUD", [] { g_Settings.DrawHUD = 0; }, 0.0f},
      {"ForceHit", [] { g_Settings.ForceHit = 9; }, 1.0f},
      {"Invisible", [] { g_Settings.Invisible = 1; }, 1.0f},
      {"DrawCrops", [] { g_Settings.DrawCrops = 0; }, 0.0f},
      {"fly", [] { g_Settings.fly = 3; }, 1.0f},
      {"Can", [] { g_PlayerData.repairAllowed = g_PlayerData.rebuildAllowed = g_PlayerData.ladderAllowed = 1; }, 1.0f},
      // Numbers as they are, under the snapshot's name where the setting's
      // differs.
      {"ScaffoldDistance", [] { g_Settings.ScaffoldDistance = 12.5f; }, 12.5f},
      {"DrawSubset", [] {}, -1.0f},
      {"Gamma", [] { g_Settings.gamma = 0.75f; }, 0.75f},
      {"Desaturacja", [] { g_Settings.desaturate = 0.25f; }, 0.25f},
      {"SkinMeshSpeed", [] {}, 1.0f},
      {"DrawShadows", [] { g_D3DMain.m_VideoSettings.DrawShadows = 3; }, 3.0f},
      // The settings the video settings hold, read there.
      {"DrawGrass", [] { g_D3DMain.m_VideoSettings.DrawGrass = false; }, 0.0f},
      {"AOEnable", [] { g_D3DMain.m_VideoSettings.AOEnable = 2; }, 2.0f},
      {"GlobalTimeSpeed", [] { g_Settings.GlobalTimeSpeed = 0.5f; }, 0.5f},
      {"FOV", [] { Camera.m_fFieldOfView = 1.25f; }, 1.25f},
      {"FarZ", [] { Camera.m_fFar = 900.0f; }, 900.0f},
      {"MSensitivity", [] { g_KeySettings.MSensitivity = 0.6f; }, 0.6f},
      {"Profiler", [] { Profiler.m_nCount = 7; }, 7.0f},
      {"Pora", [] { Env.m_fHour = 18.5f; }, 18.5f},
      {"Weather", [] { Env.m_fWeather = 0.25f; }, 0.25f},
      {"FogFar", [] { Env.m_fFogFar = 3000.0f; }, 3000.0f},
      {"Humidity", [] { g_PlayerData.humidity = 0.5f; }, 0.5f},
      {"Manure", [] { Animals.m_fManure = 30.0f; }, 30.0f},
      {"AnimalFood",
       [] {
         // Written as the share of the capacity that is filled: 5 / 20 = 0.25. The cow hay is left
         // as it was and must add nothing to that share.
         Animals.m_fBirdFood = 5.0f;
         Animals.m_fBirdFoodCapacity = 20.0f;
       },
       0.25f},
      // The environment writes this one itself; the snapshot keeps it.
      {"PoraActive", [] { Console.SetVariable("PoraActive", 1.0f); }, 1.0f},
  };
  for (const Case& c : cases) c.set();
  Console.TakeSnapshot();
  for (const Case& c : cases) EXPECT_EQ(Variable(c.name), c.expected) << c.name;
}

// With both capacities at zero a plain division would give NaN or infinity, and neither equals 0.
// The exact comparison therefore holds the snapshot to treating the empty case separately.
TEST_F(Snapshot, AnimalFoodWithoutStoresIsZero) {
  Animals.m_fBirdFoodCapacity = Animals.m_fCowHayCapacity = 0.0f;
  Console.TakeSnapshot();
  EXPECT_EQ(Variable("AnimalFood"), 0.0f);
}

TEST_F(Snapshot, ColoursAreWrittenTimes255AndTheCalendarCountedFromOne) {
  // Colour parts run from 0 to 1 here and are scaled without rounding to whole steps: 0.5 becomes
  // 127.5 and 0.2 becomes 51. Since 0.2 has no exact float form, the checks below use the
  // comparison that allows for small rounding differences.
  Env.m_vFogColor = {1.0f, 0.5f, 0.2f};
  Env.m_vSkyLightColor = {0.25f, 0.0f, 1.0f};
  // Day and year are stored counting from 0, so day 0 must be written as 1 and year 4 as 5.
  Env.m_dwDayOfYear = 0;
  Env.m_dwYear = 4;
  Console.TakeSnapshot();
  EXPECT_FLOAT_EQ(Variable("FogR"), 255.0f);
  EXPECT_FLOAT_EQ(Variable("FogG"), 127.5f);
  EXPECT_FLOAT_EQ(Variable("FogB"), 51.0f);
  EXPECT_FLOAT_EQ(Variable("SkyLightR"), 63.75f);
  EXPECT_FLOAT_EQ(Variable("SkyLightG"), 0.0f);
  EXPECT_FLOAT_EQ(Variable("SkyLightB"), 255.0f);
  EXPECT_EQ(Variable("Day"), 1.0f);
  EXPECT_EQ(Variable("Year"), 5.0f);

  // Typed back, the numbers give the same day and year: the commands count
  // from 1 too.
  Console.ProcessCommand("Day", FormatFixed2(Variable("Day")).c_str(), false);
  // The round trip for the year is 4, written as 5, typed as 5, stored as 4. If only one side
  // applied the offset, each replay of a snapshot would shift the calendar by one.
  Console.ProcessCommand("Year", FormatFixed2(Variable("Year")).c_str(), false);
  EXPECT_EQ(Env.m_dwDayOfYear, 0);
  EXPECT_EQ(Env.m_dwYear, 4);
}

// These names have no setting whose value could be shown, so the snapshot has to overwrite
// whatever argument was last stored under them. Seeding each with 5 makes the 0 meaningful: a name
// the snapshot skipped would still read 5.
TEST_F(Snapshot, CommandsThatOnlyActAreWrittenAsZero) {
  // clang-format off
  const char* const acting[] = {
      "StartQuest", "MaxUpgrade", "UnlockAllTractors", "DumpOm", "QuestRaport", "NextQuest", "ListObjects",
      "DebugWarzones", "DebugMeshes", "PorySave", "PoraTexture", "DeleteWindows", "DeleteNotImportant", "SectorShow",
      "SectorHide", "SectorShowAll", "BezierCamera", "WipeOut", "Action", "DeleteDead", "Teleport", "CutScene"};
  // clang-format on
  // As if each had been typed with a value before.
  for (const char* name : acting) Console.SetVariable(name, 5.0f);
  Console.TakeSnapshot();
  for (const char* name : acting) EXPECT_EQ(Variable(name), 0.0f) << name;
}

// Goes through three states in one run: no villager and on foot, both present, then driving
// without a vehicle object. Each state starts from the values the one before it left in the
// variables, so the order of the blocks matters.
TEST_F(Snapshot, LikeNeedsACurrentVillagerAndDirtAVehicleThePlayerDrives) {
  Console.SetVariable("Like", 0.3f);
  Console.SetVariable("Dirt", 0.6f);
  // These differ from the seeded 0.3 and 0.6, so a snapshot that wrote either name too early would
  // show up as 0.5 or 0.4.
  villager.fLiking = 0.5f;
  tractor.fDirt = 0.4f;
  Player.m_hObject = &tractor;  // the player's vehicle, but on foot
  Console.TakeSnapshot();
  EXPECT_EQ(Variable("Like"), 0.3f) << "without a villager the variable keeps what it held";
  EXPECT_EQ(Variable("Dirt"), 0.6f) << "on foot the variable keeps what it held";

  FaceAVillagerWhileDriving();
  Console.TakeSnapshot();
  EXPECT_EQ(Variable("Like"), 0.5f);
  EXPECT_EQ(Variable("Dirt"), 0.4f);

  // The driving flag is still set from the step before, so the object pointer has to be tested in
  // its own right before the dirt is read through it. The variable then keeps the 0.4 it already
  // held.
  Player.m_hObject = nullptr;
  Console.TakeSnapshot();
  EXPECT_EQ(Variable("Dirt"), 0.4f) << "driving, but no vehicle object";
}

// Skipping a name must not create an empty variable in its place. Of the 188 names 186 remain, in
// unchanged order.
TEST_F(Snapshot, WithoutVillagerAndVehicleLikeAndDirtAreNotMade) {
  Console.TakeSnapshot();
  std::vector<std::string> expected;
  for (const std::string& name : kSnapshotNames)
    if (name != "Like" && name != "Dirt") expected.push_back(name);
  EXPECT_EQ(VariablesOldestFirst(), expected);
}

// Freed at the end of a run; a snapshot taken after that writes variables of its own.
TEST_F(Snapshot, TheNextSnapshotAfterTheVariablesAreFreedMakesThemAgain) {
  // Different fog distances tell the snapshots apart: 200 after the freeing shows that a new
  // variable was made and filled.
  Env.m_fFogFar = 100.0f;
  Console.TakeSnapshot();
  Console.FreeVariables();
  Env.m_fFogFar = 200.0f;
  Console.TakeSnapshot();
  EXPECT_EQ(Variable("FogFar"), 200.0f);
  // Writing 5 by name and then taking a snapshot with 300 checks that both reach the same
  // variable. Had the snapshot kept a pointer to another one, the lookup by name would still give
  // 5.
  Console.SetVariable("FogFar", 5.0f);
  Env.m_fFogFar = 300.0f;
  Console.TakeSnapshot();
  EXPECT_EQ(Variable("FogFar"), 300.0f) << "the variable a name gives is the one the snapshot writes";
}

// Env.SetHour takes a whole snapshot without opening the console. DrawHUD is changed before each
// call to show this, since it has nothing to do with the hour and would stay stale if only "Pora"
// were updated.
TEST_F(Snapshot, SettingTheHourRefreshesTheVariablesWhetherOrNotTheConsoleMayOpen) {
  g_Settings.DrawHUD = 0;
  Env.SetHour(18);
  EXPECT_FALSE(Console.IsOpen()) << "the developer flag is off";
  EXPECT_EQ(Variable("Pora"), 18.0f);
  EXPECT_EQ(Variable("DrawHUD"), 0.0f);

  Menu.m_bActive = true;
  g_Settings.DrawHUD = 1;
  Env.SetHour(7);
  EXPECT_EQ(Variable("Pora"), 7.0f) << "over the menu too";
  EXPECT_EQ(Variable("DrawHUD"), 1.0f);
  // Menu is global and the fixture does not reset it, so the flag is put back here. The checks
  // above are of the kind that lets the test go on after a failure, so this line is still reached.
  Menu.m_bActive = false;

  // The hour typed in the open console leaves it open.
  SetDeveloperConsole(true);
  Console.Open();
  // Set after the opening, whose own snapshot saw 1. The 0 expected at the end must therefore come
  // from the refresh that the typed hour causes.
  g_Settings.DrawHUD = 0;
  // Fills the input line directly, as if typed, and Interpret then runs it. The lower-case "pora"
  // has to reach the same command and variable as "Pora".
  std::strcpy(Console.m_szInput, "pora 5");
  Console.Interpret();
  EXPECT_TRUE(Console.IsOpen());
  EXPECT_EQ(Env.m_fHour, 5.0f);
  EXPECT_EQ(Variable("Pora"), 5.0f);
  EXPECT_EQ(Variable("DrawHUD"), 0.0f);
}

namespace {

// Every setting the snapshot reads from the settings, the key settings and
// the camera, by name.
std::vector<std::pair<std::string, float>> Settings() {
  // Gathers the settings as name and float pairs, so that two states compare with one == and a
  // mismatch is printed with its name. Settings in the two macro lists are picked up without
  // further work; those held elsewhere, such as in the video settings or the camera, must be added
  // to the table by hand.
  std::vector<std::pair<std::string, float>> values;
// Each list macro calls the one passed to it once per setting. #name turns the field's name into
// the text of the pair, and the initial value is ignored.
#define TILLHOLM_SWITCH_VALUE(name, initial) values.emplace_back(#name, g_Settings.name);
#define TILLHOLM_NUMBER_VALUE(name, type, initial) values.emplace_back(#name, static_cast<float>(g_Settings.name));
  TILLHOLM_SWITCH_SETTINGS(TILLHOLM_SWITCH_VALUE)
  TILLHOLM_NUMBER_SETTINGS(TILLHOLM_NUMBER_VALUE)
#undef TILLHOLM_SWITCH_VALUE
#undef TILLHOLM_NUMBER_VALUE
  const std::pair<const char*, float> others[] = {
      {"GlobalTimeSpeed", g_Settings.GlobalTimeSpeed},
      {"FOV", g_Settings.FOV},
      {"AOEnable", static_cast<float>(g_D3DMain.m_VideoSettings.AOEnable)},
      {"AOPower", g_Settings.AOPower},
      {"DrawShadows", static_cast<float>(g_D3DMain.m_VideoSettings.DrawShadows)},
      {"DetailedRain", g_D3DMain.m_VideoSettings.DetailedRain},
      {"DrawBlooms", g_D3DMain.m_VideoSettings.DrawBlooms},
      {"DrawDust", g_D3DMain.m_VideoSettings.DrawDust},
      {"DrawGrass", g_D3DMain.m_VideoSettings.DrawGrass},
      {"DrawPhysics", static_cast<float>(g_Settings.DrawPhysics)},
      {"fly", g_Settings.fly},
      {"SkinMeshSpeed", g_Settings.SkinMeshSpeed},
      {"Invisible", g_Settings.Invisible},
      {"DrawCrops", g_Settings.DrawCrops},
      {"DrawFields", g_Settings.DrawFields},
      {"Dither", g_Settings.Dither},
      {"MSensitivity", g_KeySettings.MSensitivity},
      {"MSmoothness", g_KeySettings.MSmoothness},
      {"camera FOV", Camera.m_fFieldOfView},
  };
  for (const auto& [name, value] : others) values.emplace_back(name, value);
  return values;
}

// The tolerance absorbs the rounding from dividing colour bytes by 255, yet is far below one byte
// step of about 0.0039, so a colour off by a single step still fails.
void ExpectColour(const math::Float3& colour, const math::Float3& expected, const char* what) {
  EXPECT_NEAR(colour.x, expected.x, 1e-5f) << what;
  EXPECT_NEAR(colour.y, expected.y, 1e-5f) << what;
  EXPECT_NEAR(colour.z, expected.z, 1e-5f) << what;
}

}  // namespace

// The order of steps is the point of the test: make settings that differ from the defaults, let an
// opening take the snapshot, record the state, then enter a world. The entry must bring no setting
// back changed, while the fog, sky light and far plane of the new map must win over the ones in
// the snapshot.
TEST_F(Snapshot, ReplayingASnapshotAfterAWorldEntryChangesNoSetting) {
  os::UseVirtualClock(true);
  // The new world brings its own fog and sky-light colours and far plane.
  dir.Write("maps/map1.map", "fog0 4281558681 0.5 0.5\r\nsky_light_color 4286595104\r\nfarz 900\r\n");
  Engine.Construct();
  // Settings made before, in a command file and by hand.
  dir.Write("settings.cfg",
            "DrawHUD 0\nScaffoldDistance 12.5\ndrawsubset _3\nWorkerF _2.5\ngamma 0.7\ndesaturate 0.3\nFOV 1.25\n"
            "fly 35\nDrawShadows 0\nAOEnable 2\nDrawDust 0\nMSensitivity 0.6\nGlobalTimeSpeed 0.5\nFog 255 0 0\n"
            "SkyLight 0 0 255\nfarz 2000\n");
  Console.Exec("settings.cfg");
  // Proves that the command file really ran; with untouched defaults the comparison before and
  // after could pass without testing anything. It also shows that the console reads a leading
  // underscore as a minus sign: "_3" gives -3.
  ASSERT_EQ(g_Settings.DrawSubset, -3);
  // The command takes colours up to 255 and stores them up to 1, so the blue 255 becomes 1.0.
  ASSERT_EQ(Env.m_vSkyLightColor.z, 1.0f);
  g_Settings.Dither = 1;
  SetDeveloperConsole(true);
  // Opened only after the last setting is made, so that the snapshot holds the same values that
  // the list below records.
  Console.Open();
  Console.Close();
  const std::vector<std::pair<std::string, float>> before = Settings();

  ASSERT_TRUE(ProcessStartWorld("maps\\map1.map"));
  EXPECT_EQ(Settings(), before);
  EXPECT_EQ(g_Settings.FlySpeed, 35.0f) << "fly is a switch in the snapshot; its speed stays";
  // What the new world set stands; the colours the snapshot saw in the
  // world before do not come back.
  ExpectColour(Env.m_vFogColor, {0.2f, 0.4f, 0.6f}, "fog");
  // The map file gives each colour as one number with a byte per channel. 4286595104 is
  // 0xFF804020, hence 128, 64 and 32 over 255; the fog's 4281558681 is 0xFF336699, hence 0.2, 0.4
  // and 0.6.
  ExpectColour(Env.m_vSkyLightColor, {128.0f / 255.0f, 64.0f / 255.0f, 32.0f / 255.0f}, "sky light");
  // The command file had set 2000, which the snapshot then held under "FarZ". The map's 900 must
  // survive the replay.
  EXPECT_EQ(Camera.m_fFar, 900.0f);
}
