#pragma once
// Spoken scenes. A dialog is a scripted exchange of up to three villagers
// among themselves (3D voices, subtitles above their heads); ten run at
// once. A hero dialog is the player's own talk with one villager: the game
// stands still, the camera cuts between the player's figure and the
// villager, and choice lines offer answers that start quests, jump to
// labels, open the trade or gift page or end the talk. Both kinds are read
// from the text files of "scripts\dialogs" at world entry.
//
// The bodies: the scripts and the villagers' dialogs in people/dialog.cpp,
// the hero dialog, its scene and its box in people/hero_dialog.cpp. Main
// thread only.
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "engine/core/orientation.h"
#include "engine/object.h"
#include "platform/math/vector.h"
#include "render/rect.h"

struct Postac;
struct SoundRecord;

constexpr int MAX_ACTIVE_DIALOGS = 10;
constexpr int kMaxAnswers = 8;
constexpr int kSubtitleLines = 10;
constexpr int kSubtitleWidth = 59;  // characters a subtitle line holds

struct DialogLine {
  char szKey[64] = {};  // the text key without ">"
  int32_t nIndex = 0;   // in its dialog, file order from 0
  int32_t nActor = 0;   // 0..2, as the file gives it
  int32_t nSpeaker = 0;  // chosen when the line runs
};

// One "Dialog" block of a script (the global object takes the plain name).
struct DialogDef {
  char szName[64] = {};
  std::vector<DialogLine> lines;  // file order
  uint8_t bRandom = 0, bNoSubtitle = 0, bHeroSubtitle = 0;
  char szEndPhase[3][64] = {};  // per actor, set when the dialog ends
  char szEndAction[64] = {};
  float fVolume = 1.0f;  // stored only
  float fRange = 80.0f;  // metres
};

// One line or choice of a hero dialog.
struct HeroDialogLine {
  char szLabel[64] = {};
  char szKey[128] = {};
  int32_t nSpeaker = 0;  // 0 the player, 1 the villager
  uint8_t bChoice = 0;
  char szAnswers[kMaxAnswers][64] = {};
  char szAnswerSuffixes[kMaxAnswers][64] = {};  // shown after the answer's text
  char szStartQuest[kMaxAnswers][64] = {};
  char szActivateQuest[kMaxAnswers][64] = {};
  char szGotoLabel[kMaxAnswers][64] = {};
  char szDefaultDialogActor[kMaxAnswers][64] = {};
  char szDefaultDialog[kMaxAnswers][64] = {};
  uint8_t bEndAfterAnswer[kMaxAnswers] = {};
  uint8_t bGiveFood[kMaxAnswers] = {};
  uint8_t bStartJobQuest[kMaxAnswers] = {};
  uint8_t bOpenGiftPage[kMaxAnswers] = {};
  int32_t nAnswers = 0;
  char szLineGotoLabel[64] = {};
  uint8_t bTrade = 0;
  uint8_t bGiftAtEnd = 0;
  uint8_t bEnd = 0;
  uint8_t bWedding = 0;  // with bEnd: the wedding ceremony with the villager
  uint8_t bGreetingBonus = 0;
  uint8_t bPaidGift = 0;  // the player pays 250 social points for a food item
};

struct HeroDialog {
  char szName[64] = {};
  char szActor[64] = {};  // the villager it last ran with
  std::deque<HeroDialogLine> lines;  // file order; references stay valid as lines are added
  char szEndAction[64] = {};
};

struct ActiveDialog {
  bool bUsed = false;
  DialogDef* pDialog = nullptr;
  const DialogLine* pDialogLine = nullptr;
  Postac* pActors[3] = {};
  SoundRecord* pVoice = nullptr;
  float fPauseTimer = 0.0f;
  float fLineTimer = 0.0f;
  // What the speaker played before its line, and whether it plays it again.
  char szSpeakerAnimation[64] = {};
  bool bSpeakerBack = false;
};

struct ActiveHeroDialog {
  bool bActive = false;
  HeroDialog* pDialog = nullptr;
  HeroDialogLine* pDialogLine = nullptr;
  SoundRecord* pVoice = nullptr;
  HOBJECT hActor = nullptr;
  bool bFemale = false, bKid1 = false, bKid2 = false, bYoung = false;
  Postac* pActor = nullptr;
  HOBJECT hFigure = nullptr;  // the player's figure in the scene
  math::Float3 vFigurePosition;
  Orientation FigureOrientation;
  math::Float3 vCameraPosition;
  Orientation CameraOrientation;
  int32_t nShotSpeaker = -1;  // the speaker of the last shot
  char szSubtitle[kSubtitleLines][kSubtitleWidth + 1] = {};
  int32_t nSubtitleLines = 0;
  float fLineTimer = 0.0f;
  bool bAnswerChosen = false;
  double MouseAngles[3] = {};
};

class CDialog {
 public:
  // --- the engine's hooks ---
  void OnEnterWorld();
  // Stops every scene without its end effects and forgets the scripts.
  void OnLeaveWorld();
  // The villagers' dialogs, then the running hero dialog and its scene.
  void Update();
  // The hero dialog's box, subtitles and fade.
  void Render();

  // --- the scripts ---
  void LoadDialogs();
  void LoadHeroDialog();
  // By name without regard to case, newest first; null when missing.
  DialogDef* FindDialog(const char* name);
  HeroDialog* FindHeroDialog(const char* name);

  // --- the villagers' dialogs (slots) ---
  // The slot index, or -1 when it does not start.
  int StartDialog(const char* name, Postac* actor0, Postac* actor1, Postac* actor2);
  void StartDialogLine(int slot, const DialogLine* line);
  void UpdateDialog(int slot);
  void StopDialog(int slot, bool endEffects);
  // Every slot the villager speaks in stops, without its end effects.
  void StopActorDialogs(Postac* p);
  bool IsInDialog(const Postac* p) const;
  bool HasFreeSlot() const;

  // --- the hero dialog ---
  // True exactly while a hero dialog runs; input, camera, HUD and villagers
  // hold their own work meanwhile.
  bool IsHeroDialogActive() const { return m_ActiveHeroDialog.bActive && m_ActiveHeroDialog.pDialog; }
  bool IsHeroDialogActor(HOBJECT object) const {
    return IsHeroDialogActive() && object && object == m_ActiveHeroDialog.hActor;
  }
  // With the villager of that unique name ("Cannot find actor to
  // HeroDialog with: " when there is none).
  void StartHeroDialogWith(const char* dialog, const char* villager);
  void StartHeroDialog(const char* dialog, Postac* villager);
  void StartHeroDialogLine(HeroDialogLine* line);
  void UpdateHeroDialog();
  void StopHeroDialog(bool endAction);
  // The reserved hero dialog "temp" that conversations are built in: the
  // first stops a running hero dialog and empties it, the second adds a
  // zero-filled line (creating "temp" when missing).
  void ClearTempHeroDialog();
  HeroDialogLine* AddTempHeroDialogLine();

  std::vector<std::unique_ptr<DialogDef>> m_Dialogs;  // file order; lookups go newest first
  std::vector<std::unique_ptr<HeroDialog>> m_HeroDialogs;
  ActiveDialog m_ActiveDialogs[MAX_ACTIVE_DIALOGS];
  ActiveHeroDialog m_ActiveHeroDialog;
  ERect m_Cursor;
  float m_fCursorX = 0.0f, m_fCursorY = 0.0f;
  bool m_bMouseDown = false, m_bMouseWasDown = false;
  uint8_t m_AnswerKeys[10] = {}, m_AnswerKeysBefore[10] = {};
  int32_t m_nHoveredAnswer = -1;
  int32_t m_nChosenAnswer = -1;
  bool m_bSkipHeld = false;  // a skip input was held last frame
  float m_fFade = 0.0f;  // the black over the scene
  // A dialog line shown as the player's subtitle (hero_subtitle), while
  // its voice plays or for its first seconds.
  char m_szPlayerSubtitle[kSubtitleLines][kSubtitleWidth + 1] = {};
  int32_t m_nPlayerSubtitleLines = 0;
  float m_fPlayerSubtitleTime = 0.0f;
  SoundRecord* m_pPlayerSubtitleVoice = nullptr;

 private:
  // The slot emptied and its voice released; its speakers are left as they are.
  void FreeSlot(int slot);
  ActiveHeroDialog& Hero() { return m_ActiveHeroDialog; }
  void SetUpScene();
  void UpdateScene();
  // A new camera shot from behind the speaker onto the listener.
  void TakeShot(int32_t speaker);
  void PlayLineAnimations(bool figure, bool villager);
  void ReadAnswerInput();
  void RunAnswer(int answer);
  // Follows the line's jump and flags once it has been heard.
  void FinishHeroLine(HeroDialogLine* line);
  HeroDialogLine* FindLabel(const char* label);
  HeroDialogLine* NextLine(const HeroDialogLine* line);
  void OpenPartnerPage(bool gift);
  void RenderAnswerBox();
  void RenderSubtitle(const char (*lines)[kSubtitleWidth + 1], int32_t count);
};

extern CDialog Dialog;

// Starts the named dialog between the villagers (the second and third may
// be null); the slot index or -1.
int StartDialog(const char* name, Postac* actor0, Postac* actor1, Postac* actor2);

// The text wrapped at blanks into at most kSubtitleLines lines of
// kSubtitleWidth characters; a longer word is cut at the line's end. The
// number of lines.
int32_t WrapSubtitle(const char* text, char (*lines)[kSubtitleWidth + 1]);
