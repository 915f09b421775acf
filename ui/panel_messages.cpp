// The HUD's messages: the queue of seven shown one after another in the box
// at the top left, the numbered warnings with their 30-second repeat rule,
// the quest messages and banner, and the log lines under the condition bar.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "audio/sound_mgr.h"
#include "engine/command_mgr.h"
#include "engine/core/console.h"
#include "engine/core/strings.h"
#include "engine/core/text_mgr.h"
#include "people/quests.h"
#include "ui/panel.h"
#include "ui/panel_layout.h"

namespace {

// A message's time grows with its wrapped lines; AddPanelInfo adds kBlankSeconds on top.
constexpr float kSecondsPerLine = 5.0f;
// The last second of an entry's time, in which it still holds the queue's front but isn't drawn,
// so that two messages are parted by a gap.
constexpr float kBlankSeconds = 1.0f;
constexpr float kWarningRepeatSeconds = 30.0f;
constexpr float kBannerSeconds = 5.0f;
constexpr int kMapCommand = 17;

// The text keys of the warning codes 0..30 (null: nothing is shown).
constexpr const char* kWarningKeys[] = {
    ">WG02", ">WG03", ">WG04", ">WG05", ">WG06", ">WG07", ">WG08", ">WG09", ">WG10", ">WG11", ">WG12",
    nullptr, ">WG13", ">WG14", ">WG15", ">WG16", ">WG17", ">WG18", ">WG20", ">WG21", ">WG22", ">WG28",
    ">WG29", nullptr, nullptr, ">WG23", ">WG24", ">WG25", ">WG19", ">WG26", ">WG27"};
// The code is the table's index, so a new code needs its entry here, nullptr for a silent one. A
// count that differs from kPanelWarningCodes would let PanelWarningKey read past the table's end.
static_assert(std::size(kWarningKeys) == kPanelWarningCodes);

std::string Text(const char* key) { return TextMgr.GetText(key); }

// The message box's layout, in units.
constexpr float kBoxLeft = 36.0f, kBoxTop = 40.0f, kBoxWidth = 620.0f;
constexpr float kLineStep = 20.0f;
constexpr float kIconIndent = 80.0f;
constexpr float kBannerShiftPixels = 60.0f;

// The frame follows the length of the key's name: up to one character takes the square 26-unit
// picture, a longer name the 72-unit one. The label's place follows from that width.
void DrawKeyPrompt(float x, float y) {
  CPanel& p = Panel;
  const char* key = CommandMgr.GetKeyName(CommandMgr.GetBinding(kMapCommand));
  const bool single = std::strlen(key) <= 1;
  const float width = PanelUnits(single ? 26.0f : 72.0f), height = PanelUnits(24.0f);
  DrawPanelRect(x, y, x + width, y + height, kHudWhite, &p.m_KeyFrames[single ? 0 : 1]);
  DrawPanelText(key, x + width * 0.5f, y + PanelUnits(3.0f), 16.0f, kHudYellow, kHudShadow, PanelAlign::Centre);
  DrawPanelText(TextMgr.GetText(">GP13"), x + width + PanelUnits(8.0f), y + PanelUnits(2.0f), 18.0f, kHudWhite,
                kHudShadow);
}

// The framed square an item's icon stands in, its top-left corner given.
void DrawIconSquare(float x, float y, float side, int32_t item) {
  // The icon keeps a 3-unit border on each side: a 70-unit square holds a 64-unit icon.
  const float inset = PanelUnits(3.0f);
  DrawPanelRect(x, y, x + side, y + side, kHudShadow);
  DrawPanelItemIcon(x + inset, y + inset, x + side - inset, y + side - inset, kHudWhite, item);
}

void DrawPanelInfo(const PanelInfo& info) {
  // An item's icon reaches 76 units down (6 + 70). One line of text would give a box of (1 + 2) x
  // 20 + 10 = 70 units, so the height counts at least two lines, which makes 90.
  const int lines = info.nItem ? std::max(info.nLines, 2) : info.nLines;
  const float x1 = PanelUnits(kBoxLeft);
  float y1 = PanelUnits(kBoxTop + Panel.m_fHintBoxHeight);
  // The quest banner covers 8 to 64 units from the top and this box starts at 40, so it moves down
  // while the banner's timer runs. y1 is in pixels by now, and so is the shift.
  if (Panel.m_fQuestBannerTimer > 0.0f) y1 += kBannerShiftPixels;
  const float height = (lines + 2) * kLineStep + 10.0f + (info.bKeyPrompt ? 32.0f : 0.0f);
  DrawPanelBoxBackground(x1, y1, x1 + PanelUnits(kBoxWidth), y1 + PanelUnits(height));
  float textLeft = x1 + PanelUnits(20.0f);
  if (info.nItem) {
    DrawIconSquare(x1 + PanelUnits(6.0f), y1 + PanelUnits(6.0f), PanelUnits(70.0f), info.nItem);
    textLeft += PanelUnits(kIconIndent);
  }
  DrawPanelText(info.szTitle, textLeft, y1 + PanelUnits(6.0f), 24.0f, info.dwColour, kHudShadow, PanelAlign::Left, 5);
  float y = y1 + PanelUnits(36.0f);
  for (int i = 0; i < info.nLines; ++i, y += PanelUnits(kLineStep))
    DrawPanelText(info.szLines[i], textLeft, y, 18.0f, kHudWhite, kHudShadow);
  // After the loop y stands one step below the last text line. The prompt's 24 units and this gap
  // of 4 fit in the 32 units added to the height above.
  if (info.bKeyPrompt) DrawKeyPrompt(textLeft, y + PanelUnits(4.0f));
}

// Plays the message sound now on the main thread; a worker's waits for the
// main thread's next UpdatePanel.
void PlayInfoSound() {
  if (std::this_thread::get_id() == Panel.m_MainThread)
    PlaySound2DOnce(kPanelInfoSound);
  else
    Panel.m_bInfoSoundPending = true;
}

// The item a quest's messages and banner show: its award item.
int32_t QuestItem(const QuestRecord* quest) { return static_cast<int32_t>(HashName(quest->szAward)); }

std::string QuestTitle(const char* key, const QuestRecord* quest) { return Text(key) + " " + quest->szTitle; }

// The text is passed as literal because the callers have already looked it up or built it.
void ShowQuestInfo(const char* titleKey, const QuestRecord* quest, const std::string& text) {
  if (!quest) return;
  AddPanelInfo(text.c_str(), 1, QuestTitle(titleKey, quest).c_str(), true, QuestItem(quest), kHudYellow);
}

// The rewards in words: "a", "a and b", "a, b and c".
std::string JoinRewards(const std::vector<std::string>& rewards) {
  const std::string andWord = " " + Text(">MAnd") + " ";
  std::string out;
  for (size_t i = 0; i < rewards.size(); ++i) {
    if (i > 0) out += i + 1 == rewards.size() ? andWord : ", ";
    out += rewards[i];
  }
  return out;
}

}  // namespace

// A code out of range gives null, just as a silent code does, so callers need only the one test.
const char* PanelWarningKey(PanelWarningCode code) {
  if (code < 0 || code >= kPanelWarningCodes) return nullptr;
  return kWarningKeys[code];
}

// With `literal` zero, text is a key without its ">": "ABC" is looked up as ">ABC". Without a
// title the heading is the ">MInfo" text. Null or empty text is ignored.
void AddPanelInfo(const char* text, int literal, const char* title, bool keyPrompt, int32_t item, uint32_t colour) {
  if (!text || !*text) return;
  const std::string body = literal ? text : Text((std::string(">") + text).c_str());
  const std::string heading = title ? title : Text(">MInfo");
  CPanel& p = Panel;
  // The decisions are carried out of the locked block in these flags, so the sound and the console
  // line come after the lock is released.
  bool sound = false, full = false;
  {
    std::lock_guard lock(p.m_InfoLock);
    // Only a titled message that enters an empty queue sounds here. One that has to wait is
    // sounded by RenderPanelMessages when it reaches the front.
    sound = p.m_nInfos == 0 && title;
    full = p.m_nInfos == MAX_PANEL_INFO;
    if (!full) {
      // The entry is filled in place in the first free slot. It counts as queued only once
      // m_nInfos is raised, so the early return below leaves the queue as it was.
      PanelInfo& entry = p.m_Infos[p.m_nInfos];
      entry = PanelInfo{};
      entry.nLines = WrapText(body.c_str(), &entry.szLines[0][0], PanelInfo::kLineLength, PanelInfo::kLines);
      CopyLeft(entry.szTitle, heading.c_str(), sizeof entry.szTitle - 1);
      for (int i = 0; i + 1 < p.m_nInfos; ++i)
        if (std::strcmp(entry.szLines[0], p.m_Infos[i].szLines[0]) == 0) return;
      entry.bKeyPrompt = keyPrompt;
      entry.nItem = item;
      entry.dwColour = colour;
      // Two lines give 2 x 5 + 1 = 11 seconds: 10 on screen and 1 blank.
      entry.fTime = entry.nLines * kSecondsPerLine + kBlankSeconds;
      ++p.m_nInfos;
    }
  }
  if (sound) PlayInfoSound();
  if (full) Console.Print("MAX_PANEL_INFO EXCEEDED!");
}

void ShowPanelWarning(PanelWarningCode code) {
  CPanel& p = Panel;
  {
    // AddPanelInfo takes m_InfoLock itself, so this scope has to end before the call below.
    std::lock_guard lock(p.m_InfoLock);
    // Only the latest code is held back. The sequence A, B, A within 30 seconds shows all three,
    // since B replaces A as the last warning.
    if (code == p.m_nLastWarning && p.m_fWarningTimer > 0.0f) return;
    // Recorded before the key is looked up, so a silent code also replaces the last warning and
    // restarts the timer.
    p.m_nLastWarning = code;
    p.m_fWarningTimer = kWarningRepeatSeconds;
  }
  const char* key = PanelWarningKey(code);
  if (!key) return;
  AddPanelInfo(TextMgr.GetText(key), 1, Text(">M20").c_str(), false, 0, kHudWhite);
}

void ShowQuestActivatedInfo(const QuestRecord* quest) {
  if (quest) ShowQuestInfo(">GP09", quest, quest->szObjective);
}

void ShowQuestObjectiveInfo(const QuestRecord* quest) {
  if (quest) ShowQuestInfo(">GP10", quest, quest->szObjective);
}

// The text lists the item, the cash and the social award, leaving out those that are not set; with
// none of them it falls back to the objective.
void ShowQuestFinishedInfo(const QuestRecord* quest) {
  if (!quest) return;
  std::vector<std::string> rewards;
  if (quest->szAward[0]) rewards.push_back(Text((std::string(">") + quest->szAward).c_str()));
  char amount[320];
  if (quest->iCashAward) {
    std::snprintf(amount, sizeof amount, "%i %s", quest->iCashAward, TextMgr.GetText(">MCash"));
    // The string copies the buffer, which the next award can then reuse.
    rewards.emplace_back(amount);
  }
  if (quest->iSocialAward) {
    std::snprintf(amount, sizeof amount, "%i %s", quest->iSocialAward, TextMgr.GetText(">MSP"));
    rewards.emplace_back(amount);
  }
  const std::string text = rewards.empty() ? std::string(quest->szObjective)
                                           : Text(">GP02") + ": " + JoinRewards(rewards) + ".";
  ShowQuestInfo(">GP11", quest, text);
}

// Only the time is set. RenderQuestBanner reads the selected quest each frame, so the banner
// follows a change of selection.
void ShowCurrentQuestBanner() { Panel.m_fQuestBannerTimer = kBannerSeconds; }

void AddPanelLogLine(const char* text) {
  if (!text) return;
  auto& log = Panel.m_szLog;
  // Row 0 is the newest line. Every row moves down by one and the last is lost; the ranges
  // overlap, which memmove allows and memcpy doesn't.
  std::memmove(log[1], log[0], sizeof log - sizeof log[0]);
  CopyLeft(log[0], text, sizeof log[0] - 1);
}

void RenderPanelMessages() {
  CPanel& p = Panel;
  // A copy, so that the drawing runs without the lock while other threads may add messages.
  PanelInfo shown;
  bool next = false;
  {
    std::lock_guard lock(p.m_InfoLock);
    if (p.m_nInfos <= 0) return;
    PanelInfo& first = p.m_Infos[0];
    // Only the front entry's time runs down; the waiting ones keep theirs in full.
    first.fTime -= p.m_fFrameTime;
    shown = first;
    if (first.fTime <= 0.0f) {
      --p.m_nInfos;
      // The count is already lowered: with three queued it is now 2, and entries 1 and 2 move to 0
      // and 1.
      std::move(&p.m_Infos[1], &p.m_Infos[p.m_nInfos + 1], &p.m_Infos[0]);
      next = p.m_nInfos > 0;
    }
  }
  if (next) PlaySound2DOnce(kPanelInfoSound);
  if (shown.fTime > kBlankSeconds) DrawPanelInfo(shown);
}

void RenderQuestBanner() {
  CPanel& p = Panel;
  if (p.m_fQuestBannerTimer <= 0.0f) return;
  // The time runs even with no quest selected, so the banner's request lapses instead of waiting
  // for one.
  p.m_fQuestBannerTimer -= p.m_fFrameTime;
  const QuestRecord* quest = QuestSystem.m_pSelectedQuest;
  if (!quest) return;
  const float x1 = PanelUnits(kBoxLeft), y1 = PanelUnits(8.0f);
  DrawPanelBoxBackground(x1, y1, x1 + PanelUnits(460.0f), y1 + PanelUnits(56.0f));
  DrawIconSquare(x1 + PanelUnits(4.0f), y1 + PanelUnits(4.0f), PanelUnits(48.0f), QuestItem(quest));
  const float textLeft = x1 + PanelUnits(64.0f);
  DrawPanelText(quest->szTitle, textLeft, y1 + PanelUnits(2.0f), 24.0f, kHudYellow, kHudShadow, PanelAlign::Left, 5);
  DrawPanelText(TextMgr.GetText(">GP05"), textLeft, y1 + PanelUnits(36.0f), 18.0f, kHudWhite, kHudShadow);
}
