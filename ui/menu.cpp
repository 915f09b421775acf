/*
 * Runs the menu from opening to closing, with its pages, item list, cursor, clicks and text entry.
 * On saves the mouse, camera and time speed and requests a page; Update then advances the open
 * menu by one frame, and Off puts the saved state back. SetPage stores a request that RunPageSetup
 * serves by emptying the item list and letting SetupPage fill it. UpdateCursor finds the hovered
 * item, and a button release sends that item's id to ClickPage. Off can run in the middle of
 * Update, so m_bActive is tested again after steps that may close the menu.
 */
#include "ui/menu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <utility>

#include "audio/sound_mgr.h"
#include "engine/command_mgr.h"
#include "engine/core/console.h"
#include "engine/core/settings.h"
#include "engine/core/text_mgr.h"
#include "engine/engine.h"
#include "engine/input_devices.h"
#include "engine/main_game.h"
#include "engine/mouse.h"
#include "engine/save_mgr.h"
#include "people/game_ai.h"
#include "people/quests.h"
#include "physics/physics.h"
#include "physics/truck.h"
#include "physics/vehicle_upkeep.h"
#include "platform/gpu/display.h"
#include "player/action.h"
#include "player/player.h"
#include "player/player_data.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/font.h"
#include "render/fx.h"
#include "ui/panel.h"

EMenu Menu;

namespace {

constexpr const char* kMenuMusic = "music\\main_menu.ogg";
constexpr const char* kHoverSound = "sfx\\system\\menu.wav";
constexpr const char* kNewGameWorld = "maps\\map1.map";
constexpr uint32_t VK_BACK_KEY = 8, VK_ENTER_KEY = 13, VK_SHIFT_KEY = 0x10, VK_CAPS_KEY = 0x14, VK_ESC = 27,
                   VK_LEFT_KEY = 37, VK_RIGHT_KEY = 39, VK_DELETE_KEY = 46, VK_M = 0x4D;
constexpr size_t kEditLength = 31;  // characters a text field takes

constexpr int kPadCloseButton = 4, kPadPressButton = 12, kPadBackButton = 13;
constexpr int kDirectInputDevice = 4;  // device indices 0..3 are the XInput pads
constexpr int kMapCommand = 17, kMenuCommand = 11;

// A negative activeDevice fails the first test, so no index below 0 counts as a pad.
bool XInputPadActive() { return g_Input.activeDevice >= 0 && g_Input.activeDevice < kDirectInputDevice; }

// Factors from the 1024 x 768 virtual screen to pixels. At 1920 x 1080 they are 1.875 across and
// 1.40625 down, so the two differ on wide screens.
float ScaleX() { return static_cast<float>(g_D3DMain.ScreenWidth) / 1024.0f; }
float ScaleY() { return static_cast<float>(g_D3DMain.ScreenHeight) / 768.0f; }

// Cuts text that is too long and still terminates it; a null text gives an empty string.
void CopyText(char* to, size_t size, const char* text) { std::snprintf(to, size, "%s", text ? text : ""); }

}  // namespace

// --- opening and closing ---

void EMenu::On(MenuPage page) {
  // A second call while open must do nothing: it would save the menu's own mouse and camera state,
  // and a time speed of 1, over the game's.
  if (m_bActive || Engine.m_bCameraTiedToObject) return;
  Action.SetMilking(nullptr);
  Action.SetSitting(nullptr);
  // Taken while the menu is still inactive, before any of its pages is set up.
  GrabScreenshot();
  m_fPageAge = 0.0f;
  m_nTooltipLines = 0;
  for (int i = 0; i < 16; ++i) {
    m_Sliders[i].szLabel[0] = 0;
    m_Sliders[i].bHidden = false;
  }
  m_nControlsDevice = -1;
  m_fAppliedQuality = g_D3DMain.m_VideoSettings.QualitySlider;
  // A resolution chosen earlier survives closing and reopening; the current one is filled in just
  // when none is pending.
  if (m_nPendingWidth == 0) ResetPendingResolution();
  m_nPreviousPage = -1;
  m_nIntegrityCountdown = 0;
  m_bIntegrityResult = false;
  m_fIntegrityTimer = 0.0f;
  m_vPlayerPosition = Player.m_vPosition;
  if (Engine.m_bWorldLoaded) {
    CollectMapMarkers();
    SnapToNearestMapMarker();
  }
  m_bActive = true;
  m_bMapMode = m_bMapUnderMenu = false;
  m_hChosenVehicle = m_hChosenBusStop = nullptr;
  // Kept for comparison: Off shows the quest banner if the selection differs from this by then.
  m_pQuestAtOpening = QuestSystem.m_pSelectedQuest;
  m_bKeepTimer = false;
  if (page == 0 && !Engine.m_bWorldLoaded) SoundMgr.Music_Play(kMenuMusic, true);
  // Must be set before the page is built, because TextFactor and AddItem size the items by it.
  m_bMainPageMode = page == 0;
  // A save made from the menu keeps the mouse as it was in the game.
  SaveMgr.m_MenuMouseState = Mouse.m_State;
  m_fKeptTimeSpeed = g_Settings.GlobalTimeSpeed;
  if (Engine.m_bWorldLoaded)
    SoundMgr.Music_Pause();
  else if (!m_bTexturesLoaded)
    LoadTextures();
  CopyText(m_szOK, sizeof m_szOK, TextMgr.GetText(">MOK"));
  CopyText(m_szCancel, sizeof m_szCancel, TextMgr.GetText(">MCancel"));
  Engine.DisableDirectKeyboard();
  Mouse.SaveState();
  Camera.SaveState();
  // Zero here makes RunPageSetup record -1 as the previous page, so a page can tell that the menu
  // has just opened.
  m_fTimeOpen = 0.0f;
  m_nRequestedPage = -1;
  SetPage(page, false);
  // Page 0 waits for the first Update to be built; other pages are built at once.
  if (!m_bMainPageMode) RunPageSetup();
  m_nEdited = -1;
  m_bShift = m_bCapsLock = false;
}

void EMenu::Off() {
  if (!m_bActive) return;
  Console.Printf("CMenu::Off()");
  m_bMapMode = m_bMapUnderMenu = false;
  // With a world loaded the textures stay for the next opening, and OnLeaveWorld releases them.
  if (!Engine.m_bWorldLoaded) ReleaseTextures();
  if (QuestSystem.m_pSelectedQuest != m_pQuestAtOpening) ShowCurrentQuestBanner();
  SoundMgr.Music_SetVolume(g_KeySettings.MusicVolume);
  SoundMgr.SetMasterVolume(g_KeySettings.SoundVolume);
  // Every close writes the bindings, so a change on the controls page is kept.
  CommandMgr.SaveKeySettings();
  if (!Engine.m_bWorldLoaded) {
    FX.OnLeaveWorld();
    if (SoundMgr.Music_IsPlaying()) {
      SoundMgr.Music_Stop();
      SoundMgr.Music_Release();
    }
  }
  Mouse.RestoreState();
  Engine.EnableDirectKeyboard();
  m_bActive = false;
  m_nPage = 0;
  Camera.RestoreState();
  ClearItems();
  if (Engine.m_bWorldLoaded) SoundMgr.Music_Resume();
  // Undoes the speed of 1 that Update sets on each open frame.
  g_Settings.GlobalTimeSpeed = m_fKeptTimeSpeed;
  Player.m_bMenuLatch = true;
  Console.Printf("exiting EMenu::Off()");
}

// --- the page machine ---

void EMenu::SetPage(MenuPage page, bool immediate) {
  // A later request replaces one not yet served, since there is a single slot.
  m_nRequestedPage = page;
  if (!immediate) return;
  RunPageSetup();
  // RunPageSetup has just set the timer to 0; an immediate page starts it at 1 instead, as if half
  // a second had passed.
  m_fPageTimer = 1.0f;
}

void EMenu::RunPageSetup() {
  if (m_nRequestedPage < 0) return;
  m_nPreviousPage = m_bActive && m_fTimeOpen > 0.0f ? m_nPage : -1;
  m_nPage = m_nRequestedPage;
  // Cleared before SetupPage runs, so a page requested during the setup is not lost.
  m_nRequestedPage = -1;
  m_fPageAge = 0.0f;
  ClearItems();
  if (m_nPage != kMapPage) Engine.DisableDirectKeyboard();
  m_fPageTimer = 0.0f;
  SetupPage(m_nPage);
  // A one-shot flag: it spares a single setup the timer's restart from 0.
  if (m_bKeepTimer) {
    m_bKeepTimer = false;
    m_fPageTimer = 1.0f;
  }
}

void EMenu::Update() {
  const float dt = Engine.m_fFrameTime;
  if (!m_bActive) {
    m_fTimeClosed += dt;
    return;
  }
  m_fPageAge += dt;
  m_fTimeClosed = 0.0f;
  m_nTooltipLines = 0;
  m_fFrameTime = dt;
  g_Settings.GlobalTimeSpeed = 1.0f;
  m_fTimeOpen += dt;
  if (m_fDeviceIconTimer > 0.0f) m_fDeviceIconTimer -= dt;
  // Choices made on the map are served here, a frame later, before any page code runs. Both calls
  // clear their handle first.
  if (Engine.m_bWorldLoaded && m_hChosenVehicle) return EnterCar();
  if (Engine.m_bWorldLoaded && m_hChosenBusStop) return EnterBusStop();
  if (m_nPage == kMapPage) {
    UpdateMapPage();
    CheckMapExitKey();
    // CheckMapExitKey may have called Off, which empties the items and restores the mouse, so the
    // rest of the frame must not run.
    if (!m_bActive) return;
  }
  // A pad's or a wheel's close button, and the pad's back button as Esc.
  if (Engine.m_bWorldLoaded && m_fTimeOpen > 1.0f && GetActiveControllerKind() != 0 && g_Input.buttons[kPadCloseButton])
    return Off();
  // The wait is also the repeat limit. OnKey requests a page, UpdateCursor builds it later in this
  // same call and sets m_fPageAge to 0, so a held button steps back about once a second.
  if (XInputPadActive() && g_Input.buttons[kPadBackButton] && m_fPageAge > 1.0f) {
    OnKey(VK_ESC);
    if (!m_bActive) return;
  }
  if (m_nPage == 2) UpdateIntegrityCheck();
  FadeInItems();
  // Counts at twice real time: it passes 1 after half a second.
  m_fPageTimer += 2.0f * dt;
  UpdateCursor();
  // A click is the frame in which the button goes from down to up, not the press itself.
  if (m_bButtonBefore && !m_bButton) DispatchClick();
  if (!m_bActive) return;
  SoundMgr.Music_SetVolume(g_KeySettings.MusicVolume);
  SoundMgr.SetMasterVolume(g_KeySettings.SoundVolume);
  if (!Engine.m_bWorldLoaded) return;
  if (g_KeySettings.MusicOn)
    SoundMgr.Music_Resume();
  else
    SoundMgr.Music_Pause();
}

void EMenu::FadeInItems() {
  // The list is about to be replaced, so its items are left as they are.
  if (m_nRequestedPage >= 0) return;
  for (MenuItem& item : m_Items) {
    if (item.nFadeGroup < 0) continue;
    // A full fade takes a sixth of a second. At 60 frames a second each step is 0.1; an alpha of
    // 0.5 gives 127, stored as 0x7F000000.
    item.fAlpha = std::min(1.0f, item.fAlpha + 6.0f * m_fFrameTime);
    item.dwColour = static_cast<uint32_t>(item.fAlpha * 255.0f) << 24;
  }
}

// --- the item list ---

MenuItem* EMenu::AddItem(float x, int kind, const char* text, float y, float scale, bool centred, int fadeGroup,
                         bool hidden, bool rightAligned, float hitWidth, uint32_t colour) {
  MenuItem item;
  // Ids count from 0 on each page, so inserting an item in a setup shifts the ids its click
  // handler tests for.
  item.nId = static_cast<int32_t>(m_Items.size());
  item.nKind = kind;
  item.bCentred = centred;
  item.bRightAligned = rightAligned;
  item.nFadeGroup = fadeGroup;
  item.bHidden = hidden;
  CopyText(item.szText, sizeof item.szText, text);
  item.fX = item.fX0 = x;
  item.fY = y;
  item.fScale = scale;
  item.fHitWidth = hitWidth;
  item.dwColourOverride = colour;
  if (fadeGroup >= 0) {
    item.fAlpha = 0.0f;
    item.dwColour = 0;
  }
  const float f = TextFactor(), sx = ScaleX(), sy = ScaleY();
  item.fWidth = Font.MeasureText(9.0f * f, item.szText, 5);
  item.fTop = y - 4.0f * sy * f;
  // At 768 lines and scale 1, a main page item spans y - 4 to y + 28. Elsewhere the factor 0.8 and
  // the 3 taken off give y - 3.2 to y + 19.4.
  item.fBottom = item.fTop + 32.0f * sy * f * scale - (m_bMainPageMode ? 0.0f : 3.0f * sy);
  if (centred) {
    const float h = (m_bMainPageMode ? 140.0f : 120.0f) * sy * f;
    item.fLeft = x - h * hitWidth;
    item.fRight = x + h * hitWidth;
  } else {
    item.fLeft = x - 8.0f * sx;
    // The left edge stays put and hitWidth scales the width. On a main page at 1024 x 768, width 1
    // reaches from x - 8 to x + 240, and 0.5 ends at x + 116.
    item.fRight = item.fLeft + (x + 240.0f * sy * f - item.fLeft) * hitWidth;
  }
  m_Items.push_back(item);
  return &m_Items.back();
}

// Lets AddItem do the common work, then replaces its hit rectangle with the given frame.
// UpdateCursor uses that frame only if fadeGroup is 0 or more; a negative group is hit by a box
// around the text.
MenuItem* EMenu::AddFramedItem(float left, int kind, const char* text, float top, float right, float bottom,
                               float scale, int fadeGroup, bool hidden, uint32_t colour) {
  MenuItem* item = AddItem(left, kind, text, top, scale, true, fadeGroup, hidden, false, 1.0f, colour);
  item->bFramed = true;
  item->fLeft = left;
  item->fTop = top;
  item->fRight = right;
  item->fBottom = bottom;
  item->fX = item->fX0 = (left + right) * 0.5f;
  // Lifts the text from the frame's middle by 12 virtual units times the scale. A frame from 100
  // to 140 at 768 lines puts it at 108.
  item->fY = (top + bottom) * 0.5f - 12.0f * ScaleY() * scale;
  return item;
}

// Returns null once 32 sliders exist. The value is edited through the pointer, so it must outlive
// the page.
MenuSlider* EMenu::AddSlider(float left, float top, float width, float height, float* value, const char* label) {
  if (m_nSliders >= kMaxSliders) return nullptr;
  MenuSlider& slider = m_Sliders[m_nSliders++];
  slider.fLeft = left;
  slider.fTop = top;
  slider.fWidth = width;
  slider.fHeight = height;
  slider.pValue = value;
  CopyText(slider.szLabel, sizeof slider.szLabel, label);
  slider.bHidden = false;
  return &slider;
}

void EMenu::SetItemHidden(int id, bool hidden) {
  if (MenuItem* item = FindItem(id)) item->bHidden = hidden;
}

MenuItem* EMenu::FindItem(int id) {
  for (MenuItem& item : m_Items)
    if (item.nId == id) return &item;
  return nullptr;
}

void EMenu::ClearItems() {
  m_Items.clear();
  // These index m_Items and would point at nothing, or at another page's item, if kept. Clearing
  // the hover also stops a release from being clicked twice, since UpdateCursor leaves the button
  // states alone in a frame that builds a page.
  m_nHovered = m_nPressed = m_nEdited = -1;
  m_nSliders = 0;
}

// --- the cursor, hover, press and click ---

void EMenu::UpdateCursor() {
  const float width = static_cast<float>(g_D3DMain.ScreenWidth), height = static_cast<float>(g_D3DMain.ScreenHeight);
  constexpr double kPi = std::numbers::pi;
  MouseState& state = Mouse.m_State;
  // Clamped in the mouse state itself, so motion past an edge does not pile up and have to be
  // undone before the cursor moves back.
  state.yaw = std::clamp(state.yaw, 0.0, kPi);
  state.pitch = std::clamp(state.pitch, 0.0, kPi);
  // Angles from 0 to pi span the screen: yaw of pi / 2 on a 1024 wide screen gives 512. The far
  // limit stops 8 virtual units short, keeping part of the cursor visible.
  m_fCursorX = std::clamp(static_cast<float>(state.yaw / kPi) * width, 0.0f, width - 8.0f * ScaleX());
  m_fCursorY = std::clamp(static_cast<float>(state.pitch / kPi) * height, 0.0f, height - 8.0f * ScaleY());
  if (m_nPage == kMapPage) {
    const float* area = m_MapRect.Area();
    // std::clamp requires the upper bound not to be below the lower; the inner max ensures that
    // even for an area with its corners swapped.
    m_fCursorX = std::clamp(m_fCursorX, area[0], std::max(area[0], area[2]));
    m_fCursorY = std::clamp(m_fCursorY, area[1], std::max(area[1], area[3]));
  }
  // A frame that builds a page does no hover or press tests.
  if (m_nRequestedPage >= 0) return RunPageSetup();

  m_bButtonBefore = m_bButton;
  bool down = state.buttons[0] != 0;
  if (XInputPadActive()) down = down || g_Input.buttons[kPadPressButton];
  if (g_Input.activeDevice == kDirectInputDevice) down = down || g_Input.buttons[0];
  // While latched, a button that is still held reads as up; letting go ends the latch, and the
  // next press counts.
  if (m_bButtonLatch) {
    if (!down) m_bButtonLatch = false;
    down = false;
  }
  m_bButton = down;

  // Newest first with the last match kept: the earliest-made item wins.
  const int before = m_nHovered;
  m_nHovered = -1;
  const float sy = ScaleY();
  for (size_t i = 0; i < m_Items.size(); ++i) {
    const MenuItem& item = m_Items[i];
    if (item.nKind == MENU_LABEL || item.bHidden) continue;
    float left = item.fLeft, top = item.fTop, right = item.fRight, bottom = item.fBottom;
    // Static items ignore their stored rectangle: a centred one takes 60 pixels on either side of
    // its x, another the measured width of its text.
    if (item.nFadeGroup < 0) {
      left = item.bCentred ? item.fX0 - 60.0f : item.fX;
      right = item.bCentred ? item.fX0 + 60.0f : item.fX + item.fWidth;
      top = item.fY;
      bottom = item.fY + 24.0f * sy;
    }
    if (m_fCursorX > left && m_fCursorX < right && m_fCursorY > top && m_fCursorY < bottom) {
      m_nHovered = static_cast<int32_t>(i);
      break;
    }
  }
  // Sounds only on a change to another item, not on each frame spent over the same one.
  if (m_nHovered >= 0 && m_nHovered != before) PlaySound2DOnce(kHoverSound);

  // Found afresh each frame while the button is down, so it follows the cursor from item to item.
  m_nPressed = m_bButton ? m_nHovered : -1;
  if (m_nPressed >= 0) {
    if (m_Items[static_cast<size_t>(m_nPressed)].nKind == MENU_TEXT_FIELD) {
      // Pressing the field already being edited leaves its text cursor where it is; a newly chosen
      // field starts at the end of its text.
      if (m_nEdited != m_nPressed) {
        m_nEdited = m_nPressed;
        m_nEditCursor = static_cast<int32_t>(std::strlen(m_Items[static_cast<size_t>(m_nEdited)].szText));
        Console.Printf("Zaczynam edycje buttona %d", m_Items[static_cast<size_t>(m_nEdited)].nId);
      }
    } else {
      // Reached for a press on another item. A press on empty space has no item and leaves the
      // editing on.
      m_nEdited = -1;
    }
  }
  if (m_bButton) DragSlider();
}

// Sets the value from the cursor's place along the bar: with left 100 and width 200, a cursor at
// 150 gives 0.25. A drag acts only while the cursor is inside the bar's box.
void EMenu::DragSlider() {
  for (int i = 0; i < m_nSliders; ++i) {
    MenuSlider& s = m_Sliders[i];
    if (!s.pValue) continue;
    if (m_fCursorX >= s.fLeft && m_fCursorX <= s.fLeft + s.fWidth && m_fCursorY >= s.fTop &&
        m_fCursorY <= s.fTop + s.fHeight)
      *s.pValue = std::clamp((m_fCursorX - s.fLeft) / s.fWidth, 0.0f, 1.0f);
  }
}

// Takes the item under the cursor at the release, wherever the press began.
void EMenu::DispatchClick() {
  if (m_nHovered < 0) return;
  ClickPage(m_nPage, m_Items[static_cast<size_t>(m_nHovered)].nId);
}

// --- keys ---

void EMenu::OnKey(uint32_t virtualKey) {
  if (m_nEdited >= 0) {
    // While a field is edited, Esc ends the editing and goes no further; a second Esc acts on the
    // page.
    if (virtualKey == VK_ESC) {
      m_nEdited = -1;
      return;
    }
    // Falls through afterwards, so Shift and Caps Lock still update their flags while text is
    // typed.
    EditTextKey(virtualKey);
  }
  if (virtualKey == VK_M && Engine.m_bWorldLoaded && m_nPage == kMapPage) return Off();
  if (virtualKey == VK_ESC) {
    if (Engine.m_bWorldLoaded && m_nPage != 100) return Off();
    if (m_nPage == 1) ResetPendingResolution();
    // Outside a world, Esc leads from a page to page 0, and from page 0 to page 100. Within a
    // world only page 100 gets this far, and it returns to page 0.
    SetPage(m_nPage == 0 ? 100 : 0, false);
  }
  if (virtualKey == VK_SHIFT_KEY) m_bShift = true;
  if (virtualKey == VK_CAPS_KEY) m_bCapsLock = !m_bCapsLock;
}

void EMenu::OnKeyUp(uint32_t virtualKey) {
  if (virtualKey == VK_SHIFT_KEY) m_bShift = false;
}

void EMenu::EditTextKey(uint32_t key) {
  if (m_nEdited < 0) return;
  char* text = m_Items[static_cast<size_t>(m_nEdited)].szText;
  const size_t length = std::strlen(text);
  // Limits the stored cursor to the text's real length, so the moves below cannot start beyond the
  // terminator.
  const size_t at = std::min(static_cast<size_t>(std::max(m_nEditCursor, 0)), length);
  // Shift and Caps Lock cancel each other: with both on, letters are small.
  const bool upper = m_bShift != m_bCapsLock;
  char c = 0;
  if (key == ' ' || key == '-' || key == '\\' || (key >= '0' && key <= '9'))
    c = static_cast<char>(key);
  else if (key >= 'A' && key <= 'Z')
    c = static_cast<char>(upper ? key : key - 'A' + 'a');
  else if (key == 0xBD)
    c = '-';
  else if (key == 0xBE)
    c = '.';
  else if (key == 0xDC)
    c = '\\';
  if (c) {
    if (length >= kEditLength) return;
    // The extra byte carries the terminator along. Inserting at 1 in "abc" moves "bc" and its
    // zero, 3 bytes. The limit of 31 characters leaves ample room in szText.
    std::memmove(text + at + 1, text + at, length - at + 1);
    text[at] = c;
    m_nEditCursor = static_cast<int32_t>(at + 1);
    return;
  }
  switch (key) {
    case VK_BACK_KEY:
      if (at == 0) return;
      std::memmove(text + at - 1, text + at, length - at + 1);
      m_nEditCursor = static_cast<int32_t>(at - 1);
      return;
    case VK_DELETE_KEY:
      // The count again covers the terminator: deleting at 1 in "abc" moves "c" and its zero, 2
      // bytes.
      if (at < length) std::memmove(text + at, text + at + 1, length - at);
      return;
    case VK_LEFT_KEY:
      m_nEditCursor = static_cast<int32_t>(at > 0 ? at - 1 : 0);
      return;
    case VK_RIGHT_KEY:
      m_nEditCursor = static_cast<int32_t>(std::min(at + 1, length));
      return;
    case VK_ENTER_KEY:
      m_nEdited = -1;
      return;
    default:
      return;
  }
}

void EMenu::OnWindowActivate() {
  if (!m_bActive) return;
  m_nRequestedPage = m_nPage;
  Mouse.Reacquire();
  // RunPageSetup treats the map page the same way: the direct keyboard is not switched off for it.
  if (m_nPage == kMapPage) return;
  Engine.EnableDirectKeyboard();
  Engine.DisableDirectKeyboard();
}

void EMenu::ResetPendingResolution() {
  m_nPendingWidth = g_D3DMain.ScreenWidth;
  m_nPendingHeight = g_D3DMain.ScreenHeight;
}

void EMenu::SetInputDevice(int kind) {
  if (kind == m_nInputDevice) return;
  m_nInputDevice = std::clamp(kind, 0, 2);
  // The map has a cursor of its own for the pad, so a switch to kind 1 puts it on a marker and
  // centres the view there.
  if (m_bActive && m_nPage == kMapPage && kind == 1) {
    CollectMapMarkers();
    SnapToNearestMapMarker();
    CenterMapOnCursor();
  }
  m_fDeviceIconTimer = 5.0f;
  // Also holds back CheckMapExitKey for half a second.
  m_fPageTimer = 0.0f;
}

void EMenu::CheckMapExitKey() {
  const bool down = CommandMgr.IsCommandActive(kMapCommand) || CommandMgr.IsCommandActive(kMenuCommand);
  const bool pressed = down && !m_bMapExitLatch;
  // Updated before the tests below, so a key held since before the map may close is not taken for
  // a new press once the timer has passed 1.
  m_bMapExitLatch = down;
  if (m_nPage != kMapPage || m_fPageTimer <= 1.0f || !pressed) return;
  Console.Printf("exiting pad menu - M detected!");
  Off();
}

// Keeps the pointers as given, so the inventory and the villager must stay valid for as long as
// the exchange uses them.
void EMenu::SetTradePartner(InventoryBlock* inventory, bool prices, bool gift, Postac* villager) {
  m_pTradePartner = inventory;
  m_bTradePrices = prices;
  m_bTradeGift = gift;
  m_pTradeVillager = villager;
}

// --- texts, textures, the grab, a new game ---

void EMenu::LoadTexts() {
  char key[16];
  for (int kind = 0; kind < 11; ++kind) {
    const bool last = kind == 10;
    // Kind 3 reads ">GR30" here and ">GR31" below; kind 10 has two keys of its own. Their formats
    // hold no %d, and snprintf ignores the spare argument.
    std::snprintf(key, sizeof key, last ? ">PT10" : ">GR%d0", kind);
    CopyText(m_szCropNames[kind], sizeof m_szCropNames[kind], TextMgr.GetText(key));
    std::snprintf(key, sizeof key, last ? ">PT11" : ">GR%d1", kind);
    CopyText(m_szCropNames2[kind], sizeof m_szCropNames2[kind], TextMgr.GetText(key));
  }
  static constexpr const char* kOthers[9] = {">OR01", ">OR02", ">OR03", ">OR04", ">OR05",
                                             ">OR06", ">OR16", ">OR17", ">OR18"};
  for (int i = 0; i < 9; ++i) CopyText(m_szOtherNames[i], sizeof m_szOtherNames[i], TextMgr.GetText(kOthers[i]));
}

void EMenu::LoadTextures() {
  if (m_bTexturesLoaded) return;
  m_bTexturesLoaded = true;
  const float width = static_cast<float>(g_D3DMain.ScreenWidth), height = static_cast<float>(g_D3DMain.ScreenHeight);
  m_Background.Init(0, 0, "menu_background.dds", width, height);
  m_MainPanel.Init(0, 0, "menu_bg_black.dds", width, height);
  const char* icons[3] = {"icon_keyboard.dds", "icon_xbox.dds", "icon_wheel.dds"};
  for (int i = 0; i < 3; ++i) m_DeviceIcons[i].Init(0, 0, icons[i], 64, 64);
  m_ItemSlot.Init(0, 0, "item_icon_background.dds", 64, 64);
  m_ItemSlotSelected.Init(0, 0, "item_icon_background_selected.dds", 64, 64);
  const char* corners[4] = {"hud_dialog_ul.dds", "hud_dialog_ur.dds", "hud_dialog_lr.dds", "hud_dialog_ll.dds"};
  for (int i = 0; i < 4; ++i) m_Corners[i].Init(0, 0, corners[i], 16, 16);
  m_Cursor.Init(0, 0, "hud_kursor.dds", 48 * ScaleX(), 48 * ScaleY());
  m_White.Init(0, 0, "system_white.dds", 64, 64);
  m_AnimalIcons[0].Init(0, 0, "ico_hen.dds", 64, 64);
  m_AnimalIcons[1].Init(0, 0, "ico_cow.dds", 64, 64);
  m_MapRect.Init(0, 0, "system_white.dds", 64, 64);
}

// Takes the same rectangles as LoadTextures, and the thumbnail besides. A rectangle added to one
// list belongs in the other too.
void EMenu::ReleaseTextures() {
  if (!m_bTexturesLoaded) return;
  m_bTexturesLoaded = false;
  for (ERect* rect : {&m_Background, &m_MainPanel, &m_DeviceIcons[0], &m_DeviceIcons[1], &m_DeviceIcons[2], &m_ItemSlot,
                      &m_ItemSlotSelected,
                      &m_Corners[0], &m_Corners[1], &m_Corners[2], &m_Corners[3], &m_Cursor, &m_White, &m_Thumbnail,
                      &m_AnimalIcons[0], &m_AnimalIcons[1], &m_MapRect})
    rect->Release();
}

// Assigning an empty grab gives up the pixel memory as well as the size.
void EMenu::ReleaseScreenGrab() { m_ScreenGrab = ScreenGrab{}; }

void EMenu::OnEnterWorld() {
  LoadTextures();
  m_nMapMarkers = 0;
  m_nSelectedMapMarker = kNoMapMarker;
  m_nMapFilter = -1;
}
void EMenu::OnLeaveWorld() { ReleaseTextures(); }

// Copies the back buffer to a texture the processor can read and thins it out to 512 columns. The
// old grab is dropped first, so a failure leaves an empty one with width 0.
void EMenu::GrabScreenshot() {
  m_ScreenGrab = ScreenGrab{};
  gpu::Texture2D* back = nullptr;
  if (!g_D3DMain.g_pSwapChain || FAILED(g_D3DMain.g_pSwapChain->GetBuffer(0, &back)) || !back) {
    Console.PrintErrorf("CreateScreenGrabTexture Failed to create DirectX11 device back buffer!");
    return;
  }
  gpu::Texture2DDesc desc;
  back->GetDesc(&desc);
  // The description starts as the back buffer's own, because CopyResource needs equal sizes and
  // compatible formats. A staging texture must have no bind flags.
  desc.format = gpu::Format::R8G8B8A8_UNORM;
  desc.usage = gpu::Usage::Staging;
  desc.bindFlags = 0;
  desc.cpuAccessFlags = gpu::CPU_ACCESS_READ | gpu::CPU_ACCESS_WRITE;
  desc.mipLevels = 1;
  gpu::Texture2D* staging = nullptr;
  if (FAILED(g_D3DMain.g_pd3dDevice->CreateTexture2D(&desc, nullptr, &staging)) || !staging) {
    back->Release();
    Console.Printf("FAILED to create EMenu def target m_pScreenGrabTexture!");
    return;
  }
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  context->CopyResource(staging, back);
  // GetBuffer added a reference, which has to be given back on every path, or the swap chain could
  // not be resized later.
  back->Release();
  gpu::MappedSubresource mapped{};
  if (FAILED(context->Map(staging, 0, gpu::Map::Read, 0, &mapped))) {
    Console.Printf("EMenu::GrabScreenshot MAP FAILED!");
    staging->Release();
    return;
  }
  if (!mapped.data) {
    Console.Printf("EMenu::GrabScreenshot mapped memory is null!");
    context->Unmap(staging, 0);
    staging->Release();
    return;
  }
  const int width = static_cast<int>(desc.width), height = static_cast<int>(desc.height);
  // Below 512 pixels of width the step would be 0, a division by zero.
  const int step = std::max(1, width / kGrabWidth);
  m_ScreenGrab.width = kGrabWidth;
  m_ScreenGrab.height = height / step;
  m_ScreenGrab.pixels.resize(static_cast<size_t>(m_ScreenGrab.width) * static_cast<size_t>(m_ScreenGrab.height) * 3);
  const auto* bytes = static_cast<const uint8_t*>(mapped.data);
  uint8_t* out = m_ScreenGrab.pixels.data();
  for (int y = 0; y < m_ScreenGrab.height; ++y) {
    const int row = std::min(y * step, height - 1);
    for (int x = 0; x < m_ScreenGrab.width; ++x) {
      // On a screen narrower than 512 the last column is repeated to fill the row.
      const int column = std::min(x * step, width - 1);
      uint32_t pixel = 0;
      // Rows are rowPitch bytes apart, which can be more than four times the width.
      std::memcpy(&pixel, bytes + static_cast<size_t>(row) * mapped.rowPitch + static_cast<size_t>(column) * 4, 4);
      *out++ = static_cast<uint8_t>(pixel >> 16);
      *out++ = static_cast<uint8_t>(pixel >> 8);
      *out++ = static_cast<uint8_t>(pixel);
    }
  }
  context->Unmap(staging, 0);
  staging->Release();
}

void EMenu::EnterCar() {
  // Cleared before the checks, so a vehicle that is refused is not tried again each frame; the
  // menu then stays open.
  StrObject* vehicle = std::exchange(m_hChosenVehicle, nullptr);
  // A motor vehicle: one the player may drive.
  const HTRUCK* truck = vehicle ? vehicle->hTruck : nullptr;
  if (!truck || !truck->pDsc || !truck->pDsc->player_can_drive) return;
  // Must come before the change of vehicle: Off restores the mouse and camera from the opening and
  // would overwrite what entering sets.
  Off();
  Console.PrintStr2("Menu.EnterCar ", vehicle->szName);
  // Fetched before the exit, because its engine is stopped afterwards.
  StrObject* current = Player.DrivenVehicle();
  if (current) {
    Player.ExitVehicle(nullptr);
    StopTruckEngine(current);
  }
  Player.m_hVehicleToEnter = vehicle;
  Player.EnterVehicle();
  StartTruckEngine(vehicle);
  PanelFadeFromBlack(1.2f);
}

// Needs a chosen stop, which Update checks before calling.
void EMenu::EnterBusStop() {
  StrObject* stop = std::exchange(m_hChosenBusStop, nullptr);
  Off();
  Console.PrintStr2("Menu.EnterBusStop ", stop->szName);
  // Six units against the forward axis: a stop at z 100 facing +z gives z 94.
  const math::Float3 target = stop->position - stop->orientation.forward * 6.0f;
  // A player at the wheel is moved together with the vehicle.
  if (StrObject* vehicle = Player.DrivenVehicle())
    FindTeleportTarget(vehicle, &target);
  else
    Player.TeleportTo(target);
  PanelFadeFromBlack(1.5f);
}

void EMenu::StartNewGame() {
  SaveMgr.m_bFromSave = false;
  SaveMgr.m_bSavePending = false;
  Off();
  // Off keeps the textures while a world is loaded, so they are released here; without a world
  // this does nothing.
  ReleaseTextures();
  g_PlayerData.Reset();
  ResetAIVariables();
  MainGame.m_nFrame = 0;
  // Comes after Off, which resumes the music when a world is loaded.
  SoundMgr.Music_Stop();
  Console.RenderLoadingScreen(true);
  Engine.SetWorldToStart(kNewGameWorld);
}
