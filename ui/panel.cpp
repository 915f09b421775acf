// The HUD object: its life cycle, the drawing primitives every HUD part and
// gameplay overlay uses, the fades, the input-device icon, the crosshair,
// the frame-rate graph and the order of the HUD pass.
#include "ui/panel.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "audio/sound_mgr.h"
#include "engine/console_display.h"
#include "engine/core/console.h"
#include "engine/core/math_helpers.h"
#include "engine/core/settings.h"
#include "engine/engine.h"
#include "engine/save_mgr.h"
#include "people/animals.h"
#include "people/dialog.h"
#include "physics/physics.h"
#include "player/action.h"
#include "player/items.h"
#include "player/player.h"
#include "render/camera.h"
#include "render/font.h"
#include "render/line_drawer.h"
#include "render/renderer.h"
#include "render/shader_slots.h"
#include "render/subset_pass.h"
#include "ui/menu.h"
#include "ui/panel_layout.h"
#include "world/env.h"

// Draws one HUD pass a frame from state kept in the single global object. OnEnterWorld resets that
// state and loads the textures, UpdatePanel copies the frame time, and RenderPanel then picks one
// branch by the game's situation. UpdatePanel has to run first, since the fades and the device
// icon step by the copied time. They step while being drawn, so a branch that skips one also halts
// its clock. Plain fills and icons go through DrawPanelRect, where later calls cover earlier ones.
CPanel Panel;
bool g_bPanelDrawn = false;

namespace {

constexpr float kDeviceIconSeconds = 5.0f;
constexpr float kBoxTimerSeconds = 10.0f;
constexpr float kLoadingFadeStart = 1.2f;
// A slow frame takes at most this much off the loading fade, so a long first frame after loading
// cannot end it at once: from 1.2 it needs about 24 passes at least.
constexpr float kLoadingFadeLargestStep = 0.05f;
constexpr float kTestClockSeconds = 5.0f;
constexpr float kHighlightShown = 0.98f;

// The frame-rate graph: a backdrop 256 wide and 120 units high, values of
// 0..99 scaled so the highest spans 90 units.
constexpr uint32_t kGraphBackdrop = 0x60000000;
constexpr float kGraphHeight = 120.0f;
constexpr float kGraphSpan = 90.0f;
constexpr float kGraphTopValue = 99.0f;
constexpr uint32_t kGraphRed = 0xffff0000, kGraphOrange = 0xffc0c000, kGraphGreen = 0xff00ff00;
// 7168 / (2 x 28) = 128 segments a fill, so the 256 values take two fills. The value count must
// stay a multiple of this, or the graph's inner loop would read past the history.
constexpr uint32_t kSegmentsPerFill = CPanel::kLineBufferBytes / (2 * sizeof(LineVertex));
static_assert(CPanel::kLineBufferBytes == 256 * sizeof(LineVertex));

constexpr uint32_t kCrosshairDim = 0x60ffffff;

// The loops in PanelTextures run over the names, not the rectangles: an icon slot beyond the last
// name gets no texture there, and DrawPanelRect draws such a slot in plain white.
const char* const kCropIconFiles[] = {"ico_wheat.dds", "ico_corn.dds",  "ico_barley.dds", "ico_canola.dds",
                                      "ico_pea.dds",   "ico_soy.dds",   "ico_lupin.dds",  "ico_grass.dds"};
const char* const kGreenhouseIconFiles[] = {"ico_zucchini.tga", "ico_tomato.tga", "ico_pumpkin.tga"};
// Code 3 has no picture of its own: it shows the left button's.
const char* const kPadIconFiles[CPanel::kPadIcons] = {
    "hud_xbox_up.dds", "hud_xbox_down.dds", "hud_xbox_left.dds", "hud_xbox_left.dds",
    "hud_xbox_start.dds", "hud_xbox_back.dds", "hud_xbox_lt.dds", "hud_xbox_rt.dds",
    "hud_xbox_lb.dds", "hud_xbox_rb.dds", "hud_xbox_ltr.dds", "hud_xbox_rtr.dds",
    "hud_xbox_A.dds", "hud_xbox_B.dds", "hud_xbox_X.dds", "hud_xbox_Y.dds"};
const char* const kDeviceIconFiles[] = {"icon_keyboard.dds", "icon_xbox.dds", "icon_wheel.dds"};
const char* const kArrowFiles[] = {"hud_waypoint_gora.tga", "hud_waypoint_prawo.tga", "hud_waypoint_dol.tga",
                                   "hud_waypoint_lewo.tga"};
// Clockwise from the upper left, the order of m_DialogCorners; DrawPanelFrame relies on 2 being
// the lower right and 3 the lower left.
const char* const kCornerFiles[] = {"hud_dialog_ul.tga", "hud_dialog_ur.tga", "hud_dialog_lr.tga",
                                    "hud_dialog_ll.tga"};
const char* const kClockFiles[CPanel::kClockSymbols] = {
    "hud_watch_sun0.tga", "hud_watch_sun1.tga", "hud_watch_sun2.tga", "hud_watch_sun3.tga",
    "hud_watch_sun4.tga", "hud_watch_moon0.tga", "hud_watch_moon1.tga"};

// Every rectangle of the Panel with its texture, in the order they load.
std::vector<std::pair<ERect*, const char*>> PanelTextures(CPanel& p) {
  // OnEnterWorld loads and ReleasePanel frees by this same list, so a rectangle added here gets
  // both and one left out gets neither. The entries are addresses inside p and own nothing.
  std::vector<std::pair<ERect*, const char*>> list = {{&p.m_RodTarget, "hud_rod_target.dds"}};
  for (size_t i = 0; i < std::size(kArrowFiles); ++i) list.emplace_back(&p.m_WaypointArrows[i], kArrowFiles[i]);
  list.emplace_back(&p.m_Waypoint3D, "hud_waypoint3D.tga");
  list.emplace_back(&p.m_MapStar, "hud_map_star.tga");
  for (size_t i = 0; i < std::size(kCropIconFiles); ++i) list.emplace_back(&p.m_CropIcons[i], kCropIconFiles[i]);
  for (size_t i = 0; i < std::size(kGreenhouseIconFiles); ++i)
    list.emplace_back(&p.m_GreenhouseIcons[i], kGreenhouseIconFiles[i]);
  list.emplace_back(&p.m_Fuel, "hud_fuel01.dds");
  for (size_t i = 0; i < std::size(kPadIconFiles); ++i) list.emplace_back(&p.m_PadIcons[i], kPadIconFiles[i]);
  for (size_t i = 0; i < std::size(kDeviceIconFiles); ++i)
    list.emplace_back(&p.m_DeviceIcons[i], kDeviceIconFiles[i]);
  list.emplace_back(&p.m_Gradient, "hud_gradient_left.dds");
  list.emplace_back(&p.m_KeyFrames[0], "hud_keyframe01.dds");
  list.emplace_back(&p.m_KeyFrames[1], "hud_keyframe02.dds");
  for (size_t i = 0; i < std::size(kCornerFiles); ++i) list.emplace_back(&p.m_DialogCorners[i], kCornerFiles[i]);
  for (size_t i = 0; i < std::size(kClockFiles); ++i) list.emplace_back(&p.m_ClockSymbols[i], kClockFiles[i]);
  list.emplace_back(&p.m_Crosshair, "hud_crosshair.dds");
  list.emplace_back(&p.m_White, "system_white.tga");
  list.emplace_back(&p.m_Circle, "hud_circle.dds");
  return list;
}

// The whole window in black of the opacity.
void DrawBlackOver(float alpha) {
  // The fades start at 1.2, which gives 306 here. Without the clamp the shift would drop the top
  // bit and leave 0x32, almost transparent, where full black is wanted.
  const uint32_t opacity = static_cast<uint32_t>(std::clamp(alpha * 255.0f, 0.0f, 255.0f));
  DrawPanelRect(0.0f, 0.0f, PanelWidth(), PanelHeight(), opacity << 24);
}

void RenderPanelLoadingFade() {
  DrawBlackOver(Panel.m_fLoadingFade);
  // Lowered after drawing, so the first pass shows the full starting value. A 0.016 s frame takes
  // off 0.016, a 2 s frame only 0.05.
  Panel.m_fLoadingFade = std::max(0.0f, Panel.m_fLoadingFade - std::min(Panel.m_fFrameTime, kLoadingFadeLargestStep));
  g_bPanelDrawn = true;
}

void RenderPanelBlackScreen() { DrawBlackOver(1.0f); }

void RenderPanelInputDevice() {
  CPanel& p = Panel;
  if (p.m_fInputDeviceTimer <= 0.0f) return;
  // The time runs only in passes that reach this point. The second test keeps the icon from being
  // drawn in the pass where its time runs out.
  p.m_fInputDeviceTimer -= p.m_fFrameTime;
  if (p.m_fInputDeviceTimer <= 0.0f) return;
  ERect* icon = &p.m_DeviceIcons[std::clamp(p.m_nInputDevice, 0, 2)];
  // The side is scaled by height alone and used both ways, which keeps the icon square on a wide
  // window. The bottom edge stands 10 units above the screen's 768.
  const float left = PanelX(10.0f), bottom = PanelUnits(758.0f), side = PanelUnits(64.0f), shift = PanelUnits(2.0f);
  DrawPanelRect(left + shift, bottom - side + shift, left + side + shift, bottom + shift, kHudShadow, icon);
  DrawPanelRect(left, bottom - side, left + side, bottom, kHudWhite, icon);
}

// Pixels to the clip space the HUD's lines are drawn in.
math::Float3 ScreenToClip(float x, float y) {
  // Pixels count downward and clip space upward, hence the reversed y: in a window 1920 x 1080,
  // (0, 0) becomes (-1, 1) and (960, 540) becomes (0, 0).
  return {x / (PanelWidth() * 0.5f) - 1.0f, 1.0f - y / (PanelHeight() * 0.5f), 0.0f};
}

void RenderPanelFps() {
  if (!g_Settings.DrawFPS) return;
  float* history = Panel.m_fFpsHistory;
  // Drops the oldest value and frees the last place for the newest, so time runs left to right.
  // The ranges overlap, which a forward move allows because the target starts before the source.
  std::move(history + 1, history + CPanel::kFpsValues, history);
  // Rates above 99 are stored as 99, so one very fast frame cannot flatten the rest of the graph.
  history[CPanel::kFpsValues - 1] = std::clamp(Engine.m_fFpsAverage, 0.0f, kGraphTopValue);
  const float bottom = PanelUnits(kGraphHeight);
  DrawPanelRect(0.0f, 0.0f, PanelX(static_cast<float>(CPanel::kFpsValues)), bottom, kGraphBackdrop);
  const float highest = *std::max_element(history, history + CPanel::kFpsValues);
  // The first passes after entry hold only zeros: scaling by their highest
  // would divide by zero, so no lines are drawn then.
  if (highest <= 0.0f || !Panel.m_pLineVB) return;
  // The scale follows the highest value held, not 99: with a peak of 60, a value of 30 stands 45
  // units high. It changes as peaks enter and leave the history.
  const float scale = PanelUnits(kGraphSpan) / highest;
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  // The buffer holds half the graph's lines: it is filled and drawn twice.
  for (uint32_t first = 0; first < CPanel::kFpsValues; first += kSegmentsPerFill) {
    LineVertex vertices[2 * kSegmentsPerFill];
    for (uint32_t i = 0; i < kSegmentsPerFill; ++i) {
      const float value = history[first + i];
      // The half unit puts each line in the middle of its one-unit column.
      const float x = PanelX(static_cast<float>(first + i) + 0.5f);
      const uint32_t colour = value < 20.0f ? kGraphRed : value < 40.0f ? kGraphOrange : kGraphGreen;
      FillLineVertices(ScreenToClip(x, bottom), ScreenToClip(x, bottom - value * scale), &vertices[2 * i], colour);
    }
    // Both fills share one buffer, so each must be drawn before the next copy overwrites it. The
    // array is exactly the buffer's size by the static_assert above.
    g_D3DMain.MapAndCopy(context, Panel.m_pLineVB, vertices, sizeof vertices, "Panel");
    DrawLineList(Panel.m_pLineVB, kSegmentsPerFill, true);
  }
  // The line draws use their own setup, and rectangles such as the device icon may follow in the
  // same pass, so the 2D state is set up again.
  ERect::Begin2D();
}

// Tests the camera's position, not the player's, against the boxes of the cowshed and the
// henhouse.
bool CameraInAnimalBuilding() {
  for (HOBJECT building : {Animals.m_hCowshed, Animals.m_hHenhouse})
    if (IsPointInObjectBox(building, &Camera.m_vPosition, true, true)) return true;
  return false;
}

void RenderPanelCrosshair() {
  if (Player.m_bDrive || Dialog.IsHeroDialogActive() || Player.m_bCursorMode || Action.m_bActionRunning) return;
  const bool partMode = Player.m_iHandMode == HAND_REPAIR || Player.m_iHandMode == HAND_BUILD;
  // Outside the repair and build modes the crosshair appears only while the camera is in one of
  // the two animal buildings.
  if (!partMode && !CameraInAnimalBuilding()) return;
  // A part target counts only in the part modes, while a place or foot id lights the crosshair in
  // either case. With none of them it is drawn at 0x60, about 38% opacity.
  const bool aimed = (partMode && Player.m_hPartTarget) || Action.m_nPlaceId != 0 || Action.m_nFootId != 0;
  const float cx = PanelWidth() * 0.5f, cy = PanelHeight() * 0.5f, half = PanelUnits(8.0f);
  DrawPanelRect(cx - half, cy - half, cx + half, cy + half, aimed ? kHudWhite : kCrosshairDim, &Panel.m_Crosshair);
}

// The status layer of the full HUD pass.
void RenderPanelStatus() {
  RenderQuestBanner();
  RenderPanelCrosshair();
  RenderPanelLabels();
  RenderNameTags();
  Action.DrawHud();
  // The grey covers what was drawn above it, the banner, crosshair, labels, tags and action HUD;
  // the boxes below are drawn over it.
  if (SaveMgr.m_bSavePending) DrawPanelRect(0.0f, 0.0f, PanelWidth(), PanelHeight(), kHudGrey);
  // Refilled on each pass while the flag holds, so the clock's time cannot run out meanwhile. It
  // must come before the clock box is drawn.
  if (Env.m_bTestWywalania) Panel.m_fClockTimer = kTestClockSeconds;
  DrawPanelClockBox();
  DrawPanelMoneyBox(false);
  // Has to precede the messages: it sets m_fHintBoxHeight, and the message box is placed below
  // that height.
  RenderPanelHints();
  DrawPanelFieldBox();
  if (Player.m_bDrive) DrawPanelVehicleBox();
  RenderPanelMessages();
  DrawPanelGreenhouseBox();
  RenderWaypoint(true);
  RenderWaypoint(false);
  if (g_PlayerData.highlight >= kHighlightShown) DrawPanelVehicleTags();
  DrawPanelProgressBar(Action.m_hSeat != nullptr);
}

void RenderFullHud() {
  // Cleared before the hints are drawn, so the last pass's height cannot carry over and push the
  // message box down.
  Panel.m_fHintBoxHeight = 0.0f;
  // Metres per second to km/h: 10 becomes 36.
  Panel.m_fVehicleSpeed = Player.m_fSpeed * 3.6f;
  BuildPanelHints();
  RenderPanelStatus();
  // In a frame that showed the loading screen the fade is neither drawn nor lowered, so it starts
  // in full once that screen is gone.
  if (Panel.m_fLoadingFade > 0.0f && !g_bLoadingScreenDrawn) RenderPanelLoadingFade();
  RenderPanelFade();
  // Covers the status layer and both fades, while the graph and the device icon come after it and
  // stay readable on black.
  if (Panel.m_bBlackScreen) RenderPanelBlackScreen();
  RenderPanelFps();
  RenderPanelInputDevice();
}

// The pass by the game's situation, the first that holds.
void RenderPanelPass() {
  // The order of the tests decides: with the menu open during sleep, the menu's branch runs. The
  // black screen's place differs too: it covers the device icon during an action but lies under it
  // during sleep. The menu, dialog and cursor branches leave it out.
  const bool black = Panel.m_bBlackScreen;
  if (g_Settings.fly) return RenderPanelFps();
  if (Menu.m_bActive) {
    RenderPanelInputDevice();
    return RenderPanelFps();
  }
  if (Action.m_bActionRunning) {
    // The full pass draws this through RenderPanelStatus, which is skipped here, so the running
    // action's HUD needs its own call.
    Action.DrawHud();
    RenderPanelInputDevice();
    if (black) RenderPanelBlackScreen();
    return;
  }
  if (Player.m_bSleeping) {
    RenderPanelFps();
    if (black) RenderPanelBlackScreen();
    return RenderPanelInputDevice();
  }
  if (Dialog.IsHeroDialogActive() || Player.m_bCursorMode) {
    RenderPanelFps();
    return RenderPanelInputDevice();
  }
  if (!g_Settings.DrawHUD) {
    RenderPanelFps();
    RenderPanelInputDevice();
    if (black) RenderPanelBlackScreen();
    return;
  }
  RenderFullHud();
}

}  // namespace

void CPanel::OnEnterWorld() {
  m_bFadingIn = m_bFadingOut = false;
  std::fill(std::begin(m_fFpsHistory), std::end(m_fFpsHistory), 0.0f);
  m_bBlackScreen = false;
  m_fLoadingFade = kLoadingFadeStart;
  // Set directly, not through SetPanelInputDevice, so entering a world shows no icon; the first
  // input from a pad or wheel then counts as a change and does.
  m_nInputDevice = 0;
  m_fInputDeviceTimer = 0.0f;
  // A world entered without a device (by tests of the frame alone) has
  // nothing to draw with: no buffer, no pictures, and no line logged for each.
  if (g_D3DMain.g_pd3dDevice) {
    // A world may be entered again without ReleasePanel in between; the old buffer would leak if
    // it were not released first. A failed creation is only logged, as the graph tests the pointer
    // before use.
    SafeRelease(&m_pLineVB);
    if (FAILED(g_D3DMain.CreateVertexBuffer(kLineBufferBytes, &m_pLineVB, gpu::Usage::Dynamic, gpu::CPU_ACCESS_WRITE)))
      Console.Print("FAILED to create Panel m_pVB");
    // The position and size given here are placeholders: the drawing functions set the box anew on
    // every call.
    for (auto& [rect, file] : PanelTextures(*this)) rect->Init(0.0f, 0.0f, file, 64.0f, 64.0f);
  }
  m_fClockTimer = m_fMoneyTimer = kBoxTimerSeconds;
  // Taken from the current record, so the money box does not compare with values left from the
  // previous world.
  m_fLastMoney = g_PlayerData.money;
  m_nLastSocialPoints = g_PlayerData.socialPoints;
  m_fQuestBannerTimer = 0.0f;
  {
    std::lock_guard lock(m_InfoLock);
    // Warning codes start at 0, so -1 matches none and the first warning in the new world is not
    // taken for a repeat. The lock is needed because a worker may raise one at the same time.
    m_nLastWarning = -1;
    m_fWarningTimer = 0.0f;
  }
  for (char* line : m_szLog) line[0] = 0;
  ClearPanelHints();
}

void ReleasePanel() {
  SafeRelease(&Panel.m_pLineVB);
  for (auto& entry : PanelTextures(Panel)) entry.first->Release();
}

void UpdatePanel() {
  CPanel& p = Panel;
  p.m_fFrameTime = Engine.m_fFrameTime;
  // Labels last one frame: whatever should show must be added again between this call and
  // RenderPanel.
  ClearPanelLabels();
  {
    std::lock_guard lock(p.m_InfoLock);
    if (p.m_fWarningTimer > 0.0f) p.m_fWarningTimer -= p.m_fFrameTime;
  }
  // Reads and clears the flag in one step, so a message queued by a worker at that moment is not
  // lost. Several messages waiting together give one sound.
  if (p.m_bInfoSoundPending.exchange(false)) PlaySound2DOnce(kPanelInfoSound);
  UpdateNameTags();
}

void RenderPanel() {
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  if (!context) return;
  PassEvent event(context, "HUD");
  ERect::Begin2D();
  ResetPanelLabelOffset();
  // The pass is a function of its own so that its many early returns all lead back to End2D.
  RenderPanelPass();
  ERect::End2D();
}

// --- drawing primitives ---

void DrawPanelRect(float x1, float y1, float x2, float y2, uint32_t colour, ERect* rect) {
  // A rectangle without a texture (never loaded, or its load refused) is
  // drawn plain.
  if (!rect || !rect->IsInit()) rect = &Panel.m_White;
  // Box and colour are rewritten on every call, so one rectangle, above all the white one, can be
  // drawn many times in a pass.
  rect->SetPosition(x1, y1, x2, y2);
  rect->SetColor(colour);
  rect->Render(true);
}

void DrawPanelFrame(float x1, float y1, float x2, float y2) {
  CPanel& p = Panel;
  const float b = PanelUnits(6.0f);
  DrawPanelRect(x1, y1, x2, y2, kHudGrey);
  // The grey is translucent, so overlapping pieces would show darker. The top strip therefore
  // takes both upper corners, the sides run only from y1 to y2, and the bottom strip leaves room
  // for the corner pictures.
  DrawPanelRect(x1 - b, y1 - b, x2 + b, y1, kHudGrey);
  DrawPanelRect(x1 - b, y1, x1, y2, kHudGrey);
  DrawPanelRect(x2, y1, x2 + b, y2, kHudGrey);
  DrawPanelRect(x1, y2, x2, y2 + b, kHudYellow);
  DrawPanelRect(x1 - b, y2, x1, y2 + b, kHudYellow, &p.m_DialogCorners[3]);
  DrawPanelRect(x2, y2, x2 + b, y2 + b, kHudYellow, &p.m_DialogCorners[2]);
}

void DrawPanelGradient(float x1, float y1, float x2, float y2) {
  DrawPanelRect(x1, y1, x2, y2, kHudWhite, &Panel.m_Gradient);
}

void DrawPanelBoxBackground(float x1, float y1, float x2, float y2) {
  const float grow = PanelUnits(4.0f), shift = PanelUnits(2.0f);
  // For a box from x 100 to 200 at scale 1, the shadow spans 96 to 204 and the yellow 94 to 202,
  // which leaves 2 units of shadow showing at the right and the bottom.
  DrawPanelRect(x1 - grow, y1 - grow, x2 + grow, y2 + grow, kHudShadow);
  DrawPanelRect(x1 - grow - shift, y1 - grow - shift, x2 + grow - shift, y2 + grow - shift, kHudYellow);
  DrawPanelGradient(x1, y1, x2, y2);
}

void DrawPanelAccentBar(float x, float y1, float y2, float width, uint32_t shadow) {
  const float shift = PanelUnits(2.0f);
  DrawPanelRect(x + shift, y1 + shift, x + width + shift, y2 + shift, shadow);
  DrawPanelRect(x, y1, x + width, y2, kHudYellow);
}

void DrawPanelItemIcon(float x1, float y1, float x2, float y2, uint32_t colour, int32_t item) {
  // Item 0 skips the lookup and an unknown id draws nothing; a definition with icon 0 is turned
  // away in DrawPanelTexture.
  const ItemDef* def = item ? ItemMgr.FindItemById(static_cast<uint32_t>(item)) : nullptr;
  if (def) DrawPanelTexture(x1, y1, x2, y2, colour, def->nIcon);
}

void DrawPanelTexture(float x1, float y1, float x2, float y2, uint32_t colour, int32_t texture) {
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  if (texture == 0 || !context || !Panel.m_White.IsInit()) return;
  Renderer.BindTexture(context, kTextureSlotDiffuse, texture);
  Panel.m_White.SetPosition(x1, y1, x2, y2);
  Panel.m_White.SetColor(colour);
  // The white rectangle lends only its shape. It is rendered with false, unlike in DrawPanelRect,
  // so that the texture bound above is the one used.
  Panel.m_White.Render(false);
}

void ProjectToScreenSafe(const math::Float3* position, float* x, float* y) {
  // On a null argument the caller's x and y keep their old values, so they should be set
  // beforehand.
  if (!position || !x || !y) return;
  const ScreenProjection screen{Camera.m_mView, Camera.m_mProjection, g_D3DMain.ScaleX, g_D3DMain.ScaleY};
  ProjectToScreen(*position, screen, x, y);
}

void DrawPanelText(const char* text, float x, float y, float size, uint32_t colour, uint32_t shadow, PanelAlign align,
                   int font) {
  if (!text || !*text) return;
  const bool centre = align == PanelAlign::Centre, right = align == PanelAlign::Right;
  const float shift = PanelUnits(2.0f);
  Font.DrawText(text, shadow, size, font, centre, right, x + shift, y + shift);
  Font.DrawText(text, colour, size, font, centre, right, x, y);
}

// --- fades and the input device ---

void PanelFadeFromBlack(float rate) {
  Panel.m_bFadingIn = true;
  Panel.m_bFadingOut = false;
  // Starts from full black even if a fade to black was only halfway. At a rate of 0.5 the whole
  // fade takes 2.4 s, the first 0.4 s of it opaque.
  Panel.m_fFadeAlpha = 1.2f;
  Panel.m_fFadeRate = rate;
}

void PanelFadeToBlack(float rate) {
  Panel.m_bFadingOut = true;
  Panel.m_bFadingIn = false;
  Panel.m_fFadeAlpha = 0.0f;
  Panel.m_fFadeRate = rate;
}

void RenderPanelFade() {
  CPanel& p = Panel;
  if (!p.m_bFadingIn && !p.m_bFadingOut) return;
  const float step = p.m_fFrameTime * p.m_fFadeRate;
  // The flag stays set at 1, so the window is painted black on each later call until
  // PanelFadeFromBlack clears it.
  if (p.m_bFadingOut) p.m_fFadeAlpha = std::min(1.0f, p.m_fFadeAlpha + step);
  if (p.m_bFadingIn) {
    p.m_fFadeAlpha -= step;
    if (p.m_fFadeAlpha <= 0.0f) {
      // The fade ends here by itself, and nothing is drawn at zero or below.
      p.m_bFadingIn = false;
      return;
    }
  }
  DrawBlackOver(p.m_fFadeAlpha);
}

void SetPanelInputDevice(int kind) {
  // Repeated calls with the current device leave the timer alone, so the icon can run out its 5 s
  // while input keeps coming.
  if (kind == Panel.m_nInputDevice) return;
  Panel.m_fInputDeviceTimer = kDeviceIconSeconds;
  Panel.m_nInputDevice = std::clamp(kind, 0, 2);
}
