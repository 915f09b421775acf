#pragma once
// The in-game HUD, one global object `Panel`: its rectangles and the
// frame-rate graph's line buffer (from world entry to `ReleasePanel`), the
// screen fades, the input-device icon, the message queue and the warnings,
// the status boxes' timers and the order of the HUD pass. Layout is in the
// 1024 x 768 virtual screen: a size or offset of n units is n x ScaleY
// pixels, horizontal positions are x x ScaleX (from the right edge: the edge
// in ScaleX, the offset in ScaleY).
//
// Threads: everything here is the main thread's, except that `AddPanelInfo`
// and `ShowPanelWarning` may be called from a worker; the message queue and
// the warning repeat state are kept under one lock for that.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "engine/object.h"
#include "platform/math/vector.h"
#include "render/rect.h"

namespace gpu {
class Buffer;
}
struct QuestRecord;
struct Postac;

// The HUD palette, shared with the menu (0xAARRGGBB).
constexpr uint32_t kHudShadow = 0xff1e2225;
constexpr uint32_t kHudSlate = 0xff495261;
constexpr uint32_t kHudWhite = 0xffffffff;
constexpr uint32_t kHudGrey = 0xa3303335;  // translucent
constexpr uint32_t kHudYellow = 0xffecbf1a;
constexpr uint32_t kHudDarkGrey = 0xff303335;
// The vehicles' fill bars (physics/machine_slots.cpp).
constexpr uint32_t kPanelFillColour = 0xe040a040;

constexpr int MAX_PANEL_INFO = 7;

// One queued message; entry 0 of the queue is the one shown.
struct PanelInfo {
  static constexpr int kLines = 8;
  static constexpr int kLineLength = 64;
  char szTitle[64];
  char szLines[kLines][kLineLength];  // the text word-wrapped to the box
  int32_t nLines;
  uint8_t bKeyPrompt;  // the key of the map command follows the lines (">GP13")
  int32_t nItem;       // an item id whose icon stands at the left; 0 none
  uint32_t dwColour;   // of the title
  float fTime;         // seconds left: lines x 5 shown, then 1 blank
};

// One name tag: a villager's spoken line above its head.
struct NameTag {
  static constexpr int kLines = 10;
  static constexpr int kLineLength = 60;  // 59 characters and the end
  Postac* pActor = nullptr;  // null: a free slot
  int32_t nLines = 0;
  char szLines[kLines][kLineLength] = {};
  float fX = 0.0f, fY = 0.0f;  // the projected head, moved up 16 units a line
  math::Float3 vHead;
  HOBJECT hHead = nullptr;  // the villager's object, passed over by the sight test
  float fTime = 0.0f;       // seconds since the line was set
  uint8_t bVisible = 0;     // the head was found and projected this frame
};

// The numbers of the HUD warnings, 0..30 (codes without a text show nothing).
using PanelWarningCode = int32_t;
constexpr PanelWarningCode kPanelWarningCodes = 31;

class CPanel {
 public:
  static constexpr int kFpsValues = 256;
  static constexpr uint32_t kLineBufferBytes = 7168;  // 256 vertices of 28 bytes
  static constexpr int kLogLines = 10;
  static constexpr int kCropIcons = 11;
  static constexpr int kGreenhouseIcons = 16;
  static constexpr int kPadIcons = 16;
  static constexpr int kClockSymbols = 7;  // five suns, then two moons

  // World entry: fades and the black screen off, the graph's history
  // cleared and its buffer made, every rectangle loaded, the clock and money
  // boxes shown for 10 s (the money box's last values from the status
  // record), the banner, warnings, log lines and key hints cleared. The
  // message queue is kept.
  void OnEnterWorld();

  // --- rectangles ---
  ERect m_RodTarget;
  ERect m_WaypointArrows[4];  // up, right, down, left
  ERect m_Waypoint3D, m_MapStar;
  ERect m_CropIcons[kCropIcons];
  ERect m_GreenhouseIcons[kGreenhouseIcons];
  ERect m_Fuel;
  ERect m_PadIcons[kPadIcons];
  ERect m_DeviceIcons[3];  // keyboard, pad, wheel
  ERect m_Gradient;
  ERect m_KeyFrames[2];      // one character, a longer label
  ERect m_DialogCorners[4];  // upper left, upper right, lower right, lower left
  ERect m_ClockSymbols[kClockSymbols];
  ERect m_Crosshair;
  ERect m_White;  // every plain fill
  ERect m_Circle;

  // --- frame-rate graph ---
  gpu::Buffer* m_pLineVB = nullptr;
  float m_fFpsHistory[kFpsValues] = {};

  // --- per frame ---
  int32_t m_nInputDevice = 0;  // 0 keyboard, 1 pad, 2 wheel
  float m_fInputDeviceTimer = 0.0f;
  float m_fFrameTime = 0.0f;       // copied by UpdatePanel
  float m_fHintBoxHeight = 0.0f;   // units; this pass's key-hint box, the message box goes below it
  float m_fVehicleSpeed = 0.0f;    // km/h, at the start of the full HUD pass

  // --- fades ---
  float m_fFadeAlpha = 0.0f;
  bool m_bFadingIn = false;   // from black
  bool m_bFadingOut = false;  // to black
  float m_fFadeRate = 0.0f;   // per second
  bool m_bBlackScreen = false;
  float m_fLoadingFade = 0.0f;  // the black over a world just entered

  // --- status boxes ---
  float m_fClockTimer = 0.0f;
  float m_fMoneyTimer = 0.0f;
  float m_fLastMoney = 0.0f;
  int32_t m_nLastSocialPoints = 0;
  float m_fShownCondition = 0.0f;
  float m_fQuestBannerTimer = 0.0f;

  // --- messages, warnings, log lines (under m_InfoLock, but the log) ---
  std::mutex m_InfoLock;
  PanelInfo m_Infos[MAX_PANEL_INFO] = {};
  int32_t m_nInfos = 0;
  PanelWarningCode m_nLastWarning = -1;
  float m_fWarningTimer = 0.0f;
  std::atomic<bool> m_bInfoSoundPending{false};  // a worker's message waits for its sound
  const std::thread::id m_MainThread = std::this_thread::get_id();
  char m_szLog[kLogLines][64] = {};  // newest first

  // --- key hints and the world label box (ui/panel_hints.cpp) ---
  static constexpr int kHints = 8;
  static constexpr int kLabelLines = 32;
  static constexpr int kNameTags = 10;
  char m_szHints[kHints][256] = {};
  char m_szHintKeys[kHints][8] = {};  // a key's display name or "#n", 7 kept
  char m_szHintPads[kHints][8] = {};  // "#9" or empty
  int32_t m_nHints = 0;
  float m_fLabelX = 0.0f, m_fLabelY = 0.0f;  // the projected anchor, pixels
  char m_szLabels[kLabelLines][96] = {};
  char m_szLabelKeys[kLabelLines][8] = {};
  float m_fLabelProgress[kLabelLines] = {};  // -1 none, else a bar of the value in 0..1
  int32_t m_nLabelDone[kLabelLines] = {}, m_nLabelTotal[kLabelLines] = {};
  int32_t m_nLabels = 0;
  float m_fLabelOffset = 0.0f;  // units the box keeps from its anchor

  // --- name tags (ui/panel_tags.cpp) ---
  NameTag m_NameTags[kNameTags];

  // The engine's camera sits at an object pair in this frame (set and
  // cleared with the engine's byte).
  bool m_bCameraTied = false;

  // The Panel's own two colours.
  static constexpr uint32_t kPaleYellow = 0xfffbfba5;
  static constexpr uint32_t kDarkGreen = 0xff142b1f;
};

extern CPanel Panel;

// Set when the HUD's loading fade was drawn this frame; cleared at the start
// of a frame. The fade is not drawn in a frame whose loading screen was.
extern bool g_bPanelDrawn;

// --- life cycle (the game frame) ---
void ReleasePanel();
// Per frame: the frame time, the world label box emptied, the warning
// repeat timer, the name tags' heads.
void UpdatePanel();
// The HUD pass, after the game's other overlays.
void RenderPanel();

// --- drawing primitives (pixels) ---
// The rectangle (the white one for null, or for one without a texture)
// stretched over the box in the colour.
void DrawPanelRect(float x1, float y1, float x2, float y2, uint32_t colour, ERect* rect = nullptr);
// A framed box: translucent grey fill and side borders, a yellow bottom
// border with the dialog's two lower corners.
void DrawPanelFrame(float x1, float y1, float x2, float y2);
// The boxes' background.
void DrawPanelGradient(float x1, float y1, float x2, float y2);
// The item's icon over the box; nothing for item 0 or one without an icon.
void DrawPanelItemIcon(float x1, float y1, float x2, float y2, uint32_t colour, int32_t item);
// The renderer's texture of the handle over the box in the colour; nothing
// for handle 0.
void DrawPanelTexture(float x1, float y1, float x2, float y2, uint32_t colour, int32_t texture);
// ProjectToScreen through the camera; nothing unless all three are given.
void ProjectToScreenSafe(const math::Float3* position, float* x, float* y);
// A text in the HUD's manner: first in the shadow colour 2 units right and
// down, then in its colour. Size in units; font 4 for texts, 5 for figures.
enum class PanelAlign { Left, Centre, Right };
void DrawPanelText(const char* text, float x, float y, float size, uint32_t colour, uint32_t shadow,
                   PanelAlign align = PanelAlign::Left, int font = 4);

// --- fades ---
// From black: alpha 1.2 falling at the rate per second (fully black for the
// first 0.2 / rate s). To black: alpha 0 rising to 1, black until the next
// fade from black.
void PanelFadeFromBlack(float rate);
void PanelFadeToBlack(float rate);
// One step of the fade and its black over the window; nothing unless a
// fade runs.
void RenderPanelFade();
// The device input last came from (0 keyboard and mouse, 1 pad, 2 wheel):
// a change shows its icon for 5 s.
void SetPanelInputDevice(int kind);

// --- messages and warnings (ui/panel_messages.cpp); any thread ---
// Queues a message: `text` is a text key without its ">" (literal 0) or the
// text itself (literal 1); `title` null gives the text of ">MInfo". At most
// 7 wait ("MAX_PANEL_INFO EXCEEDED!"); one whose first line equals that of
// a waiting one (not the newest) is dropped.
void AddPanelInfo(const char* text, int literal, const char* title, bool keyPrompt, int32_t item, uint32_t colour);
// The warning's text under the title of ">M20"; the same code again within
// 30 s (with no other warning between) shows nothing.
void ShowPanelWarning(PanelWarningCode code);
// The text key of a warning code; null for a code without one.
const char* PanelWarningKey(PanelWarningCode code);
// The quest messages: activated, next objective, finished (with rewards).
void ShowQuestActivatedInfo(const QuestRecord* quest);
void ShowQuestObjectiveInfo(const QuestRecord* quest);
void ShowQuestFinishedInfo(const QuestRecord* quest);
// The selected quest's banner for 5 s.
void ShowCurrentQuestBanner();
// A line of the HUD log under the condition bar (63 characters kept).
void AddPanelLogLine(const char* text);
// Main thread: draws message 0 and ages the queue; the banner.
void RenderPanelMessages();
void RenderQuestBanner();

// --- status boxes (ui/panel_boxes.cpp) ---
void DrawPanelMoneyBox(bool force);
void DrawPanelClockBox();
void DrawPanelFieldBox();
void DrawPanelVehicleBox();
void DrawPanelGreenhouseBox();
void DrawPanelProgressBar(bool force);
void DrawPanelVehicleTags();

// --- key hints and world labels (ui/panel_hints.cpp) ---
// Empties the key-hint list (the game frame, every frame, and world entry).
void ClearPanelHints();
// Empties the world label box (UpdatePanel) and resets its offset (the
// start of each HUD pass).
void ClearPanelLabels();
void ResetPanelLabelOffset();
// A line of the key-hint list: the text (255 kept) after the key's display
// name and the pad code (7 kept each, either may be null). Nothing for an
// empty text or with 8 lines held.
void AddPanelHint(const char* text, const char* key, const char* pad);
// A line of the world label box (95 kept) with its key (7 kept, may be
// null) and a progress bar (-1 for none). Nothing with 32 lines held.
void AddPanelLabel(float progress, const char* text, const char* key);
// The same without a bar, followed by `total` circles, `done` of them lit.
void AddPanelLabelCounts(const char* text, const char* key, int32_t done, int32_t total);
// The display name of the key bound to the command.
const char* PanelCommandKey(int command);
// The key-hint and label builders of the full HUD pass, in their order.
void BuildPanelHints();
// Where the two boxes stand this pass (pixels); an empty box for an empty list.
struct PanelBox {
  float x1 = 0.0f, y1 = 0.0f, x2 = 0.0f, y2 = 0.0f;
};
PanelBox PanelHintBox();
PanelBox PanelLabelBox();
// The key-hint box (setting this pass's hint box height) and the label box.
void RenderPanelHints();
void RenderPanelLabels();

// --- name tags and waypoints (ui/panel_tags.cpp) ---
// The villager's line above its head: "*" read as blanks, runs of blanks
// made one, wrapped into 10 lines of 59. Nothing for an empty text, no
// villager, or 10 other villagers speaking.
void ShowNameTag(const char* text, Postac* villager);
// Frees the slots that show the villager.
void ClearNameTagsOf(const Postac* villager);
// Per frame: the heads' points and the tags' expiry (5 s, once silent).
void UpdateNameTags();
// The visible tags within 36 units and in sight of the camera.
void RenderNameTags();
// The player's map marker (own) or the current quest's waypoint.
void RenderWaypoint(bool own);
// The arrow at the screen's edge toward a target not on screen.
void RenderWaypointArrow(const math::Float3& target);
// A waypoint's distance as shown: 1.2 x the units, "%u m" or "1,233 m".
std::string FormatWaypointDistance(float distance);
