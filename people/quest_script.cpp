// The quest records and the reader of the quest scripts: one text file of
// "scripts\quests" fills one quest slot; every fault of a line is reported in
// "!QSErrors.txt" and the reader goes on.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/console.h"
#include "engine/core/file_helpers.h"
#include "engine/core/file_mgr.h"
#include "engine/core/strings.h"
#include "engine/core/text_mgr.h"
#include "engine/core/text_reader.h"
#include "engine/engine.h"
#include "engine/save_mgr.h"
#include "people/pmgr.h"
#include "people/quests.h"
#include "platform/os/files.h"
#include "render/renderer.h"

// Turns quest script text into records and command lists. ReadAllQuests gathers the file names,
// then passes over each file twice: CheckQuestFile decides whether it belongs to this world and is
// new, and ReadQuestFile hands its lines to ParseQuestLine. A header word fills a field of the
// record. A command word appends a QSCommand, whose fixed words ReadParameters takes before
// ReadOptions reads the rest. m_dwReadSlot links these steps: it picks the slot being filled and
// moves on after each file read. A slot counts as taken only once it holds a command.
CQuestSystem QuestSystem;

// The position in this table is the command's id: ParseQuestLine searches it by name and stores
// the index as iCommand.
const char* const QuestCommandNames[QC_COUNT] = {
#define TILLHOLM_QUEST_COMMAND_NAME(name) #name,
    TILLHOLM_QUEST_COMMANDS(TILLHOLM_QUEST_COMMAND_NAME)
#undef TILLHOLM_QUEST_COMMAND_NAME
};
// Only the count is checked here. Swapping two entries would pass, yet it would change the ids in
// saves and the meaning of the numbers in SignatureOf, so existing entries must keep their places.
static_assert(QC_COUNT == 173, "the command ids are stored in saves");

namespace {

constexpr const char* kErrorFile = "!QSErrors.txt";
constexpr size_t kLineLength = 1023;

// One line of "!QSErrors.txt" headed by the quest's name, as every check
// of a line reports.
[[gnu::format(printf, 2, 3)]] void ReportLine(const QuestRecord* quest, const char* format, ...) {
  // A name too long for the buffer is cut, not overrun. The header is written again for each
  // report, so every message in the log can be traced to its quest.
  char header[160];
  std::snprintf(header, sizeof header, "Quest file: %s", quest ? quest->szName : "");
  LogError(header, kErrorFile);
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  LogError(text, kErrorFile);
}

// An empty word, or one that does not begin with a number, gives 0, so callers that report zero
// also catch a missing word. Digits before other characters still count: "12abc" gives 12.
int32_t WordInt(const char* line, int index) {
  const long value = std::strtol(GetWord(line, index).c_str(), nullptr, 10);
  // Out of the 32-bit range the conversion saturates as the script's reader did.
  if (value > INT32_MAX) return INT32_MAX;
  // Where long has 32 bits, strtol has already clamped to these same limits and neither test
  // fires; they matter where long is wider.
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// As with WordInt, an empty or non-numeric word gives 0, which the range checks of the callers
// rely on to notice a missing value.
float WordFloat(const char* line, int index) {
  return static_cast<float>(std::strtod(GetWord(line, index).c_str(), nullptr));
}

// The text of a key given without its ">".
void LookUpText(char* field, size_t capacity, const std::string& key) {
  // One byte of the field is held back for the terminator, so capacity must be the full size of
  // the field.
  CopyLeft(field, TextMgr.GetText((">" + key).c_str()), capacity - 1);
}

// An empty name counts as missing without asking the engine, so a check built on this reports an
// omitted word as well as a wrong one.
bool ObjectExists(const char* name) { return name[0] && Engine.FindObject(name) != nullptr; }

// The commands whose parameters are read the same way.
enum class Signature {
  Name,        // word 1 into the first parameter, a NULL check with the name
  None,        // options from word 1
  SkipOne,     // options from word 2
  Special,     // a signature of its own (ReadParameters)
};

// The numbers are positions in QuestCommandNames. An id not listed here falls to Special, and if
// ReadParameters has no case for it either, it takes no parameters and its options start at word
// 1.
Signature SignatureOf(int32_t id) {
  switch (id) {
    case 2: case 3: case 4: case 6: case 7: case 9: case 10: case 13: case 15: case 16: case 17: case 21:
    case 22: case 24: case 25: case 28: case 33: case 40: case 41: case 42: case 43: case 44: case 70:
    case 74: case 78: case 84: case 87: case 88: case 89: case 90: case 94: case 95: case 96: case 99:
    case 100: case 101: case 102: case 103: case 104: case 105: case 106: case 107: case 108: case 109:
    case 110: case 111: case 112: case 113: case 114: case 115: case 116: case 119: case 120: case 134:
    case 139: case 147: case 154: case 155: case 161: case 162: case 163: case 164: case 166: case 167:
    case 170: case 172:
      return Signature::Name;
    case 20: case 23: case 26: case 27: case 35: case 37: case 38: case 39: case 49: case 55: case 60:
    case 64: case 66: case 67: case 71: case 72: case 75: case 77: case 79: case 81: case 82: case 83:
    case 97: case 98: case 117: case 121: case 122: case 127: case 128: case 148: case 149: case 150:
    case 151: case 152: case 153: case 160: case 168: case 169:
      return Signature::None;
    case 46: case 47: case 91: case 144:
      return Signature::SkipOne;
    default:
      return Signature::Special;
  }
}

// Reads the parameters of the command by its signature; returns the word
// its options begin at.
int ReadParameters(QSCommand* c, const char* line, int n, const QuestRecord* q) {
  // Takes the array by reference, so it fits only the 256-byte parameter fields; fields of other
  // kinds are filled through GetWordInto directly.
  auto param = [&](char (&field)[256], int word) { GetWordInto(field, line, word); };
  // The message serves as the format string and receives only the line number, so it must hold
  // exactly one integer conversion. The same holds for existence below.
  auto nullCheck = [&](const char* field, const char* message) {
    if (!field[0]) ReportLine(q, message, n);
  };
  // Stays silent on an empty field, because nullCheck reports that case; used together they give
  // one report per fault.
  auto existence = [&](const char* field, const char* message) {
    if (field[0] && !Engine.FindObject(field)) ReportLine(q, message, n);
  };
  // Names containing "_g" in either case are exempt from the warning. Unlike existence, this does
  // not skip an empty name.
  auto objectWarning = [&]() {
    if (!ContainsNoCase(c->szParam1, "_g") && !Engine.FindObject(c->szParam1))
      ReportLine(q, "  %i: warning: %s does not exist in the world!", n, c->szParam1);
  };
  // word 1 an object that must exist, word 2 a name: the NULL object, the
  // missing object and the NULL second parameter.
  auto objectAndName = [&](const char* what, const char* second) {
    param(c->szParam1, 1);
    param(c->szParam2, 2);
    char message[160];
    // The doubled percent sign survives this first formatting, so ReportLine can fill in the line
    // number later: SET_ANIM gives "  %i: SET_ANIM command with NULL object!".
    std::snprintf(message, sizeof message, "  %%i: %s command with NULL object!", what);
    if (!c->szParam1[0]) ReportLine(q, message, n);
    else if (!Engine.FindObject(c->szParam1))
      ReportLine(q, (std::string("  %i: ") + what + " command: object %s does not exist!").c_str(), n, c->szParam1);
    std::snprintf(message, sizeof message, "  %%i: %s command with NULL %s!", what, second);
    if (!c->szParam2[0]) ReportLine(q, message, n);
    // Word 0 is the command and words 1 and 2 are taken here, so the options begin at word 3. The
    // other return values are counted the same way.
    return 3;
  };
  const int32_t id = c->iCommand;
  // Commands with a shared signature return from inside this switch; only Special ones go on to
  // the switch below.
  switch (SignatureOf(id)) {
    case Signature::Name:
      param(c->szParam1, 1);
      if (!c->szParam1[0]) ReportLine(q, "  %i: %s command with NULL parameter!", n, QuestCommandNames[id]);
      // Replaces the 10.0 that ParseQuestLine sets beforehand. Options are read afterwards, so a
      // -distance on the line still wins.
      if (id == QC_enemy_dead) c->fRange = 0.0f;
      if (id == QC_delete_object && c->szParam1[0] && !Engine.FindObject(c->szParam1))
        ReportLine(q, "  %i: delete_object cannot find %s", n, c->szParam1);
      if (id == QC_activate || id == QC_use || id == QC_forbid_shooting) objectWarning();
      return 2;
    case Signature::None:
      return 1;
    case Signature::SkipOne:
      return 2;
    case Signature::Special:
      break;
  }
  switch (id) {
    case QC_wait:
      c->fValue = WordFloat(line, 1);
      // The fault is only reported: the command stays in the list with its zero. That is so for
      // the parameter checks throughout this method.
      if (c->fValue == 0.0f) ReportLine(q, "  %i: WAIT command with zero parameter!", n);
      return 2;
    case QC_goto:
      param(c->szParam1, 1);
      // Ranges are set here, before ReadOptions runs, so they act as defaults that -distance may
      // replace.
      c->fRange = 10.0f;
      nullCheck(c->szParam1, "  %i: GOTO command with NULL parameter!");
      return 2;
    case QC_goto_actor:
      param(c->szParam1, 1);
      c->fRange = 10.0f;
      nullCheck(c->szParam1, "  %i: GOTO_ACTOR command with NULL parameter!");
      return 2;
    case QC_actor_goto:
      param(c->szParam1, 1);
      param(c->szParam2, 2);
      c->fRange = 10.0f;
      nullCheck(c->szParam1, "  %i: Actor_goto command with NULL parameter!");
      nullCheck(c->szParam2, "  %i: Actor_goto command with NULL parameter #2 (target)!");
      return 3;
    case QC_actor_say:
    case QC_hero_dialog:
    case QC_set_actor_dialog:
      param(c->szParam1, 1);
      param(c->szParam2, 2);
      nullCheck(c->szParam1, "  %i: ACTOR_SAY command with NULL parameter 1!");
      nullCheck(c->szParam2, "  %i: ACTOR_SAY command with NULL param 2!");
      return 3;
    case QC_spawn:
      param(c->szParam1, 1);
      param(c->szParam2, 2);
      param(c->szParam3, 3);
      nullCheck(c->szParam1, "  %i: SPAWN command with NULL parameter 1!");
      nullCheck(c->szParam2, "  %i: SPAWN command with NULL param 2!");
      nullCheck(c->szParam3, "  %i: SPAWN command with NULL param 3!");
      return 4;
    case QC_likes_player:
      param(c->szParam1, 1);
      c->fValue = WordFloat(line, 2);
      return 3;
    case QC_set_seed: case QC_gather_bale: case QC_plant_orchard: case QC_set_seed_field:
    case QC_set_field_state: case QC_set_seed_sad:
      param(c->szParam1, 1);
      c->iValue = WordInt(line, 2);
      nullCheck(c->szParam1, "  %i: command with NULL parameter 1!");
      return 3;
    case QC_set_fill: case QC_set_dirty: case QC_set_worn:
      param(c->szParam1, 1);
      c->fValue = WordFloat(line, 2);
      return 3;
    case QC_plow_at_least: case QC_cultivate_at_least: case QC_harvest_at_least: case QC_bale_at_least:
      c->iCount = WordInt(line, 1);
      if (c->iCount == 0) ReportLine(q, "  %i: command with zero parameter!", n);
      return 2;
    case QC_fade_out: case QC_fade_in: case QC_white_on: case QC_white_off: case QC_set_weather: case QC_fov:
    case QC_award:
      c->fValue = WordFloat(line, 1);
      return 2;
    case QC_set_day: case QC_set_year: case QC_set_pora: case QC_gather_fruit:
      c->iValue = WordInt(line, 1);
      return 2;
    case QC_far_z: case QC_set_grass_width: case QC_kill_em_all: case QC_enemies_dead: {
      c->fValue = WordFloat(line, 1);
      // The four commands share one lower limit and differ only in their message; the last branch
      // belongs to enemies_dead. A missing word reads as 0 and is reported, while exactly 1.0
      // passes.
      const char* message = id == QC_far_z          ? "  %i: FAR_Z command with parameter<1.0f!"
                            : id == QC_set_grass_width ? "  %i: SET_GRASS_WIDTH command with parameter<1.0f!"
                            : id == QC_kill_em_all     ? "  %i: KILL_EM_ALL command with parameter<1.0f!"
                                                       : "  %i: ENEMIES_DEAD command less than 1 meters!";
      if (c->fValue < 1.0f) ReportLine(q, message, n);
      return 2;
    }
    case QC_movement_radius_on:
      c->fValue = WordFloat(line, 1);
      // Only negative values are reported, so a missing radius, read as 0, passes silently.
      if (c->fValue < 0.0f) ReportLine(q, "  %i: movement_radious_on command with parameter<0.0f!", n);
      return 2;
    case QC_set_fail_on_shot:
      c->fValue = WordFloat(line, 1);
      if (c->fValue == 0.0f) ReportLine(q, "  %i: SET_FAIL_ON_SHOOT command with zero parameter!", n);
      return 2;
    case QC_sector_show: case QC_sector_hide:
      c->iCount = WordInt(line, 1);
      if (c->iCount == 0)
        ReportLine(q, id == QC_sector_show ? "  %i: SECTOR_SHOW command with zero parameter!"
                                           : "  %i: SECTOR_HIDE command with zero parameter!", n);
      return 2;
    case QC_battlefield_enable: {
      param(c->szParam1, 1);
      static const char* const kDirections[] = {"s", "n", "w", "e", "ne", "nw", "se", "sw", nullptr};
      // The list ends with a null entry, which the search needs to find its end. A direction that
      // is not in the list stays in szParam1 after the two reports.
      if (FindStringInList(c->szParam1, kDirections) < 0) {
        ReportLine(q, "  %u: Battlefield_enable command with wrong direction!", static_cast<unsigned>(n));
        ReportLine(q, "  %u: Proper directions are: s, n, w, e, ne, nw, se, sw ONLY.", static_cast<unsigned>(n));
      }
      return 2;
    }
    case QC_dialogue:
      param(c->szParam1, 1);
      // Words 2 to 4 are taken whatever they hold, so options count only from word 5. In "dialogue
      // name -display" the "-display" becomes the first dialogue parameter, not an option.
      for (int i = 0; i < 3; ++i) GetWordInto(c->szDialogueParams[i], line, 2 + i);
      return 5;
    case QC_print:
      param(c->szParam1, 1);
      nullCheck(c->szParam1, "  %i: PRINT command with NULL parameter!");
      return 2;
    case QC_set_warzone:
      param(c->szParam1, 1);
      // The default range is 20 for this command. It is also the one command whose -distance
      // ReadOptions accepts below the usual 0.5.
      c->fRange = 20.0f;
      nullCheck(c->szParam1, "  %i: SET_WARZONE command with NULL parameter!");
      // "*" is accepted as a target without looking for an object of that name.
      if (c->szParam1[0] && std::strcmp(c->szParam1, "*") != 0)
        existence(c->szParam1, "  %i: SET_WARZONE: target does not exist!");
      return 2;
    case QC_allow_shooting:
      param(c->szParam1, 1);
      // These three defaults can be replaced by -distance, -burst and -burst_interval, in that
      // order.
      c->fRange = 40.0f;
      c->fBurst = 5.0f;
      c->fBurstInterval = 1.0f;
      nullCheck(c->szParam1, "  %i: ALLOW_SHOOTING command with NULL parameter!");
      objectWarning();
      return 2;
    case QC_set_fail_on_enemy_reach:
      param(c->szParam1, 1);
      c->fRange = 10.0f;
      nullCheck(c->szParam1, "  %i: SET_FAIL_ON_ENEMY_REACH command with NULL parameter!");
      existence(c->szParam1, "  %i: SET_FAIL_ON_ENEMY_REACH: target does not exist!");
      return 2;
    case QC_wait_object_destroyed:
      param(c->szParam1, 1);
      c->fRange = 10.0f;
      nullCheck(c->szParam1, "  %i: WAIT_OBJECT_DESTROYED command with NULL parameter!");
      existence(c->szParam1, "  %i: WAIT_OBJECT_DESTROYED: target does not exist!");
      return 2;
    case QC_set_phase:
      param(c->szParam1, 1);
      param(c->szParam2, 2);
      nullCheck(c->szParam1, "  %i: SET_PHASE command with NULL parameter!");
      nullCheck(c->szParam2, "  %i: SET_PHASE command with NULL phase!");
      return 3;
    case QC_sound_3d:
      param(c->szParam1, 1);
      param(c->szParam2, 2);
      c->fValue = WordFloat(line, 3);
      if (!c->szParam1[0]) ReportLine(q, "  %i: Sound_3D command with NULL sound name!", n);
      else if (!FileExists(c->szParam1)) ReportLine(q, "  %i: Sound_3D command: file %s does not exist!", n, c->szParam1);
      if (!c->szParam2[0]) ReportLine(q, "  %i: Sound_3D command with NULL object name!", n);
      else if (!Engine.FindObject(c->szParam2)) ReportLine(q, "  %i: Sound_3D command can't find object %s!", n, c->szParam2);
      // The radius is word 3; if it is left out it reads as 0 and is reported here too.
      if (c->fValue < 1.0f) ReportLine(q, "  %i: Sound_3D with radius <1.0f!", n);
      return 4;
    case QC_sound:
      param(c->szParam1, 1);
      if (!c->szParam1[0]) ReportLine(q, "  %i: SOUND command with NULL object!", n);
      else if (!FileExists(c->szParam1)) ReportLine(q, "  %i: SOUND command: file %s does not exist!", n, c->szParam1);
      return 2;
    case QC_character_teleport:
      param(c->szParam1, 1);
      param(c->szParam2, 2);
      nullCheck(c->szParam1, "  %i: CHARACTER_TELEPORT command with NULL parameter!");
      existence(c->szParam1, "  %i: CHARACTER_TELEPORT: respawner does not exist!");
      nullCheck(c->szParam2, "  %i: CHARACTER_TELEPORT command with NULL target!");
      existence(c->szParam2, "  %i: CHARACTER_TELEPORT: target does not exist!");
      return 3;
    case QC_object_teleport:
      param(c->szParam1, 1);
      param(c->szParam2, 2);
      nullCheck(c->szParam1, "  %i: OBJECT_TELEPORT command with NULL parameter!");
      existence(c->szParam1, "  %i: OBJECT_TELEPORT: object does not exist!");
      nullCheck(c->szParam2, "  %i: OBJECT_TELEPORT command with NULL target!");
      existence(c->szParam2, "  %i: OBJECT_TELEPORT: target does not exist!");
      return 3;
    case QC_camera_look:
      GetWordInto(c->szCameraStart, line, 1);
      GetWordInto(c->szCameraDest, line, 2);
      GetWordInto(c->szCameraTarget, line, 3);
      // An omitted word is reported as a missing object with a blank name, so no separate NULL
      // check is needed for the three camera points.
      if (!ObjectExists(c->szCameraStart))
        ReportLine(q, "  %i: CAMERA_MOVE: start object %s does not exist!", n, c->szCameraStart);
      if (!ObjectExists(c->szCameraDest))
        ReportLine(q, "  %i: CAMERA_MOVE: dest object %s does not exist!", n, c->szCameraDest);
      if (!ObjectExists(c->szCameraTarget))
        ReportLine(q, "  %i: CAMERA_MOVE: target object %s does not exist!", n, c->szCameraTarget);
      return 4;
    case QC_set_rotate_to_player:
    case QC_unset_rotate_to_player: {
      param(c->szParam1, 1);
      const std::string prefix = id == QC_set_rotate_to_player ? "SET_" : "UNSET_";
      // The joined string is a temporary that lives until the end of the whole statement, so its
      // pointer stays valid during the call.
      nullCheck(c->szParam1, ("  %i: " + prefix + "ROTATE_TO_PLAYER command with NULL parameter!").c_str());
      existence(c->szParam1, ("  %i: " + prefix + "ROTATE_TO_PLAYER: target does not exist!").c_str());
      return 2;
    }
    case QC_bezier_move:
      param(c->szParam1, 1);
      // The -bezier option writes the same field, so it replaces the name given here.
      GetWordInto(c->szBezier, line, 2);
      if (!c->szParam1[0]) ReportLine(q, "  %i: BEZIER_MOVE command with NULL object!", n);
      else if (!Engine.FindObject(c->szParam1))
        ReportLine(q, "  %i: BEZIER_MOVE command: object %s does not exist!", n, c->szParam1);
      nullCheck(c->szBezier, "  %i: BEZIER_MOVE command with NULL Bezier name!");
      return 3;
    case QC_player_start_moving_on_object:
      return objectAndName("PLAYER_START_MOVING_ON_OBJECT", "anim name");
    case QC_set_anim:
      return objectAndName("SET_ANIM", "anim name");
    case QC_character_phase:
      return objectAndName("CHARACTER_PHASE", "phase");
    case QC_set_heli_sound:
      return objectAndName("SET_HELI_SOUND", "sound name");
    case QC_rocket:
      param(c->szParam1, 1);
      param(c->szParam2, 2);
      if (!c->szParam1[0]) ReportLine(q, "  %i: ROCKET command with NULL object!", n);
      // Empty names are passed over in this loop; the checks before and after it report them.
      for (const char* object : {c->szParam1, c->szParam2})
        if (object[0] && !Engine.FindObject(object))
          ReportLine(q, "  %i: ROCKET command: object %s does not exist!", n, object);
      nullCheck(c->szParam2, "  %i: ROCKET command with NULL anim name!");
      return 3;
    case QC_set_player_look_at:
      param(c->szParam1, 1);
      c->fValue = WordFloat(line, 2);
      return 3;
    case QC_set_look_at:
      param(c->szParam1, 1);
      param(c->szParam2, 2);
      nullCheck(c->szParam1, "  %i: SET_LOOK_AT command with NULL object!");
      nullCheck(c->szParam2, "  %i: SET_LOOK_AT command with NULL target!");
      return 3;
    case QC_move_character:
      param(c->szParam1, 1);
      // This is the field that -goto fills, so that option on the same line replaces the target.
      GetWordInto(c->szGoto, line, 2);
      nullCheck(c->szParam1, "  %i: MOVE_CHARACTER command with NULL object!");
      if (!c->szGoto[0]) ReportLine(q, "  %i: MOVE_CHARACTER command with NULL target!", n);
      else if (!Engine.FindObject(c->szGoto)) ReportLine(q, "  %i: MOVE_CHARACTER command: can't find target %s!", n, c->szGoto);
      return 3;
    default:
      // Reached by an id that neither SignatureOf nor this switch lists: no words are taken as
      // parameters.
      return 1;
  }
}

// The options from word `first` on; the first fault ends the line.
void ReadOptions(QSCommand* c, const char* line, int first, int n, const QuestRecord* q) {
  struct TextOption {
    const char* name;
    char* field;
    size_t capacity;
    const char* nullMessage;  // null: an empty value is kept silently
  };
  // The tables hold pointers into this very command, so they are built anew on each call and
  // cannot be made static.
  const TextOption texts[] = {
      {"-comment", c->szComment, sizeof c->szComment, "  %i: -COMMENT param with NULL!"},
      {"-text", c->szText, sizeof c->szText, "  %i: -TEXT param with NULL!"},
      {"-phase_on_target", c->szPhaseOnTarget, sizeof c->szPhaseOnTarget, nullptr},
      {"-waypoint", c->szNewWaypoint, sizeof c->szNewWaypoint, "  %i: -WAYPOINT param with NULL!"},
      {"-explosive_target", c->szExplosiveTarget, sizeof c->szExplosiveTarget, "  %i: -EXPLOSIVE_TARGET param with NULL!"},
      {"-goto", c->szGoto, sizeof c->szGoto, "  %i: -GOTO param with NULL!"},
      {"-bezier", c->szBezier, sizeof c->szBezier, "  %i: -BEZIER param with NULL!"},
      {"-objective", c->szObjective, sizeof c->szObjective, "  %i: -OBJECTIVE param with NULL!"},
      {"-moving_anim", c->szMovingAnim, sizeof c->szMovingAnim, "  %i: -MOVING_ANIM param with NULL!"},
  };
  struct FlagOption {
    const char* name;
    uint8_t* field;
  };
  const FlagOption flags[] = {
      {"-display", &c->bDisplay},           {"-loop", &c->bLoop},
      {"-stop_running_when_shot", &c->bStopRunningWhenShot}, {"-dont_interrupt", &c->bDontInterrupt},
      {"-eyes_only", &c->bEyesOnly},        {"-always_in_sight", &c->bAlwaysInSight},
  };
  struct FloatOption {
    const char* name;
    float* field;
    // The smallest accepted value; a value equal to it passes.
    float low;
    const char* message;
  };
  const FloatOption floats[] = {
      {"-distance", &c->fRange, 0.5f, "  %i: -DISTANCE param less than 0.5f!"},
      {"-burst", &c->fBurst, 0.0f, "  %i: -BURST param less than 0.0f!"},
      {"-burst_interval", &c->fBurstInterval, 0.0f, "  %i: -BURST_INTERVAL param less than 0.0f!"},
  };
  // The loop has no step of its own. Each known option moves w on by one word, or by two when it
  // takes a value, and an unknown one returns, so it always ends.
  for (int w = first;;) {
    const std::string word = GetWord(line, w);
    // A word starting with "//" ends the options, which allows a remark after them, as in "-loop
    // // remark".
    if (word.empty() || word.rfind("//", 0) == 0) return;
    bool known = false;
    for (const FlagOption& f : flags) {
      if (CompareNoCase(word.c_str(), f.name) != 0) continue;
      *f.field = 1;
      known = true;
      w += 1;
    }
    for (const TextOption& t : texts) {
      // Once an option is recognised the later tables are skipped. The comparison uses the word
      // read at the top of the loop, even though w may already have moved.
      if (known || CompareNoCase(word.c_str(), t.name) != 0) continue;
      // The next word is taken as the value without checking whether it is itself an option:
      // "-goto -loop" stores "-loop" as the target.
      GetWordInto(t.field, t.capacity, line, w + 1);
      if (t.nullMessage && !t.field[0]) {
        ReportLine(q, t.nullMessage, n);
        return;
      }
      known = true;
      w += 2;
    }
    for (const FloatOption& f : floats) {
      if (known || CompareNoCase(word.c_str(), f.name) != 0) continue;
      *f.field = WordFloat(line, w + 1);
      // The table knows nothing of commands, so the exception for set_warzone is found by
      // comparing the field's address.
      const bool checked = !(f.field == &c->fRange && c->iCommand == QC_set_warzone);
      // The value is already stored when it is tested: "-distance 0.2" is reported and ends the
      // line, but fRange stays 0.2.
      if (checked && *f.field < f.low) {
        ReportLine(q, f.message, n);
        return;
      }
      known = true;
      w += 2;
    }
    if (!known) {
      // Options read before the unknown word keep their effect; only those after it are lost.
      ReportLine(q, "  %i: unknown param %s", n, word.c_str());
      return;
    }
  }
}

// The file's lines, read whole through the text reader.
template <typename Visit>
bool ForEachLine(const char* file, Visit visit) {
  // The file calls carry no handle, so a visitor must not open another text file while this one is
  // being read. If the opening fails, visit is not called at all.
  if (!FileMgr.OpenTextFile("GameData", file)) return false;
  char line[kLineLength + 1];
  // Numbers start at 1 and blank lines are counted, so a reported number matches the line in the
  // script.
  for (int32_t number = 1; !FileMgr.TextFileEof(); ++number) {
    // Without this, a read that stores nothing would hand the visitor the previous line again.
    line[0] = 0;
    FileMgr.ReadTextLineWithKeys(line, kLineLength);
    visit(line, number);
  }
  FileMgr.CloseTextFile();
  return true;
}

}  // namespace

// --- records ---

void QuestRecord::Reset(QuestRecord* q) {
  // Drops the command pointers without deleting anything. A record that owns commands must go
  // through Free, or they leak.
  if (!q) return;
  q->pFirstCommand = nullptr;
  q->iNumCommands = 0;
  q->pCurrentCommand = nullptr;
  q->bDefault = q->bActive = q->bFinished = 0;
  for (char* text : {q->szName, q->szTitle, q->szObjective, q->szWaypoint, q->szCurrentWaypoint, q->szGivenBy, q->szAward})
    text[0] = 0;
  q->bReserved = 0;
  q->vPos = {};
  q->hLastWaypoint = nullptr;
  q->hGivenByIcon = q->hIcon = 0;
  q->iCashAward = q->iSocialAward = 0;
  q->AutoActivateDistance = 0;
  q->dwReserved = 0;
  q->bNpcQuest = 0;
  std::memset(q->reserved, 0, sizeof q->reserved);
}

void QuestRecord::Free(QuestRecord* q) {
  if (!q) return;
  // Goes back to the true head first, so the whole list is deleted even if the record points into
  // its middle.
  QSCommand* c = q->pFirstCommand;
  while (c && c->pPrev) c = c->pPrev;
  while (c) {
    // The link must be read before the delete, since it lies inside the command being destroyed.
    QSCommand* next = c->pNext;
    delete c;
    c = next;
  }
  *q = QuestRecord{};
  Reset(q);
}

// --- the system's steps ---

void CQuestSystem::OnEnterWorld() {
  // Must come before ReadAllQuests, or it would delete the reports that reading has just written.
  os::DeleteFile(kErrorFile);
  m_pSelectedQuest = nullptr;
  // While a save is loading the scripts are not read and the slots are left as they are.
  if (!SaveMgr.m_bLoading) ReadAllQuests();
  m_bReserved = 0;
  m_bFirstUpdateDone = 0;
  m_bFovOverride = false;
  m_bJobIconMissing = false;
}

void CQuestSystem::FreeAll() {
  for (QuestRecord& q : m_Quests)
    if (q.pFirstCommand) QuestRecord::Free(&q);
  // The selection points into m_Quests, so it must not outlive the records freed above.
  m_pSelectedQuest = nullptr;
  m_bHasWaypoint = false;
}

void CQuestSystem::ReadAllQuests() {
  // Filling starts at slot 0 and expects empty slots: commands left in one would be added to, and
  // its name would make a script count as repeated.
  m_dwReadSlot = 0;
  if (!FileMgr.StartSearch("GameData", "scripts\\quests")) {
    Console.Print("FAILED to start search for quests");
    return;
  }
  // All names are collected and the search is closed before a file is opened, so reading never
  // runs inside an open search. A successful start already holds the first name, hence the loop
  // that tests at its end.
  std::vector<std::string> files;
  do files.emplace_back(FileMgr.FoundName());
  while (FileMgr.NextSearch());
  FileMgr.EndSearch();
  // Checking and reading alternate on purpose: a file is checked against the quests read before
  // it, so of two files with the same name the first is kept.
  for (const std::string& file : files)
    if (CheckQuestFile(file.c_str())) ReadQuestFile(file.c_str());
}

bool CQuestSystem::CheckQuestFile(const char* file) {
  bool otherWorld = false;
  std::string questName;
  const bool opened = ForEachLine(file, [&](const char* line, int32_t) {
    // A file without a map line suits every world; a single map line naming another world is
    // enough to refuse it.
    if (IsKeyword(line, "map") && CompareNoCase(GetLineValue(line).c_str(), Engine.m_szCurrentWorld) != 0)
      otherWorld = true;
    if (IsKeyword(line, "questname")) questName = GetLineValue(line);
  });
  if (!opened) {
    Console.PrintStr2("QS FAILED to check validity of ", file);
    return false;
  }
  // A quest of another world is a normal case, so it is left out without a report.
  if (otherWorld) return false;
  // The name from the "questname" line is compared with szName, which ParseQuestLine fills from
  // the "name" line.
  if (FindQuest(questName.c_str())) {
    char text[512];
    std::snprintf(text, sizeof text, "Repeated questname \"%s\" defined for quest file %s", questName.c_str(), file);
    LogError(text, "QSErrors.txt");
    Console.Print(text);
    return false;
  }
  return true;
}

void CQuestSystem::ReadQuestFile(const char* file) {
  const bool opened = ForEachLine(file, [&](const char* line, int32_t number) {
    if (IsKeyword(line, "#include")) {
      Console.PrintError("#include NO LONGER VALID in quests!");
      return;
    }
    if (line[0]) ParseQuestLine(line, number);
  });
  if (!opened) {
    Console.PrintStr2("FAILED to read quests from ", file);
    return;
  }
  // A file that could not be opened leaves its slot to the next one. A file that was opened uses
  // up its slot even if it held no command.
  ++m_dwReadSlot;
}

// Gives null once the slots run out; ParseQuestLine then ignores every line, so surplus files are
// read without effect.
QuestRecord* CQuestSystem::ReadQuest() { return m_dwReadSlot < MAX_QUESTS ? &m_Quests[m_dwReadSlot] : nullptr; }

void CQuestSystem::ParseQuestLine(const char* text, int32_t n) {
  QuestRecord* q = ReadQuest();
  if (!q || !text) return;
  while (*text == ' ') ++text;
  // Only leading spaces are stripped before this test, so a remark may be indented with them.
  // Lines of a single character are dropped as well.
  if (std::strlen(text) < 2 || std::strncmp(text, "//", 2) == 0) return;
  const std::string key = GetWord(text, 0);
  const std::string value = GetWord(text, 1);
  auto is = [&](const char* name) { return CompareNoCase(key.c_str(), name) == 0; };
  // CheckQuestFile has already used both words; without this they would be reported as improper
  // commands.
  if (is("map") || is("questname")) return;
  if (is("default")) {
    q->bDefault = 1;
  } else if (is("available")) {
    q->bActive = 1;
  } else if (is("name")) {
    GetWordInto(q->szName, text, 1);
  } else if (is("title")) {
    LookUpText(q->szTitle, sizeof q->szTitle, value);
  } else if (is("initial_waypoint")) {
    GetWordInto(q->szWaypoint, text, 1);
    GetWordInto(q->szCurrentWaypoint, text, 1);
    // The object is looked up while the script is read, so the world's objects must be in place by
    // then.
    q->hLastWaypoint = q->szWaypoint[0] ? Engine.FindObject(q->szWaypoint) : nullptr;
  } else if (is("auto_activate_distance")) {
    q->AutoActivateDistance = static_cast<uint32_t>(WordInt(text, 1));
  } else if (is("given_by")) {
    GetWordInto(q->szGivenBy, text, 1);
  } else if (is("given_by_icon")) {
    q->hGivenByIcon = Renderer.AddTexture(value.c_str(), false);
  } else if (is("cash_award")) {
    q->iCashAward = WordInt(text, 1);
  } else if (is("social_award")) {
    q->iSocialAward = WordInt(text, 1);
  } else if (is("award")) {
    GetWordInto(q->szAward, text, 1);
  } else if (is("icon")) {
    q->hIcon = Renderer.AddTexture(value.c_str(), false);
  } else if (is("initial_objective")) {
    LookUpText(q->szObjective, sizeof q->szObjective, value);
  } else {
    // Any word that is not a header word must be a command. The search stops at the first match,
    // and -1 left over means there was none.
    int32_t id = -1;
    for (int32_t i = 0; i < QC_COUNT && id < 0; ++i)
      if (CompareNoCase(key.c_str(), QuestCommandNames[i]) == 0) id = i;
    if (id < 0) {
      ReportLine(q, "  %i: Improper command: %s", n, key.c_str());
      // The extra 32 bytes hold the 22 characters around the line and the terminator, so even the
      // longest line is logged whole.
      char whole[kLineLength + 32];
      std::snprintf(whole, sizeof whole, "  The whole line is \"%s\"", text);
      LogError(whole, kErrorFile);
      return;
    }
    // Cannot be null here: NewCommand takes the same slot that gave q above.
    QSCommand* c = NewCommand();
    c->iCommand = id;
    // Indices start at 0 and follow the order of the script; a command with reported faults is
    // counted too.
    c->iIndex = static_cast<uint32_t>(q->iNumCommands++);
    c->fRange = 10.0f;
    // ReadParameters is an argument, so it has finished before ReadOptions starts; this order lets
    // options replace the defaults it sets.
    ReadOptions(c, text, ReadParameters(c, text, n, q), n, q);
  }
}

QuestRecord* CQuestSystem::GetFreeQuest() {
  for (QuestRecord& q : m_Quests)
    if (!q.pFirstCommand) return &q;
  return nullptr;
}

QSCommand* CQuestSystem::AppendCommand(QuestRecord* quest) {
  if (!quest) return nullptr;
  // The braces zero the plain fields, links included. The list owns the command until
  // QuestRecord::Free deletes it.
  QSCommand* c = new QSCommand{};
  // The default moving animation, which stands unless the line has -moving_anim.
  CopyLeft(c->szMovingAnim, "bieg", sizeof c->szMovingAnim - 1);
  // Walks to the end so that commands keep the order of the script. In an empty list the new
  // command becomes the head and its pPrev stays null.
  QSCommand* tail = quest->pFirstCommand;
  while (tail && tail->pNext) tail = tail->pNext;
  if (tail) {
    tail->pNext = c;
    c->pPrev = tail;
  } else {
    quest->pFirstCommand = c;
  }
  return c;
}

QSCommand* CQuestSystem::NewCommand() { return AppendCommand(ReadQuest()); }

// A slot without commands is passed over even if it has a name. Case is ignored and the first
// match in slot order is returned.
QuestRecord* CQuestSystem::FindQuest(const char* name) {
  if (!name) return nullptr;
  for (QuestRecord& q : m_Quests)
    if (q.pFirstCommand && CompareNoCase(q.szName, name) == 0) return &q;
  return nullptr;
}

// Links a quest to its giver by comparing szGivenBy with the villager's unique name. No word
// handled in ParseQuestLine sets bNpcQuest, so a quest matches only after other code has marked
// it.
QuestRecord* CQuestSystem::FindNpcQuest(const Postac* villager) {
  if (!villager) return nullptr;
  for (QuestRecord& q : m_Quests)
    if (q.pFirstCommand && q.bNpcQuest && CompareNoCase(q.szGivenBy, villager->szUniqueName) == 0) return &q;
  return nullptr;
}
