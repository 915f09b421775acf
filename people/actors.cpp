// The actor scripts: every entry under "scripts\actors" of GameData, read
// once at game start into the manager's descriptions.
#include <algorithm>
#include <cstdlib>
#include <numbers>
#include <string>

#include "engine/core/console.h"
#include "engine/core/file_helpers.h"
#include "engine/core/file_mgr.h"
#include "engine/core/strings.h"
#include "engine/core/text_reader.h"
#include "people/pmgr.h"

namespace {

// ReadActorScript's buffer is one character larger than this, which leaves room for the
// terminating zero.
constexpr size_t kActorLineLength = 512;
// A phase name cut to this length still fits, with its terminating zero, the 64-character fields
// in which trigger and setfaza lines name a phase.
constexpr size_t kPhaseNameLength = 63;
constexpr float kDefaultSoundDistance = 120.0f;
constexpr float kShortestSoundDistance = 2.0f;

// What a script line works on: the description of the last `actor` line and
// the block its phase lines go to.
struct ScriptTarget {
  // Null before the file's first `actor` line, and again after an `actor` line that found no free
  // description; the lines that follow are then skipped up to the next `actor`.
  CharacterDsc* dsc = nullptr;
  // Starts as the "bot" block that AddCharacterDsc makes, so phase keywords ahead of the first
  // `phase` line go there.
  ActorPhase* block = nullptr;
};

// Takes everything after the keyword, so the value may hold blanks, unlike GetWordInto with its
// single word. N comes from the array itself, so the limit follows the field when its size
// changes; the last character is left for the terminating zero.
template <size_t N>
void CopyValue(char (&field)[N], const char* line) {
  CopyLeft(field, GetLineValue(line).c_str(), N - 1);
}

// The same limit for text already taken from a line: a phase name after its cut, or the two parts
// of a setfaza line.
template <size_t N>
void CopyText(char (&field)[N], const std::string& text) {
  CopyLeft(field, text.c_str(), N - 1);
}

// strtol reads the leading digits and ignores the rest, so "12abc" gives 12 and a word without a
// number gives 0. The temporary string from GetWord lives until the end of the statement, long
// enough for the call.
int32_t WordInt(const char* line, int index) {
  return static_cast<int32_t>(std::strtol(GetWord(line, index).c_str(), nullptr, 10));
}

// A model and its socket appended to a random-appearance list, while it has room.
void AppendPart(RandomPartList& list, const char* line) {
  // A line beyond the room is dropped without a message; the entries read first stay.
  if (list.nCount >= MAX_RANDOM_ENTRIES) return;
  GetWordInto(list.szModel[list.nCount], line, 1);
  GetWordInto(list.szSocket[list.nCount], line, 2);
  // Model and socket share one index, so the count rises once, after both are written.
  ++list.nCount;
}

// The line's value appended to a list of names, while it has room.
template <size_t N>
void AppendName(char (&list)[N][64], uint32_t& count, const char* line) {
  // The bound is the array's own size, so the same code serves the animation, on_end and
  // on_koniec_widzi lists, whatever their lengths.
  if (count >= N) return;
  CopyValue(list[count], line);
  ++count;
}

using ActorLine = void (*)(CharacterDsc& d, const char* line);
using PhaseLine = void (*)(ActorPhase& b, const char* line);

// The function is a plain pointer, so a lambda in the table must not capture anything; all it
// works on comes in through its parameters.
struct ActorKeyword {
  const char* keyword;
  ActorLine apply;
};
struct PhaseKeyword {
  const char* keyword;
  PhaseLine apply;
};

// Searched before the phase table, whatever block is open: a line such as `voice 3` below a
// `phase` line still changes the description. A keyword put in both tables would never reach the
// phase one.
const ActorKeyword kActorKeywords[] = {
    {"likes_player", [](CharacterDsc& d, const char* l) { d.likes_player = std::clamp(GetWordFloat(l, 1), 0.0f, 1.0f); }},
    {"belongs_to_yard", [](CharacterDsc& d, const char* l) { GetWordInto(d.belongs_to_yard, l, 1); }},
    {"on_action_hero_dialog", [](CharacterDsc& d, const char* l) { GetWordInto(d.on_action_hero_dialog, l, 1); }},
    {"random_attachment", [](CharacterDsc& d, const char* l) { AppendPart(d.random_attachment, l); }},
    {"random_hair", [](CharacterDsc& d, const char* l) { AppendPart(d.random_hair, l); }},
    {"voice", [](CharacterDsc& d, const char* l) { d.voice = WordInt(l, 1); }},
    {"random_beard", [](CharacterDsc& d, const char* l) { AppendPart(d.random_beard, l); }},
    {"random_moustache", [](CharacterDsc& d, const char* l) { AppendPart(d.random_moustache, l); }},
    {"anim_speed",
     [](CharacterDsc& d, const char* l) {
       // Names and speeds are parallel arrays under one count, so a full list must be left before
       // either is written.
       if (d.nAnimSpeeds >= MAX_ANIM_SPEEDS) return;
       GetWordInto(d.anim_speed_names[d.nAnimSpeeds], l, 1);
       d.anim_speeds[d.nAnimSpeeds++] = GetWordFloat(l, 2);
     }},
    {"model",
     [](CharacterDsc& d, const char* l) {
       if (d.nModels < MAX_ACTOR_MODELS) CopyValue(d.models[d.nModels++], l);
     }},
    {"world_name", [](CharacterDsc& d, const char* l) { CopyValue(d.world_name, l); }},
    {"icon", [](CharacterDsc& d, const char* l) { CopyValue(d.icon, l); }},
    {"Name", [](CharacterDsc& d, const char* l) { CopyValue(d.Name, l); }},
    {"debug_position", [](CharacterDsc& d, const char*) { d.debug_position = 1; }},
    {"debug_paths", [](CharacterDsc& d, const char*) { d.debug_paths = 1; }},
    {"woman", [](CharacterDsc& d, const char*) { d.woman = 1; }},
    {"salesman", [](CharacterDsc& d, const char*) { d.salesman = 1; }},
    {"Scale_Y", [](CharacterDsc& d, const char* l) { d.Scale_Y = GetWordFloat(l, 1); }},
    {"default_phase", [](CharacterDsc& d, const char* l) { CopyValue(d.default_phase, l); }},
    {"ignore_physics", [](CharacterDsc& d, const char*) { d.bNotBlocker = d.ignore_physics = 1; }},
    {"animal", [](CharacterDsc& d, const char*) { d.animal = 1, d.talkative = 0; }},
    {"not_talkative", [](CharacterDsc& d, const char*) { d.talkative = 0; }},
    {"fixed_liking", [](CharacterDsc& d, const char*) { d.fixed_liking = 1; }},
    {"contact_distance",
     [](CharacterDsc& d, const char* l) { d.contact_distance = std::max(GetWordFloat(l, 1), kMinContactDistance); }},
    {"contact_angle",
     [](CharacterDsc& d, const char* l) { d.contact_angle = GetWordFloat(l, 1) * std::numbers::pi_v<float> / 180.0f; }},
    {"eyes_translationX", [](CharacterDsc& d, const char* l) { d.eyes_translation[0] = GetWordFloat(l, 1); }},
    {"eyes_translationY", [](CharacterDsc& d, const char* l) { d.eyes_translation[1] = GetWordFloat(l, 1); }},
    {"eyes_translationZ", [](CharacterDsc& d, const char* l) { d.eyes_translation[2] = GetWordFloat(l, 1); }},
    {"eyes_scale", [](CharacterDsc& d, const char* l) { d.eyes_scale = GetWordFloat(l, 1); }},
};

// The distance and phase of a trigger line: "<keyword> <metres> <phase>".
void ReadTrigger(float& distance, char (&phase)[64], const char* line) {
  // The phase is one word here, while a `phase` line takes its whole value as the name; a phase
  // meant as a trigger's target therefore needs a name without blanks.
  distance = GetWordFloat(line, 1);
  GetWordInto(phase, line, 2);
}

// "<keyword> <phase> <actor name...>": the first word a phase, the rest an actor.
void ReadSetPhase(char (&phase)[64], char (&actor)[64], const char* line) {
  // The value is itself read as a line. For `setfaza0 walk Old Smith` it is "walk Old Smith": its
  // word 0 gives the phase "walk", and its own value gives the actor "Old Smith", blanks included.
  const std::string value = GetLineValue(line);
  CopyText(phase, GetWord(value.c_str(), 0));
  CopyText(actor, GetLineValue(value.c_str()));
}

void ReadSay(ActorPhase& b, const char* line) {
  CopyValue(b.szSay, line);
  b.bSay = 1;
}

// The first match ends the search, and `bezier` stands before `bezier_once`, `sound` before
// `sound_2D` and `say` before `say_s`, so the table needs IsKeyword to match whole words. Where
// several keywords write one field, such as `speed` and `force_speed`, the last line read wins.
const PhaseKeyword kPhaseKeywords[] = {
    {"FX",
     [](ActorPhase& b, const char* l) {
       GetWordInto(b.szFX, l, 1);
       GetWordInto(b.szFXSocket, l, 2);
       // A line without a third word reads as 0 and leaves the flag off.
       b.bFXOnItem = WordInt(l, 3) != 0;
     }},
    {"action", [](ActorPhase& b, const char* l) { CopyValue(b.szAction, l); }},
    {"self_delete", [](ActorPhase& b, const char*) { b.self_delete = 1; }},
    {"attach",
     [](ActorPhase& b, const char* l) {
       GetWordInto(b.szAttachModel, l, 1);
       GetWordInto(b.szAttachSocket, l, 2);
     }},
    {"setfaza0", [](ActorPhase& b, const char* l) { ReadSetPhase(b.setfaza0_phase, b.setfaza0_actor, l); }},
    {"setfaza1", [](ActorPhase& b, const char* l) { ReadSetPhase(b.setfaza1_phase, b.setfaza1_actor, l); }},
    {"print", [](ActorPhase& b, const char* l) { CopyValue(b.szPrint, l); }},
    {"dialog",
     [](ActorPhase& b, const char* l) {
       GetWordInto(b.szDialog, l, 1);
       GetWordInto(b.szDialogActor2, l, 2);
       GetWordInto(b.szDialogActor3, l, 3);
     }},
    {"hero_dialog", [](ActorPhase& b, const char* l) { CopyValue(b.szHeroDialog, l); }},
    {"stop_dialog", [](ActorPhase& b, const char*) { b.stop_dialog = 1; }},
    {"loop", [](ActorPhase& b, const char*) { b.loop = 1; }},
    {"no_interpolation", [](ActorPhase& b, const char*) { b.no_interpolation = 1; }},
    {"animation", [](ActorPhase& b, const char* l) { AppendName(b.szAnimations, b.nAnimations, l); }},
    {"bezier", [](ActorPhase& b, const char* l) { CopyValue(b.szBezier, l); }},
    {"bezier_flight", [](ActorPhase& b, const char*) { b.bezier_flight = 1; }},
    {"bezier_once",
     [](ActorPhase& b, const char* l) {
       CopyValue(b.szBezier, l);
       b.bezier_once = 1;
     }},
    {"obrot_do_gracza", [](ActorPhase& b, const char*) { b.rotate_to_player = 1; }},
    {"rotate_to_player", [](ActorPhase& b, const char*) { b.rotate_to_player = 1; }},
    {"obrot_do_mesha", [](ActorPhase& b, const char* l) { CopyValue(b.rotate_to_mesh, l); }},
    {"rotate_to_mesh", [](ActorPhase& b, const char* l) { CopyValue(b.rotate_to_mesh, l); }},
    {"obrot_do_postaci", [](ActorPhase& b, const char* l) { CopyValue(b.rotate_to_actor, l); }},
    {"rotate_to_actor", [](ActorPhase& b, const char* l) { CopyValue(b.rotate_to_actor, l); }},
    {"rownaj_do_podloza", [](ActorPhase& b, const char*) { b.rownaj_do_podloza = 1; }},
    {"mod_obrotu", [](ActorPhase& b, const char* l) { b.mod_obrotu = GetWordFloat(l, 1); }},
    {"on_player_closer_than",
     [](ActorPhase& b, const char* l) { ReadTrigger(b.on_player_closer_than, b.on_player_closer_phase, l); }},
    {"on_gracz_blizej_niz",
     [](ActorPhase& b, const char* l) { ReadTrigger(b.on_player_closer_than, b.on_player_closer_phase, l); }},
    {"on_player_farther_than",
     [](ActorPhase& b, const char* l) { ReadTrigger(b.on_player_farther_than, b.on_player_farther_phase, l); }},
    {"on_gracz_dalej_niz",
     [](ActorPhase& b, const char* l) { ReadTrigger(b.on_player_farther_than, b.on_player_farther_phase, l); }},
    {"run_to",
     [](ActorPhase& b, const char* l) {
       // Word 0 is the keyword, so words 1 to 4 fill entries 0 to 3.
       for (int i = 0; i < 4; ++i) GetWordInto(b.run_to[i], l, i + 1);
     }},
    {"on_bezier_end", [](ActorPhase& b, const char* l) { CopyValue(b.on_bezier_end, l); }},
    {"on_koniec_widzi", [](ActorPhase& b, const char* l) { AppendName(b.on_koniec_widzi, b.nOnKoniecWidzi, l); }},
    {"on_end", [](ActorPhase& b, const char* l) { AppendName(b.on_end, b.nOnEnd, l); }},
    {"estimate_do_mesha", [](ActorPhase& b, const char* l) { CopyValue(b.estimate_do_mesha, l); }},
    {"estimate_dokladnie_do_mesha",
     [](ActorPhase& b, const char* l) {
       CopyValue(b.estimate_do_mesha, l);
       // The mesh goes into the same field as for `estimate_do_mesha`; only this flag tells the
       // two apart.
       b.bExactEstimate = 1;
     }},
    {"force_speed", [](ActorPhase& b, const char* l) { b.force_speed = GetWordFloat(l, 1); }},
    {"speed", [](ActorPhase& b, const char* l) { b.force_speed = GetWordFloat(l, 1); }},
    {"mod_y", [](ActorPhase& b, const char* l) { b.mod_y = GetWordFloat(l, 1); }},
    {"sound",
     [](ActorPhase& b, const char* l) {
       GetWordInto(b.szSound, l, 1);
       const float distance = GetWordFloat(l, 2);
       b.fSoundDistance = distance < kShortestSoundDistance ? kDefaultSoundDistance : distance;
     }},
    {"sound_2D", [](ActorPhase& b, const char* l) { CopyValue(b.szSound2D, l); }},
    {"say", ReadSay},
    {"say_s", ReadSay},
    // Kept with the block, read by nothing yet.
    {"animation_dn", [](ActorPhase& b, const char* l) { CopyValue(b.animation_dn, l); }},
    {"animation_up", [](ActorPhase& b, const char* l) { CopyValue(b.animation_up, l); }},
    {"animation_face", [](ActorPhase& b, const char* l) { CopyValue(b.animation_face, l); }},
    {"bezier_continue", [](ActorPhase& b, const char*) { b.bezier_continue = 1; }},
    {"shut_up", [](ActorPhase& b, const char*) { b.shut_up = 1; }},
    {"notice_player", [](ActorPhase& b, const char*) { b.notice_player = 1; }},
    {"not_solid", [](ActorPhase& b, const char*) { b.not_solid = 1; }},
    {"ignore_player", [](ActorPhase& b, const char*) { b.ignore_player = 1; }},
    {"poziomy_skret_do_gracza", [](ActorPhase& b, const char*) { b.poziomy_skret_do_gracza = 1; }},
    {"pionowy_skret_do_gracza", [](ActorPhase& b, const char*) { b.pionowy_skret_do_gracza = 1; }},
    {"obrot", [](ActorPhase& b, const char* l) { b.obrot = GetWordFloat(l, 1); }},
    {"mod_kier", [](ActorPhase& b, const char* l) { b.mod_kier = GetWordFloat(l, 1); }},
    {"mod_rot", [](ActorPhase& b, const char* l) { b.mod_rot = GetWordFloat(l, 1); }},
    {"estimate_do_postaci", [](ActorPhase& b, const char* l) { CopyValue(b.estimate_do_postaci, l); }},
    {"subtitle0", [](ActorPhase& b, const char* l) { CopyValue(b.subtitle0, l); }},
    {"subtitle1", [](ActorPhase& b, const char* l) { CopyValue(b.subtitle1, l); }},
};

}  // namespace

void CPMgr::ReadActorScripts() {
  if (!FileMgr.StartSearch("GameData", "scripts\\actors")) {
    Console.Print("FAILED to start search for actors");
    return;
  }
  // The name is taken before the first NextSearch, because a successful StartSearch already stands
  // on the first entry.
  do {
    const std::string name = FileMgr.FoundName();
    ReadActorScript(name.c_str());
  } while (FileMgr.NextSearch());
  FileMgr.EndSearch();
}

void CPMgr::ReadActorScript(const char* fileName) {
  if (!fileName || !FileMgr.OpenTextFile("GameData", fileName)) {
    Console.PrintStr2("Cannot read actor script ", fileName ? fileName : "");
    return;
  }
  // Made anew for each file, so an actor's description cannot continue in the next script.
  ScriptTarget target;
  char line[kActorLineLength + 1];
  while (!FileMgr.TextFileEof()) {
    // Emptied before each read, so that a read that stores nothing does not apply the previous
    // line a second time.
    line[0] = 0;
    FileMgr.ReadTextLineWithKeys(line, kActorLineLength);
    if (IsKeyword(line, "actor")) {
      target.dsc = AddCharacterDsc();
      target.block = target.dsc ? target.dsc->pPhases : nullptr;
      if (!target.dsc) continue;
      CopyValue(target.dsc->szActor, line);
      // AddCharacterDsc leaves this at 0; set here, an actor without a `contact_distance` line
      // gets the same minimum that the keyword enforces.
      target.dsc->contact_distance = kMinContactDistance;
      continue;
    }
    if (!target.dsc) continue;
    if (IsKeyword(line, "phase")) {
      std::string name = GetLineValue(line);
      if (name.size() > kPhaseNameLength) {
        LogError((name + "  - too long phase name!").c_str());
        Console.PrintStr2(name.c_str(), " - too long phase name!");
        // Cut before the search, so the name compared is the name stored. If a 70-character name
        // were searched uncut, its second `phase` line would miss the 63-character one and open
        // another block.
        name.resize(kPhaseNameLength);
      }
      // A name the description has already takes the lines that follow.
      target.block = FindPhaseBlock(target.dsc, name.c_str());
      if (!target.block) {
        // The new block has no name yet; the copy below must follow before a later `phase` line
        // can find it.
        target.block = AddPhaseBlock(target.dsc);
        CopyText(target.block->szName, name);
      }
      continue;
    }
    bool matched = false;
    for (const ActorKeyword& k : kActorKeywords)
      if (IsKeyword(line, k.keyword)) {
        k.apply(*target.dsc, line);
        matched = true;
        break;
      }
    // A line taken by the description is finished. One that matches neither table passes without a
    // message.
    if (matched || !target.block) continue;
    for (const PhaseKeyword& k : kPhaseKeywords)
      if (IsKeyword(line, k.keyword)) {
        k.apply(*target.block, line);
        break;
      }
  }
  FileMgr.CloseTextFile();
}

// Takes the first free slot, or gives null when all are in use. It does not look for the same
// actor, so each `actor` line gets a slot of its own.
CharacterDsc* CPMgr::AddCharacterDsc() {
  for (CharacterDsc& d : m_Dscs) {
    if (d.bInUse) continue;
    // This overwrites pPhases without deleting anything, so a slot may be marked free only once
    // its blocks are gone, as FreeCharacterDscs does.
    d = CharacterDsc{};
    d.bInUse = 1;
    // These four fields have defaults other than zero; -1 keeps an actor without a `voice` line
    // apart from one with `voice 0`.
    d.voice = -1;
    d.eyes_scale = 1.0f;
    d.Scale_Y = 1.0f;
    d.talkative = 1;
    // Must come after the reset above, which would otherwise lose the block and its count. Being
    // first, it has index 0.
    ActorPhase* bot = AddPhaseBlock(&d);
    CopyLeft(bot->szName, "bot", sizeof bot->szName - 1);
    bot->bot = 1;
    return &d;
  }
  return nullptr;
}

// Slots are searched in order, so of two descriptions with one name the earlier is found. The
// bInUse test matters because a freed slot keeps its old name.
CharacterDsc* CPMgr::FindCharacterDsc(const char* actor) {
  if (!actor) return nullptr;
  for (CharacterDsc& d : m_Dscs)
    if (d.bInUse && CompareNoCase(d.szActor, actor) == 0) return &d;
  return nullptr;
}

// Puts the new block at the head of the list, while nIndex counts in order of creation. After
// phases A and B the list runs B (2), A (1), bot (0), so an index is not a position in the list.
// The description owns the block until FreeCharacterDscs.
ActorPhase* CPMgr::AddPhaseBlock(CharacterDsc* dsc) {
  ActorPhase* block = new ActorPhase{};
  block->mod_obrotu = 1.0f;
  block->nIndex = static_cast<int32_t>(dsc->nPhases++);
  block->pNext = dsc->pPhases;
  if (dsc->pPhases) dsc->pPhases->pPrev = block;
  dsc->pPhases = block;
  return block;
}

ActorPhase* CPMgr::FindPhaseBlock(const CharacterDsc* dsc, const char* name) {
  if (!dsc || !name) return nullptr;
  for (ActorPhase* b = dsc->pPhases; b; b = b->pNext)
    if (CompareNoCase(b->szName, name) == 0) return b;
  return nullptr;
}

void CPMgr::FreeCharacterDscs() {
  for (CharacterDsc& d : m_Dscs) {
    for (ActorPhase* b = d.pPhases; b;) {
      // Read before the delete, since the block's own pNext is gone afterwards.
      ActorPhase* next = b->pNext;
      delete b;
      b = next;
    }
    // With the list empty a second call deletes nothing. Block pointers handed out earlier are
    // invalid from here on.
    d.pPhases = nullptr;
    d.nPhases = 0;
    d.bInUse = 0;
  }
}
