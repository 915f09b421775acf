// The command table: every setting command reaches its setting, values are
// kept within their ranges, and the acting commands on the object table,
// the camera, the console and the player's record do what they say.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/command_mgr.h"
#include "engine/console_display.h"
#include "engine/core/console.h"
#include "engine/core/file_mgr.h"
#include "engine/core/settings.h"
#include "engine/core/strings.h"
#include "engine/core/text_mgr.h"
#include "engine/engine.h"
#include "engine/engine_object.h"
#include "engine/profiler.h"
#include "people/animals.h"
#include "people/pmgr.h"
#include "people/quests.h"
#include "physics/physics.h"
#include "player/player.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/post_process.h"
#include "tests/support/hud_messages.h"
#include "tests/support/temp_dir.h"
#include "world/env.h"

using testing_support::ScopedCurrentDir;
using testing_support::TempDir;

namespace {

// Sends commands to the console as a name and a value, then reads the globals they should have
// changed: engine and video settings, the player's record, the camera, objects, the console's
// variables and its log. The fixture runs in a temporary game folder with a single mesh file and
// constructs the engine anew for each test. Most of the state lives in globals that outlast a
// test, so tests that hang local objects on them take those pointers off again at the end. The
// switch tables further down compare the settings macro with a list written out by hand, in both
// directions.
class CommandTable : public testing::Test {
 protected:
  // The mesh is a single triangle, just enough for AddMesh() to load. It is written with a
  // relative path and must exist before a test creates its first object.
  void SetUp() override {
    game.Write("meshes/box.x",
               "xof 0303txt 0032\n"
               "Mesh {\n 3;\n 0.0;0.0;0.0;,\n 1.0;0.0;0.0;,\n 0.0;1.0;0.0;;\n 1;\n 3;0,1,2;;\n}\n");
    Engine.Construct();
  }

  static void Run(const char* name, const char* value) { Console.ProcessCommand(name, value, false); }
  // Gives -1 for a variable that does not exist, so a variable holding -1 cannot be told from a
  // missing one.
  static float Variable(const char* name) {
    float value = -1.0f;
    return Console.GetVariable(name, value) ? value : -1.0f;
  }
  // The log lines in memory since the last mark, oldest first (loading the
  // mesh logs lines of its own).
  static void MarkLog() { Console.Print(kMark); }
  static std::vector<std::string> Logged() {
    std::vector<std::string> lines;
    // Age 0 is the newest line, so counting down reads the log from its oldest line. A mark throws
    // away what was gathered before it: from x, mark, y, mark, z only z is left. Without a mark in
    // memory every stored line that is not empty is returned.
    for (int age = EConsole::kLines - 1; age >= 0; --age) {
      if (std::string(Console.GetLine(age)) == kMark)
        lines.clear();
      else if (Console.GetLine(age)[0])
        lines.push_back(Console.GetLine(age));
    }
    return lines;
  }
  static constexpr const char* kMark = "-- mark --";
  // The name is given separately after creation, since the commands that take an object look for
  // this name and not for the mesh file.
  static HOBJECT AddMesh(const char* name, math::Float3 position) {
    HOBJECT object = Engine.CreateObject(OBJ_MESH, "meshes\\box.x", 13, 0, &position, nullptr, nullptr);
    Engine.SetObjectName(object, name);
    return object;
  }

  // The order matters: cwd is built from game.path(), and members are destroyed in reverse, so the
  // current directory is dealt with before the folder itself goes.
  TempDir game;
  ScopedCurrentDir cwd{game.path()};
};

// Holds a pointer to the member instead of a value, so that a test reads the live setting through
// g_Settings both before and after a command.
struct SwitchSetting {
  const char* name;
  uint8_t EngineSettings::*field;
  uint8_t initial;
};

// The settings list applies this macro to each of its entries, so a switch added there appears in
// kSwitches by itself. The name is turned into text exactly as it is spelt in the list.
#define TILLHOLM_SWITCH_CASE(name, initial) SwitchSetting{#name, &EngineSettings::name, initial},
const SwitchSetting kSwitches[] = {TILLHOLM_SWITCH_SETTINGS(TILLHOLM_SWITCH_CASE)};
#undef TILLHOLM_SWITCH_CASE

std::string Lowered(const char* name) {
  std::string text = name;
  // The cast to unsigned char is required: tolower() is undefined for negative values, which a
  // plain char can hold.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

namespace {

// The plain switches and their initial values, as the command table lists
// them.
const std::pair<const char*, uint8_t> kListedSwitches[] = {
    {"ForceHit", 0}, {"MultiServerOnLevelStart", 0}, {"DetailedRain", 1}, {"UpdateBuildings", 1}, {"TABMenuAlt", 0},
    {"DrawInstances", 1}, {"RenderEnvProbe", 1}, {"DrawSkeletons", 0}, {"DrawNormals", 0}, {"DrawHUD", 1},
    {"RepairMultiData", 0}, {"DrawVPL", 1}, {"UpdatePhysics", 1}, {"UpdateStepSimulation", 1}, {"UpdateOM", 1},
    {"UpdateMainGame", 1}, {"UpdateEngine", 1}, {"DrawBlooms", 1}, {"UseLod", 1}, {"UsePVS", 1}, {"UseOPT", 1},
    {"ForceArd", 0}, {"DrawMultitextures", 1}, {"DrawDust", 1}, {"DrawBirds", 1}, {"DrawWires", 1},
    {"DrawTerrain", 1}, {"DrawZTerrain", 1}, {"DrawTextures", 1}, {"RecalculateOccluders", 1}, {"God", 0},
    {"HDREnable", 1}, {"DrawGrass", 1}, {"DrawMachineNames", 0}, {"UpdateTraffic", 1}, {"DrawMainGame", 1},
    {"UpdateGrass", 1}, {"RaportUndefinedTextures", 0}, {"RaportDoubleTextures", 0}, {"DrawAmbientLitObjects", 1},
    {"DrawSkylightLitObjects", 1}, {"DrawSky", 1}, {"DrawWater", 1}, {"PrintShakeScreenDistance", 0},
    {"DrawStickMarkers", 0}, {"DrawNotImportant", 1}, {"DrawDetail", 1}, {"RecalculateSkyLightEveryFrame", 0},
    {"Demo", 0}, {"RaportVariables", 0}, {"LoadOneLevelTextureOnly", 0}, {"WideScreen", 0}, {"UpdateBezier", 1},
    {"UpdateModels", 1}, {"UpdatePMgr", 1}, {"DrawModels", 1}, {"UpdateObjects", 1}, {"UpdateObjectsLoop", 1},
    {"UpdateObjectsLinked", 1}, {"DrawFX", 1}, {"UpdateFX", 1}, {"DrawWorld", 0}, {"DebugPerformance", 0},
    {"DebugVM", 0}, {"DebugCharacters", 0}, {"DebugHeroLights", 0}, {"RecalculateCamera", 1},
    {"RecalculateSkyShadow", 1}, {"UseSkyLight", 1}, {"loadmodels", 1}, {"DrawFPS", 0}, {"PrintPolygonCount", 0},
    {"EnhanceTrees", 0}, {"DrawTransparent", 1}, {"DrawOpaque", 1}, {"DrawOM", 1}, {"DrawTranslucent", 1},
    {"raportsubsets", 0}, {"raporttextures", 0}, {"sound", 1}, {"extractusedtextures", 0}, {"raporttechs", 0},
    {"DrawCharacterPaths", 0}, {"DrawPaths", 0}, {"WireFrame", 0}, {"DrawSprites", 1}, {"DrawProjectors", 1},
    {"DrawLights", 1}, {"DrawMinusLights", 1}, {"DrawLinearLights", 1}, {"DrawPostprocess", 1}, {"StartMenu", 1},
    {"DrawCameraCoordinates", 0}, {"DrawCompass", 0}, {"EnableAntialiasing", 0}};

// Compares with case, unlike the console, and returns a pointer into the constant table, or null
// for a name that is not there.
const SwitchSetting* FindSwitch(const char* name) {
  for (const SwitchSetting& s : kSwitches)
    if (std::string(s.name) == name) return &s;
  return nullptr;
}

// The switches the video settings hold: their commands write them there.
const std::pair<const char*, bool VideoSettings::*> kVideoSwitches[] = {
    {"DetailedRain", &VideoSettings::DetailedRain},
    {"DrawBlooms", &VideoSettings::DrawBlooms},
    {"DrawDust", &VideoSettings::DrawDust},
    {"DrawGrass", &VideoSettings::DrawGrass}};

// A switch's value where it lives; -1 when there is no switch of the name.
int SwitchValue(const char* name) {
  // The engine's settings are tried first, then the four that live in the video settings. The
  // result -1 cannot be a real value, since one kind is an unsigned byte and the other is turned
  // into 0 or 1.
  if (const SwitchSetting* s = FindSwitch(name)) return g_Settings.*s->field;
  for (const auto& [video, field] : kVideoSwitches)
    if (std::string(video) == name) return g_D3DMain.m_VideoSettings.*field ? 1 : 0;
  return -1;
}

}  // namespace

// The hand-written list is the expectation here, so a changed initial value in the macro fails the
// test until the list is changed with it. The names are sent in lower case to show that the lookup
// ignores case.
TEST_F(CommandTable, EverySwitchStartsAtItsInitialValueAndIsReachedByItsNameInAnyCase) {
  const VideoSettings video = g_D3DMain.m_VideoSettings;
  for (const auto& [name, initial] : kListedSwitches) {
    SCOPED_TRACE(name);
    ASSERT_NE(SwitchValue(name), -1) << "a switch of the table";
    EXPECT_EQ(SwitchValue(name), initial);
    // Each switch is moved away from its initial value, or a command that does nothing would pass.
    // Those that start at 0 receive 7 and must end at 1: DrawHUD goes from 1 to 0, God from 0 to
    // 1.
    Run(Lowered(name).c_str(), initial ? "0" : "7");
    EXPECT_EQ(SwitchValue(name), initial ? 0 : 1);
    EXPECT_FALSE(Console.IsActingCommand(name)) << "settings are replayed after a world entry";
  }
  // The loop has changed switches in the video settings too, and the copy taken at the start puts
  // the whole structure back.
  g_D3DMain.m_VideoSettings = video;
  // AutoQuests is the quest system's switch of auto-activation.
  Run("autoquests", "0");
  EXPECT_EQ(QuestSystem.m_bAutoActivateQuestsAllowed, 0);
  Run("autoquests", "3");
  EXPECT_EQ(QuestSystem.m_bAutoActivateQuestsAllowed, 1);
  // The loop above proves that the listed names exist; this one proves the reverse. A switch added
  // to the settings macro but not to kListedSwitches fails here.
  for (const SwitchSetting& s : kSwitches) {
    const bool listed = std::any_of(std::begin(kListedSwitches), std::end(kListedSwitches),
                                    [&](const auto& entry) { return std::string(entry.first) == s.name; });
    EXPECT_TRUE(listed) << s.name << " is no switch of the table";
  }
}

// No command runs in this test, so it sees the values as set-up leaves them. It covers numbers and
// video settings that the table of switches does not hold.
TEST_F(CommandTable, TheInitialValuesAreThoseTheProgramStartsWith) {
  EXPECT_EQ(g_Settings.DrawHUD, 1);
  EXPECT_EQ(g_Settings.WideScreen, 0);
  EXPECT_EQ(g_Settings.DrawWorld, 0);
  EXPECT_EQ(g_Settings.StartMenu, 1);
  EXPECT_EQ(g_Settings.ScaffoldDistance, 480.0f);
  EXPECT_EQ(g_Settings.FogDist, 8600.0f);
  EXPECT_EQ(g_Settings.DrawSubset, -1);
  EXPECT_EQ(g_Settings.NumApprovedLights, 30);
  EXPECT_EQ(g_Settings.CorpseDisappearTime, 300.0f);
  EXPECT_EQ(g_D3DMain.m_VideoSettings.AOEnable, 1);
  EXPECT_EQ(g_D3DMain.m_VideoSettings.DrawShadows, 1);
  EXPECT_EQ(g_Settings.FOV, 1.0f);
  EXPECT_FALSE(IsDeveloperConsole()) << "the console stays closed until the developer switch";
}

// An underscore can stand for the minus sign, but not for each command. ScaffoldDistance reads
// "_5" as 0 because a plain number parser stops at the underscore, while WorkerF reads "_2.5" as
// -2.5. Moving a command across WorkerF in the table therefore changes what its value means.
TEST_F(CommandTable, NumbersFromWorkerFOnReadAnUnderscoreAsAMinus) {
  Run("ScaffoldDistance", "_5");
  EXPECT_EQ(g_Settings.ScaffoldDistance, 0.0f) << "before WorkerF the text is read as it is";
  Run("WorkerF", "_2.5");
  EXPECT_EQ(g_Settings.WorkerF, -2.5f);
  Run("drawsubset", "_1");
  EXPECT_EQ(g_Settings.DrawSubset, -1);
  Run("SystemDebug", "4");
  EXPECT_EQ(g_Settings.SystemDebug, 4);
  EXPECT_EQ(Variable("WorkerF"), 0.0f) << "the variable keeps the text as typed";
}

// Each command keeps its value within its range.
TEST_F(CommandTable, ValuesAreClampedToTheirRanges) {
  // The stores are filled against their capacities, so these must be known first: "fillsilo 0.5"
  // is half of 200, which gives 100, and "manure 80" is cut to 50.
  Animals.m_fSiloCapacity = 200.0f;
  Animals.m_fManureCapacity = 50.0f;
  struct Case {
    const char* name;
    const char* value;
    // A lambda without captures converts to this plain function pointer. It is called after the
    // command has run, so it reads the new value and not one copied while the table was built.
    float (*result)();
    float expected;
  };
  // The rows run in order and some build on the one before. Cash is added to the purse: a huge
  // debt stops at 0, then 250 makes 250, then -100 leaves 150. Manure replaces the old value
  // instead, so "_8" after 50 gives 0 and not 42. A humidity of nan must come out as 0, though a
  // nan fails every ordinary comparison with the limits.
  const Case cases[] = {
      {"MSensitivity", "0", [] { return g_KeySettings.MSensitivity; }, 0.01f},
      {"MSensitivity", "3", [] { return g_KeySettings.MSensitivity; }, 1.0f},
      {"MSmoothness", "_1", [] { return g_KeySettings.MSmoothness; }, 0.0f},
      {"MSmoothness", "0.25", [] { return g_KeySettings.MSmoothness; }, 0.25f},
      {"DrawShadows", "0", [] { return float(g_D3DMain.m_VideoSettings.DrawShadows); }, 1.0f},
      {"DrawShadows", "2", [] { return float(g_D3DMain.m_VideoSettings.DrawShadows); }, 2.0f},
      {"DrawShadows", "4", [] { return float(g_D3DMain.m_VideoSettings.DrawShadows); }, 3.0f},
      {"AOEnable", "7", [] { return float(g_D3DMain.m_VideoSettings.AOEnable); }, 2.0f},
      {"AOEnable", "_1", [] { return float(g_D3DMain.m_VideoSettings.AOEnable); }, 0.0f},
      {"DrawPhysics", "2000000", [] { return float(g_Settings.DrawPhysics); }, 1000000.0f},
      {"DrawPhysics", "_3", [] { return float(g_Settings.DrawPhysics); }, 0.0f},
      {"Profiler", "9999", [] { return float(Profiler.m_nCount); }, float(EProfiler::kSamples)},
      {"Profiler", "12", [] { return float(Profiler.m_nCount); }, 12.0f},
      {"humidity", "1.5", [] { return g_PlayerData.humidity; }, 1.0f},
      {"humidity", "nan", [] { return g_PlayerData.humidity; }, 0.0f},
      {"Weather", "_2", [] { return Env.m_fWeather; }, 0.0f},
      {"Weather", "0.75", [] { return g_PlayerData.weather[0]; }, 0.75f},
      {"fillsilo", "_3", [] { return Animals.m_fSilo; }, 0.0f},
      {"fillsilo", "0.5", [] { return Animals.m_fSilo; }, 100.0f},
      {"manure", "80", [] { return Animals.m_fManure; }, 50.0f},
      {"manure", "_8", [] { return Animals.m_fManure; }, 0.0f},
      {"cash", "_1000000", [] { return g_PlayerData.money; }, 0.0f},
      {"cash", "250", [] { return g_PlayerData.money; }, 250.0f},
      {"cash", "-100", [] { return g_PlayerData.money; }, 150.0f},
      {"social", "-5", [] { return float(g_PlayerData.socialPoints); }, 0.0f},
      {"social", "12", [] { return float(g_PlayerData.socialPoints); }, 12.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.value);
    Run(c.name, c.value);
    EXPECT_FLOAT_EQ(c.result(), c.expected);
  }
}

// The channels are divided by 255: 128 gives 0.502 and 51 gives 0.2. The variables of the single
// channels keep the number as typed, so FogG reads 128. A command for one channel must leave the
// other two as they were.
TEST_F(CommandTable, ColoursAreChannelsOf255) {
  Console.ProcessCommand("Fog", "255 128 0", true);
  EXPECT_FLOAT_EQ(Env.m_vFogColor.x, 1.0f);
  EXPECT_NEAR(Env.m_vFogColor.y, 0.502f, 0.0005f);
  EXPECT_FLOAT_EQ(Env.m_vFogColor.z, 0.0f);
  EXPECT_FLOAT_EQ(Variable("FogG"), 128.0f);
  Run("fogb", "51");
  EXPECT_FLOAT_EQ(Env.m_vFogColor.z, 0.2f);
  // A full colour needs three numbers. If a single 0.00 were accepted as one, replaying the
  // variable would turn the fog black.
  Run("Fog", "0.00");
  EXPECT_FLOAT_EQ(Env.m_vFogColor.x, 1.0f) << "the replayed variable (one number) is no colour";
  Console.ProcessCommand("SkyLight", "0 51 255", true);
  Run("skylightr", "255");
  EXPECT_FLOAT_EQ(Env.m_vSkyLightColor.x, 1.0f);
  EXPECT_FLOAT_EQ(Env.m_vSkyLightColor.y, 0.2f);
  EXPECT_EQ(Variable("Fog"), 0.0f);
  EXPECT_EQ(Variable("SkyLight"), 0.0f);
}

// After most commands the console sets the variables Fog, Ambient and SkyLight to 0; these three
// commands end before that step. Starting from 3 makes a reset visible, which a variable already
// at 0 would hide.
TEST_F(CommandTable, CommandsThatEndLeaveTheColourVariablesAlone) {
  for (const char* name : {"CutScene", "WipeOut", "Action"}) {
    SCOPED_TRACE(name);
    Console.SetVariable("Fog", 3.0f);
    Console.SetVariable("Ambient", 3.0f);
    Console.SetVariable("SkyLight", 3.0f);
    Run(name, "1");
    EXPECT_EQ(Variable("Fog"), 3.0f);
    EXPECT_EQ(Variable("Ambient"), 3.0f);
    EXPECT_EQ(Variable("SkyLight"), 3.0f);
  }
  // The contrasting case: a command that runs to its end does clear the variable.
  Run("GlobalTimeSpeed", "1");
  EXPECT_EQ(Variable("Ambient"), 0.0f);
}

// From the camera at the origin the distances are 5 for road_1 (sides 3 and 4), 50 for farm_road
// and 1 for barn. A limit of 5 includes road_1, so the bound itself counts. The output follows the
// order of creation, not the distance, and the search by name matches any part of it without
// regard to case.
TEST_F(CommandTable, ObjectsAreListedByDistanceOrByName) {
  Camera.m_vPosition = {0.0f, 0.0f, 0.0f};
  AddMesh("road_1", {3.0f, 4.0f, 0.0f});
  AddMesh("farm_road", {50.0f, 0.0f, 0.0f});
  AddMesh("barn", {1.0f, 0.0f, 0.0f});
  // The mark comes after the objects are made, so what loading them wrote to the log stays out of
  // the comparison.
  MarkLog();
  Run("ListObjects", "5");
  Run("list", "ROAD");
  EXPECT_EQ(Logged(),
            (std::vector<std::string>{"road_1: meshes\\box.x", "barn: meshes\\box.x",
                                      "Objects with \"ROAD\":", "road_1: meshes\\box.x", "farm_road: meshes\\box.x"}));
}

// The first goto is refused with a log line because the camera is not flying yet. The unknown name
// is logged as well, and the exact list at the end shows that the successful calls write nothing.
TEST_F(CommandTable, GotoMovesTheFlyingCameraOnly) {
  AddMesh("well", {7.0f, 1.0f, -2.0f});
  MarkLog();
  Run("goto", "well");
  Run("fly", "3");
  EXPECT_EQ(g_Settings.fly, 1);
  EXPECT_EQ(g_Settings.FlySpeed, 3.0f);
  Run("goto", "nowhere");
  Run("goto", "well");
  EXPECT_EQ(Camera.m_vPosition.x, 7.0f);
  EXPECT_EQ(Camera.m_vPosition.z, -2.0f);
  EXPECT_EQ(Camera.WorkerPosition().x, 7.0f) << "the workers see the move too";
  Run("fly", "1");
  EXPECT_EQ(g_Settings.FlySpeed, 3.0f) << "only 2 or more is a speed";
  Run("fly", "0");
  EXPECT_EQ(g_Settings.fly, 0);
  EXPECT_EQ(Logged(), (std::vector<std::string>{"Works only in NoClip mode!", "Object \"nowhere\" not found"}));
}

// The gate stands at height 2 and the player ends at 66, which is 64 above it. Unlike goto, an
// unknown name is passed over without a log line, and the player stays in place.
TEST_F(CommandTable, TeleportPutsThePlayerAboveTheObject) {
  AddMesh("gate", {10.0f, 2.0f, 5.0f});
  MarkLog();
  Run("Teleport", "gate");
  EXPECT_EQ(Player.m_vPosition.y, 66.0f);
  EXPECT_EQ(Player.m_vPosition.x, 10.0f);
  Run("Teleport", "missing");
  EXPECT_EQ(Player.m_vPosition.y, 66.0f);
  EXPECT_TRUE(Logged().empty());
}

// Object c has the sector number 0, so a command that took 0 for an ordinary sector would hide it.
// Showing a sector must also ask for visibility to be worked out again, or the change would not
// reach the picture.
TEST_F(CommandTable, SectorsAreHiddenAndShown) {
  HOBJECT a = AddMesh("a", {});
  HOBJECT b = AddMesh("b", {});
  HOBJECT c = AddMesh("c", {});
  a->nSector = 4;
  b->nSector = 4;
  c->nSector = 0;
  Run("SectorHide", "4");
  Run("SectorHide", "0");
  EXPECT_TRUE(a->bSectorDisabled && b->bSectorDisabled);
  EXPECT_FALSE(c->bSectorDisabled) << "sector 0 does nothing";
  Run("SectorShow", "4");
  EXPECT_FALSE(a->bSectorDisabled);
  EXPECT_TRUE(EngineObject.m_bRefreshVisibility);
  // Sector 4 is hidden once more, so that SectorShowAll has something to undo.
  Run("SectorHide", "4");
  Run("SectorShowAll", "1");
  EXPECT_FALSE(b->bSectorDisabled);
}

TEST_F(CommandTable, TheCameraFollowsFovAndFarz) {
  Run("FOV", "0.8");
  EXPECT_EQ(g_Settings.FOV, 0.8f);
  // The field of view is kept twice, in the settings and in the camera, and the command has to
  // change both.
  EXPECT_EQ(Camera.m_fFieldOfView, 0.8f);
  Run("farz", "2400");
  EXPECT_EQ(Camera.m_fFar, 2400.0f);
  Run("numconsolelines", "5");
  EXPECT_EQ(Console.m_nMessageLines, 5);
  // Set to true first, so that the check below sees the command clear it. While the flag is true
  // the old parameters count as current, and a new AOPower would not be picked up.
  PostProcess.m_bAOParamsCurrent = true;
  Run("AOPower", "0.7");
  EXPECT_EQ(g_Settings.AOPower, 0.7f);
  EXPECT_FALSE(PostProcess.m_bAOParamsCurrent);
}

// A name typed alone reaches its command with a null value, so these commands must not read the
// text. OldSave switches its setting on without one.
TEST_F(CommandTable, TheValuelessCommandsRunWithoutAValue) {
  Run("DebugMeshes", nullptr);
  Run("OldSave", nullptr);
  EXPECT_EQ(g_Settings.OldSave, 1);
  Run("developer", "1");
  EXPECT_TRUE(IsDeveloperConsole());
  Run("DumpOm", "1");
  EXPECT_EQ(Logged(), (std::vector<std::string>{"................", "Current active meshes (* means active OM object):",
                                                "Num meshes: 0", "Dumping OM contents:"}));
}

// "Like" sets the liking of the villager the player faces and tells the HUD
// how the villager now feels: the fall message whenever the value went
// down, otherwise one of three by the new value.
TEST_F(CommandTable, LikeShowsTheVillagersFeelingOnTheHud) {
  // The texts take the program's own way in: a file, packed into the container GameData, named by
  // a language record, then loaded. Any old container is deleted before the packing, and the
  // assertion on >AT27 stops the test here if the texts did not arrive.
  game.Write("scripts/lockit/likes.txt",
             ">AT25 can't stand you\n>AT26 likes you\n>AT27 adores you\n>AT28 likes you less\n");
  std::filesystem::create_directories(std::filesystem::path(game.path()) / "data");
  FileMgr.DeleteContainer("GameData");
  FileMgr.PackDirectory("GameData", "scripts", "txt", true);
  TextMgr.m_Languages[0] = LanguageRecord{};
  CopyLeft(TextMgr.m_Languages[0].file, "scripts\\lockit\\likes.txt", 255);
  CopyLeft(TextMgr.m_Languages[0].container, "GameData", 255);
  TextMgr.m_nLanguages = 1;
  TextMgr.LoadLanguage(0);
  ASSERT_STREQ(TextMgr.GetText(">AT27"), "adores you");

  testing_support::ClearHudMessages();
  Run("Like", "0.9");
  EXPECT_TRUE(testing_support::QueuedMessages().empty()) << "no villager, no message";

  // A woman the player faces: her liking is shown as it is, up to 1.
  CharacterDsc* dsc = PMgr.AddCharacterDsc();
  dsc->woman = 1;
  Postac& villager = *PMgr.AllocPostac(dsc);
  StrObject model;
  // The player's target is a model, not a villager, so the command has to find the villager
  // through this shared pointer.
  villager.hModel = &model;
  villager.fLiking = 0.5f;
  Player.m_hTalkTarget = &model;
  const std::string name = PMgr.GetName(&villager);
  struct Case {
    const char* value;
    const char* text;
  };
  // The rows build on each other, starting from 0.5. A drop to 0.1 gives the message of a fall;
  // after that the value rises and its level decides: 0.15 is dislike, 0.2 up to 0.79 is liking,
  // and 0.8 is adoration. Sending 0.8 twice shows that an unchanged value is no fall, and 0.3
  // falls again.
  const Case cases[] = {{"0.1", "likes you less"}, {"0.15", "can't stand you"}, {"0.2", "likes you"},
                        {"0.79", "likes you"},     {"0.8", "adores you"},       {"0.8", "adores you"},
                        {"0.3", "likes you less"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    testing_support::ClearHudMessages();
    Run("Like", c.value);
    EXPECT_EQ(villager.fLiking, std::stof(c.value));
    EXPECT_EQ(testing_support::QueuedMessages(), std::vector<std::string>{name + " " + c.text});
  }
  // The model is a local object, so both globals that point at it must be cleared before the test
  // returns. The villager's slot is given up before the descriptors it uses are freed.
  Player.m_hTalkTarget = nullptr;
  villager.hModel = nullptr;
  villager.path.bInUse = 0;
  PMgr.FreeCharacterDscs();
}

// The commands on the player's record and the farm stores; their owners'
// messages for unknown names are the only ones logged here.
TEST_F(CommandTable, ThePlayersRecordAndTheFarmTakeTheirCommands) {
  Run("can", "0");
  // Each permission is 0 or 1, so one sum checks the three together: 0 when none is set, 3 when
  // all are.
  EXPECT_EQ(g_PlayerData.repairAllowed + g_PlayerData.rebuildAllowed + g_PlayerData.ladderAllowed, 0);
  Run("can", "1");
  EXPECT_EQ(g_PlayerData.repairAllowed + g_PlayerData.rebuildAllowed + g_PlayerData.ladderAllowed, 3);
  Run("sleep", "0.3");
  Run("Eat", "0.6");
  EXPECT_EQ(g_PlayerData.sleep, 0.3f);
  EXPECT_EQ(g_PlayerData.eat, 0.6f);
  Animals.m_fBirdFoodCapacity = 10.0f;
  Animals.m_fCowHayCapacity = 400.0f;
  testing_support::ClearHudMessages();
  // The value is a share of each capacity: half of 10 kg is 5.00 and half of 400 kg is 200.00.
  Run("AnimalFood", "0.5");
  EXPECT_EQ(testing_support::QueuedMessages(),
            std::vector<std::string>{"Bird foot set to 5.00 kg. Cow hay set to 200.00 kg."});
  Run("StartQuest", "harvest");
  Run("give", "apple");
  // Days and years are typed counting from 1 and stored counting from 0, so day 3 is stored as 2
  // and year 1 as 0.
  Run("day", "3");
  EXPECT_EQ(Env.m_dwDayOfYear, 2);
  Run("year", "1");
  EXPECT_EQ(Env.m_dwYear, 0);
  EXPECT_EQ(Logged(), (std::vector<std::string>{"Can't find quest harvest",
                                                "Inventory FAILED to add apple - not an inventory item!"}));
}

// The command reaches the implement through the tractor's truck record, and 1.5 is cut to 1 for
// both. Being at the wheel is two facts, the object and the drive flag, and the test sets both.
TEST_F(CommandTable, DirtGoesToTheVehicleAndItsImplements) {
  HOBJECT tractor = AddMesh("tractor", {});
  HOBJECT plough = AddMesh("plough", {});
  HTRUCK truck;
  truck.hFrontPartner = plough;
  tractor->hTruck = &truck;
  Run("dirt", "0.5");
  EXPECT_EQ(tractor->fDirt, 0.0f) << "nothing while the player drives nothing";
  Player.m_hObject = tractor;
  Player.m_bDrive = true;
  Run("dirt", "1.5");
  EXPECT_EQ(tractor->fDirt, 1.0f);
  EXPECT_EQ(plough->fDirt, 1.0f);
  // The truck is a local object and the player is a global, so the links are undone before the
  // test returns; otherwise they would point at memory that is gone.
  Player.m_hObject = nullptr;
  Player.m_bDrive = false;
  tractor->hTruck = nullptr;
}

// "Color" typed into the console paints the player's vehicle and the
// vehicles coupled to it, each channel kept within 0..1; the line then goes
// on as any other, into the history and the variable of its name.
TEST_F(CommandTable, ColorPaintsTheVehicleAndWhatIsCoupledToIt) {
  HOBJECT tractor = AddMesh("tractor", {});
  HOBJECT plough = AddMesh("plough", {});
  HOBJECT trailer = AddMesh("trailer", {});
  HTRUCK truck;
  truck.hFrontPartner = plough;
  truck.hRearPartner = trailer;
  tractor->hTruck = &truck;
  // Goes through the input line and Interpret() instead of Run(), because the command takes three
  // numbers from the typed line and the history is part of what is checked.
  auto type = [](const char* line) {
    std::snprintf(Console.m_szInput, sizeof Console.m_szInput, "%s", line);
    Console.Interpret();
  };
  type("Color 0.2 0.4 0.6");
  EXPECT_FLOAT_EQ(tractor->paintColour.x, 1.0f) << "nothing while the player drives nothing";
  Player.m_hObject = tractor;
  Player.m_bDrive = true;
  // One line tests three cases: 0.2 is taken as it is, 1.5 is cut to 1, and "_1" is read as -1 and
  // raised to 0. The lower-case name shows that case does not matter here either.
  type("color 0.2 1.5 _1");
  for (HOBJECT o : {tractor, plough, trailer}) {
    SCOPED_TRACE(o->szName);
    EXPECT_FLOAT_EQ(o->paintColour.x, 0.2f);
    EXPECT_FLOAT_EQ(o->paintColour.y, 1.0f);
    EXPECT_FLOAT_EQ(o->paintColour.z, 0.0f);
  }
  EXPECT_STREQ(Console.m_History[1], "color 0.2 1.5 _1");
  // A variable holds one number, so of the three channels it keeps the first.
  EXPECT_FLOAT_EQ(Variable("Color"), 0.2f);
  // A vehicle with nothing coupled is painted alone.
  tractor->hTruck = nullptr;
  // Without a truck record there are no partners to follow. The plough keeps the 1.0 from the line
  // before, while the tractor's green goes to 0.
  type("Color 1 0 0");
  EXPECT_FLOAT_EQ(tractor->paintColour.y, 0.0f);
  EXPECT_FLOAT_EQ(plough->paintColour.y, 1.0f);
  Player.m_bDrive = false;
  Player.m_hObject = nullptr;
}

// These variables mirror the vehicle's placement and hold nothing of their own. Without a vehicle
// the update overwrites the 2 with 0, and a typed value does not stay either.
TEST_F(CommandTable, WithoutAVehicleThePlacementVariablesAreZero) {
  Console.SetVariable("PScaleX", 2.0f);
  Console.UpdatePlacementVariables();
  EXPECT_EQ(Variable("PScaleX"), 0.0f);
  EXPECT_EQ(Variable("PTransZ"), 0.0f);
  Run("PScaleX", "_1");
  EXPECT_EQ(Variable("PScaleX"), 0.0f);
}

// Console.Update() leaves the variables alone through frame 40 and refreshes them from frame 41
// on. With no vehicle the refresh shows as 2 turning into 0. The loaded flag is set for this test
// and taken back at the end.
TEST_F(CommandTable, ThePlacementVariablesFollowTheirTargetFromTheFortyFirstFrame) {
  Engine.m_bWorldLoaded = true;
  Console.SetVariable("PScaleX", 2.0f);
  Engine.m_nFrame = 40;
  Console.Update();
  EXPECT_EQ(Variable("PScaleX"), 2.0f);
  Engine.m_nFrame = 41;
  Console.Update();
  EXPECT_EQ(Variable("PScaleX"), 0.0f);
  Engine.m_bWorldLoaded = false;
}

// Settings are run again after a world has been entered, and a command that acts must not be:
// replaying "cash 250" would pay the player a second time. A new command with a lasting effect of
// this kind belongs in this list. The table is only questioned, so the test does without the
// fixture.
TEST(ActingCommandTable, ActingCommandsAreNeverReplayed) {
  for (const char* name :
       {"QuestRaport", "StartQuest", "Like",          "phase",      "AnimalFood",   "can",         "give",
        "sleep",       "Eat",        "humidity",      "MaxUpgrade", "AddBale",      "PScaleX",     "PTransZ",
        "dirt",        "DumpOm",     "cash",          "social",     "manure",       "fuel",        "fill",
        "seed",        "fillsilo",   "cut",           "day",        "year",         "ListObjects", "NextQuest",
        "Weather",     "Pora",       "poratexture",   "Teleport",   "WipeOut",      "goto",        "list",
        "SectorShow",  "SectorHide", "SectorShowAll", "CutScene",   "BezierCamera", "Action",      "runworld",
        "OldSave",     "DropDebug"})
    EXPECT_TRUE(Console.IsActingCommand(name)) << name;
  // The other side: these must be replayed, or a value the player chose would be lost on entering
  // a world. Some of them also touch the camera or the console, which does not make them acting
  // commands.
  for (const char* name :
       {"credits", "MSensitivity", "DrawPhysics", "fly", "AOEnable", "DrawShadows", "FOV", "numconsolelines", "farz",
        "fogr", "SkyLight", "FogMax", "FogNear", "developer", "AOPower", "Profiler", "WorkerU"})
    EXPECT_FALSE(Console.IsActingCommand(name)) << name;
}
