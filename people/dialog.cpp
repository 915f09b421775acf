// The dialog scripts and the villagers' dialogs among themselves.
#include "people/dialog.h"

#include <cstring>
#include <string>

#include "audio/sound_mgr.h"
#include "engine/core/console.h"
#include "engine/core/file_helpers.h"
#include "engine/core/file_mgr.h"
#include "engine/core/settings.h"
#include "engine/core/strings.h"
#include "engine/core/text_mgr.h"
#include "engine/core/text_reader.h"
#include "engine/engine.h"
#include "people/pmgr.h"
#include "platform/os/random.h"
#include "ui/panel.h"

// Reads dialog scripts into lists at world entry, then runs villagers' dialogs in a fixed table of
// slots. StartDialog finds the script, claims a free slot and hands the first line to
// StartDialogLine, which picks a speaker and starts text, voice and animation. Update calls
// UpdateDialog per used slot each frame; it waits for the line to finish, then moves on or ends
// through StopDialog. A hero_subtitle line also shares its slot's voice through
// m_pPlayerSubtitleVoice, so code that releases a voice must clear that second pointer too. Slots
// point into the loaded scripts, so they are emptied before the lists are cleared.
CDialog Dialog;

namespace {

constexpr size_t kLineLength = 1023;
constexpr size_t kShortestFileName = 4;
// Bounds the random redraws, so a draw that cannot succeed, such as a different line from a
// one-line dialog, ends instead of looping.
constexpr int kDrawTries = 48;
constexpr float kLineSeconds = 3.0f;     // a line is shown at least this long
constexpr float kRandomPause = 3.0f;     // between the lines of a random dialog
constexpr float kVoiceRange = 200.0f;    // metres: farther speakers are not heard
constexpr float kTalkBlend = 0.2f;
// StartDialogLine indexes both tables with rand() % 3, so each must keep three entries.
constexpr const char* kManTalking[] = {"talking1", "talking2", "talking2"};
constexpr const char* kWomanTalking[] = {"woman_talking1", "woman_talking2", "woman_talking3"};

// The text files of the dialogs' folder whose names are long enough.
std::vector<std::string> DialogFiles(const char* failure) {
  std::vector<std::string> files;
  // A failed start returns before EndSearch. After a successful one the first name is already
  // waiting, hence the do loop that reads a name before asking for the next.
  if (!FileMgr.StartSearch("GameData", "scripts\\dialogs")) {
    Console.Print(failure);
    return files;
  }
  do
    if (std::strlen(FileMgr.FoundName()) >= kShortestFileName) files.emplace_back(FileMgr.FoundName());
  while (FileMgr.NextSearch());
  FileMgr.EndSearch();
  return files;
}

// Every line of the file through the text reader; false when it cannot be read.
template <typename Visit>
bool ForEachLine(const std::string& file, Visit visit) {
  if (!FileMgr.OpenTextFile("GameData", file.c_str())) return false;
  char line[kLineLength + 1];
  while (!FileMgr.TextFileEof()) {
    // Emptied before each read, so a read that stores nothing gives the visitor an empty line and
    // not the previous one again. A return inside the visitor ends only that line's work.
    line[0] = 0;
    FileMgr.ReadTextLine(line, kLineLength);
    visit(line);
  }
  FileMgr.CloseTextFile();
  return true;
}

// Takes std::string arguments, while a const char* picks the overload below. A value too long is
// cut to fit: for a 64-byte field, 100 characters become 63 plus the closing zero.
template <size_t N>
void CopyField(char (&field)[N], std::string_view value) {
  const size_t n = std::min(value.size(), N - 1);
  std::memcpy(field, value.data(), n);
  field[n] = 0;
}

// A null value gives an empty field.
template <size_t N>
void CopyField(char (&field)[N], const char* value) {
  CopyLeft(field, value ? value : "", N - 1);
}

// An empty line counts as blank; a line holding a tab does not, as only spaces are skipped.
bool IsBlank(const char* line) {
  for (; *line; ++line)
    if (*line != ' ') return false;
  return true;
}

std::string LineText(const char* key) { return TextMgr.GetText((std::string(">") + key).c_str()); }

// The villager's head: 1.7 m above its feet.
math::Float3 Head(const Postac* p) { return p->vHead; }

}  // namespace

// --- the scripts ---

void CDialog::LoadDialogs() {
  for (const std::string& file : DialogFiles("FAILED to start search for dialogs")) {
    // Starts null for each file, so settings and lines ahead of the file's first "Dialog" are
    // ignored and cannot reach a dialog from the previous file.
    DialogDef* dialog = nullptr;
    const bool read = ForEachLine(file, [&](const char* line) {
      if (IsKeyword(line, "Dialog")) {
        // Each dialog is its own heap object, so pointers to it stay valid while the list grows.
        m_Dialogs.push_back(std::make_unique<DialogDef>());
        dialog = m_Dialogs.back().get();
        CopyField(dialog->szName, LineValue(line));
        return;
      }
      // A hero dialog's lines are not this dialog's: without this its
      // "actor1" lines would join the dialog read before it.
      if (IsKeyword(line, "hero_dialog")) dialog = nullptr;
      if (!dialog) return;
      if (IsKeyword(line, "random")) dialog->bRandom = 1;
      else if (IsKeyword(line, "no_subtitle")) dialog->bNoSubtitle = 1;
      else if (IsKeyword(line, "hero_subtitle")) dialog->bHeroSubtitle = 1;
      else if (IsKeyword(line, "volume")) dialog->fVolume = GetWordFloat(line, 1);
      else if (IsKeyword(line, "range")) dialog->fRange = GetWordFloat(line, 1);
      else if (IsKeyword(line, "on_end_action")) CopyField(dialog->szEndAction, LineValue(line));
      else
        for (int actor = 0; actor < 3; ++actor) {
          const std::string phase = "on_end_actor" + std::to_string(actor) + "_phase";
          const std::string speaker = "actor" + std::to_string(actor);
          if (IsKeyword(line, phase.c_str())) {
            CopyField(dialog->szEndPhase[actor], LineValue(line));
          } else if (IsKeyword(line, speaker.c_str())) {
            // The new line is already counted when its index is taken: the third line gets nIndex
            // 2. The reference is good only until the next emplace_back, which may move the
            // vector's lines.
            DialogLine& added = dialog->lines.emplace_back();
            CopyField(added.szKey, LineValue(line));
            added.nIndex = static_cast<int32_t>(dialog->lines.size() - 1);
            added.nActor = actor;
          }
        }
    });
    if (!read) Console.PrintStr2("CDialog failed to read ", file.c_str());
  }
}

void CDialog::LoadHeroDialog() {
  for (const std::string& file : DialogFiles("FAILED to start search for hero dialogs")) {
    bool hasHeroDialogs = false;
    const bool checked = ForEachLine(file, [&](const char* line) {
      if (IsKeyword(line, "hero_dialog")) hasHeroDialogs = true;
    });
    // A file without hero dialogs is passed over quietly. One that could not be opened goes on
    // instead: "checked" is false, the second pass is skipped and the failure is printed below.
    if (checked && !hasHeroDialogs) continue;
    HeroDialog* dialog = nullptr;
    std::string label;
    bool afterLabel = false;
    bool answerRefused = false;
    const bool read = checked && ForEachLine(file, [&](const char* line) {
      // Blank lines leave before afterLabel is touched, so a "label" and its "choice" still belong
      // together with empty lines between them.
      if (IsBlank(line)) return;
      const bool labelLine = IsKeyword(line, "label");
      const bool wasAfterLabel = afterLabel;
      afterLabel = labelLine;
      if (IsKeyword(line, "hero_dialog")) {
        const std::string name = GetLineValue(line);
        // A label left waiting at the end of the previous hero dialog must not name this one's
        // first line.
        label.clear();
        if (CompareNoCase(name.c_str(), "temp") == 0) {
          Console.PrintError("HeroDialog name \"temp\" is restricted and forbidden to use!");
          // Its lines would otherwise fill the hero dialog read before it.
          dialog = nullptr;
          return;
        }
        m_HeroDialogs.push_back(std::make_unique<HeroDialog>());
        dialog = m_HeroDialogs.back().get();
        CopyField(dialog->szName, name);
        return;
      }
      // A villagers' dialog starts: its "actor1" lines are not the player's talk.
      if (IsKeyword(line, "Dialog")) dialog = nullptr;
      if (!dialog) return;
      // Taken afresh for each script line, before anything is added; null while the dialog has no
      // lines, which the branches below check.
      HeroDialogLine* newest = dialog->lines.empty() ? nullptr : &dialog->lines.back();
      const auto addLine = [&](int32_t speaker, bool choice) {
        HeroDialogLine& added = dialog->lines.emplace_back();
        // The waiting label goes to the first line added after it and is then cleared, so it names
        // one line only.
        CopyField(added.szLabel, label);
        label.clear();
        added.nSpeaker = speaker;
        added.bChoice = choice;
        answerRefused = false;
        return &added;
      };
      // The newest answer of the newest line, or null.
      const auto answer = [&]() -> int {
        // With three answers this gives 2, the index the on_answer_ effects are written to. It
        // gives -1 after a refused answer, which drops the effects that follow until a new line is
        // added.
        if (!newest || newest->nAnswers == 0 || answerRefused) return -1;
        return newest->nAnswers - 1;
      };
      const std::string word1 = GetWord(line, 1);
      if (labelLine) {
        label = word1;
      } else if (IsKeyword(line, "on_end_action")) {
        CopyField(dialog->szEndAction, LineValue(line));
      } else if (IsKeyword(line, "hero")) {
        CopyField(addLine(0, false)->szKey, LineValue(line));
      } else if (IsKeyword(line, "actor1") || IsKeyword(line, "actor")) {
        CopyField(addLine(1, false)->szKey, LineValue(line));
      } else if (IsKeyword(line, "goto_label")) {
        if (newest) CopyField(newest->szLineGotoLabel, word1);
      } else if (IsKeyword(line, "trade")) {
        if (newest) newest->bTrade = 1;
      } else if (IsKeyword(line, "choice")) {
        // Only a "choice" right after a label makes a new line. Otherwise nothing is added and the
        // following answers join the newest line, for instance the villager's line just spoken.
        if (wasAfterLabel) addLine(0, true);
      } else if (IsKeyword(line, "answer")) {
        if (!newest) return;
        if (newest->nAnswers >= kMaxAnswers) {
          // A ninth answer is dropped, and so are its effects: they are not
          // the eighth answer's.
          answerRefused = true;
          return;
        }
        CopyField(newest->szAnswers[newest->nAnswers++], word1);
      } else if (const int a = answer(); a >= 0) {
        if (IsKeyword(line, "on_answer_start_quest")) CopyField(newest->szStartQuest[a], word1);
        else if (IsKeyword(line, "on_answer_activate_quest")) CopyField(newest->szActivateQuest[a], word1);
        else if (IsKeyword(line, "on_answer_goto_label")) CopyField(newest->szGotoLabel[a], word1);
        else if (IsKeyword(line, "on_answer_end")) newest->bEndAfterAnswer[a] = 1;
        else if (IsKeyword(line, "on_answer_set_default_dialog")) {
          CopyField(newest->szDefaultDialogActor[a], word1);
          CopyField(newest->szDefaultDialog[a], GetWord(line, 2));
        }
      }
    });
    if (!read) Console.PrintStr2("LoadHeroDialog failed to read ", file.c_str());
  }
}

DialogDef* CDialog::FindDialog(const char* name) {
  if (!name) return nullptr;
  // Searched from the back, so of several dialogs with the same name the one loaded last is found.
  for (auto it = m_Dialogs.rbegin(); it != m_Dialogs.rend(); ++it)
    if (CompareNoCase((*it)->szName, name) == 0) return it->get();
  return nullptr;
}

HeroDialog* CDialog::FindHeroDialog(const char* name) {
  if (!name) return nullptr;
  for (auto it = m_HeroDialogs.rbegin(); it != m_HeroDialogs.rend(); ++it)
    if (CompareNoCase((*it)->szName, name) == 0) return it->get();
  return nullptr;
}

// --- the engine's hooks ---

void CDialog::OnEnterWorld() {
  m_fFade = 0.0f;
  // Both loaders append to their lists and clear nothing; they rely on OnLeaveWorld having emptied
  // them.
  LoadDialogs();
  LoadHeroDialog();
  m_fCursorX = m_fCursorY = 0.0f;
  m_Cursor.Init(0.0f, 0.0f, "hud_kursor.dds", 64.0f, 64.0f);
}

void CDialog::OnLeaveWorld() {
  // The speakers go with the world: at the program's exit their phase
  // tables are freed before the world is left, and choosing their next
  // phase read freed memory.
  for (int slot = 0; slot < MAX_ACTIVE_DIALOGS; ++slot)
    if (m_ActiveDialogs[slot].bUsed) FreeSlot(slot);
  if (m_ActiveHeroDialog.bActive) StopHeroDialog(false);
  // The pointers into scripts and voices are dropped before the lists that own the scripts are
  // cleared.
  m_ActiveHeroDialog.pDialog = nullptr;
  m_pPlayerSubtitleVoice = nullptr;
  m_nPlayerSubtitleLines = 0;
  m_Dialogs.clear();
  m_HeroDialogs.clear();
  m_Cursor.Release();
}

void CDialog::Update() {
  for (int slot = 0; slot < MAX_ACTIVE_DIALOGS; ++slot)
    if (m_ActiveDialogs[slot].bUsed) UpdateDialog(slot);
  if (m_nPlayerSubtitleLines) {
    m_fPlayerSubtitleTime += Engine.m_fFrameTime;
    // The subtitle stays for the voice or for three seconds, whichever is longer: a one-second
    // voice keeps it for three, a five-second one for five.
    const bool playing = m_pPlayerSubtitleVoice && SoundMgr.IsSoundPlaying(m_pPlayerSubtitleVoice);
    if (!playing && m_fPlayerSubtitleTime > kLineSeconds) m_nPlayerSubtitleLines = 0;
  }
  if (m_ActiveHeroDialog.bActive) {
    UpdateHeroDialog();
    // Asked again because UpdateHeroDialog may have ended the talk, and then there is no scene to
    // update.
    if (m_ActiveHeroDialog.bActive) UpdateScene();
  }
}

// --- the villagers' dialogs ---

int StartDialog(const char* name, Postac* actor0, Postac* actor1, Postac* actor2) {
  return Dialog.StartDialog(name, actor0, actor1, actor2);
}

int CDialog::StartDialog(const char* name, Postac* actor0, Postac* actor1, Postac* actor2) {
  if (!name || !name[0] || !actor0) return -1;
  // Comes before the name lookup, so the villagers' running dialogs end even when the new one is
  // not found. It also frees their slots for the search below.
  for (Postac* p : {actor0, actor1, actor2})
    if (p) StopActorDialogs(p);
  DialogDef* dialog = FindDialog(name);
  if (!dialog) {
    Console.PrintStr3("Dialog ", name, " NOT found!");
    return -1;
  }
  // A dialog without lines never takes a slot: a random one would draw a
  // line below a count of 0.
  if (dialog->lines.empty()) {
    Console.PrintStr3("Dialog ", name, " no line!");
    return -1;
  }
  int slot = 0;
  while (slot < MAX_ACTIVE_DIALOGS && m_ActiveDialogs[slot].bUsed) ++slot;
  if (slot == MAX_ACTIVE_DIALOGS) {
    Console.Print("MAX_ACTIVE_DIALOGS used!");
    return -1;
  }
  ActiveDialog& a = m_ActiveDialogs[slot];
  // Clears what the slot's last dialog left. With pDialogLine null, the first random draw excludes
  // no line.
  a = ActiveDialog{};
  a.bUsed = true;
  a.pDialog = dialog;
  a.pActors[0] = actor0;
  a.pActors[1] = actor1;
  a.pActors[2] = actor2;
  StartDialogLine(slot, &dialog->lines.front());
  // Read again because StartDialogLine can stop the dialog and free the slot.
  return a.bUsed ? slot : -1;
}

void CDialog::StartDialogLine(int slot, const DialogLine* line) {
  ActiveDialog& a = m_ActiveDialogs[slot];
  DialogDef* dialog = a.pDialog;
  // A random dialog draws its own line, so only an ordinary one needs the argument.
  if (!dialog || (!line && !dialog->bRandom)) {
    StopDialog(slot, false);
    return;
  }
  Postac* speaker = nullptr;
  int32_t speakerIndex = 0;
  if (dialog->bRandom) {
    const int count = static_cast<int>(dialog->lines.size());
    const DialogLine* drawn = nullptr;
    for (int t = 0; t < kDrawTries && !drawn; ++t) {
      const DialogLine* candidate = &dialog->lines[static_cast<size_t>(os::rand() % count)];
      // Refuses the line just played, so two lines alternate. A dialog with a single random line
      // plays it once, then fails all 48 tries and stops.
      if (candidate != a.pDialogLine) drawn = candidate;
    }
    if (!drawn) {
      Console.Print("FATAL: new line not found!");
      StopDialog(slot, false);
      return;
    }
    line = drawn;
    // Gathers the indices of villagers taking part: with actors 0 and 2 it holds {0, 2} and n is
    // 2. StartDialog insists on actor0, so n is at least 1 and the modulo is valid.
    int present[3], n = 0;
    for (int i = 0; i < 3; ++i)
      if (a.pActors[i]) present[n++] = i;
    const int previous = a.pDialogLine ? a.pDialogLine->nSpeaker : -1;
    speakerIndex = present[os::rand() % n];
    // Prefers a speaker other than the previous one; a villager alone keeps talking once the tries
    // run out.
    for (int t = 1; t < kDrawTries && speakerIndex == previous; ++t) speakerIndex = present[os::rand() % n];
  } else {
    // A line for an absent villager falls to actor 0, who is always present: with two villagers,
    // an "actor2" line is spoken by the first.
    speakerIndex = a.pActors[line->nActor] ? line->nActor : 0;
  }
  speaker = a.pActors[speakerIndex];
  // The line's chosen speaker is kept with the dialog's line, as the
  // random draw of the next speaker reads it.
  const_cast<DialogLine*>(line)->nSpeaker = speakerIndex;

  const std::string text = LineText(line->szKey);
  // Distance is tested once, as the line starts. Text and voice have separate limits: with the
  // default range of 80, a speaker 100 m away gets no subtitle but still a voice.
  if (!dialog->bNoSubtitle && speaker->fPlayerDistance < dialog->fRange) {
    if (dialog->bHeroSubtitle) {
      m_nPlayerSubtitleLines = WrapSubtitle(text.c_str(), m_szPlayerSubtitle);
      m_fPlayerSubtitleTime = 0.0f;
    } else {
      ShowNameTag(text.c_str(), speaker);
    }
  }
  if (a.pVoice) {
    // The shared pointer goes first, or Update would ask about a released sound.
    if (a.pVoice == m_pPlayerSubtitleVoice) m_pPlayerSubtitleVoice = nullptr;
    SoundMgr.ReleaseSound(a.pVoice);
    a.pVoice = nullptr;
  }
  if (speaker->fPlayerDistance < kVoiceRange) {
    const math::Float3 head = Head(speaker);
    a.pVoice = PlaySound3DAt(VoiceFileName(speaker, line->szKey), &head, dialog->fRange, false, false, true);
  }
  if (dialog->bHeroSubtitle) m_pPlayerSubtitleVoice = a.pVoice;
  a.pDialogLine = line;
  // Saved before the talking animation replaces it; UpdateDialog plays it again when the line is
  // over.
  CopyField(a.szSpeakerAnimation, speaker->szAnimation);
  a.bSpeakerBack = false;
  const char* const* talking = speaker->bWoman ? kWomanTalking : kManTalking;
  PMgr.SetAnimation(speaker, talking[os::rand() % 3], true, kTalkBlend, 1.0f);
  a.fLineTimer = 0.0f;
  a.fPauseTimer = 0.0f;
}

void CDialog::UpdateDialog(int slot) {
  ActiveDialog& a = m_ActiveDialogs[slot];
  if (!a.pDialog || !a.pDialogLine) {
    StopDialog(slot, false);
    return;
  }
  a.fLineTimer += Engine.m_fFrameTime;
  // Without a voice, as for a distant speaker, the three seconds alone decide the line's length.
  if ((a.pVoice && SoundMgr.IsSoundPlaying(a.pVoice)) || a.fLineTimer < kLineSeconds) return;
  Postac* speaker = a.pActors[a.pDialogLine->nSpeaker];
  // A random dialog's pause brings control here on many frames; the flag keeps the old animation
  // from being restarted on each.
  if (!a.bSpeakerBack) {
    a.bSpeakerBack = true;
    if (speaker && a.szSpeakerAnimation[0]) PMgr.SetAnimation(speaker, a.szSpeakerAnimation, true, kTalkBlend, 1.0f);
  }
  const DialogDef* dialog = a.pDialog;
  // Tested before the walking check, so a dialog heard to its end keeps its end effects even if
  // the speaker has begun to walk. Random dialogs have no last line and skip this.
  if (!dialog->bRandom && a.pDialogLine == &dialog->lines.back()) {
    if (g_Settings.Debug) Console.Print("End of Dialog");
    StopDialog(slot, true);
    return;
  }
  if (dialog->bRandom) {
    // Counts only once the line is over, so a voiceless random line is followed by the next after
    // about six seconds.
    a.fPauseTimer += Engine.m_fFrameTime;
    if (a.fPauseTimer < kRandomPause) return;
  }
  if (speaker && speaker->bWalking) {
    if (g_Settings.Debug) Console.PrintStr2(speaker->szUniqueName, " is walking. Stopping Dialog!");
    StopDialog(slot, false);
    return;
  }
  // The step forward stays inside the vector, since the last line was handled above. For a random
  // dialog the argument is only a placeholder.
  StartDialogLine(slot, dialog->bRandom ? a.pDialogLine : a.pDialogLine + 1);
}

void CDialog::FreeSlot(int slot) {
  ActiveDialog& a = m_ActiveDialogs[slot];
  a.bUsed = false;
  if (a.pVoice) {
    if (a.pVoice == m_pPlayerSubtitleVoice) m_pPlayerSubtitleVoice = nullptr;
    SoundMgr.StopSound(a.pVoice);
    SoundMgr.ReleaseSound(a.pVoice);
    a.pVoice = nullptr;
  }
  for (Postac*& p : a.pActors) p = nullptr;
  a.pDialog = nullptr;
  a.pDialogLine = nullptr;
}

void CDialog::StopDialog(int slot, bool endEffects) {
  ActiveDialog& a = m_ActiveDialogs[slot];
  const DialogDef* dialog = a.pDialog;
  // Copied because FreeSlot clears the slot's pointers. Freeing first also means the phase changes
  // and the end action run with this slot no longer in use.
  Postac* actors[3] = {a.pActors[0], a.pActors[1], a.pActors[2]};
  FreeSlot(slot);
  for (Postac* p : actors) {
    if (!p) continue;
    if (!p->InUse()) {
      Console.PrintStr2(p->szUniqueName, " NOT USED!");
      continue;
    }
    // Speakers with a bot phase get a new one chosen and applied, whether the dialog ended or was
    // cut short.
    if (p->pPhase && p->pPhase->bot) {
      PMgr.ChooseNextBotPhase(p);
      PMgr.ApplyBotPhase(p);
    }
  }
  if (!endEffects || !dialog) return;
  // Runs after the bot phases are chosen, so the script's end phase has the last word.
  for (int i = 0; i < 3; ++i)
    if (actors[i] && actors[i]->InUse() && dialog->szEndPhase[i][0]) SetPhase(actors[i], dialog->szEndPhase[i]);
  if (dialog->szEndAction[0]) Engine.FireObjectAction(dialog->szEndAction);
}

// StartDialog calls this for each villager it is given, which keeps a villager from speaking in
// two slots.
void CDialog::StopActorDialogs(Postac* p) {
  if (!p) return;
  for (int slot = 0; slot < MAX_ACTIVE_DIALOGS; ++slot) {
    const ActiveDialog& a = m_ActiveDialogs[slot];
    if (a.bUsed && (a.pActors[0] == p || a.pActors[1] == p || a.pActors[2] == p)) StopDialog(slot, false);
  }
}

bool CDialog::IsInDialog(const Postac* p) const {
  if (!p) return false;
  for (const ActiveDialog& a : m_ActiveDialogs)
    if (a.bUsed && (a.pActors[0] == p || a.pActors[1] == p || a.pActors[2] == p)) return true;
  return false;
}

bool CDialog::HasFreeSlot() const {
  for (const ActiveDialog& a : m_ActiveDialogs)
    if (!a.bUsed) return true;
  return false;
}

// --- subtitles ---

int32_t WrapSubtitle(const char* text, char (*lines)[kSubtitleWidth + 1]) {
  // All lines are emptied first, because the count at the end stops at the first empty one.
  for (int i = 0; i < kSubtitleLines; ++i) lines[i][0] = 0;
  int32_t line = 0;
  size_t used = 0;
  const char* p = text ? text : "";
  while (*p && line < kSubtitleLines) {
    while (*p == ' ') ++p;
    if (!*p) break;
    const char* end = p;
    while (*end && *end != ' ') ++end;
    size_t length = static_cast<size_t>(end - p);
    // The 1 is the joining blank: after 50 characters a word of 8 fills the line to exactly 59,
    // while one of 9 moves down. The word is not consumed here; the next pass places it on the
    // empty line.
    if (used && used + 1 + length > static_cast<size_t>(kSubtitleWidth)) {
      ++line;
      used = 0;
      continue;
    }
    // A word longer than a whole line is cut at its end.
    length = std::min(length, static_cast<size_t>(kSubtitleWidth));
    char* out = lines[line];
    if (used) out[used++] = ' ';
    std::memcpy(out + used, p, length);
    used += length;
    out[used] = 0;
    // Moves past the whole word, so the cut part of an overlong one is dropped and not carried to
    // the next line.
    p = end;
  }
  int32_t count = 0;
  while (count < kSubtitleLines && lines[count][0]) ++count;
  return count;
}
