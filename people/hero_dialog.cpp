// The hero dialog: the player's talk with one villager, its answers, the
// scene around it (the player's figure, the camera shots) and its box.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>

#include "audio/sound_mgr.h"
#include "engine/command_mgr.h"
#include "engine/core/console.h"
#include "engine/core/strings.h"
#include "engine/core/text_mgr.h"
#include "engine/engine.h"
#include "engine/input_devices.h"
#include "engine/mouse.h"
#include "engine/object_filters.h"
#include "people/dialog.h"
#include "people/pmgr.h"
#include "people/quests.h"
#include "physics/physics.h"
#include "physics/truck.h"
#include "platform/os/random.h"
#include "player/action.h"
#include "player/action_places.h"
#include "player/items.h"
#include "player/player.h"
#include "player/player_data.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/font.h"
#include "ui/menu.h"
#include "ui/panel.h"

namespace {

constexpr const char* kFigureModel = "prefabs\\models\\hero\\hero.x";
constexpr float kFigureAhead = 2.5f;      // metres in front of the villager
constexpr float kProbeAbove = 1.0f;
// SetUpScene chains two probes from these values: the first runs from 1.0 above the villager's
// height to 0.4 below it, the second from there to 1.8 below.
constexpr float kProbeDrop = 1.4f;
constexpr math::Float3 kFigureHalfExtents{0.3f, 0.9f, 0.3f};
constexpr float kSceneBlend = 0.4f;
constexpr float kHeadHeight = 1.4f;
constexpr float kShotBehind = 2.0f;
constexpr float kShotAside = 1.5f;
constexpr float kShotTurn = 0.15f;
constexpr float kFadeIn = 1.1f;
constexpr float kVehicleFigureDrop = 100.0f;
constexpr float kSkipAfter = 1.5f;   // the use key skips a line after this
constexpr float kShortestLine = 1.0f;
constexpr float kGreetingEvery = 3600.0f;
constexpr int32_t kGreetingPoints = 50;
constexpr float kGreetingLiking = 0.05f;
constexpr int32_t kGiftPrice = 250;
constexpr const char* kGiftItems[] = {"fish12", "pumpkin2", "tomato2", "zucchini2", "apple2"};
// The liking for a food is its fFood times the rate, held between the two limits: 20 gives 0.08,
// anything up to 12.5 gives 0.05 and anything from 30 up gives 0.12.
constexpr float kFoodLikingRate = 0.004f, kFoodLikingLeast = 0.05f, kFoodLikingMost = 0.12f;
constexpr int kTradePage = 40;
constexpr int kSkipCommand = 8, kUseCommand = 18;
constexpr int kFirstNumberKey = 2;  // the key "1"; "0" is the tenth
constexpr int kNumberKeys = 10;
constexpr float kAnswerLeft = 300.0f, kAnswerTop = 540.0f, kAnswerRow = 26.0f, kAnswerWidth = 200.0f;
constexpr float kAnswerRowHit = 0.85f;
constexpr float kAnswerSize = 18.0f, kCursorSize = 32.0f;
constexpr float kSubtitleTop = 620.0f, kSubtitleRow = 26.0f, kSubtitleSize = 18.0f;
constexpr uint32_t kBlack = 0xff000000, kWhite = 0xffffffff;
constexpr double kPi = std::numbers::pi;

// Dialog lines hold bare keys while the text manager is asked with a leading ">", so "DL2L42" is
// looked up as ">DL2L42".
std::string Text(const char* key) { return TextMgr.GetText((std::string(">") + key).c_str()); }

float Sx() { return g_D3DMain.ScaleX; }
float Sy() { return g_D3DMain.ScaleY; }

bool PadActive() { return g_Input.activeDevice >= 0 && g_Input.activeDevice < 4; }

// A random name of the pattern with a number from 1 to `count`.
std::string RandomClip(const char* pattern, int count) {
  // The pattern needs exactly one %d, and the count must be above zero because it is a divisor. A
  // count of 6 gives the numbers 1 to 6.
  char name[64];
  std::snprintf(name, sizeof name, pattern, os::rand() % count + 1);
  return name;
}

// The pointer is taken by reference and nulled, so a second call does nothing. Every change of
// line or end of talk goes through here before the voice pointer is reused.
void ReleaseVoice(SoundRecord*& voice) {
  if (!voice) return;
  SoundMgr.StopSound(voice);
  SoundMgr.ReleaseSound(voice);
  voice = nullptr;
}

// The caller keeps the returned record and has to give it back through ReleaseVoice.
SoundRecord* PlayVoice2D(const char* file) {
  SoundRecord* voice = SoundMgr.NewSound2D(file, true);
  SoundMgr.PlaySound(voice, false);
  return voice;
}

// A vector with no part in the ground plane gives +z here, where FlatUnit gives zero, so the
// figure's facing and the camera offsets still get a unit direction.
math::Float3 Flat(math::Float3 v) {
  v.y = 0.0f;
  const float length = math::Length(v);
  return length > 0.0f ? v * (1.0f / length) : math::Float3{0.0f, 0.0f, 1.0f};
}

math::Float3 Position(HOBJECT o) {
  math::Float3 at;
  Engine.GetObjectPosition(o, &at);
  return at;
}

}  // namespace

// --- starting and stopping ---

void CDialog::StartHeroDialogWith(const char* dialog, const char* villager) {
  // An unknown villager is reported before anything is touched, so a talk already running goes on.
  Postac* p = PMgr.FindActor(villager);
  if (!p) {
    Console.PrintStr2("Cannot find actor to HeroDialog with: ", villager ? villager : "");
    return;
  }
  StartHeroDialog(dialog, p);
}

// Starts a talk in a fixed order: end the old one, save the mouse, find the dialog, leave the
// vehicle, fill the active record, start the first line and then build the scene.
// StartHeroDialogLine needs hActor and pActor, so the record is filled before it is called.
void CDialog::StartHeroDialog(const char* name, Postac* villager) {
  ActiveHeroDialog& h = Hero();
  // A running talk has to end before the angles are saved. Its stop puts the player's own view
  // angles back; saved earlier, they would be the cursor's angles, which ReadAnswerInput holds
  // between 0 and pi.
  if (h.bActive) StopHeroDialog(false);
  h.MouseAngles[0] = Mouse.m_State.yaw;
  h.MouseAngles[1] = Mouse.m_State.pitch;
  h.MouseAngles[2] = Mouse.m_State.wheel;
  HeroDialog* dialog = FindHeroDialog(name);
  if (!dialog) {
    Console.PrintStr3("Hero dialog ", name ? name : "", " NOT found!");
    return;
  }
  // This comes after the dialog has been found, so an unknown dialog name leaves the player at the
  // wheel. The driver's figure is lowered by 100 while the vehicle is still known, before
  // ExitVehicle.
  if (Player.m_bDrive && Player.m_hObject && Player.m_hObject->hTruck && Player.m_hObject->hTruck->hDriver) {
    HOBJECT figure = Player.m_hObject->hTruck->hDriver;
    Engine.SetObjectPosition(figure, Position(figure) - math::Float3{0.0f, kVehicleFigureDrop, 0.0f}, false);
    Player.ExitVehicle(nullptr);
  }
  m_fFade = kFadeIn;
  if (!villager || !villager->hModel) {
    Console.PrintStr2("No actor hero_dialog: ", name);
    return;
  }
  h.hActor = villager->hModel;
  h.pActor = villager;
  h.bFemale = villager->bWoman;
  h.bKid1 = villager->bKid1;
  h.bKid2 = villager->bKid2;
  // The kid flags are tested first because nKidAge counts just for children: a kid of 6 is young,
  // a kid of 7 or an adult is not.
  h.bYoung = (villager->bKid1 || villager->bKid2) && villager->nKidAge < 7;
  h.bActive = true;
  h.pDialog = dialog;
  // No speaker has the number -1, so the first UpdateScene sees a change and takes a shot.
  h.nShotSpeaker = -1;
  // The name is written into the dialog record itself and stays there after the talk, until
  // another villager starts the same dialog.
  CopyLeft(dialog->szActor, villager->szUniqueName, sizeof dialog->szActor - 1);
  if (dialog->lines.empty()) {
    Console.PrintStr3("HeroDialog ", name, " no line!");
    StartHeroDialogLine(nullptr);
    return;
  }
  StartHeroDialogLine(&dialog->lines.front());
  // The first line began without a figure, so its animation call reached just the villager.
  // SetUpScene creates the figure and then plays clips for both.
  if (h.bActive) SetUpScene();
}

// Ends the talk and restores the mouse angles and the villager's clip. The end action fires when
// the talk runs out, reaches an end line or opens the trade or gift page. It does not fire when
// another talk replaces this one, when an answer ends it or when there is no line to show.
void CDialog::StopHeroDialog(bool endAction) {
  ActiveHeroDialog& h = Hero();
  h.bActive = false;
  ReleaseVoice(h.pVoice);
  Mouse.m_State.yaw = h.MouseAngles[0];
  Mouse.m_State.pitch = h.MouseAngles[1];
  Mouse.m_State.wheel = h.MouseAngles[2];
  if (h.hFigure) Engine.DeleteObject(h.hFigure);
  h.hFigure = nullptr;
  m_fFade = 1.0f;
  h.pDialogLine = nullptr;
  // The villager goes back to what its phase played before the talk.
  if (h.pActor && h.pActor->InUse() && h.pActor->hModel == h.hActor && h.pActor->szAnimation[0])
    Engine.SetAnimation(h.hActor, h.pActor->szAnimation, h.pActor->bRestartAnimationLoop, kSceneBlend, 1.0f);
  if (endAction) {
    if (!h.pDialog) Console.Print("FATAL: !m_ActiveHeroDialog.pDialog");
    else if (h.pDialog->szEndAction[0]) Engine.FireObjectAction(h.pDialog->szEndAction);
  }
  // Cleared last, since the end action's name is read from this record just above.
  h.pDialog = nullptr;
}

// Leaves an empty "temp" dialog ready to be filled by AddTempHeroDialogLine. The running talk is
// stopped first because its current line may be one of those about to be deleted.
void CDialog::ClearTempHeroDialog() {
  if (Hero().bActive) StopHeroDialog(false);
  HeroDialog* temp = FindHeroDialog("temp");
  if (!temp) {
    // Called for its side effect of creating the record; the line it adds goes with the clear
    // below.
    AddTempHeroDialogLine();
    temp = FindHeroDialog("temp");
  }
  temp->lines.clear();
}

HeroDialogLine* CDialog::AddTempHeroDialogLine() {
  HeroDialog* temp = FindHeroDialog("temp");
  if (!temp) {
    // The record is held through its own heap pointer, so pointers to other dialogs stay valid
    // when this list grows.
    m_HeroDialogs.push_back(std::make_unique<HeroDialog>());
    temp = m_HeroDialogs.back().get();
    CopyLeft(temp->szName, "temp", sizeof temp->szName - 1);
  }
  return &temp->lines.emplace_back();
}

// --- lines ---

void CDialog::StartHeroDialogLine(HeroDialogLine* line) {
  // Makes a line current, for either speaker: resets the answer state, wraps the subtitle, swaps
  // the voice and restarts the timer. A null line ends the talk without its end action.
  ActiveHeroDialog& h = Hero();
  if (!line) {
    StopHeroDialog(false);
    return;
  }
  // Answers are chosen on a key's release. Without this clear, a number key last recorded as down
  // at an earlier choice and let go since would count as a release on the first frame of the next
  // one.
  std::memset(m_AnswerKeys, 0, sizeof m_AnswerKeys);
  std::memset(m_AnswerKeysBefore, 0, sizeof m_AnswerKeysBefore);
  m_nHoveredAnswer = m_nChosenAnswer = -1;
  h.bAnswerChosen = false;
  h.nSubtitleLines = WrapSubtitle(Text(line->szKey).c_str(), h.szSubtitle);
  ReleaseVoice(h.pVoice);
  Engine.SetSkinMeshTargetValue(h.hActor, 0.0f);
  h.pVoice = PlayVoice2D(VoiceFileName(line->nSpeaker == 1 ? h.pActor : nullptr, line->szKey));
  // Has to be set before PlayLineAnimations, which works out from the current line who is talking.
  h.pDialogLine = line;
  h.fLineTimer = 0.0f;
  PlayLineAnimations(true, true);
  Postac* p = h.pActor;
  if (line->bGreetingBonus && p) {
    // The bonus needs the timer above 3600, but the timer returns to zero on each such line, paid
    // or not. Greeting again too early therefore pushes the next bonus further off.
    if (p->fTimers[kGreetingTimer] > kGreetingEvery) {
      g_PlayerData.socialPoints += kGreetingPoints;
      PMgr.ChangeLiking(kGreetingLiking, p);
    }
    p->fTimers[kGreetingTimer] = 0.0f;
  }
}

// The first line with the label wins, without regard to case. An empty label gives null, so lines
// that have no label are not found by accident. Both callers log a miss and carry on.
HeroDialogLine* CDialog::FindLabel(const char* label) {
  HeroDialog* dialog = Hero().pDialog;
  if (!dialog || !label || !label[0]) return nullptr;
  for (HeroDialogLine& line : dialog->lines)
    if (CompareNoCase(line.szLabel, label) == 0) return &line;
  return nullptr;
}

HeroDialogLine* CDialog::NextLine(const HeroDialogLine* line) {
  HeroDialog* dialog = Hero().pDialog;
  if (!dialog) return nullptr;
  // The line is recognised by its address, not its content. Writing i + 1 < size keeps an empty
  // dialog from wrapping the unsigned size below zero, and the last line gives null, which ends
  // the talk.
  for (size_t i = 0; i + 1 < dialog->lines.size(); ++i)
    if (&dialog->lines[i] == line) return &dialog->lines[i + 1];
  return nullptr;
}

// Ends the talk in favour of the menu page. The partner's inventory is handed over first, with
// exactly one of the trade and gift flags set, and the dialog's end action fires before the page
// opens.
void CDialog::OpenPartnerPage(bool gift) {
  Postac* p = Hero().pActor;
  if (p) Menu.SetTradePartner(&p->Inventory, !gift, gift, p);
  StopHeroDialog(true);
  Menu.On(kTradePage);
}

// Runs one frame of the talk. An open choice waits for input without a time limit. Any other line,
// and a chosen answer, lasts until its voice ends or is skipped, but at least kShortestLine; then
// RunAnswer or FinishHeroLine decides what follows.
void CDialog::UpdateHeroDialog() {
  ActiveHeroDialog& h = Hero();
  HeroDialogLine* line = h.pDialogLine;
  if (!line) {
    StopHeroDialog(false);
    return;
  }
  h.fLineTimer += Engine.m_fFrameTime;
  if (line->bChoice && !h.bAnswerChosen) {
    // A choice without answers could not be left, so the talk ends here.
    if (line->nAnswers == 0) StopHeroDialog(false);
    else ReadAnswerInput();
    return;
  }
  const bool held = CommandMgr.IsCommandActive(kSkipCommand) || Mouse.m_State.buttons[0] ||
                    (CommandMgr.IsCommandActive(kUseCommand) && h.fLineTimer > kSkipAfter);
  // A skip needs a new press, so a button held down does not race through line after line. The use
  // key counts as pressed just after 1.5 on the line's timer: held from the start, it skips at
  // that moment and not before.
  const bool freshSkip = held && !m_bSkipHeld;
  m_bSkipHeld = held;
  if (h.pVoice && SoundMgr.IsSoundPlaying(h.pVoice) && !freshSkip) return;
  // A skip at 0.3 cuts the voice at once, but the line stays current until its timer reaches 1.0.
  // A line whose voice is not playing also ends at 1.0.
  ReleaseVoice(h.pVoice);
  if (h.fLineTimer < kShortestLine) return;
  if (line->bChoice) RunAnswer(m_nChosenAnswer);
  else FinishHeroLine(line);
}

// Applies what a finished line carries. The order sets the precedence: a paid gift is settled
// first and does not end the talk, then come trade, gift page, end, jump and finally the following
// line.
void CDialog::FinishHeroLine(HeroDialogLine* line) {
  ActiveHeroDialog& h = Hero();
  Postac* p = h.pActor;
  if (line->bPaidGift) {
    // The price stops at zero: with 100 points left the gift takes 100, not 250.
    g_PlayerData.socialPoints = std::max(0, g_PlayerData.socialPoints - kGiftPrice);
    Player.m_Inventory.items.Add(kGiftItems[os::rand() % 5], 1);
    char text[256];
    std::snprintf(text, sizeof text, "%s %u.", TextMgr.GetText(">GP28"), static_cast<unsigned>(kGiftPrice));
    AddPanelInfo(text, 1, nullptr, false, 0, kWhite);
    if (p) p->fTimers[kGiftTimer] = 0.0f;
  }
  if (line->bTrade) {
    OpenPartnerPage(false);
    return;
  }
  if (line->bGiftAtEnd) {
    Console.Print("OnEndLineGift handled!");
    OpenPartnerPage(true);
    return;
  }
  if (line->bEnd) {
    // p was taken at the top, and the talk is closed before the ceremony starts.
    StopHeroDialog(true);
    if (line->bWedding) Action.StartAction(g_AWeddingCeremony, p, false);
    return;
  }
  if (line->szLineGotoLabel[0]) {
    // A label that is not found is logged, and the talk goes on with the next line instead of
    // stopping.
    if (HeroDialogLine* target = FindLabel(line->szLineGotoLabel)) {
      StartHeroDialogLine(target);
      return;
    }
    Console.Printf("Not found gotoLabel \"%s\" in dialog %s", line->szLineGotoLabel,
                   h.pDialog ? h.pDialog->szName : "UNKNOWN");
  }
  if (HeroDialogLine* next = NextLine(line)) {
    StartHeroDialogLine(next);
    return;
  }
  Console.Print("End of hero Dialog");
  StopHeroDialog(true);
}

// --- answers ---

void CDialog::ReadAnswerInput() {
  // Turns mouse and number keys into a chosen answer. The mouse's view angles double as the cursor
  // here, which is why StartHeroDialog saves them and StopHeroDialog puts them back.
  ActiveHeroDialog& h = Hero();
  const HeroDialogLine* line = h.pDialogLine;
  MouseState& mouse = Mouse.m_State;
  // The range 0 to pi covers the whole screen, so a yaw of pi/2 is the middle. Clamping the stored
  // angle itself means the cursor leaves the edge as soon as the mouse turns back.
  mouse.yaw = std::clamp(mouse.yaw, 0.0, kPi);
  mouse.pitch = std::clamp(mouse.pitch, 0.0, kPi);
  const float width = static_cast<float>(g_D3DMain.ScreenWidth), height = static_cast<float>(g_D3DMain.ScreenHeight);
  m_fCursorX = std::clamp(static_cast<float>(mouse.yaw / kPi) * width, 0.0f, width);
  m_fCursorY = std::clamp(static_cast<float>(mouse.pitch / kPi) * height, 0.0f, height);
  m_nHoveredAnswer = -1;
  const float left = kAnswerLeft * Sx(), row = kAnswerRow * Sy();
  for (int i = 0; i < line->nAnswers; ++i) {
    // Rows are 26 layout units apart but just 85% of each, 22.1 units, reacts; the gap below
    // belongs to no answer.
    const float top = kAnswerTop * Sy() + static_cast<float>(i) * row;
    if (m_fCursorX >= left && m_fCursorX < left + kAnswerWidth * Sx() && m_fCursorY >= top &&
        m_fCursorY < top + kAnswerRowHit * row)
      m_nHoveredAnswer = i;
  }
  m_bMouseWasDown = m_bMouseDown;
  m_bMouseDown = mouse.buttons[0] != 0;
  std::memcpy(m_AnswerKeysBefore, m_AnswerKeys, sizeof m_AnswerKeys);
  for (int k = 0; k < kNumberKeys; ++k) m_AnswerKeys[k] = CommandMgr.IsKeyDown(kFirstNumberKey + k) ? 1 : 0;

  int chosen = -1;
  // The button's release chooses, with the row under the cursor at that moment, so a press can
  // still be moved off an answer.
  if (m_bMouseWasDown && !m_bMouseDown && m_nHoveredAnswer >= 0) chosen = m_nHoveredAnswer;
  // Key "1" is answer 0. Keys beyond the last answer are ignored, and a key released in the same
  // frame as the mouse button wins over it.
  for (int k = 0; k < kNumberKeys && k < line->nAnswers; ++k)
    if (m_AnswerKeysBefore[k] && !m_AnswerKeys[k]) chosen = k;
  if (chosen < 0) return;

  // The player says the answer; it runs once it has been heard.
  m_nChosenAnswer = chosen;
  // From here the same line counts as the player's speech: UpdateHeroDialog times it, the shot and
  // the clips change speaker, and RunAnswer follows when it ends.
  h.bAnswerChosen = true;
  const std::string said = Text(line->szAnswers[chosen]) + " " + line->szAnswerSuffixes[chosen];
  h.nSubtitleLines = WrapSubtitle(said.c_str(), h.szSubtitle);
  ReleaseVoice(h.pVoice);
  h.pVoice = PlayVoice2D(VoiceFileName(nullptr, line->szAnswers[chosen]));
  h.fLineTimer = 0.0f;
  m_bSkipHeld = true;  // the click that chose is no skip of the answer
  PlayLineAnimations(true, false);
}

// Carries out the chosen answer. Quest changes and the new default dialog come before the gift
// page, which returns early; a jump is tried before the end flag, so an answer with both jumps
// when its label exists.
void CDialog::RunAnswer(int answer) {
  ActiveHeroDialog& h = Hero();
  HeroDialogLine* line = h.pDialogLine;
  Postac* p = h.pActor;
  if (answer < 0 || answer >= line->nAnswers) return;
  const auto startAndSelect = [](const char* quest) {
    QuestSystem.StartQuestByName(quest);
    QuestSystem.SelectQuestByName(quest);
    ShowCurrentQuestBanner();
  };
  if (line->szActivateQuest[answer][0]) QuestSystem.ActivateQuestByName(line->szActivateQuest[answer]);
  if (line->szStartQuest[answer][0]) startAndSelect(line->szStartQuest[answer]);
  if (line->szDefaultDialogActor[answer][0])
    PMgr.SetActorDialog(line->szDefaultDialogActor[answer], line->szDefaultDialog[answer]);
  if (line->bOpenGiftPage[answer]) {
    Console.Print("OnAnswerGift handled!");
    OpenPartnerPage(true);
    return;
  }
  if (line->bStartJobQuest[answer] && p) {
    if (QuestRecord* quest = QuestSystem.FindNpcQuest(p)) {
      // The name is copied before the quest is started, so the later calls and the log line do not
      // read it from the quest's record.
      const std::string name = quest->szName;
      startAndSelect(name.c_str());
      Console.PrintStr3(p->szDisplayName, " starts quest ", name.c_str());
    }
    p->nJobOffered = 0;
  }
  if (line->bGiveFood[answer]) {
    // Without any food to take, the villager stays hungry and neither points nor liking change.
    if (const ItemDef* item = Player.TakeBestFoodItem(true)) {
      // The fraction is dropped: an fFood of 12.6 gives 25 points.
      const int32_t points = static_cast<int32_t>(2.0f * item->fFood);
      g_PlayerData.socialPoints += points;
      char text[256];
      std::snprintf(text, sizeof text, "%s: %s, %s +%u.", TextMgr.GetText(">AT24"), item->szTitle,
                    TextMgr.GetText(">MSP"), static_cast<unsigned>(std::max(points, 0)));
      AddPanelInfo(text, 1, nullptr, false, 0, kWhite);
      if (p) {
        p->bHungry = 0;
        PMgr.ChangeLiking(std::clamp(item->fFood * kFoodLikingRate, kFoodLikingLeast, kFoodLikingMost), p);
      }
    }
  }
  if (line->szGotoLabel[answer][0]) {
    if (HeroDialogLine* target = FindLabel(line->szGotoLabel[answer])) {
      StartHeroDialogLine(target);
      return;
    }
    Console.Printf("FAILED to find gotoLabel \"%s\" in dialog %s", line->szGotoLabel[answer],
                   h.pDialog ? h.pDialog->szName : "UNKNOWN");
  }
  if (line->bEndAfterAnswer[answer]) {
    StopHeroDialog(false);
    return;
  }
  // Neither a jump nor the end: the choice is offered again.
  h.bAnswerChosen = false;
  m_nChosenAnswer = -1;
}

// --- the scene ---

void CDialog::PlayLineAnimations(bool figure, bool villager) {
  ActiveHeroDialog& h = Hero();
  const HeroDialogLine* line = h.pDialogLine;
  // While a choice is open nobody talks and both idle. A chosen answer is the player's speech even
  // when the line belongs to the villager.
  const bool waiting = line && line->bChoice && !h.bAnswerChosen;
  const bool heroTalks = line && !waiting && (line->nSpeaker == 0 || h.bAnswerChosen);
  const bool villagerTalks = line && !waiting && !heroTalks;
  if (figure && h.hFigure)
    Engine.SetAnimation(h.hFigure, RandomClip(heroTalks ? "hero_talking%d" : "hero_idle%d", 6).c_str(), false,
                        kSceneBlend, 1.0f);
  if (!villager || !h.hActor) return;
  std::string clip;
  // Children have just idle clips here, so they play those while talking too.
  if (h.bKid1) clip = RandomClip("child1_idle%d", 5);
  else if (h.bKid2) clip = RandomClip("child2_idle%d", 5);
  else if (villagerTalks) clip = h.bFemale ? RandomClip("woman_talking%d", 3) : RandomClip("talking%d", 6);
  else clip = h.bFemale ? RandomClip("woman_idle%d", 5) : RandomClip("idle%d", 6);
  Engine.SetAnimation(h.hActor, clip.c_str(), false, kSceneBlend, 1.0f);
}

// Places the player's figure in front of the villager, facing it. It relies on pActor being set
// and on a current line, since the clips are picked at the end.
void CDialog::SetUpScene() {
  ActiveHeroDialog& h = Hero();
  Postac* p = h.pActor;
  const math::Float3 up{0.0f, 1.0f, 0.0f};
  math::Float3 at = p->vPosition + Flat(p->vForward) * kFigureAhead;
  // Onto the ground: a short probe down from above the point, then one
  // further below it.
  SegmentHit hit;
  math::Float3 from = at + up * kProbeAbove;
  for (int probe = 0; probe < 2; ++probe) {
    const math::Float3 to = from - up * kProbeDrop;
    // The villager's own model is filtered out so that the probe cannot land on it. If both probes
    // miss, the point keeps the villager's height.
    if (TestSegment(from, to, FilterNotSelf, h.hActor, &hit)) {
      at = hit.point;
      break;
    }
    from = to;
  }
  h.vFigurePosition = at;
  h.FigureOrientation = Orientation::LookAlong(Flat(p->vPosition - at));
  h.hFigure = Engine.CreateObject(OBJ_SKINNED, kFigureModel, FLAG_VISIBLE, 0, &h.vFigurePosition, nullptr,
                                  &h.FigureOrientation);
  if (h.hFigure) Physics.AddSkinMeshBoxBody(h.hFigure, kFigureHalfExtents);
  PlayLineAnimations(true, true);
}

void CDialog::UpdateScene() {
  ActiveHeroDialog& h = Hero();
  // The people manager passes the partner by while the scene runs: its
  // model moves and dresses here.
  if (h.pActor && h.pActor->InUse() && h.pActor->hModel == h.hActor) {
    PMgr.AnimateModel(h.pActor, true);
    PMgr.UpdateAppearance(h.pActor);
  }
  if (h.hFigure && Engine.IsAnimationFinished(h.hFigure)) PlayLineAnimations(true, false);
  if (h.hActor && Engine.IsAnimationFinished(h.hActor)) PlayLineAnimations(false, true);
  const HeroDialogLine* line = h.pDialogLine;
  const int32_t speaker = line && (line->nSpeaker == 1 && !h.bAnswerChosen) ? 1 : 0;
  // A shot is taken on a change of speaker, not every frame: TakeShot picks its side at random,
  // and the camera would jump back and forth.
  if (speaker != h.nShotSpeaker) TakeShot(speaker);
  // The shot holds the camera: the player's free look would turn it back
  // to his own view every frame.
  Camera.SetPosition(h.vCameraPosition);
  Camera.SetTransform(h.CameraOrientation);
}

void CDialog::TakeShot(int32_t speaker) {
  ActiveHeroDialog& h = Hero();
  h.nShotSpeaker = speaker;
  const math::Float3 up{0.0f, 1.0f, 0.0f};
  const math::Float3 figureHead = h.vFigurePosition + up * kHeadHeight;
  const math::Float3 villagerHead = (h.pActor ? h.pActor->vPosition : Position(h.hActor)) + up * kHeadHeight;
  const math::Float3 speakerHead = speaker == 1 ? villagerHead : figureHead;
  const math::Float3 listenerHead = speaker == 1 ? figureHead : villagerHead;
  // Points from the listener to the speaker, so adding it to the speaker's head puts the camera
  // behind the speaker, looking over a shoulder at the listener.
  const math::Float3 along = Flat(speakerHead - listenerHead);
  const math::Float3 aside = math::Cross(up, along);  // the right of a view along `along`
  const float side = os::rand() % 2 ? 1.0f : -1.0f;
  h.vCameraPosition = speakerHead + along * kShotBehind + aside * (kShotAside * side);
  Orientation view = Orientation::LookAlong(math::Normalize(listenerHead - h.vCameraPosition));
  // Swings the view towards the camera's own side, which moves the listener off the middle of the
  // picture. The two vectors are not at right angles, so the sum has to be normalised again.
  const math::Float3 turned = view.forward * std::cos(kShotTurn) + aside * (std::sin(kShotTurn) * side);
  h.CameraOrientation = Orientation::LookAlong(math::Normalize(turned));
  Camera.SetPosition(h.vCameraPosition);
  Camera.SetTransform(h.CameraOrientation);
  Camera.UpdateProjection();
}

// --- drawing ---

void CDialog::Render() {
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  const bool hero = IsHeroDialogActive();
  // Outside a hero dialog just the player's own subtitle may be drawn.
  if (!context || (!hero && !m_nPlayerSubtitleLines)) return;
  ERect::Begin2D();
  if (!hero) {
    RenderSubtitle(m_szPlayerSubtitle, m_nPlayerSubtitleLines);
    ERect::End2D();
    return;
  }
  const ActiveHeroDialog& h = Hero();
  const HeroDialogLine* line = h.pDialogLine;
  if (line && line->bChoice && !h.bAnswerChosen) RenderAnswerBox();
  else if (h.pVoice && SoundMgr.IsSoundPlaying(h.pVoice)) RenderSubtitle(h.szSubtitle, h.nSubtitleLines);
  // The fade becomes the alpha of a black rectangle over the whole screen: 0.5 gives 127, shifted
  // into the top byte. It is drawn last to cover the subtitle and the answers.
  const uint32_t opacity = static_cast<uint32_t>(std::clamp(m_fFade, 0.0f, 1.0f) * 255.0f);
  if (opacity)
    DrawPanelRect(0.0f, 0.0f, static_cast<float>(g_D3DMain.ScreenWidth), static_cast<float>(g_D3DMain.ScreenHeight),
                  opacity << 24);
  m_fFade = std::max(0.0f, m_fFade - Engine.m_fFrameTime);
  ERect::End2D();
}

void CDialog::RenderAnswerBox() {
  const HeroDialogLine* line = Hero().pDialogLine;
  const float left = kAnswerLeft * Sx(), top = kAnswerTop * Sy(), row = kAnswerRow * Sy();
  // The frame starts at 200 layout units and grows to the widest answer. All texts are therefore
  // built and measured before anything is drawn.
  float right = left + kAnswerWidth * Sx();
  char texts[kMaxAnswers][256];
  for (int i = 0; i < line->nAnswers; ++i) {
    const std::string answer = Text(line->szAnswers[i]);
    if (PadActive())
      std::snprintf(texts[i], sizeof texts[i], "%s %s", answer.c_str(), line->szAnswerSuffixes[i]);
    else
      std::snprintf(texts[i], sizeof texts[i], "%u.  %s %s", static_cast<unsigned>(i + 1), answer.c_str(),
                    line->szAnswerSuffixes[i]);
    right = std::max(right, left + Font.MeasureText(kAnswerSize, texts[i], 4));
  }
  DrawPanelFrame(left, top, right, top + static_cast<float>(line->nAnswers) * row);
  for (int i = 0; i < line->nAnswers; ++i) {
    const bool lit = i == m_nHoveredAnswer || m_AnswerKeys[i];
    const float y = top + static_cast<float>(i) * row;
    Font.DrawText(texts[i], kBlack, kAnswerSize, 4, false, false, left + 2.0f * Sx(), y + 2.0f * Sy());
    Font.DrawText(texts[i], lit ? Menu.m_nHighlightColor : kWhite, kAnswerSize, 4, false, false, left, y);
  }
  // Both sides use the vertical scale, which keeps the cursor square on any screen shape.
  const float side = kCursorSize * Sy();
  DrawPanelRect(m_fCursorX, m_fCursorY, m_fCursorX + side, m_fCursorY + side, kWhite, &m_Cursor);
}

void CDialog::RenderSubtitle(const char (*lines)[kSubtitleWidth + 1], int32_t count) {
  const float x = 512.0f * Sx();
  for (int32_t i = 0; i < count; ++i) {
    // The first row is at 620 layout units and the second at 646. Each text is drawn twice, black
    // and shifted by 2 units first, as a shadow.
    const float y = (kSubtitleTop + kSubtitleRow * static_cast<float>(i)) * Sy();
    Font.DrawText(lines[i], kBlack, kSubtitleSize, 4, true, false, x + 2.0f * Sx(), y + 2.0f * Sy());
    Font.DrawText(lines[i], kWhite, kSubtitleSize, 4, true, false, x, y);
  }
}
