/*
 * Turns keyboard, mouse and controller input into numbered commands and keeps the player's key
 * bindings and settings on disk. All inputs share one range of codes: PollKeyboard fills the
 * keyboard's part of the state table, SetKeyState sets single codes, and a command is active when
 * the code bound to it is down. Lookups use one live binding table; the presets, one per input
 * device, are copied into it by SelectPreset and back by StorePreset. Loading builds the defaults
 * first, lays the file over them and then selects the preset of the active device.
 */
#include "engine/command_mgr.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "engine/core/console.h"
#include "engine/core/program.h"
#include "engine/core/save_stream.h"
#include "engine/core/text_mgr.h"
#include "engine/engine.h"
#include "engine/input_devices.h"
#include "platform/input/keyboard.h"
#include "ui/menu.h"
#include "ui/panel.h"

KeySettings g_KeySettings;
CCommandMgr CommandMgr;

namespace {

// Controller buttons follow one another in the shared code range, so a binding needs no separate
// mark for its device.
constexpr int Button(int n) { return kControllerButtonCode + n; }

struct DefaultBinding {
  int command;
  int keys[kKeyPresets];  // keyboard and mouse, pad, controller
  const char* label;      // text key on the key page, null when not listed
};

// A 0 leaves the command unbound in that preset. One code may serve several commands: Button(14)
// of the pad column stands for 8, 22 and 32.
constexpr DefaultBinding kDefaults[] = {
    {1, {42, Button(9), 0}, nullptr},  // Left Shift
    {3, {17, 0, 0}, ">K01"},           // W
    {4, {31, 0, 15}, ">K02"},          // S; Tab
    {5, {30, 0, 0}, ">K03"},           // A
    {6, {32, 0, 0}, ">K04"},           // D
    {8, {57, Button(14), Button(2)}, ">K05"},
    {9, {38, Button(0), Button(8)}, ">K14"},
    {10, {41, 41, 41}, nullptr},  // the console key: grave accent everywhere
    {11, {1, Button(4), Button(6)}, nullptr},
    {12, {kMouseButtonCode, Button(13), Button(0)}, ">K18"},
    {13, {kMouseButtonCode + 1, Button(6), Button(3)}, ">K19"},
    {16, {46, Button(7), Button(10)}, ">K16"},
    {17, {50, Button(5), 50}, ">K15"},
    {18, {18, Button(12), Button(1)}, ">K06"},
    {19, {35, 0, 0}, nullptr},
    {20, {19, Button(15), Button(11)}, ">K09"},
    {21, {33, Button(13), Button(12)}, ">K10"},
    {22, {47, Button(14), Button(13)}, ">K11"},
    {23, {44, Button(12), Button(14)}, ">AT48"},
    {25, {28, Button(15), Button(4)}, ">CMDEnter"},
    {32, {20, Button(14), Button(15)}, ">AT47"},
    {33, {16, Button(0), Button(9)}, ">K08"},
    {93, {15, Button(8), Button(5)}, ">K17"},
};
// Commands 83..90 are F1..F8 in every preset.
constexpr int kFirstFunctionCommand = 83;
constexpr int kFunctionKeys = 8;
// The function keys have consecutive codes, so command 83 gets 59 and command 90 gets 66.
constexpr int kF1 = 59;

// The order here is the order of the key page. The movement commands must stay in front, because
// KeyPageCommands drops them by count.
constexpr int kKeyPageKeyboard[] = {3, 4, 5, 6, 18, 8, 12, 13, 17, 93, 9, 16, 32, 33, 23, 20, 21, 22, 25};
constexpr int kMovementCommands = 4;  // 3..6 come first and only on the keyboard's page

struct KeyNameKey {
  int code;
  const char* key;
};

// Digits and Tab are absent because UpdateKeyNames names them with fixed text; these names come
// from the text manager.
constexpr KeyNameKey kKeyNameKeys[] = {
    {30, ">CMDA"},           {48, ">CMDB"},           {46, ">CMDC"},           {32, ">CMDD"},
    {18, ">CMDE"},           {33, ">CMDF"},           {34, ">CMDG"},           {35, ">CMDH"},
    {23, ">CMDI"},           {36, ">CMDJ"},           {37, ">CMDK"},           {38, ">CMDL"},
    {50, ">CMDM"},           {49, ">CMDN"},           {24, ">CMDO"},           {25, ">CMDP"},
    {16, ">CMDQ"},           {19, ">CMDR"},           {31, ">CMDS"},           {20, ">CMDT"},
    {22, ">CMDU"},           {47, ">CMDV"},           {17, ">CMDW"},           {45, ">CMDX"},
    {21, ">CMDY"},           {44, ">CMDZ"},           {42, ">CMDLeftShift"},   {54, ">CMDRightShift"},
    {56, ">CMDAlt"},         {57, ">CMDSpace"},       {28, ">CMDEnter"},       {82, ">CMDNum0"},
    {79, ">CMDNum1"},        {80, ">CMDNum2"},        {81, ">CMDNum3"},        {75, ">CMDNum4"},
    {76, ">CMDNum5"},        {77, ">CMDNum6"},        {71, ">CMDNum7"},        {72, ">CMDNum8"},
    {73, ">CMDNum9"},        {200, ">CMDUpArrow"},    {208, ">CMDDownArrow"},  {203, ">CMDLeftArrow"},
    {205, ">CMDRightArrow"}, {211, ">CMDDelete"},     {210, ">CMDInsert"},     {83, ">CMDNumDel"},
    {156, ">CMDNumEnter"},   {78, ">CMDNumPlus"},     {74, ">CMDNumMinus"},    {51, ">CMDComma"},
    {52, ">CMDDot"},         {53, ">CMDSlash"},       {39, ">CMDSemicolon"},   {40, ">CMDApostrophe"},
    {26, ">CMDSqBracketLeft"}, {27, ">CMDSqBracketRight"}, {43, ">CMDBackSlash"}, {12, ">CMDMinus"},
    {13, ">CMDEquals"},      {29, ">CMDLeftControl"}, {157, ">CMDRightControl"}, {256, ">CMDMButton0"},
    {257, ">CMDMButton1"},   {258, ">CMDMButton2"},
};

constexpr int kPadPreset = 1;
constexpr int kPadNamedButtons = 16;  // "#0" .. "#15" on the pad's preset

// Serves for command numbers as well, since the binding tables have as many entries as there are
// key codes.
bool IsKeyCode(int code) { return code >= 0 && code < kKeyCodes; }

// "%s\save\keys.cfg" in the per-user folder; empty without one.
std::string UserKeysPath() { return g_UserFolder.empty() ? std::string() : g_UserFolder + "\\save\\keys.cfg"; }

// Reads one field; a field the stream no longer holds keeps its value.
template <typename T>
void ReadField(SaveStream* stream, T& field) {
  // Read into a temporary, so that a value cut off by the end of the stream never reaches the
  // field.
  T value{};
  if constexpr (std::is_same_v<T, bool>)
    ReadBool(stream, &value);
  else if constexpr (std::is_same_v<T, uint8_t>)
    ReadByte(stream, &value);
  else
    ReadInt(stream, &value);
  if (!stream->ShortRead()) field = value;
}

// Clamps a value read from the file; not-a-number becomes the low bound.
float Clamped(float v, float low, float high) { return !(v >= low) ? low : std::min(v, high); }

}  // namespace

CCommandMgr::CCommandMgr() = default;
CCommandMgr::~CCommandMgr() = default;

// Replaces any earlier device. The new one stays local until it is fully set up, so a failed step
// leaves the manager without a keyboard instead of with a half-prepared one.
void CCommandMgr::CreateKeyboard(os::WindowHandle window) {
  input::DirectInput* di = GetDirectInput();
  if (!di) return;
  if (m_pKeyboard) m_pKeyboard->Unacquire();
  m_pKeyboard.reset();
  m_bKeyboardAcquired = false;
  std::unique_ptr<input::KeyboardDevice> keyboard;
  if (FAILED(di->CreateKeyboard(keyboard))) {
    Console.Print("CreateDevice(keyboard) failed!");
    return;
  }
  if (FAILED(keyboard->SetDataFormat())) {
    Console.Print("keyboard SetDataFormat failed");
    return;
  }
  if (FAILED(keyboard->SetCooperativeLevel(window, input::DISCL_EXCLUSIVE | input::DISCL_FOREGROUND))) {
    Console.Print("keyboard SetCooperativeLevel failed");
    return;
  }
  // The result is not checked: if the device cannot be read later, PollKeyboard builds it again.
  keyboard->Acquire();
  m_pKeyboard = std::move(keyboard);
  m_bKeyboardAcquired = true;
  Engine.m_bDirectKeyboard = true;
}

void CCommandMgr::ReleaseKeyboard() {
  m_bKeyboardAcquired = false;
  Engine.m_bDirectKeyboard = false;
  if (m_pKeyboard) m_pKeyboard->Unacquire();
  m_pKeyboard.reset();
}

void CCommandMgr::PollKeyboard() {
  // Done even without a device, so an Escape set through SetKeyState lasts no longer than the next
  // poll.
  m_KeyStates[1] = 0;  // Escape
  if (!m_pKeyboard || !m_bKeyboardAcquired) return;
  input::KeyboardState state;
  if (FAILED(m_pKeyboard->GetDeviceState(state))) {
    // A failed read, as after losing the foreground, rebuilds the device for the same window, but
    // not while the menu is active. The key states keep their last values either way.
    if (!Menu.m_bActive) {
      // Must be fetched before ReleaseKeyboard destroys the device that knows it.
      os::WindowHandle window = m_pKeyboard->CooperativeWindow();
      ReleaseKeyboard();
      CreateKeyboard(window);
    }
    return;
  }
  bool pressed = false;
  for (size_t code = 0; code < state.size(); ++code) {
    // DirectInput reports a held key in the high bit. Codes beyond the keyboard's state are not
    // touched, so mouse and controller states survive the poll.
    m_KeyStates[code] = (state[code] & 0x80) ? 1 : 0;
    pressed = pressed || m_KeyStates[code];
  }
  if (pressed) SetActiveInputDevice(kKeyboardAndMouse);
}

// An unbound command looks up code 0, so it stays inactive as long as nothing sets that code's
// state.
bool CCommandMgr::IsCommandActive(int command) const { return IsKeyDown(GetBinding(command)); }

// Ignores its argument and the bindings: it reports the physical button even when command 12 is
// bound elsewhere.
bool CCommandMgr::IsLeftMouseDown(int) const { return IsKeyDown(kMouseButtonCode); }

bool CCommandMgr::IsKeyDown(int code) const { return IsKeyCode(code) && m_KeyStates[code] != 0; }

void CCommandMgr::SetKeyState(int code, bool down) {
  if (IsKeyCode(code)) m_KeyStates[code] = down ? 1 : 0;
}

int CCommandMgr::GetBinding(int command) const { return IsKeyCode(command) ? m_Bindings[command] : 0; }

// A code outside the range unbinds the command. Only the live table changes; selecting a preset
// before StorePreset has run discards the edit.
void CCommandMgr::SetBinding(int command, int code) {
  if (IsKeyCode(command)) m_Bindings[command] = IsKeyCode(code) ? code : 0;
}

int CCommandMgr::GetPresetBinding(int preset, int command) const {
  return IsKeyCode(command) ? m_Presets[std::clamp(preset, 0, kKeyPresets - 1)][command] : 0;
}

void CCommandMgr::ClearBindings() { std::fill(std::begin(m_Bindings), std::end(m_Bindings), 0); }

// Expects a valid preset index, and leaves commands missing from the defaults alone, which is why
// FillDefaultPresets clears the table first.
void CCommandMgr::SetDefaultsOf(int preset) {
  for (const DefaultBinding& d : kDefaults) m_Bindings[d.command] = d.keys[preset];
  for (int i = 0; i < kFunctionKeys; ++i) m_Bindings[kFirstFunctionCommand + i] = kF1 + i;
}

// Uses the live table as its workspace and leaves the last preset's defaults in it, so callers
// must select a preset or read bindings over it afterwards.
void CCommandMgr::FillDefaultPresets() {
  for (int preset = 0; preset < kKeyPresets; ++preset) {
    ClearBindings();
    SetDefaultsOf(preset);
    StorePreset(preset);
  }
}

void CCommandMgr::SetDefaultBindings() {
  FillDefaultPresets();
  UpdateKeyNames();
  SelectPreset(GetActiveControllerKind());
}

void CCommandMgr::StorePreset(int index) {
  std::copy(std::begin(m_Bindings), std::end(m_Bindings), m_Presets[std::clamp(index, 0, kKeyPresets - 1)]);
}

// Overwrites the live table, then tells the panel and the menu which device's keys to show.
void CCommandMgr::SelectPreset(int index) {
  index = std::clamp(index, 0, kKeyPresets - 1);
  std::copy(std::begin(m_Presets[index]), std::end(m_Presets[index]), m_Bindings);
  SetPanelInputDevice(index);
  Menu.SetInputDevice(index);
  // Set before the names are rebuilt, because the controller button names depend on the current
  // preset.
  m_nCurrentPreset = index;
  UpdateKeyNames();
}

void CCommandMgr::UpdateKeyNames() {
  // Codes that get no name below end up as empty strings, not as leftovers of the previous preset.
  std::memset(m_KeyNames, 0, sizeof m_KeyNames);
  auto set = [this](int code, const char* text) {
    std::snprintf(m_KeyNames[code], sizeof m_KeyNames[code], "%s", text);
  };
  static const char* const kDigits[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};
  // Codes 2 to 11 are the digit row, which ends with 0: i = 9 gives code 11 the name "0".
  for (int i = 0; i < 10; ++i) set(2 + i, kDigits[i]);
  set(15, "TAB");
  for (const KeyNameKey& k : kKeyNameKeys) set(k.code, TextMgr.GetText(k.key));
  for (int button = 0; button < input::kControllerButtons; ++button) {
    char* name = m_KeyNames[kControllerButtonCode + button];
    // The pad counts from 0 and other presets from 1: button 3 is "#3" on the pad and "btn #4"
    // elsewhere. Pad buttons from 16 on use the second form too.
    if (m_nCurrentPreset == kPadPreset && button < kPadNamedButtons)
      std::snprintf(name, sizeof m_KeyNames[0], "#%d", button);
    else
      std::snprintf(name, sizeof m_KeyNames[0], "btn #%d", button + 1);
  }
}

const char* CCommandMgr::GetKeyName(int code) const { return IsKeyCode(code) ? m_KeyNames[code] : ""; }

// Null means either an unknown command or one that the key page does not list.
const char* CCommandMgr::GetCommandLabel(int command) {
  for (const DefaultBinding& d : kDefaults)
    if (d.command == command) return d.label;
  return nullptr;
}

std::span<const int> CCommandMgr::KeyPageCommands(int preset) {
  std::span<const int> all(kKeyPageKeyboard);
  // The keyboard preset gets all 19 commands, the others the 15 after the movement keys.
  return preset == 0 ? all : all.subspan(kMovementCommands);
}

void CCommandMgr::LoadKeySettings() {
  std::unique_ptr<SaveStream> stream;
  if (std::string user = UserKeysPath(); !user.empty()) stream = SaveStream::Open(user, "rb");
  // Tried only when the user's file cannot be opened. A user file that opens but is rejected leads
  // to the defaults, not to this one.
  if (!stream) stream = SaveStream::Open("save\\keys.cfg", "rb");
  if (!stream || !ReadKeySettings(stream.get())) {
    // Closes the file before SaveKeySettings may open the same path for writing.
    stream.reset();
    SetDefaultBindings();
    SaveKeySettings();
    return;
  }
  stream.reset();
  SelectPreset(GetActiveControllerKind());
}

bool CCommandMgr::SaveKeySettings() {
  // Brings edits of the live table into the current preset, and does so even when there turns out
  // to be no folder to save to.
  StorePreset(m_nCurrentPreset);
  std::string path = UserKeysPath();
  if (path.empty()) return false;
  std::unique_ptr<SaveStream> stream = SaveStream::Open(path, "wb");
  if (!stream) return false;
  WriteKeySettings(stream.get());
  return stream->Close();
}

bool CCommandMgr::ReadKeySettings(SaveStream* stream) {
  int32_t version = 0;
  ReadInt(stream, &version);
  // Rejected before anything is changed, so the caller can still fall back to the defaults.
  if (stream->ShortRead() || version != kKeySettingsVersion) return false;
  m_nVersion = version;
  // What the file does not hold keeps the defaults.
  FillDefaultPresets();
  g_KeySettings = KeySettings{};
  // A table goes through the stream whole: 388 transfers of one value each
  // cost more than the rest of the load. A value the file cuts short keeps
  // its default, as ReadField does.
  auto readTable = [stream](int32_t* table) {
    int32_t read[kKeyCodes];
    // Counts complete values only: 10 bytes read give two entries, and the remaining ones keep
    // their defaults.
    const size_t whole = stream->Read(read, sizeof read) / sizeof(int32_t);
    for (size_t i = 0; i < kKeyCodes; ++i) {
      if (i < whole) table[i] = read[i];
      if (!IsKeyCode(table[i])) table[i] = 0;  // a key code no key has is unbound
    }
  };
  // The read order must mirror WriteKeySettings: the live table, each preset, the preset number, a
  // spare byte, then the settings. The file has no field names, so a moved or resized field shifts
  // everything after it.
  readTable(m_Bindings);
  for (int32_t* preset : m_Presets) readTable(preset);
  int32_t storedPreset = 0;  // replaced by the active device's preset
  ReadField(stream, storedPreset);
  uint8_t reserved = 0;
  ReadField(stream, reserved);

  KeySettings& k = g_KeySettings;
  ReadField(stream, k.MSensitivity);
  ReadField(stream, k.MSmoothness);
  ReadField(stream, k.MusicOn);
  ReadField(stream, k.SoundOn);
  ReadField(stream, k.ReservedSoundFlag);
  ReadField(stream, k.MusicVolume);
  ReadField(stream, k.SoundVolume);
  float gamma = 1.0f;
  ReadField(stream, gamma);
  // Out-of-range gamma returns to the middle instead of the nearest bound: 1.0 becomes 0.5, and so
  // does not-a-number, as it fails both comparisons.
  k.Gamma = gamma >= 0.01f && gamma < 0.99f ? gamma : 0.5f;
  ReadField(stream, k.MusicMode);
  ReadField(stream, k.VolumeLimit);
  ReadField(stream, k.FieldOfView);

  // Clamped after reading, since the file can hold any bit pattern; a sensitivity of 0 is raised
  // to 0.01.
  k.MSensitivity = Clamped(k.MSensitivity, 0.01f, 1.0f);
  k.MSmoothness = Clamped(k.MSmoothness, 0.0f, 1.0f);
  k.MusicVolume = Clamped(k.MusicVolume, 0.0f, 1.0f);
  k.SoundVolume = Clamped(k.SoundVolume, 0.0f, 1.0f);
  k.VolumeLimit = Clamped(k.VolumeLimit, 0.0f, 1.0f);
  k.FieldOfView = Clamped(k.FieldOfView, 0.0f, 1.0f);
  k.MusicMode = std::min<uint8_t>(k.MusicMode, 2);
  return true;
}

// Layout changes here need the same change in ReadKeySettings, and a new kKeySettingsVersion so
// that older files are refused instead of misread.
void CCommandMgr::WriteKeySettings(SaveStream* stream) {
  WriteInt(stream, m_nVersion);
  auto writeTable = [stream](const int32_t* table) {
    WriteBytes(stream, table, sizeof(int32_t) * kKeyCodes);
  };
  writeTable(m_Bindings);
  for (const int32_t* preset : m_Presets) writeTable(preset);
  WriteInt(stream, m_nCurrentPreset);
  // Fills the place of the reserved byte that ReadKeySettings reads and drops; without it the
  // settings would be read one byte off.
  WriteByte(stream, 0);
  const KeySettings& k = g_KeySettings;
  WriteFloat(stream, k.MSensitivity);
  WriteFloat(stream, k.MSmoothness);
  WriteByte(stream, k.MusicOn);
  WriteByte(stream, k.SoundOn);
  WriteByte(stream, k.ReservedSoundFlag);
  WriteFloat(stream, k.MusicVolume);
  WriteFloat(stream, k.SoundVolume);
  WriteFloat(stream, k.Gamma);
  WriteByte(stream, k.MusicMode);
  WriteFloat(stream, k.VolumeLimit);
  WriteFloat(stream, k.FieldOfView);
}
