// Villagers talk: single voiced lines, the conversations built as the hero
// dialog "temp" when the player uses a villager, the villager's liking of
// the player, the voice files of every dialog line, the talk markers, and
// the children's birthdays.
#include <algorithm>
#include <cstdio>
#include <string>

#include "audio/sound_mgr.h"
#include "engine/core/console.h"
#include "engine/core/file_helpers.h"
#include "engine/core/strings.h"
#include "engine/core/text_mgr.h"
#include "people/animals.h"
#include "people/dialog.h"
#include "people/pmgr.h"
#include "people/quests.h"
#include "platform/os/random.h"
#include "player/action.h"
#include "player/items.h"
#include "player/player.h"
#include "player/player_data.h"
#include "ui/menu.h"
#include "ui/panel.h"
#include "world/env.h"

namespace {

constexpr const char* kVoiceFolder = "sfx\\voices\\dialogs\\";
constexpr const char* kEmptyVoice = "sfx\\voices\\dialogs\\empty.wav";
// Used by ActorSay: a villager farther from the player than this stays silent and gets no name
// tag.
constexpr float kSayRange = 150.0f;
constexpr float kSayHeight = 1.5f;
constexpr float kSayHeard = 100.0f;
// The men's ceiling lies below the 0.8 that the marriage topic, the warmest greeting replies and
// the ">AT27" text ask for, so a man never reaches any of them.
constexpr float kManLikingMost = 0.6f, kWomanLikingMost = 1.0f;
// Liking that drops below the first value is put at the second, so a villager's stored liking
// cannot sink without end.
constexpr float kLikingLeast = -0.1f, kLikingAfterFall = 0.1f;
// Compared with fTalkTimer, which UpdateTalkMarker fills with frame time and which goes back to 0
// whenever the villager speaks or the player is busy.
constexpr float kTalkAgainAfter = 2.0f;
constexpr float kQuestGiverPhaseTime = 20.0f;
constexpr float kGiftEvery = 1800.0f;
constexpr int32_t kGiftPrice = 250;
constexpr uint32_t kInfoColour = 0xffffffff;

// The player cannot talk now: driving, asleep, in a timed action or
// pointing with the cursor.
bool PlayerBusy() { return Player.m_bDrive || Player.m_bSleeping || Action.m_bActionRunning || Player.m_bCursorMode; }

// Puts the ">" in front of a bare line key; the calls that use TextMgr directly already write it
// in the key.
std::string Text(const char* key) { return TextMgr.GetText((std::string(">") + key).c_str()); }

// "<prefix><n>" with n drawn from first..last.
std::string RandomKey(const char* prefix, int first, int last) {
  char key[32];
  // Both ends can be drawn, and last must not be less than first. For 6..10 a draw of 13 gives 6 +
  // 13 % 5 = 9, and the two-digit format makes "DL0L09" of it.
  std::snprintf(key, sizeof key, "%s%02d", prefix, first + os::rand() % (last - first + 1));
  return key;
}

// The size comes from the array type, so this takes real char arrays only, not pointers. Longer
// text is cut to leave room for the terminator.
template <size_t N>
void Put(char (&field)[N], const std::string& value) {
  CopyLeft(field, value.c_str(), N - 1);
}

}  // namespace

// --- voices ---

const char* VoiceFileName(const Postac* p, const char* key) {
  // The one buffer is shared by all calls: the next call overwrites the returned name, so use or
  // copy it before asking for another. An empty key gives an empty name, while a key without a
  // recording gives the empty.wav path.
  static char name[512];
  name[0] = 0;
  if (!key || !key[0]) return name;
  std::string base = kVoiceFolder;
  const LanguageRecord& language = TextMgr.m_Languages[std::clamp(TextMgr.m_nCurrentLanguage, 0, ETextMgr::kMaxLanguages - 1)];
  if (language.voiceFolder[0]) base += std::string(language.voiceFolder) + "\\";
  base += key;
  std::string tried;
  const auto found = [&](const std::string& candidate) {
    // Remembers the last name tried, so that the error log can show it, and fills the result only
    // when the file exists.
    tried = candidate;
    if (!FileExists(candidate.c_str())) return false;
    CopyLeft(name, candidate.c_str(), sizeof name - 1);
    return true;
  };
  if (p) {
    const char* sex = p->bWoman ? "F" : "M";
    int32_t voice = p->nVoice;
    if (found(base + sex + std::to_string(voice) + ".wav")) return name;
    // Voices above the base set fall back to a lower number: a woman's 7 becomes 1 (7 - 6), a
    // man's 10 becomes 1 (10 - 9). The reduced number is tried once, then the file without sex and
    // number. Smaller numbers stay as they are, so their first name is simply tried again.
    if (p->bWoman ? voice >= 7 : voice >= 10) voice -= p->bWoman ? 6 : 9;
    if (found(base + sex + std::to_string(voice) + ".wav") || found(base + ".wav")) return name;
    LogErrorf("No base dialog wav file %s", tried.c_str());
  } else {
    if (found(base + ".wav") || found(base + "M7.wav")) return name;
    LogErrorf("No base dialog wav file (no NPC) %s", tried.c_str());
  }
  CopyLeft(name, kEmptyVoice, sizeof name - 1);
  return name;
}

// The running line is stopped and released before the distance check, so a call for a villager out
// of range still silences it. The new sound is kept in pVoice, which UpdateTalkMarker watches to
// hold back the marker while the villager speaks.
void CPMgr::ActorSay(Postac* p, const char* key) {
  if (!p) return;
  if (p->pVoice) {
    SoundMgr.StopSound(p->pVoice);
    SoundMgr.ReleaseSound(p->pVoice);
    p->pVoice = nullptr;
  }
  if (p->fPlayerDistance > kSayRange) return;
  const math::Float3 mouth = p->vPosition + math::Float3{0.0f, kSayHeight, 0.0f};
  p->pVoice = PlaySound3DAt(VoiceFileName(p, key), &mouth, kSayHeard, false, false, true);
  ShowNameTag(Text(key ? key : "").c_str(), p);
}

void CPMgr::SayBusyLine(Postac* p) {
  // "DL3L01" stands twice, so it comes up in half of the draws.
  static constexpr const char* kLines[] = {"DL3L01", "DL3L01", "DL3L02", "DL3L04"};
  p->fTalkTimer = 0.0f;
  ActorSay(p, kLines[os::rand() % 4]);
}

void CPMgr::SayShortLine(Postac* p) {
  static constexpr const char* kLines[] = {"DL3L02", "DL3L03", "DL3L04"};
  p->fTalkTimer = 0.0f;
  ActorSay(p, kLines[os::rand() % 3]);
}

// A null or empty dialog takes the villager's own dialog away. While one is set, StartConversation
// plays it instead of building "temp", and UpdateTalkMarker shows no marker except for a running
// quest.
void CPMgr::SetActorDialog(const char* uniqueName, const char* dialog) {
  Postac* p = FindActor(uniqueName);
  if (!p) {
    Console.PrintStr2("FAILED to find actor to set dialog to: ", uniqueName ? uniqueName : "");
    return;
  }
  CopyLeft(p->szHeroDialog, dialog ? dialog : "", sizeof p->szHeroDialog - 1);
  p->bOffersDialog = p->szHeroDialog[0] ? 1 : 0;
}

// --- liking ---

void CPMgr::AddLiking(const char* uniqueName, float amount) { ChangeLiking(amount, FindActor(uniqueName)); }

// Caps the sum at the sex's ceiling, then lifts a value that fell too low: -0.05 with -0.1 added
// is -0.15, below -0.1, so it becomes 0.1. A result between -0.1 and 0 stays negative. Villagers
// with fixed_liking are left alone and show no info.
void CPMgr::ChangeLiking(float amount, Postac* p) {
  if (!p || (p->pDsc && p->pDsc->fixed_liking)) return;
  p->fLiking = std::min(p->fLiking + amount, p->bWoman ? kWomanLikingMost : kManLikingMost);
  if (p->fLiking < kLikingLeast) p->fLiking = kLikingAfterFall;
  ShowLikingInfo(p, false);
}

float CPMgr::GetLiking(const Postac* p) const {
  if (!p) return 0.0f;
  const bool family = p->bWife || p->bKid1 || p->bKid2;
  const int32_t social = g_PlayerData.socialPoints;
  const float money = g_PlayerData.money;
  float bonus = social < -10 && !family ? -0.2f : 0.0f;
  // The family's liking is kept whole, in the record too (it is saved).
  if (family) const_cast<Postac*>(p)->fLiking = 1.0f;
  // Both social points and money must reach a step. With 200000 points but only 50000 money the
  // first test fails and the second gives 0.12.
  if (social > 100000 && money >= 100000.0f) bonus = 0.18f;
  else if (social >= 50000 && money >= 10000.0f) bonus = 0.12f;
  const float liking = p->fLiking + bonus;
  return p->bWoman ? liking : std::min(liking, kManLikingMost);
}

void CPMgr::ShowLikingInfo(const Postac* p, bool special) {
  if (!p) return;
  const float liking = GetLiking(p);
  // The 0.2 and 0.8 limits are the ones ReplyByLiking uses, so the text agrees with the tone of
  // the villager's greeting. It judges the liking with the bonus, not the stored value.
  const char* key = special ? ">AT28" : liking < 0.2f ? ">AT25" : liking < 0.8f ? ">AT26" : ">AT27";
  char text[256];
  std::snprintf(text, sizeof text, "%s %s", GetName(p), TextMgr.GetText(key));
  AddPanelInfo(text, 1, nullptr, false, 0, kInfoColour);
}

// --- talk markers ---

bool CPMgr::IsQuestRunningFrom(const Postac* p) const {
  // The quest marker goes out once the villager's phase time passes 20, even if the quest still
  // runs.
  if (!p || p->fPhaseTime > kQuestGiverPhaseTime) return false;
  for (const QuestRecord& q : QuestSystem.m_Quests)
    if (q.pCurrentCommand && !q.bFinished && q.szGivenBy[0] && CompareNoCase(q.szGivenBy, p->szUniqueName) == 0)
      return true;
  return false;
}

// Works the three flags out from nothing on every call; StartConversation later acts on them. The
// early returns are in order of priority: a busy player, a voice still playing, a running quest,
// then the ordinary talk.
void CPMgr::UpdateTalkMarker(Postac* p) {
  p->bTalkMarker = p->bGreetingOnly = p->bQuestMarker = 0;
  if (Dialog.IsHeroDialogActive() || Menu.m_bActive || PlayerBusy()) {
    // Keeping the timer at 0 here means that talk becomes possible again only some time after the
    // menu, dialog or action has ended.
    p->fTalkTimer = 0.0f;
    return;
  }
  p->fTalkTimer += m_fFrameTime;
  if (p->pVoice && SoundMgr.IsSoundPlaying(p->pVoice)) return;
  if (IsQuestRunningFrom(p)) {
    p->bTalkMarker = p->bQuestMarker = 1;
    return;
  }
  // A villager with its own dialog gets no marker, but can still be talked to, since
  // StartConversation looks at szHeroDialog before it looks at the marker.
  if (p->szHeroDialog[0] || !p->pDsc || !p->pDsc->talkative) return;
  const bool routine = p->pPhase && p->pPhase->bot;
  if (routine && (p->nPhase == PA_STAND || p->nPhase == PA_AT_HOME)) return;
  p->bTalkMarker = 1;
  // Only a villager who stands turned to the player in its daily routine has the full
  // conversation; in other marked phases it gives a short line. The kids are left out of that
  // limit because their conversation is just the greeting.
  if (routine && p->nPhase == PA_STAND_TO_PLAYER) return;
  if (!p->bKid1 && !p->bKid2) p->bGreetingOnly = 1;
}

// --- conversations ---

void CPMgr::TalkToActor(HOBJECT object) {
  Postac* p = FindNPCByObject(object);
  if (!p) {
    Console.PrintStr2("Cannot find actor to talk to: ", object ? object->szName : "");
    return;
  }
  StartConversation(p);
}

namespace {

// The conversation's lines, added to "temp" in their order.
class ConversationBuilder {
 public:
  // The liking is read once, so the greeting and the topics are chosen from the same value.
  explicit ConversationBuilder(Postac* p) : m_p(p), m_fLiking(PMgr.GetLiking(p)) {}

  void Build() {
    Greeting();
    if (m_p->bKid1 || m_p->bKid2) return;  // the kids answer the greeting, and that is all
    Topics();
    Replies();
  }

 private:
  // Speaker 0 is the player and 1 the villager. A label is the name by which answers and replies
  // jump to the line; an empty one cannot be a target.
  HeroDialogLine* Line(int32_t speaker, const char* label, const std::string& key) {
    HeroDialogLine* line = Dialog.AddTempHeroDialogLine();
    line->nSpeaker = speaker;
    Put(line->szLabel, label);
    Put(line->szKey, key);
    return line;
  }
  HeroDialogLine* Reply(const char* label, const std::string& key, const char* then) {
    HeroDialogLine* line = Line(1, label, key);
    Put(line->szLineGotoLabel, then);
    return line;
  }
  HeroDialogLine* Ending(const char* label, const std::string& key) {
    HeroDialogLine* line = Line(1, label, key);
    line->bEnd = 1;
    return line;
  }
  // Returns the index of the new answer, which callers use to set that answer's flags or suffix in
  // the parallel arrays.
  int Answer(HeroDialogLine* choice, const std::string& key, const char* label) {
    const int a = choice->nAnswers++;
    Put(choice->szAnswers[a], key);
    Put(choice->szGotoLabel[a], label);
    return a;
  }

  void Greeting() {
    const Postac* p = m_p;
    if (p->bWife) Line(0, "", RandomKey("DL0L", 6, 10));
    else if (p->bKid1) Line(0, "", RandomKey("DL0L", 11, 15));
    else if (p->bKid2) Line(0, "", RandomKey("DL0L", 16, 20));
    else Line(0, "", RandomKey("DL0L", 1, 5));
    if (p->bKid1) Line(1, "", RandomKey("DL1L", 41, 45));
    else if (p->bKid2) Line(1, "", RandomKey("DL1L", 46, 50));
    else Line(1, "", ReplyByLiking());
  }

  // The villager's answer to the greeting: one of ten by how it likes the
  // player, some of them by the time of day.
  std::string ReplyByLiking() const {
    const float l = m_fLiking;
    // The draw picks one of ten lines in the group, and a draw inside an hour range is moved to
    // the line for the time of day. With liking 0.5 at 14:00, a draw of 4 lies in 2..4 and becomes
    // 2 + 1 = 3, giving 21 + 3, "DL1L24". The two ranges of a group do not overlap, so the second
    // call cannot move the first one's result.
    int i = os::rand() % 10;
    const float hour = Env.m_fHour;
    const int daytime = hour < 12.0f ? 0 : hour < 18.0f ? 1 : 2;
    const auto byHour = [&](int first) {
      if (i >= first && i <= first + 2) i = first + daytime;
    };
    int group;
    if (l < 0.2f) {
      group = l < 0.0f ? 1 : 11;
      byHour(0);
      byHour(6);
    } else {
      group = l < 0.8f ? 21 : 31;
      byHour(2);
      if (l < 0.8f) byHour(5);
      else byHour(6);
    }
    char key[32];
    std::snprintf(key, sizeof key, "DL1L%02d", group + i);
    return key;
  }

  // Builds the choice that replies return to through the "Loop" label. Every goto label used here
  // needs a line of that name in Replies. At most six answers are added: three always asked
  // topics, a compliment for women, marriage or a gift, and the goodbye.
  void Topics() {
    const Postac* p = m_p;
    const float l = m_fLiking;
    const bool married = g_PlayerData.married;
    HeroDialogLine* loop = Line(0, "Loop", "");
    loop->bChoice = 1;
    if (p->bWife) Answer(loop, "DL0L44", "wifehow");
    else if (p->ConversationPrefs[0] == 0) Answer(loop, "DL0L21", "pogoda");
    else if (p->ConversationPrefs[0] == 1) Answer(loop, "DL0L22", "farmadvice");
    else Answer(loop, "DL0L23", "trade");
    if (p->bWoman)
      Answer(loop, RandomKey("DL0L", 31, 40),
             married && !p->bWife ? "complimentNoWife" : l >= 0.01f ? "complimentOK" : "complimentFAIL");
    const float condition = g_PlayerData.condition;
    // Condition decides which of three subjects is offered: food below 0.3, work from 0.5 up, and
    // the place in between. Job offers and feeding a hungry villager hang on "work", so they come
    // up only at 0.5 or more.
    if (condition < 0.3f)
      Answer(loop, "DL0L24",
             p->fTimers[kGiftTimer] > kGiftEvery && g_PlayerData.socialPoints >= kGiftPrice ? "foodpls" : "foodno");
    else if (condition >= 0.5f)
      Answer(loop, p->bWife ? "DL0L45" : p->bWoman ? "DL0L26" : "DL0L25", "work");
    else
      Answer(loop, "DL0L27", "niceplace");
    if (p->bWife) Answer(loop, Env.m_fHour < 5.0f || Env.m_fHour > 20.0f ? "DL0L47" : "DL0L46",
                         Env.m_fHour < 5.0f || Env.m_fHour > 20.0f ? "wifenight" : "wifeday");
    else if (p->ConversationPrefs[1] == 0) Answer(loop, "DL0L28", "news");
    else if (p->ConversationPrefs[1] == 1) Answer(loop, "DL0L29", "polit");
    else Answer(loop, "DL0L30", "lookwell");
    if (!married) {
      // The gift is offered from 0.4 up to below 0.8, once bGiftToday is clear. From 0.8 marriage
      // takes its place.
      if (l >= 0.8f) Answer(loop, "DL0L48", "marry");
      else if (l >= 0.4f && !p->bGiftToday) loop->bOpenGiftPage[Answer(loop, "DL0L41", "")] = 1;
    }
    static constexpr const char* kGoodbyes[] = {"DL12L12", "DL11L12", "DL00L14", "DL09L24"};
    loop->bEndAfterAnswer[Answer(loop, kGoodbyes[os::rand() % 4], "")] = 1;
  }

  // Adds the reply of every topic, offered or not; those whose label no answer names are just
  // never jumped to. Reply lines go back to a choice, Ending lines close the dialog.
  void Replies() {
    Postac* p = m_p;
    Reply("pogoda", Env.m_fWeather < 0.6f ? "DL2L02" : "DL2L04", "Loop");
    Reply("farmadvice", RandomKey("DL2L", 5, 14), "Loop");
    Line(1, "trade", "DL5L21")->bTrade = 1;
    Ending("complimentNoWife", RandomKey("DL2L", 59, 62))->bGreetingBonus = 1;
    Ending("complimentOK", RandomKey("DL2L", 54, 58))->bGreetingBonus = 1;
    Ending("complimentFAIL", RandomKey("DL2L", 50, 53))->bGreetingBonus = 1;
    Ending("foodpls", "DL2L23")->bPaidGift = 1;
    Ending("foodno", "DL2L24");
    // Food is looked for only when the villager is hungry and the player has some. If it is found,
    // it takes the place of the job offer in this conversation.
    const ItemDef* food = p->bHungry && Player.HasFoodItem() ? Player.TakeBestFoodItem(false) : nullptr;
    static constexpr const char* kOfferKeys[] = {"DL2L16", "DL2L181", "DL2L18", "DL2L19", "DL2L182"};
    // Keeps the index inside the five keys: a stored 7 counts as 4. 0 means no job, so the
    // villager's answer leads back to "Loop" and no "questchoice" line is made.
    const int offer = std::clamp<int>(p->nJobOffered, 0, 4);
    if (food) Reply("work", "DL2L40", "foodchoice");
    else Reply("work", kOfferKeys[offer], offer ? "questchoice" : "Loop");
    Reply("niceplace", RandomKey("DL2L", 25, 28), "Loop");
    Reply("news", RandomKey("DL2L", 29, 33), "Loop");
    Reply("polit", RandomKey("DL2L", 34, 38), "Loop");
    Ending("wifehow", WifeHow());
    Ending("wifenight", "DL2L73");
    Ending("wifeday", "DL2L77");
    Reply("lookwell", "DL2L39", "Loop");
    Ending("marry", "DL2L65")->bWedding = 1;
    if (food) {
      HeroDialogLine* choice = Line(0, "foodchoice", "");
      choice->bChoice = 1;
      const int give = Answer(choice, "DL0L41", "thankyou");
      char suffix[160];
      std::snprintf(suffix, sizeof suffix, "(%s %s).", TextMgr.GetText(">GP29"), food->szTitle);
      Put(choice->szAnswerSuffixes[give], suffix);
      choice->bGiveFood[give] = 1;
      choice->bEndAfterAnswer[Answer(choice, "DL0L42", "")] = 1;
      Ending("thankyou", "DL2L41");
    } else if (offer) {
      HeroDialogLine* choice = Line(0, "questchoice", "");
      choice->bChoice = 1;
      const int take = Answer(choice, "DL02L06", "");
      char suffix[160];
      std::snprintf(suffix, sizeof suffix, "(%s %i %s).", TextMgr.GetText(">GP01"), p->nJobReward,
                    TextMgr.GetText(">MCash"));
      Put(choice->szAnswerSuffixes[take], suffix);
      choice->bStartJobQuest[take] = choice->bEndAfterAnswer[take] = 1;
      choice->bEndAfterAnswer[Answer(choice, "DL02L07", "")] = 1;
    }
  }

  // How the wife is, of five things she may talk about.
  std::string WifeHow() const {
    switch (os::rand() % 5) {
      case 0:
        switch (os::rand() % 3) {
          case 1: return "DL2L76";
          case 2: return "DL2L83";
          default: return !m_p->bWifePregnant ? "DL2L65" : g_PlayerData.children > 0 ? "DL2L68" : "DL2L66";
        }
      case 1: return Animals.m_nHens >= 5 ? "DL2L89" : "DL2L87";
      case 2: return Animals.m_nCows >= 4 ? "DL2L90" : "DL2L88";
      case 3:
        // Two pieces of any one of these foods in the home store are enough; single pieces of
        // different foods do not add up.
        for (const char* food : {"apple", "zucchini", "tomato", "pumpkin", "fish1", "fish2"})
          if (ItemMgr.FindItem(food) && Action.m_HomeFoodStorage.items.Count(food) >= 2) return "DL2L76";
        return "DL2L79";
      default: return g_PlayerData.buildingsCompleted >= 5 ? "DL2L76" : "DL2L75";
    }
  }

  Postac* m_p;
  float m_fLiking;
};

}  // namespace

// The tests go from the strongest reason to the weakest: sleep, a running quest, the villager's
// own dialog, then the marker. Moving the marker test up would lock out villagers with their own
// dialog, who have no marker.
void CPMgr::StartConversation(Postac* p) {
  if (!p || Menu.m_bActive || PlayerBusy() || Dialog.IsHeroDialogActive() || Dialog.IsInDialog(p) ||
      p->fTalkTimer < kTalkAgainAfter)
    return;
  if (p->bWife && p->nPhase == PA_WIFE_SLEEP) {
    Console.Print("Wife sleeps!");
    return;
  }
  if ((p->bKid1 || p->bKid2) && p->nPhase == PA_KID_SLEEP) {
    Console.Print("Kid sleeps!");
    return;
  }
  if (p->bTalkMarker && p->bQuestMarker) {
    SayBusyLine(p);
    return;
  }
  if (p->szHeroDialog[0]) {
    p->fTalkTimer = 0.0f;
    Dialog.StartHeroDialog(p->szHeroDialog, p);
    return;
  }
  if (!p->bTalkMarker) return;
  if (p->bGreetingOnly) {
    SayShortLine(p);
    return;
  }
  p->fTalkTimer = 0.0f;
  // "temp" is shared by all villagers, so it is emptied before the new lines go in and started
  // only when they are all there.
  Dialog.ClearTempHeroDialog();
  ConversationBuilder(p).Build();
  Dialog.StartHeroDialog("temp", p);
}

// --- the children ---

void CPMgr::AgeKids() {
  // The age goes up before the model is synchronized, so the model is matched to the new age. Each
  // child is handled on its own, and a missing one is skipped.
  if (Postac* kid = FindKid1()) {
    ++kid->nKidAge;
    SynchronizeKid1Model();
    PutKid1ToBed(true);
  }
  if (Postac* kid = FindKid2()) {
    ++kid->nKidAge;
    SynchronizeKid2Model();
    PutKid2ToBed(true);
  }
}
