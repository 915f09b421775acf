/*
 * Reads the level scripts into level records and keeps the named variables that other code sets,
 * clears and tests. ReadAIScripts passes the lines of the files to ReadLevelLine, which declares a
 * variable or fills the newest level and its current action, with a LevelReader holding the place
 * between lines. SelectAILevel then picks the record of the current world, and has to run before
 * OnEnterWorld and the other users of m_pLevel, which do nothing while it is null. The variables
 * belong to no level: they live in one list, beside a cache of pointers into it, so deleting the
 * list means emptying the cache too.
 */
#include "people/game_ai.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <unordered_map>

#include "engine/command_mgr.h"
#include "engine/core/console.h"
#include "engine/core/file_helpers.h"
#include "engine/core/settings.h"
#include "engine/core/strings.h"
#include "engine/core/text_reader.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "engine/world_mgr.h"
#include "platform/os/files.h"
#include "player/player.h"
#include "render/d3dmain.h"
#include "world/env.h"

CGameAI GameAI;

namespace {

constexpr size_t kLevelLine = 509;
// A full cache costs time, not results: names beyond the 256th are still found by walking the
// list.
constexpr size_t kCacheRoom = 256;
constexpr uint32_t kFrameValuesFrom = 15;
constexpr int kCrouchFrames = 3;
constexpr int kSoundResource = 8;
const char* const kVariablesFile = "!variables.txt";

// The variables, the newest first, and the cache of those looked up.
std::forward_list<AIVariable> g_Variables;
// The keys come from NoCaseKey, so spellings that differ in case share one entry. The pointers
// stay good while variables are added, because a forward_list does not move its nodes.
std::unordered_map<std::string, AIVariable*> g_Cache;

AIVariable* Lookup(const char* name) {
  const std::string key = NoCaseKey(name);
  // A name that is not found is not remembered, so a variable made later is seen by the next
  // lookup instead of being hidden behind a cached null.
  if (auto cached = g_Cache.find(key); cached != g_Cache.end()) return cached->second;
  for (AIVariable& v : g_Variables)
    if (CompareNoCase(v.szName, name) == 0) {
      if (g_Cache.size() < kCacheRoom) g_Cache.emplace(key, &v);
      return &v;
    }
  return nullptr;
}

AIVariable* FindOrMake(const char* name) {
  if (AIVariable* v = Lookup(name)) return v;
  AIVariable& v = g_Variables.emplace_front();
  // The new record is all zeros, so leaving the last byte alone keeps the name terminated.
  CopyLeft(v.szName, name, sizeof v.szName - 1);
  return &v;
}

void ClearValues() {
  // The records and their kinds stay, only the contents go. Pointers in the cache therefore remain
  // valid after this.
  for (AIVariable& v : g_Variables) {
    v.bValue = 0;
    v.nCounter = v.nValue = 0;
    v.hSetBy = v.hClearedBy = nullptr;
  }
}

bool Usable(const char* name) { return name && name[0] && name[0] != ' '; }

// The music variables tell who set or cleared them.
void ReportMusicVariable(const char* name, HOBJECT object, const char* change) {
  if (!object) return;
  // Case counts here, unlike in Lookup: "Wymus_muzyke" changes the same variable but prints no
  // line.
  for (const char* music : {"wymus_muzyke", "zabron_muzyke"})
    if (std::strcmp(name, music) == 0) Console.PrintStr3(music, change, object->szName);
}

// The debug line and, while "RaportVariables" is set, the line of the
// variables' file.
void LogChange(const char* name, HOBJECT object, const char* change) {
  if (object)
    Trace("zmienna %s %s by %s", name, change, object->szName);
  else
    Trace("zmienna %s %s!", name, change);
  if (!g_Settings.RaportVariables) return;
  // snprintf cuts a longer message to 255 characters and still terminates it.
  char line[256];
  if (object)
    std::snprintf(line, sizeof line, "zmienna %s %s by %s", name, change, object->szName);
  else
    std::snprintf(line, sizeof line, "zmienna %s %s", name, change);
  LogError(line, kVariablesFile);
}

// --- level files ---

struct LevelReader {
  // Both pointers lead into forward_lists, which leave their nodes in place, so they survive the
  // adding of further levels and actions.
  AILevel* level = nullptr;
  AILevelAction* action = nullptr;
  bool afterEffect = false;  // the action's last line was an effect
};

// A keyword standing alone switches the flag on. Otherwise the number decides: "rain" gives true,
// "rain 0" false, and "rain yes" also false, since atoi makes 0 of a word.
bool FlagValue(const char* line) {
  const std::string value = GetLineValue(line);
  return value.empty() || std::atoi(value.c_str()) != 0;
}

// N is deduced from the array, so the limit follows the field's size. It takes only real arrays; a
// char pointer would not compile.
template <size_t N>
void Value(char (&field)[N], const char* line) {
  CopyLeft(field, GetLineValue(line).c_str(), N - 1);
}

// The keywords of the level record.
struct LevelKey {
  const char* keyword;
  void (*apply)(AILevel& level, const char* line);
};
// The first matching row is applied, and a new option needs only a row here. The lambdas capture
// nothing, which is what lets them turn into plain function pointers.
const LevelKey kLevelKeys[] = {
    {"level_d", [](AILevel& l, const char* line) { Value(l.szLevelData, line); }},
    {"map", [](AILevel& l, const char* line) { Value(l.szMap, line); }},
    {"loading_screen", [](AILevel& l, const char* line) { Value(l.szLoadingScreen, line); }},
    {"ex_intro", [](AILevel& l, const char* line) { l.bExIntro = FlagValue(line); }},
    {"level_music", [](AILevel& l, const char* line) { Value(l.szMusic, line); }},
    {"lensflare", [](AILevel& l, const char* line) { Value(l.szLensFlare, line); }},
    {"winter", [](AILevel& l, const char* line) { l.bWinter = FlagValue(line); }},
    {"rain", [](AILevel& l, const char* line) { l.bRain = FlagValue(line); }},
    {"no_clip", [](AILevel& l, const char* line) { l.bNoClip = FlagValue(line); }},
    {"no_stats", [](AILevel& l, const char* line) { l.bNoStats = FlagValue(line); }},
    {"clear_weapons", [](AILevel& l, const char* line) { l.bClearWeapons = FlagValue(line); }},
    {"High_Auto_Map", [](AILevel& l, const char* line) { l.bHighAutoMap = FlagValue(line); }},
    {"poglos", [](AILevel& l, const char* line) { l.bPoglos = FlagValue(line); }},
    {"no_water_specular", [](AILevel& l, const char* line) { l.bNoWaterSpecular = FlagValue(line); }},
    {"MnoznikWidzeniaPostaci", [](AILevel& l, const char* line) { l.fSightMultiplier = GetWordFloat(line, 1); }},
    {"Mnoznik_Widzenia_Postaci", [](AILevel& l, const char* line) { l.fSightMultiplier = GetWordFloat(line, 1); }},
    {"Light_Power_Multiplier",
     [](AILevel& l, const char* line) { l.fLightPowerMultiplier = GetWordFloat(line, 1); }},
    {"wyswietlacz_strzelania", [](AILevel& l, const char* line) { Value(l.szShootingDisplay, line); }},
};

// The lines of an action; those beginning with "if" are its conditions,
// the others its effects.
const char* const kActionKeywords[] = {
    "if", "if_set", "ifnot", "if_not", "if_not_set", "ifactionhostile", "if_action_hostile", "ifseenbyhostile",
    "if_seen_by_hostile", "ifplayerseenby", "if_player_seen_by", "if_lost_primary_weapon", "iflostprimaryweapon",
    "ifplayerhas", "if_player_has", "ifweapondrawn", "if_weapon_drawn", "ifweaponhidden", "if_weapon_hidden",
    "ifalive", "if_alive", "ifdead", "if_dead", "if_postrzal", "if_hit", "ifaction", "if_action",
    "ifmeshblizejniz", "if_mesh_blizej_niz", "ifmeshdalejniz", "if_mesh_dalej_niz", "if_int_greater",
    "if_int_less", "inc", "dec", "iflicznikwiekszyniz", "if_licznik_wiekszy_niz", "if_counter_greater",
    "iflicznikmniejszyniz", "if_licznik_mniejszy_niz", "if_counter_less", "ifgraczblizejniz",
    "if_gracz_blizej_niz", "ifgraczdalejniz", "if_gracz_dalej_niz", "ifhostileblizejniz", "if_hostile_blizej_niz",
    "if_objective_completed", "if_objective_not_completed", "if_is_primary_objective",
    "if_is_not_primary_objective", "if_is_secondary_objective", "if_is_not_secondary_objective",
    "add_primary_objective", "add_secondary_objective", "add_hint", "complete_objective", "remove_objective",
    "object_action", "deactivate", "activate", "set_explosive_target", "rocket", "attach_object", "stop_dialogue",
    "set_anim", "set_anim_loop", "kill_object", "kill_character", "startlevel", "start_level", "start_world",
    "cutscene", "hostileattack", "hostile_attack", "tnijitems", "tnij_items", "outro", "set", "unset",
    "subtitle0", "subtitle1", "set_corpse_disappear_time", "setfaza", "set_faza", "setallfaza", "set_all_faza",
    "music", "sound", "ambient_sound", "print", "kill_em_all", "kill_them_all", "delete_em_all",
    "delete_them_all", "zdrowie"};

// Returns the table's spelling, not the line's. ReadActionLine depends on that when it compares
// the keyword with strcmp and looks for the leading "if".
const char* ActionKeyword(const char* line) {
  for (const char* keyword : kActionKeywords)
    if (IsKeyword(line, keyword)) return keyword;
  return nullptr;
}

void StartAction(LevelReader& r, const char* name, bool once, bool editor, bool chained) {
  AILevelAction& action = r.level->actions.emplace_front();
  CopyLeft(action.szName, name, sizeof action.szName - 1);
  action.bOnce = once;
  action.bEditor = editor;
  action.bChained = chained;
  // From here the following lines go to this action. Clearing afterEffect keeps the first of them
  // from opening a chained one.
  r.action = &action;
  r.afterEffect = false;
}

void ReadActionLine(LevelReader& r, const char* keyword, const char* line) {
  if (!r.level) return;
  // Conditions gather until an effect closes the action. After "action A", "if x", "set y", "music
  // z", A holds the first two lines, and "music z" goes into a new unnamed action with bChained
  // set. A line met before the level has any action opens an unnamed one that is not chained.
  if (!r.action || r.afterEffect) StartAction(r, "", false, false, r.action != nullptr);
  const bool effect = std::strncmp(keyword, "if", 2) != 0;
  r.action->lines.emplace_back(LineKeyword(line));
  r.action->lines.back().append(" ").append(GetLineValue(line));
  // The file names are also kept apart from the lines, so that OnEnterWorld can preload them
  // without parsing. A chained action has its own pair.
  if (std::strcmp(keyword, "music") == 0) r.action->music = GetLineValue(line);
  if (std::strcmp(keyword, "sound") == 0) r.action->sound = GetLineValue(line);
  r.afterEffect = effect;
}

void DeclareVariable(const char* line, int32_t kind) {
  const std::string name = GetWord(line, 1);
  if (!Usable(name.c_str())) return;
  // "bool" does not change a variable that exists already, while the other kinds overwrite its
  // kind. "counter x" and "bool x" therefore give a counter in either order.
  if (kind == AIVAR_BOOL && Lookup(name.c_str())) return;
  FindOrMake(name.c_str())->nKind = kind;
}

void ReadLevelLine(LevelReader& r, const char* line) {
  // Variables and the flash switch are read before the test for a level, so they also work above
  // the first "level" line of a file.
  if (IsKeyword(line, "bool")) return DeclareVariable(line, AIVAR_BOOL);
  if (IsKeyword(line, "licznik") || IsKeyword(line, "counter")) return DeclareVariable(line, AIVAR_COUNTER);
  if (IsKeyword(line, "int")) return DeclareVariable(line, AIVAR_INT);
  if (IsKeyword(line, "blyski_postaci")) {
    GameAI.m_bCharacterFlash = true;
    return;
  }
  // Tested ahead of kLevelKeys, so this relies on IsKeyword telling "level" from "level_d" and
  // "level_music".
  if (IsKeyword(line, "level")) {
    r.level = &GameAI.m_Levels.emplace_front();
    Value(r.level->szName, line);
    // Without this the next condition or effect would be added to an action of the previous level.
    r.action = nullptr;
    return;
  }
  if (!r.level) return;
  // Options are matched before actions, so a word put in both tables would be taken as an option.
  for (const LevelKey& key : kLevelKeys)
    if (IsKeyword(line, key.keyword)) return key.apply(*r.level, line);
  const bool once = IsKeyword(line, "action_once");
  const bool editor = IsKeyword(line, "editor_action") || IsKeyword(line, "na_edytor");
  if (once || editor || IsKeyword(line, "action"))
    return StartAction(r, GetLineValue(line).c_str(), once, editor, false);
  if (const char* keyword = ActionKeyword(line)) ReadActionLine(r, keyword, line);
}

// Every pair of the level's actions (once-actions only when asked) whose
// names are alike and not empty.
template <typename F>
void ForEachRepeatedName(const AILevel& level, bool onceOnly, F report) {
  for (auto a = level.actions.begin(); a != level.actions.end(); ++a) {
    // Chained actions have empty names and would otherwise all count as repeats of each other.
    if (!a->szName[0] || (onceOnly && !a->bOnce)) continue;
    // Starting behind a gives each pair once and never an action with itself. Three actions of one
    // name make three reports.
    for (auto b = std::next(a); b != level.actions.end(); ++b)
      if ((!onceOnly || b->bOnce) && std::strcmp(a->szName, b->szName) == 0) report(*a, *b);
  }
}

}  // namespace

// --- variables ---

void SetAIVariable(const char* name, HOBJECT setter) {
  if (!Usable(name)) return;
  ReportMusicVariable(name, setter, " SET by ");
  // Handled before FindOrMake, so a later test of "Crouch" finds nothing set by this call.
  if (CompareNoCase(name, "Crouch") == 0) {
    Player.m_iCrouchRequest = kCrouchFrames;
    return;
  }
  // There is no return here: "credits" goes on to become an ordinary variable, and the settings
  // are saved each time it is set.
  if (CompareNoCase(name, "credits") == 0) {
    Console.Print("Realistic mode unlocked.");
    CommandMgr.SaveKeySettings();
  }
  AIVariable* v = FindOrMake(name);
  // The kind comes from the declaration in the scripts. A name nobody declared was just made with
  // the default kind, a bool, and gets 1.
  if (v->nKind == AIVAR_COUNTER)
    v->nCounter = 0;
  else if (v->nKind == AIVAR_INT)
    v->nValue = 0;
  else
    v->bValue = 1;
  v->hSetBy = setter;
  LogChange(name, setter, "set");
}

void UnsetAIVariable(const char* name, HOBJECT clearer) {
  if (!Usable(name)) return;
  ReportMusicVariable(name, clearer, " UNSET by ");
  AIVariable* v = FindOrMake(name);
  // All three values are cleared whatever the kind, so nothing is left over if the kind is
  // declared anew. hSetBy stays, and still names the last setter.
  v->bValue = 0;
  v->nCounter = v->nValue = 0;
  v->hClearedBy = clearer;
  LogChange(name, clearer, "unset");
}

bool IsAIVariableSet(const char* name) {
  // Testing does not create the variable. Only bValue counts, and SetAIVariable does not raise it
  // for a counter or an int, so setting one of those does not make this true.
  const AIVariable* v = name && name[0] ? Lookup(name) : nullptr;
  return v && v->bValue;
}

bool TestAIVariable(const char* name) { return IsAIVariableSet(name); }

AIVariable* FindAIVariable(const char* name) { return name && name[0] ? Lookup(name) : nullptr; }

void ResetAIVariables() {
  ClearValues();
  g_Cache.clear();
}

void ClearAIVariables() { ClearValues(); }

// Pointers handed out by FindAIVariable dangle after this. The cache has to go with the list, or
// Lookup would return deleted records.
void FreeAIVariables() {
  g_Cache.clear();
  g_Variables.clear();
}

// --- levels ---

bool ReadAIScript(const char* fileName) {
  std::FILE* f = fileName ? os::OpenFile(fileName, "rb") : nullptr;
  if (!f) return false;
  // A fresh reader for each file: lines at the top of one cannot land in the last level of the
  // file before.
  LevelReader reader;
  char line[kLevelLine + 1];
  while (!std::feof(f)) {
    // feof turns true only after a read has hit the end, so the last pass may read nothing. The
    // emptied buffer then gives a blank line, not the previous line a second time.
    line[0] = 0;
    ReadFileLineWithKeys(f, line, kLevelLine);
    TrimRight(line);
    if (line[0]) ReadLevelLine(reader, line);
  }
  std::fclose(f);
  return true;
}

void ReadAIScripts() {
  GameAI.m_pLevel = nullptr;
  for (const os::FindEntry& entry : os::FindFiles("scripts\\ai\\*.txt"))
    if (!entry.directory && entry.name[0] != '.') ReadAIScript(("scripts\\ai\\" + entry.name).c_str());
}

void SelectAILevel() {
  GameAI.m_pLevel = nullptr;
  // The newest record comes first, so of two levels with one name the one read later is taken.
  for (const AILevel& level : GameAI.m_Levels)
    if (CompareNoCase(level.szName, Engine.m_szCurrentWorld) == 0) {
      GameAI.m_pLevel = &level;
      break;
    }
  // When no level matches, the world paths, the winter flag and the light multiplier keep the
  // values they had.
  if (const AILevel* level = GameAI.m_pLevel) {
    CopyLeft(WorldMgr.m_szDefaultWorld, level->szName, sizeof WorldMgr.m_szDefaultWorld - 1);
    for (char* path : WorldMgr.m_szMapPath) CopyLeft(path, level->szLevelData, sizeof WorldMgr.m_szMapPath[0] - 1);
    Env.m_bWinter = level->bWinter;
    g_Settings.LightPowerMultiplier = level->fLightPowerMultiplier;
  }
  // Looks through all the levels, not just the selected one, and leaves out repeats where either
  // action is not a once-action.
  for (const AILevel& level : GameAI.m_Levels)
    ForEachRepeatedName(level, true, [&](const AILevelAction& a, const AILevelAction& b) {
      Console.PrintStr2("Swiat: ", level.szName);
      Console.PrintStr4("Porownuje ", a.szName, " z ", b.szName);
      Console.Print(" *** Identyczne!");
    });
}

void CGameAI::OnEnterWorld() {
  if (!m_pLevel) return;
  for (const AILevelAction& action : m_pLevel->actions) {
    // Finding ".wav" means the string is not empty, so looking at its first character is fine.
    // Music of another type, or with a leading '*', is not preloaded.
    if (action.music.find(".wav") != std::string::npos && action.music[0] != '*')
      Engine.PreloadResource(action.music.c_str(), kSoundResource);
    if (!action.sound.empty()) Engine.PreloadResource(action.sound.c_str(), kSoundResource);
  }
  // Wider than the check in SelectAILevel: ordinary actions count too, but only those of the level
  // entered.
  ForEachRepeatedName(*m_pLevel, false, [](const AILevelAction& a, const AILevelAction&) {
    Console.PrintStr2("*** Error! Repeated AI action name ", a.szName);
  });
}

bool CurrentLevelHasNoClip() { return GameAI.m_pLevel && GameAI.m_pLevel->bNoClip; }

void UpdateAIFrameValues() {
  if (MainGame.m_nFrame < kFrameValuesFrom || !GameAI.m_pLevel || !GameAI.m_bLevelStart) return;
  GameAI.m_nScreenWidth = g_D3DMain.ScreenWidth;
  GameAI.m_nScreenHeight = g_D3DMain.ScreenHeight;
  GameAI.m_fFrameTime = Engine.m_fFrameTime;
}
