// The console command table: one command, given as a name and a value text,
// from the console line, a command file or the replay after a world entry.
// The table is the one place that knows every command and whether it acts
// once (so the replay leaves it out) or sets a value.
#include "engine/frame/console_commands.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/command_mgr.h"
#include "engine/console_display.h"
#include "engine/core/console.h"
#include "engine/core/settings.h"
#include "engine/core/strings.h"
#include "engine/core/text_mgr.h"
#include "engine/debug.h"
#include "engine/engine.h"
#include "engine/engine_object.h"
#include "engine/profiler.h"
#include "people/animals.h"
#include "people/pmgr.h"
#include "people/quests.h"
#include "physics/physics.h"
#include "player/materials.h"
#include "player/player.h"
#include "render/bezier_camera.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/object_mgr.h"
#include "render/env_probe.h"
#include "render/post_process.h"
#include "ui/menu.h"
#include "ui/panel.h"
#include "world/env.h"
#include "world/field_mgr.h"

namespace {

// The value text of a command. Numbers are read with the standard decimal
// conversions (a text that is no number gives 0); for the commands from
// "WorkerF" on a leading "_" is read as a minus, since the console's line
// editor types "_" for it.
struct Value {
  // The caller's own text, held by pointer: a Value lives for one run call. Commands that take a
  // name read it directly, so a leading "_" in an object or quest name is left as typed.
  const char* text;
  bool underscoreIsMinus;

  // Works on a copy and touches the first character alone: "_5" becomes "-5", while in "10 _5 3"
  // the second number keeps its "_" and stops a reader there.
  std::string Number() const {
    std::string number = text;
    if (underscoreIsMinus && !number.empty() && number[0] == '_') number[0] = '-';
    return number;
  }
  float Float() const {
    // strtod also accepts the text "nan". It is turned into 0 here because std::clamp passes a NaN
    // through, both of its comparisons being false, so Clamped relies on this step.
    float v = static_cast<float>(std::strtod(Number().c_str(), nullptr));
    return std::isnan(v) ? 0.0f : v;
  }
  int32_t Int() const {
    // Reading stops at the first character that is no digit, so "2.7" gives 2 and "0.5" gives 0.
    // The clamp matters where long is wider than 32 bits: "9999999999" then gives INT_MAX rather
    // than a wrapped number.
    long v = std::strtol(Number().c_str(), nullptr, 10);
    return static_cast<int32_t>(std::clamp<long>(v, INT_MIN, INT_MAX));
  }
  // Any whole number but 0 is on, negative ones included. Words are no numbers, so "on" and "true"
  // switch off, and so does "0.5".
  bool Switch() const { return Int() != 0; }
  float Clamped(float low, float high) const { return std::clamp(Float(), low, high); }
};

// One row of the table. Since run is a plain function pointer, a row can hold a template instance
// or a lambda without captures; what a command needs comes from its two arguments or from the
// globals.
struct Command {
  const char* name;
  bool acting;  // acts once rather than setting a value; never replayed
  // Runs the command; false when it ends the command at once (the variables
  // "Fog", "Ambient" and "SkyLight" are then left as they are).
  bool (*run)(const Value& value, bool fromCommandFile);
};

// The flag matters most for rows that add to a value: "cash" marked kSets would pay out again with
// the replay.
constexpr bool kActs = true;
constexpr bool kSets = false;

// The field is a template argument, which gives each setting a function of its own with the exact
// signature run needs and no state to carry.
template <uint8_t EngineSettings::*Field>
bool SetSwitch(const Value& value, bool) {
  g_Settings.*Field = value.Switch() ? 1 : 0;
  return true;
}

// The branch is chosen at compile time by the field's type: float fields keep fractions, all
// others go through Int, so "1.9" stores 1 in a whole-number setting.
template <typename T, T EngineSettings::*Field>
bool SetNumber(const Value& value, bool) {
  if constexpr (std::is_same_v<T, float>)
    g_Settings.*Field = value.Float();
  else
    g_Settings.*Field = value.Int();
  return true;
}

// The switches the video settings hold: the console writes them there, the
// one place the renderer and the world read them.
template <bool VideoSettings::*Field>
bool SetVideoSwitch(const Value& value, bool) {
  g_D3DMain.m_VideoSettings.*Field = value.Switch();
  return true;
}

// For names whose number matters only as a console variable. ProcessCommand has stored that
// variable before it calls run, so nothing is left to do here.
bool NoEffect(const Value&, bool) { return true; }

// The vehicle whose chassis box the six placement commands tune; chosen
// every frame by `EConsole::UpdatePlacementVariables`.
HOBJECT g_hPlacementTarget = nullptr;
// The placement variables follow their target from this frame after entry on.
constexpr uint32_t kPlacementFromFrame = 40;

// Reads the whole box, changes one member and writes the box back, so the other offsets and the
// scale keep their values. Without a target the command is accepted and changes nothing.
template <float VehicleBoxTuning::*Offset>
bool SetPlacementOffset(const Value& value, bool) {
  VehicleBoxTuning box;
  if (!g_hPlacementTarget || !GetVehicleDscPhysicsBox(g_hPlacementTarget, &box)) return true;
  box.*Offset = value.Float();
  SetVehicleDscPhysicsBox(box, g_hPlacementTarget);
  return true;
}

// The same read, change and write as SetPlacementOffset, one level deeper: the axis is a member of
// the box's scale vector.
template <float math::Float3::*Axis>
bool SetPlacementScale(const Value& value, bool) {
  VehicleBoxTuning box;
  if (!g_hPlacementTarget || !GetVehicleDscPhysicsBox(g_hPlacementTarget, &box)) return true;
  box.scale.*Axis = value.Float();
  SetVehicleDscPhysicsBox(box, g_hPlacementTarget);
  return true;
}

// The environment's values the console sets as they are.
template <float EEnv::*Field>
bool SetEnvNumber(const Value& value, bool) {
  Env.*Field = value.Float();
  return true;
}

// Colour commands take channels 0..255.
template <float math::Float3::*Channel>
bool SetFogChannel(const Value& value, bool) {
  // Starts from the current colour so that the two other channels survive: "fogg 128" sets y to
  // about 0.502 and leaves x and z. The result goes through the setter rather than into the field.
  math::Float3 colour = Env.m_vFogColor;
  colour.*Channel = value.Float() / 255.0f;
  Env.SetFogColour(colour);
  return true;
}

template <float math::Float3::*Channel>
bool SetSkyLightChannel(const Value& value, bool) {
  math::Float3 colour = Env.m_vSkyLightColor;
  colour.*Channel = value.Float() / 255.0f;
  Env.SetSkyLightColour(colour);
  return true;
}

// Three numbers 0..255 as a colour 0..1; false when the text holds fewer.
bool ReadColour(const Value& value, math::Float3* colour) {
  // The numbers are separated by white space: "255 128 0" becomes 1, about 0.502 and 0. On false
  // the first channels may already be overwritten and unscaled, so callers must drop the colour.
  if (std::sscanf(value.Number().c_str(), "%f %f %f", &colour->x, &colour->y, &colour->z) != 3) return false;
  *colour = *colour * (1.0f / 255.0f);
  return true;
}

// Logs "name: file name" of every object in use that passes the test.
template <typename Test>
void ListObjects(Test test) {
  // Walks all slots of the object array. The bUsed check comes first, so a test is not run on a
  // free slot and may read the name and position at once.
  for (const StrObject& object : Engine.m_Objects)
    if (object.bUsed && test(object)) Console.PrintStr3(object.szName, ": ", object.szFileName);
}

// An extra row of the table: acting commands and those that do more than
// store their value, in the table's order.
const Command kSpecialCommands[] = {
    {"credits", kSets, NoEffect},
    {"AddMachines", kSets, NoEffect},
    {"SkyLightRotation", kSets, NoEffect},
    {"SkyLightPitch", kSets, NoEffect},
    {"LensFlareRotation", kSets, NoEffect},
    {"LensFlarePitch", kSets, NoEffect},
    {"QuestRaport", kActs,
     [](const Value&, bool) {
       QuestSystem.ListQuests();
       return true;
     }},
    {"StartQuest", kActs,
     [](const Value& value, bool) {
       // A finished quest runs again from the console.
       if (QuestRecord* quest = QuestSystem.FindQuest(value.text)) {
         // Cleared before the start, so that StartQuestByName finds the quest unfinished.
         quest->bFinished = 0;
         QuestSystem.StartQuestByName(value.text);
       } else {
         Console.PrintStr2("Can't find quest ", value.text);
       }
       return true;
     }},
    {"AutoQuests", kSets,
     [](const Value& value, bool) {
       QuestSystem.m_bAutoActivateQuestsAllowed = value.Switch() ? 1 : 0;
       return true;
     }},
    {"Like", kActs,
     [](const Value& value, bool) {
       Postac* npc = PMgr.FindNPCByObject(Player.m_hTalkTarget);
       if (!npc) return true;
       // Taken before SetLiking changes it. The last argument of ShowLikingInfo tells whether the
       // liking fell: from 40, a typed 30 gives true, while 40 or 50 gives false. The typed number
       // is compared, not the field read back.
       const float before = npc->fLiking;
       const float liking = value.Float();
       PMgr.SetLiking(npc, liking);
       PMgr.ShowLikingInfo(npc, liking < before);
       return true;
     }},
    {"phase", kActs,
     [](const Value& value, bool) {
       Postac* npc = PMgr.GetCurrentNPC();
       // Without a current NPC the command stays silent; the message appears when there is one and
       // SetPhase refuses the name.
       if (npc && !SetPhase(npc, value.text)) Console.PrintStr4("No phase ", value.text, " for ", PMgr.GetName(npc));
       return true;
     }},
    {"AnimalFood", kActs,
     [](const Value& value, bool) {
       // One share serves two stores of different size: 0.25 fills each to a quarter of its own
       // capacity. The message below then reports the resulting amounts, not the share.
       float share = value.Clamped(0.0f, 1.0f);
       Animals.m_fBirdFood = share * Animals.m_fBirdFoodCapacity;
       Animals.m_fCowHay = share * Animals.m_fCowHayCapacity;
       char text[128];
       std::snprintf(text, sizeof text, "Bird foot set to %.2f kg. Cow hay set to %.2f kg.",
                     static_cast<double>(Animals.m_fBirdFood), static_cast<double>(Animals.m_fCowHay));
       AddPanelInfo(text, 1, nullptr, false, 0, EMenu::kTextColour);
       return true;
     }},
    {"can", kActs,
     [](const Value& value, bool) {
       uint8_t allowed = value.Switch() ? 1 : 0;
       g_PlayerData.repairAllowed = g_PlayerData.rebuildAllowed = g_PlayerData.ladderAllowed = allowed;
       return true;
     }},
    {"give", kActs,
     [](const Value& value, bool) {
       // The whole text is the item's name, so there is no room for a count: one item is added per
       // command.
       Player.m_Inventory.items.Add(value.text, 1);
       return true;
     }},
    // The needs are shares 0..1, as the player's update keeps them: a save
    // holding another value is refused as damaged.
    {"sleep", kActs,
     [](const Value& value, bool) {
       g_PlayerData.sleep = value.Clamped(0.0f, 1.0f);
       return true;
     }},
    {"Eat", kActs,
     [](const Value& value, bool) {
       g_PlayerData.eat = value.Clamped(0.0f, 1.0f);
       return true;
     }},
    {"humidity", kActs,
     [](const Value& value, bool) {
       g_PlayerData.humidity = value.Clamped(0.0f, 1.0f);
       return true;
     }},
    {"MaxUpgrade", kActs,
     [](const Value&, bool) {
       Materials.UpdatePodmiane();
       return true;
     }},
    {"AddBale", kActs,
     [](const Value&, bool) {
       Player.ThrowHaybox();
       return true;
     }},
    {"PScaleX", kActs, SetPlacementScale<&math::Float3::x>},
    {"PScaleY", kActs, SetPlacementScale<&math::Float3::y>},
    {"PScaleZ", kActs, SetPlacementScale<&math::Float3::z>},
    {"PTransX", kActs, SetPlacementOffset<&VehicleBoxTuning::right>},
    {"PTransY", kActs, SetPlacementOffset<&VehicleBoxTuning::up>},
    {"PTransZ", kActs, SetPlacementOffset<&VehicleBoxTuning::forward>},
    {"dirt", kActs,
     [](const Value& value, bool) {
       HOBJECT vehicle = Player.DrivenVehicle();
       if (!vehicle) return true;
       vehicle->fDirt = value.Clamped(0.0f, 1.0f);
       CopyTruckAppearanceToParts(vehicle, true);
       if (vehicle->hTruck) {
         // This loop goes one coupling deep, to the direct rear and front partners. Either may be
         // null, and both get the already clamped dirt of the driven vehicle.
         for (HOBJECT coupled : {vehicle->hTruck->hRearPartner, vehicle->hTruck->hFrontPartner}) {
           if (!coupled) continue;
           coupled->fDirt = vehicle->fDirt;
           CopyTruckAppearanceToParts(coupled, true);
           WakeTruck(coupled);
         }
       }
       return true;
     }},
    {"developer", kSets,
     [](const Value& value, bool) {
       SetDeveloperConsole(value.Switch());
       return true;
     }},
    {"DumpOm", kActs,
     [](const Value&, bool) {
       ObjectMgr.Dump();
       return true;
     }},
    {"cash", kActs,
     [](const Value& value, bool) {
       // Adds to the money instead of setting it. A negative amount takes away, but not below
       // zero: with 50 in hand, "_80" leaves 0. Int drops fractions, so "99.9" adds 99.
       g_PlayerData.money = std::max(0.0f, g_PlayerData.money + static_cast<float>(value.Int()));
       return true;
     }},
    {"social", kActs,
     [](const Value& value, bool) {
       // Summed in 64 bits because two 32-bit numbers can overflow: 2147483000 plus 1000 gives
       // 2147484000, which the clamp brings back to 2147483647. A sum below zero ends at 0.
       int64_t points = static_cast<int64_t>(g_PlayerData.socialPoints) + value.Int();
       g_PlayerData.socialPoints = static_cast<int32_t>(std::clamp<int64_t>(points, 0, INT_MAX));
       return true;
     }},
    {"manure", kActs,
     [](const Value& value, bool) {
       // An absolute amount, cut to the range from 0 to the capacity, unlike "AnimalFood" and
       // "fillsilo", which take a share from 0 to 1.
       Animals.m_fManure = std::max(0.0f, std::min(value.Float(), Animals.m_fManureCapacity));
       return true;
     }},
    {"fuel", kActs,
     [](const Value& value, bool) {
       SetCurrentVehicleFuel(value.Float());
       return true;
     }},
    {"fill", kActs,
     [](const Value& value, bool) {
       SetCurrentVehicleFill(value.Float());
       return true;
     }},
    {"seed", kActs,
     [](const Value& value, bool) {
       SetCurrentVehicleSeed(value.Float());
       // The same number is used twice: as it is for the vehicle's seed above, and cut to a whole
       // number for the field.
       FieldMgr.DebugSowField(static_cast<int32_t>(value.Float()));
       return true;
     }},
    {"fillsilo", kActs,
     [](const Value& value, bool) {
       Animals.m_fSilo = value.Clamped(0.0f, 1.0f) * Animals.m_fSiloCapacity;
       return true;
     }},
    {"cut", kActs,
     [](const Value&, bool) {
       FieldMgr.DebugHarvestField();
       return true;
     }},
    {"day", kActs,
     [](const Value& value, bool) {
       // The console counts days from 1 and SetDay is given a count from 0: "3" passes 2. "year"
       // below does the same, while "Pora" passes its hour unchanged.
       Env.SetDay(static_cast<uint32_t>(value.Int()) - 1u);
       return true;
     }},
    {"year", kActs,
     [](const Value& value, bool) {
       Env.SetYear(static_cast<uint32_t>(value.Int()) - 1u);
       return true;
     }},
    {"ListObjects", kActs,
     [](const Value& value, bool) {
       // The range is measured from the camera, not from the player, and its edge counts as
       // inside. The lambda may capture it because it goes to the ListObjects template and is not
       // stored in a row.
       float range = value.Float();
       ListObjects([range](const StrObject& o) { return math::Length(o.position - Camera.m_vPosition) <= range; });
       return true;
     }},
    {"NextQuest", kActs,
     [](const Value&, bool) {
       QuestSystem.JumpToNextLine();
       return true;
     }},
    {"Weather", kActs,
     [](const Value& value, bool) {
       Env.SetWeather(value.Float());
       // "Weather" and "Pora" both change the environment in one jump, so both also force the
       // environment probe's step.
       EnvProbe.m_nTimeStep = EEnvProbe::kForceStep;
       return true;
     }},
    {"MSensitivity", kSets,
     [](const Value& value, bool) {
       // The lower bound keeps the sensitivity above zero: "0" or a text that is no number stores
       // 0.01. The smoothness below may reach 0.
       g_KeySettings.MSensitivity = value.Clamped(0.01f, 1.0f);
       return true;
     }},
    {"MSmoothness", kSets,
     [](const Value& value, bool) {
       g_KeySettings.MSmoothness = value.Clamped(0.0f, 1.0f);
       return true;
     }},
    {"Pora", kActs,
     [](const Value& value, bool) {
       Env.SetHour(static_cast<uint32_t>(value.Int()));
       EnvProbe.m_nTimeStep = EEnvProbe::kForceStep;
       return true;
     }},
    {"PoryUpdate", kSets,
     [](const Value& value, bool) {
       Env.m_bPoryUpdate = value.Switch();
       return true;
     }},
    {"TestWywalania", kSets,
     [](const Value& value, bool) {
       Env.m_bTestWywalania = value.Switch();
       return true;
     }},
    {"HDRAdd", kSets, SetEnvNumber<&EEnv::m_fHDRAdd>},
    {"SkyFogCoef", kSets, SetEnvNumber<&EEnv::m_fSkyFogCoef>},
    {"SkyFogHeight", kSets, SetEnvNumber<&EEnv::m_fSkyFogHeight>},
    {"BloomPower", kSets, SetEnvNumber<&EEnv::m_fBloomPower>},
    {"BloomCone", kSets, SetEnvNumber<&EEnv::m_fBloomCone>},
    {"SkyLightPower", kSets, SetEnvNumber<&EEnv::m_fSkyLightPower>},
    {"poratexture", kActs,
     [](const Value& value, bool) {
       Env.SetSkyTexture(value.text);
       return true;
     }},
    {"DrawPhysics", kSets,
     [](const Value& value, bool) {
       // Kept as a number rather than a switch. A negative value becomes 0, which the effects pass
       // treats as off.
       g_Settings.DrawPhysics = std::clamp(value.Int(), 0, 1000000);
       return true;
     }},
    {"Teleport", kActs,
     [](const Value& value, bool) {
       // The player is put 64 units above the object's position along y. An unknown name does
       // nothing and prints nothing.
       if (HOBJECT object = Engine.FindObject(value.text))
         Player.TeleportTo(object->position + math::Float3{0.0f, 64.0f, 0.0f});
       return true;
     }},
    {"WipeOut", kActs,
     [](const Value& value, bool) {
       Engine.WipeOut(value.Float());
       // False ends the command at once, so ProcessCommand skips its reset of "Fog", "Ambient" and
       // "SkyLight".
       return false;
     }},
    {"fly", kSets,
     [](const Value& value, bool) {
       // One number carries two settings: 0 switches flying off, 1 switches it on at the speed
       // already set, and 2 or more switches it on with that number as the speed. "fly 50"
       // therefore flies at 50, and a later "fly 1" keeps that speed.
       int32_t fly = value.Int();
       g_Settings.fly = fly != 0 ? 1 : 0;
       if (fly >= 2) g_Settings.FlySpeed = static_cast<float>(fly);
       return true;
     }},
    {"goto", kActs,
     [](const Value& value, bool) {
       // This moves the camera and not the player, as "Teleport" does, so it is refused unless
       // "fly" is on.
       if (!g_Settings.fly) {
         Console.Print("Works only in NoClip mode!");
         return false;
       }
       HOBJECT object = Engine.FindObject(value.text);
       if (!object) {
         Console.PrintStr3("Object \"", value.text, "\" not found");
         return false;
       }
       Camera.PublishPosition(object->position);
       return true;
     }},
    {"list", kActs,
     [](const Value& value, bool) {
       const char* mask = value.text;
       if (!mask[0]) {
         Console.Print("Use parametr as a name mask to shorten list, example: \"list road\"");
         return false;
       }
       Console.PrintStr3("Objects with \"", mask, "\":");
       // The mask is looked for in the object's name, in any case of letters. The file name is
       // printed beside it but not searched.
       ListObjects([mask](const StrObject& o) { return ContainsNoCase(o.szName, mask); });
       return true;
     }},
    {"SectorShow", kActs,
     [](const Value& value, bool) {
       EngineObject.SetSectorDisabled(value.Int(), false);
       return true;
     }},
    {"SectorHide", kActs,
     [](const Value& value, bool) {
       EngineObject.SetSectorDisabled(value.Int(), true);
       return true;
     }},
    {"SectorShowAll", kActs,
     [](const Value&, bool) {
       // Sector 0 is passed too but changes nothing, since SetSectorDisabled takes it as no
       // sector.
       for (int32_t sector = 0; sector < 256; ++sector) EngineObject.SetSectorDisabled(sector, false);
       return true;
     }},
    {"AOEnable", kSets,
     [](const Value& value, bool) {
       // Clamped before the cast to eight bits: 256 becomes 2 here, where a bare cast would wrap
       // it to 0.
       g_D3DMain.m_VideoSettings.AOEnable = static_cast<uint8_t>(std::clamp(value.Int(), 0, 2));
       return true;
     }},
    {"DrawShadows", kSets,
     [](const Value& value, bool) {
       // The sky projector makes its maps again at its next update.
       g_D3DMain.m_VideoSettings.DrawShadows = static_cast<uint8_t>(std::clamp(value.Int(), 1, 3));
       return true;
     }},
    {"CutScene", kActs, [](const Value&, bool) { return false; }},
    {"BezierCamera", kActs,
     [](const Value& value, bool) {
       StartBezierCamera(value.text);
       return true;
     }},
    {"Action", kActs,
     [](const Value& value, bool) {
       Engine.FireObjectAction(value.text);
       return false;
     }},
    {"FOV", kSets,
     [](const Value& value, bool) {
       // The camera's field has to be set before BuildProjection, which makes the change take
       // effect. The console variable "FOV" already holds the same number, and
       // EngineObject.ResetFieldOfView goes back to it after an action's zoom.
       g_Settings.FOV = Camera.m_fFieldOfView = value.Float();
       Camera.BuildProjection();
       return true;
     }},
    {"runworld", kActs,
     [](const Value& value, bool fromCommandFile) {
       CopyLeft(g_Settings.runworld, value.text, sizeof g_Settings.runworld - 1);
       // From a command file the name is merely stored in the settings. Typed at the console, the
       // same command also hands the world to the engine and ends at once.
       if (fromCommandFile) return true;
       Engine.SetWorldToStart(g_Settings.runworld);
       return false;
     }},
    {"GlobalTimeSpeed", kSets,
     [](const Value& value, bool) {
       g_Settings.GlobalTimeSpeed = value.Float();
       return true;
     }},
    {"numconsolelines", kSets,
     [](const Value& value, bool) {
       Console.m_nMessageLines = value.Int();
       return true;
     }},
    {"farz", kSets,
     [](const Value& value, bool) {
       // The far distance is part of the projection, so the matrix is rebuilt with it.
       Camera.m_fFar = value.Float();
       Camera.BuildProjection();
       return true;
     }},
    {"fogr", kSets, SetFogChannel<&math::Float3::x>},
    {"fogg", kSets, SetFogChannel<&math::Float3::y>},
    {"fogb", kSets, SetFogChannel<&math::Float3::z>},
    {"Fog", kSets,
     [](const Value& value, bool) {
       math::Float3 colour;
       // With fewer than three numbers the fog keeps its colour, and the half-read one is dropped.
       // True is returned either way, so the "Fog" variable is zeroed afterwards.
       if (ReadColour(value, &colour)) Env.SetFogColour(colour);
       return true;
     }},
    {"skylightr", kSets, SetSkyLightChannel<&math::Float3::x>},
    {"skylightg", kSets, SetSkyLightChannel<&math::Float3::y>},
    {"skylightb", kSets, SetSkyLightChannel<&math::Float3::z>},
    {"SkyLight", kSets,
     [](const Value& value, bool) {
       math::Float3 colour;
       if (ReadColour(value, &colour)) Env.SetSkyLightColour(colour);
       return true;
     }},
    {"FogMax", kSets,
     [](const Value& value, bool) {
       Env.SetFogMaxOverlay(value.Float());
       return true;
     }},
    {"FogCone", kSets,
     [](const Value& value, bool) {
       Env.SetFogCone(value.Float());
       return true;
     }},
    {"FogFar", kSets,
     [](const Value& value, bool) {
       Env.SetFogFar(value.Float());
       return true;
     }},
    {"FogNear", kSets,
     [](const Value& value, bool) {
       Env.SetFogNear(value.Float());
       return true;
     }},
    {"AOPower", kSets,
     [](const Value& value, bool) {
       g_Settings.AOPower = value.Float();
       // Marks the ambient occlusion parameters as out of date; the new power has to be taken over
       // from the settings.
       PostProcess.m_bAOParamsCurrent = false;
       return true;
     }},
    {"Profiler", kSets,
     [](const Value& value, bool) {
       Profiler.m_nCount = std::clamp(value.Int(), 0, EProfiler::kSamples);
       return true;
     }},
};

// The plain switches and numbers, then the special commands.
#define TILLHOLM_SWITCH_COMMAND(name, initial) {#name, kSets, SetSwitch<&EngineSettings::name>},
// The settings lists are expanded here into rows. The setting's identifier serves both as the
// typed name and as the member to write, so a setting added to a list becomes a command by itself;
// its initial value is not used here.
#define TILLHOLM_NUMBER_COMMAND(name, type, initial) {#name, kSets, SetNumber<type, &EngineSettings::name>},
// The order of the rows has a meaning: FindCommand reads "_" as a minus from the row "WorkerF" on,
// so moving a row across it changes how that row's value is read.
const Command kSettingCommands[] = {
    {"DetailedRain", kSets, SetVideoSwitch<&VideoSettings::DetailedRain>},
    {"DrawBlooms", kSets, SetVideoSwitch<&VideoSettings::DrawBlooms>},
    {"DrawDust", kSets, SetVideoSwitch<&VideoSettings::DrawDust>},
    {"DrawGrass", kSets, SetVideoSwitch<&VideoSettings::DrawGrass>},
    TILLHOLM_SWITCH_SETTINGS(TILLHOLM_SWITCH_COMMAND) TILLHOLM_NUMBER_SETTINGS(TILLHOLM_NUMBER_COMMAND)};
#undef TILLHOLM_SWITCH_COMMAND
#undef TILLHOLM_NUMBER_COMMAND

// The command of the name and whether its value reads "_" as a minus (the
// commands from "WorkerF" on, which includes every special command).
const Command* FindCommand(const char* name, bool* underscoreIsMinus) {
  bool pastWorkerF = false;
  for (const Command& command : kSettingCommands) {
    // Updated before the name is compared, so "WorkerF" itself already counts as past the mark.
    pastWorkerF = pastWorkerF || std::string_view(command.name) == "WorkerF";
    if (CompareNoCase(name, command.name) == 0) {
      *underscoreIsMinus = pastWorkerF;
      // Points into a constant table, so the result stays valid for the whole run. The first match
      // wins, and a setting is found before a special command of the same name.
      return &command;
    }
  }
  *underscoreIsMinus = true;
  for (const Command& command : kSpecialCommands)
    if (CompareNoCase(name, command.name) == 0) return &command;
  return nullptr;
}

// Commands that run before the value is looked at, with or without one;
// they act once.
const char* const kValuelessCommands[] = {"DropDebug", "DebugMeshes", "UnlockAllTractors", "OldSave", nullptr};

// Tells the replay what to leave out. Null and unknown names are not acting; a known one answers
// with its row's flag.
bool IsActingCommand(const char* name) {
  if (!name) return false;
  // "world" holds the name of the world being played; it is no command.
  if (CompareNoCase(name, "world") == 0 || FindStringInList(name, kValuelessCommands) >= 0) return true;
  bool underscoreIsMinus = false;
  const Command* command = FindCommand(name, &underscoreIsMinus);
  return command && command->acting;
}

// Works in a fixed order: commands that need no value, the check for a value, the console
// variable, the table's command, then the reset of three variables. A false from run skips that
// last step.
void ProcessCommand(const char* name, const char* value, bool fromCommandFile) {
  if (!name) return;
  if (CompareNoCase(name, "DropDebug") == 0) {
    Console.Print("............");
    return;
  }
  if (CompareNoCase(name, "DebugMeshes") == 0) {
    Console.Print("................");
    Debug.ListMeshes();
  }
  // These commands do not return: given a value as well, they go on below and have it stored as a
  // variable too.
  if (CompareNoCase(name, "UnlockAllTractors") == 0) UnlockAllTrucks();
  if (CompareNoCase(name, "OldSave") == 0) g_Settings.OldSave = 1;
  // From here on the value holds at least one character, so no row's run is given a null or empty
  // text.
  if (!value || !*value) return;
  // Done for known and unknown names alike, and before the command runs. A value that is a name,
  // such as a world or quest, leaves 0 in the variable.
  Console.SetVariable(name, static_cast<float>(std::strtod(value, nullptr)));
  bool underscoreIsMinus = false;
  const Command* command = FindCommand(name, &underscoreIsMinus);
  if (command && !command->run(Value{value, underscoreIsMinus}, fromCommandFile)) return;
  // "Fog 200 100 50" has just left 200 in the variable "Fog", though the colour went to Env. An
  // unknown name reaches this reset as well, because only a command that returns false avoids it.
  Console.SetVariable("Fog", 0.0f);
  Console.SetVariable("Ambient", 0.0f);
  Console.SetVariable("SkyLight", 0.0f);
}

const EConsole::CommandTable kCommandTable{ProcessCommand, IsActingCommand};

}  // namespace

// The console is given the table's address, so the table is a constant at namespace scope and not
// a local.
void InstallConsoleCommands() { Console.SetCommandTable(&kCommandTable); }

void EConsole::Update() {
  // The comparison is strict: nothing happens at frame 40, and the variables are first filled at
  // frame 41.
  if (Engine.m_bWorldLoaded && Engine.m_nFrame > kPlacementFromFrame) UpdatePlacementVariables();
}

// The reading half of the six placement commands. They write a typed number into the target's box;
// this chooses the target and copies its box into the variables, so they show what the box holds.
void EConsole::UpdatePlacementVariables() {
  // Set every frame: kept rather than looked up by name.
  static KeptConsoleVar transX{"PTransX"}, transY{"PTransY"}, transZ{"PTransZ"};
  static KeptConsoleVar scaleX{"PScaleX"}, scaleY{"PScaleY"}, scaleZ{"PScaleZ"};
  // Zeroed before the target is known, so that with no vehicle to tune the six variables read 0
  // and do not keep the last vehicle's numbers.
  for (KeptConsoleVar* kept : {&transX, &transY, &transZ, &scaleX, &scaleY, &scaleZ}) SetVariable(*kept, 0.0f);
  HOBJECT target = nullptr;
  if (Player.m_bDrive) {
    const HTRUCK* truck = Player.DrivenTruck();
    // While driving, a coupled vehicle comes before the driven one, and the rear before the front:
    // with partners at both ends the rear one is tuned. With no partner, or no truck record, it is
    // the driven vehicle.
    target = truck && truck->hRearPartner    ? truck->hRearPartner
             : truck && truck->hFrontPartner ? truck->hFrontPartner
                                             : Player.DrivenVehicle();
  } else {
    target = Physics.GetLookAtVehicle();
  }
  VehicleBoxTuning box;
  // Kept only if it has a truck record and its box can be read; otherwise the handle is null and
  // the placement commands change nothing. The tests run left to right, so a null target is not
  // followed. The call also fills the box copied below.
  g_hPlacementTarget = target && target->hTruck && GetVehicleDscPhysicsBox(target, &box) ? target : nullptr;
  if (!g_hPlacementTarget) return;
  SetVariable(transX, box.right);
  SetVariable(transY, box.up);
  SetVariable(transZ, box.forward);
  SetVariable(scaleX, box.scale.x);
  SetVariable(scaleY, box.scale.y);
  SetVariable(scaleZ, box.scale.z);
}
