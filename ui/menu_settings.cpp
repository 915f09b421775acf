// The settings pages: the options (display, volumes, quality, mouse) and
// the controls (rebinding the keyboard's commands, or the pad's fixed help).
// They show and change the video settings (video.cfg) and the key and
// control settings (keys.cfg), and write them.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cstring>
#include <tuple>

#include "audio/music.h"
#include "engine/command_mgr.h"
#include "engine/core/text_mgr.h"
#include "engine/engine.h"
#include "engine/input_devices.h"
#include "render/d3dmain.h"
#include "render/env_probe.h"
#include "render/font.h"
#include "ui/menu.h"
#include "world/terrain.h"

namespace {

constexpr MenuPage kMainPage = 0, kOptionsPage = 1, kDetailPage = 4, kControlsPage = 5;
// Volumes below this snap to 0 in UpdateOptionsSliders, so a slider need not be dragged to its
// exact end to mute.
constexpr float kMutedBelow = 0.06f;
constexpr int kUnnamedKey = 264;  // never taken by a capture

// V scales heights and vertical positions, H horizontal ones. The two factors can differ, so they
// must not be swapped: a row of 32 at ScaleY 1.5 is 48 pixels high whatever ScaleX is.
float V(float n) { return n * g_D3DMain.ScaleY; }
float H(float n) { return n * g_D3DMain.ScaleX; }
const char* T(const char* key) { return TextMgr.GetText(key); }
const char* OnOff(bool on) { return T(on ? ">MOn" : ">MOff"); }

// --- the options page's rows ---
constexpr float kOptionsLeft = 252, kOptionsRight = 772, kRow = 32;

// The slider works on the setting itself through the pointer, so value must be storage that
// outlives the page, never a local. The order of these calls fixes each slider's index, which
// UpdateOptionsSliders relies on.
void AddOptionsSlider(float y, float* value, const char* label) {
  Menu.AddSlider(H(kOptionsLeft), V(y), H(kOptionsRight) - H(kOptionsLeft), V(kRow), value, label);
}

// A label takes an item number like a button does, so adding or removing one shifts the ids that
// ClickSettingsPage tests.
void AddOptionsLabel(const char* key, float y) {
  Menu.AddItem(H(kOptionsLeft), MENU_LABEL, T(key), V(y), 1.0f, false, -1, false, false, 1.0f, 0);
}

// A hidden button is still added, which keeps the numbers of the buttons after it. Colour 0 means
// no override.
void AddOptionsButton(const char* text, float left, float right, float y, bool hidden, uint32_t colour = 0) {
  Menu.AddFramedItem(H(left), MENU_BUTTON, text, V(y), H(right), V(y + kRow), 1.0f, 1, hidden, colour);
}

// --- the controls page ---
constexpr float kRowsTop = 90, kRowStep = 30, kLabelX = 442, kKeyX = 572;

// The keyboard row under the cursor, -1 none.
int RowUnder(float x, float y) {
  // Only the key column reacts, 70 units to each side of kKeyX (502 to 642). Rows are 30 high from
  // 90 and exclude their lower edge, so y = 125 at scale 1 is row 1 and y = 150 is already row 2.
  if (x < H(kKeyX - 70) || x > H(kKeyX + 70)) return -1;
  const int rows = static_cast<int>(CCommandMgr::KeyPageCommands(0).size());
  for (int row = 0; row < rows; ++row) {
    const float top = V(kRowsTop + kRowStep * static_cast<float>(row));
    if (y >= top && y < top + V(kRowStep)) return row;
  }
  return -1;
}

// Kind 0 shows the rebinding page, kinds 1 and 2 the fixed help. Values outside 0..4, negative
// ones included, fall back to 0.
int DeviceKindOfInput() {
  const int device = g_Input.activeDevice;
  if (device >= 0 && device <= 3) return 1;
  return device == 4 ? 2 : 0;
}

// The two halves of a row are independent lists set side by side: on foot and in a vehicle. The
// shorter list is filled up with empty strings.
struct PadHelpRow {
  const char *footAction, *footButton, *vehicleAction, *vehicleButton;
};
constexpr PadHelpRow kPadHelp[] = {
    {"Map", "Back", "Map", "Back"},
    {"Jump", "X", "Accelerate", "RT"},
    {"Sprint", "RB", "Brake", "LT"},
    {"Rebuild", "B", "Change camera", "RS"},
    {"Scaffold", "B", "Cruise control", "X"},
    {"Engineer's sight", "LS", "Engineer's sight", "LS"},
    {"Open / Activate", "A", "Hitch / Unchitch", "DPad UP"},
    {"Build mode up", "DPad UP", "PTO", "RB + A"},
    {"Build mode down", "DPad DN", "OP1: up / down", "RB + Y"},
    {"Enter purchase/store", "Y", "OP2: extend", "RB + B"},
    {"Work mode menu", "LB + RB", "OP3: Unload", "RB + X"},
    {"Menu", "Start", "Switch vehicles (left)", "DPad LEFT"},
    {"Remove scaffold", "A", "Switch vehicles (right)", "DPad RIGHT"},
    {"", "", "Exit", "A"},
};

// --- the detail page: a label and a value button a row ---
const char* OnOffKey(bool on) { return on ? ">MOn" : ">MOff"; }

// valueKey returns a text key, not the text, and the page setup translates it. cycle only steps
// the setting in memory; ClickSettingsPage saves it and rebuilds the page.
struct DetailRow {
  const char* label;
  const char* (*valueKey)(const VideoSettings&);
  void (*cycle)(VideoSettings&);
};
// The order here is the order on the screen and also decides the button ids: row r has its label
// at 1 + 2r and its value button at 2 + 2r, after the title at 0. Rows start at y 145 and step by
// 35, so the twelfth is at 530 and a fifteenth would fall below the Back button at 628.
const DetailRow kDetailRows[] = {
    {">MV04",
     [](const VideoSettings& v) {
       // Stored levels run from 1 to 3. The clamp keeps the index inside the table when the
       // setting holds something else, such as 0, which shows as level 1.
       static constexpr const char* kLevels[3] = {">LV05", ">LV04", ">Lv07"};
       return kLevels[std::clamp<int>(v.DrawShadows, 1, 3) - 1];
     },
     [](VideoSettings& v) { v.DrawShadows = static_cast<uint8_t>(v.DrawShadows >= 3 ? 1 : v.DrawShadows + 1); }},
    {">MV01", [](const VideoSettings& v) { return OnOffKey(v.DrawNotImportant); },
     [](VideoSettings& v) { v.DrawNotImportant = !v.DrawNotImportant; }},
    {">MV02", [](const VideoSettings& v) { return OnOffKey(v.AOEnable != 0); },
     [](VideoSettings& v) { v.AOEnable = v.AOEnable ? 0 : 1; }},
    {">MV03", [](const VideoSettings& v) { return OnOffKey(v.DrawBirds); },
     [](VideoSettings& v) { v.DrawBirds = !v.DrawBirds; }},
    {">MV06", [](const VideoSettings& v) { return OnOffKey(v.DrawMirrors); },
     [](VideoSettings& v) { v.DrawMirrors = !v.DrawMirrors; }},
    {">MV11", [](const VideoSettings& v) { return OnOffKey(v.DrawDust); },
     [](VideoSettings& v) { v.DrawDust = !v.DrawDust; }},
    // Bloom and sun rays: the chain reads them every frame and keeps its
    // targets, so it is not set up again (clearing its set-up flag would
    // leave every pass off for the rest of the run).
    {">MV12", [](const VideoSettings& v) { return OnOffKey(v.DrawBlooms); },
     [](VideoSettings& v) { v.DrawBlooms = !v.DrawBlooms; }},
    {">MV08", [](const VideoSettings& v) { return OnOffKey(v.SunRays); },
     [](VideoSettings& v) { v.SunRays = !v.SunRays; }},
    {">MV18",
     [](const VideoSettings& v) {
       // Levels 0 to 2 wrap around, and each step writes VegetationDetail and VegetationDetail2
       // together, so a click leaves the two equal.
       static constexpr const char* kLevels[3] = {">MV17a", ">MV17b", ">MV17c"};
       return kLevels[std::clamp(v.VegetationDetail, 0, 2)];
     },
     [](VideoSettings& v) { v.VegetationDetail = v.VegetationDetail2 = (std::clamp(v.VegetationDetail, 0, 2) + 1) % 3; }},
    {">MV25",
     [](const VideoSettings& v) {
       // Stored levels run from -1 to 1, so 1 is added to get the index: -1 shows the first key, 1
       // the last.
       static constexpr const char* kLevels[3] = {">MV25c", ">MV25a", ">MV25b"};
       return kLevels[std::clamp(v.TerrainDetail, -1, 1) + 1];
     },
     [](VideoSettings& v) {
       // Steps -1, 0, 1 and back to -1.
       v.TerrainDetail = v.TerrainDetail >= 1 ? -1 : v.TerrainDetail + 1;
       Terrain.m_dwCurrentSectorX = 9999;  // the detailed sectors are chosen afresh
     }},
    {">MV26",
     [](const VideoSettings& v) {
       static constexpr const char* kLevels[3] = {">MV26a", ">MV26b", ">MV26c"};
       return kLevels[std::clamp(v.EnvProbeQuality, 0, 2)];
     },
     [](VideoSettings& v) {
       // Clamping before the step brings a value out of range back into the cycle: 7 counts as 2
       // and becomes 0.
       v.EnvProbeQuality = (std::clamp(v.EnvProbeQuality, 0, 2) + 1) % 3;
       EnvProbe.m_nTimeStep = EEnvProbe::kForceStep;  // the probe draws again
     }},
    {">MV22", [](const VideoSettings& v) { return OnOffKey(v.HighPresetFlag); },
     [](VideoSettings& v) { v.HighPresetFlag = !v.HighPresetFlag; }},
};
// Title, then two items a row, then Back: 12 rows give 25. Computed from the table, so it follows
// when rows are added.
constexpr int kDetailBackId = 1 + 2 * static_cast<int>(std::size(kDetailRows));

}  // namespace

// Builds the page's items from the current settings, which is why a click changes a setting and
// then calls SetPage to refresh the texts. An item's id is its place in the order added, labels
// and hidden items included and sliders not; ClickSettingsPage depends on that order.
void EMenu::SetupSettingsPage(MenuPage page) {
  VideoSettings& video = g_D3DMain.m_VideoSettings;
  if (page == kOptionsPage) {
    const bool windowed = video.Windowed != 0;
    char text[160];
    Menu.AddItem(H(352), MENU_LABEL, T(">LT01"), V(60), 1.0f, false, -1, false, true, 1.0f, 0);
    // The size shown is the pending one, which may differ from the size now in use.
    std::snprintf(text, sizeof text, "%dx%d", m_nPendingWidth, m_nPendingHeight);
    // Resolution and V-sync are hidden in windowed mode but keep ids 1 and 2, so the window button
    // stays 3.
    AddOptionsButton(text, 360, 508, 60, windowed);
    std::snprintf(text, sizeof text, "V-SYNC: %s", OnOff(video.VSync));
    AddOptionsButton(text, 516, 668, 60, windowed);
    std::snprintf(text, sizeof text, "%s %s", T(">AT95"), OnOff(windowed));
    AddOptionsButton(text, 672, 812, 60, false);
    AddOptionsSlider(104.8f, &g_KeySettings.Gamma, T(">M16"));
    AddOptionsSlider(149.6f, &g_KeySettings.FieldOfView, T(">M16a"));
    AddOptionsLabel(">MV28", 191.2f);
    const bool reduced = g_D3DMain.FastRender;
    // With FastRender the quality slider is moved far off the screen instead of being left out:
    // the sound and music sliders must stay at indices 3 and 4 for their labels.
    AddOptionsSlider(reduced ? 20000.0f : 213.6f, &video.QualitySlider, "");
    // Lit when the quality is negative, which means the detail settings are chosen one by one and
    // not by the slider.
    AddOptionsButton(T(">MV34"), kOptionsLeft, kOptionsRight, 258.4f, reduced,
                     video.QualitySlider < 0.0f ? m_nHighlightColor : 0);
    AddOptionsLabel(">MV27", 300);
    AddOptionsSlider(322.4f, &g_KeySettings.SoundVolume, "");
    AddOptionsSlider(367.2f, &g_KeySettings.MusicVolume, "");
    AddOptionsSlider(412, &g_KeySettings.VolumeLimit, T(">AT96"));
    static constexpr const char* kMusicModes[3] = {">AT153", ">AT154", ">AT155"};
    // The remainder keeps the index inside the three names even if the stored mode is larger.
    std::snprintf(text, sizeof text, "%s %s", T(">AT152"), T(kMusicModes[g_KeySettings.MusicMode % 3]));
    AddOptionsButton(text, kOptionsLeft, kOptionsRight, 450.4f, false);
    AddOptionsLabel(">MV29", 479.2f);
    AddOptionsSlider(501.6f, &g_KeySettings.MSensitivity, T(">M14"));
    std::snprintf(text, sizeof text, "%s: %s", T(">M13"), T(video.InvertMouse ? ">MYes" : ">MNo"));
    AddOptionsButton(text, kOptionsLeft, kOptionsRight, 546.4f, false);
    std::snprintf(text, sizeof text, "%s: %s", T(">AT20"), T(video.PlayerOptionA ? ">AT21" : ">AT22"));
    AddOptionsButton(text, kOptionsLeft, kOptionsRight, 578.4f, false);
    std::snprintf(text, sizeof text, "%s %s", T(">AT97"), OnOff(video.PlayerOptionB));
    AddOptionsButton(text, kOptionsLeft, kOptionsRight, 610.4f, false);
    std::snprintf(text, sizeof text, "%s %s", T(">AT98"), OnOff(video.Autosave));
    AddOptionsButton(text, kOptionsLeft, kOptionsRight, 642.4f, false);
    AddOptionsButton(T(">MBack"), kOptionsLeft, kOptionsRight, 680.8f, false);
    // Shown as long as the chosen resolution differs from the running one.
    if (m_nPendingWidth != g_D3DMain.ScreenWidth || m_nPendingHeight != g_D3DMain.ScreenHeight)
      Menu.AddItem(H(512), MENU_LABEL, T(">MOVInfo"), V(719.2f), 0.75f, true, -1, false, false, 1.0f, 0);
    return;
  }
  if (page == kControlsPage) {
    // These three are ids 0, 1 and 2 in ClickSettingsPage: accept, cancel and restore the
    // defaults.
    Menu.AddItem(H(352), MENU_BUTTON, T(">MOK"), V(673.6f), 1.0f, true, 0, false, false, 0.7f, 0);
    Menu.AddItem(H(512), MENU_BUTTON, T(">MCancel"), V(673.6f), 1.0f, true, 0, false, false, 0.7f, 0);
    Menu.AddItem(H(672), MENU_BUTTON, T(">M17"), V(673.6f), 1.0f, true, 0, false, false, 0.7f, 0);
    Engine.EnableDirectKeyboard();
    // Cancel puts these back: the changes would otherwise stay in memory and
    // the next close of the menu would write them.
    if (m_nPreviousPage != kControlsPage)
      for (int command = 0; command < kKeyCodes; ++command) m_KeptBindings[command] = CommandMgr.GetBinding(command);
    // A capture left over from an earlier visit must not bind the next key pressed.
    m_bCapturing = m_bCaptureWaitRelease = m_bCaptureHeldButton = false;
    m_nCaptureRow = -1;
    return;
  }
  if (page == kDetailPage) {
    char title[80];
    std::snprintf(title, sizeof title, "%s:", T(">MV34"));
    Menu.AddItem(H(512), MENU_LABEL, title, V(84), 1.0f, true, -1, false, false, 1.0f, 0);
    float y = 145;
    // Each row adds its label first and its button second; the id arithmetic in ClickSettingsPage
    // and kDetailBackId needs exactly two items a row.
    for (const DetailRow& row : kDetailRows) {
      Menu.AddItem(H(512), MENU_LABEL, T(row.label), V(y), 1.0f, false, -1, false, true, 1.0f, 0);
      Menu.AddItem(H(512 + 120), MENU_BUTTON, T(row.valueKey(video)), V(y), 1.0f, true, 1, false, false, 0.7f, 0);
      y += 35;
    }
    Menu.AddItem(H(512 + 100), MENU_BUTTON, T(">MBack"), V(628), 1.0f, true, 1, false, false, 1.0f, 0);
  }
}

// Each handled id changes its setting, saves where needed and ends in SetPage. Ids that belong to
// labels fall through without effect.
void EMenu::ClickSettingsPage(MenuPage page, int id) {
  VideoSettings& video = g_D3DMain.m_VideoSettings;
  if (page == kOptionsPage) {
    switch (id) {
      case 1: {
        // With no modes listed, the remainder below would divide by zero.
        if (g_D3DMain.m_nModes == 0) return;
        // Steps to the next mode and wraps to the first after the last. Only the pending and
        // selected sizes change here, not the screen.
        m_nDisplayMode = (m_nDisplayMode + 1) % static_cast<int>(g_D3DMain.m_nModes);
        m_nPendingWidth = static_cast<int>(g_D3DMain.m_Modes[m_nDisplayMode].width);
        m_nPendingHeight = static_cast<int>(g_D3DMain.m_Modes[m_nDisplayMode].height);
        // The file keeps the selected mode: the next start uses it.
        g_D3DMain.m_nSelectedWidth = m_nPendingWidth;
        g_D3DMain.m_nSelectedHeight = m_nPendingHeight;
        g_D3DMain.SaveVideoSettings();
        m_bKeepTimer = true;
        return SetPage(kOptionsPage, false);
      }
      case 2:
        video.VSync = !video.VSync;
        break;
      case 3:
        video.Windowed = !video.Windowed;
        break;
      case 5:
        // -1 marks the quality as custom. m_fAppliedQuality is set to the same value, so
        // UpdateOptionsSliders sees no change and does not save a second time.
        video.QualitySlider = -1.0f;
        g_D3DMain.ApplyQualityPreset(-1.0f);
        m_fAppliedQuality = -1.0f;
        g_D3DMain.SaveVideoSettings();
        return SetPage(kDetailPage, false);
      case 7:
        g_KeySettings.MusicMode = static_cast<uint8_t>((g_KeySettings.MusicMode + 1) % 3);
        Music.m_bAmbientRequested = 0;
        break;
      case 9:
        video.InvertMouse = !video.InvertMouse;
        break;
      case 10:
        video.PlayerOptionA = !video.PlayerOptionA;
        break;
      case 11:
        video.PlayerOptionB = !video.PlayerOptionB;
        break;
      case 12:
        video.Autosave = !video.Autosave;
        break;
      case 13:
        return SetPage(kMainPage, false);
      default:
        return;
    }
    // Shared end of the cases that break: save, then rebuild the page so that the button shows its
    // new value.
    g_D3DMain.SaveVideoSettings();
    return SetPage(kOptionsPage, true);
  }
  if (page == kDetailPage) {
    // Undoes the numbering of the detail page: button 2 is row 0, button 24 is row 11. The title
    // and the first label give -1 and the other labels are odd, so the check below rejects them.
    // Back is 25, also odd, and must be tested before that check.
    const int row = id / 2 - 1;
    if (id == kDetailBackId) {
      g_D3DMain.SaveVideoSettings();
      return SetPage(kMainPage, false);
    }
    if (id % 2 != 0 || row < 0 || row >= static_cast<int>(std::size(kDetailRows))) return;
    kDetailRows[row].cycle(video);
    m_bKeepTimer = true;
    g_D3DMain.SaveVideoSettings();
    return SetPage(kDetailPage, false);
  }
  if (page == kControlsPage) {
    // A click on any of the page's buttons abandons a capture in progress.
    m_bCapturing = false;
    m_nCaptureRow = -1;
    if (id == 0) {
      // The bindings were already changed in memory as keys were captured; accepting only has to
      // write them.
      CommandMgr.SaveKeySettings();
      return SetPage(kMainPage, false);
    }
    if (id == 1) {
      // Every binding is put back, not just the changed ones, because a capture may also have
      // cleared the key from other commands.
      for (int command = 0; command < kKeyCodes; ++command) CommandMgr.SetBinding(command, m_KeptBindings[command]);
      CommandMgr.UpdateKeyNames();
      return SetPage(kMainPage, false);
    }
    if (id == 2) {
      // The defaults are written at once, whereas a capture alone writes nothing. Cancel can still
      // bring back the kept bindings in memory.
      CommandMgr.SetDefaultBindings();
      CommandMgr.SelectPreset(CommandMgr.GetCurrentPreset());
      CommandMgr.SaveKeySettings();
      g_D3DMain.SaveVideoSettings();
      SetPage(kControlsPage, true);  // from this page: the kept bindings stay those of the opening
    }
  }
}

// Sliders write straight into the settings, so no click reports a change; this looks at the
// values, mutes the low ones, renames the labels and applies the quality. It assumes the options
// page's sliders are in place, since it addresses them by index.
void EMenu::UpdateOptionsSliders() {
  KeySettings& k = g_KeySettings;
  if (k.SoundVolume < kMutedBelow) k.SoundVolume = 0.0f;
  if (k.VolumeLimit < kMutedBelow) k.VolumeLimit = 0.0f;
  const bool muted = k.MusicVolume < kMutedBelow;
  if (muted) k.MusicVolume = 0.0f;
  k.MusicOn = !muted;
  // The test against m_nSliders skips a label whose slider has not been added.
  auto label = [this](int slider, const char* key) {
    if (slider < m_nSliders) std::snprintf(m_Sliders[slider].szLabel, sizeof m_Sliders[0].szLabel, "%s", T(key));
  };
  // Indices count the AddOptionsSlider calls: gamma 0, field of view 1, quality 2, sound 3, music
  // 4.
  label(3, k.SoundVolume <= 0.0f ? ">MAO1o" : ">MAO2");
  label(4, muted ? ">MAO3o" : ">MAO4");
  const float q = g_D3DMain.m_VideoSettings.QualitySlider;
  // The slider is continuous but named in three steps: 0.33 still gives >MV31, 0.5 gives >MV32 and
  // 0.8 gives >MV33. Any negative value gives the custom name.
  label(2, q < 0.0f ? ">MV35" : q <= 0.33f ? ">MV31" : q <= 0.67f ? ">MV32" : ">MV33");
  // Comparing with the last applied value limits the preset and the file write to real changes.
  // The exact comparison works because m_fAppliedQuality is a plain copy of q.
  if (q != m_fAppliedQuality) {
    // A negative quality has no preset to apply here; the click that opens the detail page has
    // already dealt with it.
    if (q >= 0.0f) g_D3DMain.ApplyQualityPreset(q);
    g_D3DMain.SaveVideoSettings();
    m_fAppliedQuality = q;
  }
}

// Draws the page and also runs the rebinding. A press picks the row, the rows are drawn, the wait
// for release is updated, and CaptureKey comes last, so a key taken now shows its new name at the
// next drawing.
void EMenu::DrawControlsPage() {
  const int kind = DeviceKindOfInput();
  // Switching to another kind of device ends a capture, since its row may no longer be on the
  // screen.
  if (kind != m_nControlsDevice) {
    m_bCapturing = false;
    m_nCaptureRow = -1;
  }
  m_nControlsDevice = kind;
  char title[200];
  std::snprintf(title, sizeof title, "%s %s", T(">LT02"), GetControllerName(g_Input.activeDevice).c_str());
  DrawMenuFrame(H(212), V(70), H(812), V(720), title, 1.4f, kPanelColour, false);
  if (kind != 0) {
    float y = V(110);
    for (const PadHelpRow& row : kPadHelp) {
      // x is the gap between the two columns: actions end 8 units left of it and buttons begin 8
      // units right.
      for (const auto& [x, action, button] : {std::tuple{H(392), row.footAction, row.footButton},
                                              std::tuple{H(632), row.vehicleAction, row.vehicleButton}}) {
        Font.DrawText(action, m_nTextColor, 18.0f, 4, false, true, x - V(8), y);
        Font.DrawText(button, m_nHighlightColor, 18.0f, 4, false, false, x + V(8), y);
      }
      y += V(36);
    }
    return;
  }
  const std::span<const int> commands = CCommandMgr::KeyPageCommands(0);
  // Only the moment of pressing counts; a button held down does not start the capture again.
  const bool pressed = m_bButton && !m_bButtonBefore;
  if (pressed && !m_bCaptureWaitRelease) {
    m_bCapturing = true;
    // A press during a capture moves it to the row under the cursor. Outside the key column the
    // row is -1, and the last line of this method then ends the capture.
    m_nCaptureRow = RowUnder(m_fCursorX, m_fCursorY);
    m_bCaptureHeldButton = true;
  }
  const int hovered = RowUnder(m_fCursorX, m_fCursorY);
  for (size_t row = 0; row < commands.size(); ++row) {
    const float top = V(kRowsTop + kRowStep * static_cast<float>(row));
    const int command = commands[row];
    Font.DrawText(T(CCommandMgr::GetCommandLabel(command)), m_nTextColor, 18.0f, 4, true, false, H(kLabelX), top);
    const char* name = CommandMgr.GetKeyName(CommandMgr.GetBinding(command));
    const bool captured = m_bCapturing && m_nCaptureRow == static_cast<int>(row);
    // During a capture only the chosen row is lit, so moving the cursor over other rows does not
    // suggest a different target.
    const bool lit = captured || (!m_bCapturing && hovered == static_cast<int>(row));
    Font.DrawText(*name ? name : "-----", lit ? m_nHighlightColor : m_nTextColor, 19.0f, 5, true, false, H(kKeyX), top);
    if (captured) DrawMenuRect(H(kKeyX) - V(20), top + V(24), H(kKeyX) + V(20), top + V(28), m_nHighlightColor);
  }
  if (m_bCaptureWaitRelease) {
    // Everything must be up before a new capture may start. Otherwise a mouse button just bound to
    // a command could count as the click that opens the next capture. The loop stops at the first
    // key found down.
    bool anyDown = m_bButton;
    for (int code = 0; code < kKeyCodes && !anyDown; ++code) anyDown = CommandMgr.IsKeyDown(code);
    if (!anyDown) m_bCaptureWaitRelease = false;
  }
  // The row came from RowUnder, which counts the same command list, so a row of 0 or more is a
  // valid index.
  if (m_bCapturing && m_nCaptureRow >= 0) CaptureKey(commands[static_cast<size_t>(m_nCaptureRow)]);
  if (m_bCapturing && m_nCaptureRow < 0) m_bCapturing = false;
}

// Called while a capture is on; if no usable key is down it changes no binding and the capture
// goes on. When several are down, the lowest code wins.
void EMenu::CaptureKey(int command) {
  // The press that started the capture holds mouse button 0, which has a
  // name: taken at once, it would bind the button to every row clicked.
  if (m_bCaptureHeldButton && !CommandMgr.IsKeyDown(kMouseButtonCode)) m_bCaptureHeldButton = false;
  for (int code = 0; code < kKeyCodes; ++code) {
    if (code == kUnnamedKey || (code == kMouseButtonCode && m_bCaptureHeldButton)) continue;
    // A key without a name is passed over, as the page would have nothing to show for it.
    if (!CommandMgr.IsKeyDown(code) || !*CommandMgr.GetKeyName(code)) continue;
    // A key serves one command: any other that held it gets 0. If command 5 had code 30 and
    // command 9 captures it, 5 ends with 0 and 9 with 30. This must run before the new binding is
    // set, or it would clear that one too.
    for (int other = 0; other < kKeyCodes; ++other)
      if (CommandMgr.GetBinding(other) == code) CommandMgr.SetBinding(other, 0);
    CommandMgr.SetBinding(command, code);
    CommandMgr.UpdateKeyNames();
    m_bCapturing = false;
    m_nCaptureRow = -1;
    // Keeps the press that was just bound from starting another capture; DrawControlsPage lifts
    // this once everything is released.
    m_bCaptureWaitRelease = true;
    return;
  }
}
