// The console command table: one command, given as a name and a value text,
// from the console line, a command file or the replay after a world entry.
#include <climits>
#include <cstdlib>
#include <string>

#include "engine/core/console.h"
#include "engine/core/strings.h"
#include "engine/engine.h"
#include "engine/settings.h"

namespace {

// The value text as the standard decimal conversions read it; a text that is
// no number gives 0.
float ValueFloat(const char* text) { return static_cast<float>(std::strtod(text, nullptr)); }

int ValueInt(const char* text) {
  long v = std::strtol(text, nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

bool ValueSwitch(const char* text) { return ValueInt(text) != 0; }

// The console's line editor turns a typed minus into "_"; the number
// commands read it back as a minus.
std::string WithMinus(const char* text) {
  std::string value = text;
  if (!value.empty() && value[0] == '_') value[0] = '-';
  return value;
}

struct Command {
  const char* name;
  // Runs the command; false when it ends the command at once (the variables
  // "Fog", "Ambient" and "SkyLight" are then left as they are).
  bool (*run)(const char* value, bool fromCommandFile);
};

template <uint8_t EngineSettings::*Field>
bool SetSwitch(const char* value, bool) {
  g_Settings.*Field = ValueSwitch(value) ? 1 : 0;
  return true;
}

// The table in its order. The command table's later entries (the game's
// settings and acting commands) join it as their subsystems exist.
const Command kCommands[] = {
    {"runworld",
     [](const char* value, bool fromCommandFile) {
       CopyLeft(g_Settings.runworld, value, sizeof g_Settings.runworld - 1);
       if (fromCommandFile) return true;
       Engine.SetWorldToStart(g_Settings.runworld);
       return false;
     }},
    {"GlobalTimeSpeed",
     [](const char* value, bool) {
       g_Settings.GlobalTimeSpeed = ValueFloat(value);
       return true;
     }},
    {"UpdateEngine", SetSwitch<&EngineSettings::UpdateEngine>},
    {"DebugPerformance", SetSwitch<&EngineSettings::DebugPerformance>},
    {"RecalculateCamera", SetSwitch<&EngineSettings::RecalculateCamera>},
    {"StartMenu", SetSwitch<&EngineSettings::StartMenu>},
    {"DrawTextures", SetSwitch<&EngineSettings::DrawTextures>},
    {"RaportUndefinedTextures", SetSwitch<&EngineSettings::RaportUndefinedTextures>},
    {"RaportDoubleTextures", SetSwitch<&EngineSettings::RaportDoubleTextures>},
    {"raporttextures", SetSwitch<&EngineSettings::raporttextures>},
    {"extractusedtextures", SetSwitch<&EngineSettings::extractusedtextures>},
    {"Debug",
     [](const char* value, bool) {
       g_Settings.Debug = static_cast<uint32_t>(ValueInt(WithMinus(value).c_str()));
       return true;
     }},
};

// Commands that act once (give, move, report, load, change the world's
// state) instead of setting a switch or a number. Replaying them after each
// world entry would act again, so the replay leaves them out; so do value
// texts that are names, which a variable cannot hold.
const char* const kActingCommands[] = {
    "DropDebug", "DebugMeshes", "UnlockAllTractors", "OldSave", "QuestRaport", "StartQuest", "Like", "phase",
    "AnimalFood", "give", "sleep", "Eat", "humidity", "MaxUpgrade", "AddBale", "PScaleX", "PScaleY", "PScaleZ",
    "PTransX", "PTransY", "PTransZ", "dirt", "DumpOm", "cash", "social", "manure", "fuel", "fill", "seed",
    "fillsilo", "cut", "day", "year", "ListObjects", "NextQuest", "Weather", "Pora", "poratexture", "Teleport",
    "WipeOut", "goto", "list", "SectorShow", "SectorHide", "SectorShowAll", "CutScene", "BezierCamera", "Action",
    "runworld", "world", nullptr};

}  // namespace

bool EConsole::IsActingCommand(const char* name) { return FindStringInList(name, kActingCommands) >= 0; }

void EConsole::ProcessCommand(const char* name, const char* value, bool fromCommandFile) {
  if (!name) return;
  if (CompareNoCase(name, "DropDebug") == 0) {
    Print("............");
    return;
  }
  if (CompareNoCase(name, "DebugMeshes") == 0) Print("................");
  if (!value || !*value) return;
  SetVariable(name, ValueFloat(value));
  for (const Command& command : kCommands)
    if (CompareNoCase(name, command.name) == 0 && !command.run(value, fromCommandFile)) return;
  SetVariable("Fog", 0.0f);
  SetVariable("Ambient", 0.0f);
  SetVariable("SkyLight", 0.0f);
}
