#pragma once
// Key bindings: numbered game commands bound to key codes, one byte of state
// per key code, three binding presets (one per input device kind) and the
// settings file "save\keys.cfg".
//
// Key codes 0..387: 0..255 keyboard scan codes (DIK numbering), 256..258
// mouse buttons 0..2 (259 is never set), 260..387 controller buttons 0..127.
// Code 0 is never down, so an unbound command (bound to 0) is never active.
#include <cstdint>
#include <memory>
#include <span>

#include "platform/os/window.h"

class SaveStream;
namespace input {
class KeyboardDevice;
}

constexpr int kKeyCodes = 388;
constexpr int kMouseButtonCode = 256;       // mouse button n is 256 + n
constexpr int kControllerButtonCode = 260;  // controller button n is 260 + n
constexpr int kKeyPresets = 3;              // keyboard and mouse, XInput pad, DirectInput controller
constexpr int kKeySettingsVersion = 48;
constexpr int kKeySettingsSize = 6249;  // bytes of "keys.cfg"

// The control and sound settings stored with the bindings in "keys.cfg".
struct KeySettings {
  float MSensitivity = 0.4f;
  float MSmoothness = 0.0f;
  bool MusicOn = true;
  bool SoundOn = true;
  bool ReservedSoundFlag = false;  // stored only
  float MusicVolume = 0.65f;
  float SoundVolume = 0.8f;
  float Gamma = 0.5f;
  uint8_t MusicMode = 0;  // 0..2
  float VolumeLimit = 0.8f;
  float FieldOfView = 0.5f;  // 0..1
};

extern KeySettings g_KeySettings;

class CCommandMgr {
 public:
  static constexpr int kConsoleCommand = 10;

  CCommandMgr();
  ~CCommandMgr();
  CCommandMgr(const CCommandMgr&) = delete;
  CCommandMgr& operator=(const CCommandMgr&) = delete;

  // --- the DirectInput keyboard ---
  // Creates and acquires the keyboard on the window (exclusive, foreground)
  // and marks it enabled; nothing without the DirectInput object. Failures
  // are logged and leave no device.
  void CreateKeyboard(os::WindowHandle window);
  void ReleaseKeyboard();
  bool HasKeyboard() const { return m_pKeyboard != nullptr; }
  // On the 10 ms window timer: the keyboard's 256 key states. A pressed key
  // makes keyboard and mouse the active input; a lost keyboard is created
  // again, except while the menu is open. Escape reads up while there is no
  // keyboard state to read.
  void PollKeyboard();

  // --- commands and key states ---
  // The state of the key bound to the command; false above 387.
  bool IsCommandActive(int command) const;
  // Mouse button 0 (the argument is not used).
  bool IsLeftMouseDown(int ignored = 0) const;
  bool IsKeyDown(int code) const;
  // Written by the keyboard poll, the mouse and the controllers; codes
  // outside 0..387 are ignored.
  void SetKeyState(int code, bool down);

  // --- bindings and presets ---
  // The key code bound to the command in the active table (0 = unbound, and
  // for command numbers outside 0..387).
  int GetBinding(int command) const;
  void SetBinding(int command, int code);
  // The defaults into all three presets, then the active device's preset.
  void SetDefaultBindings();
  // The active table into preset `index` (clamped to 0..2).
  void StorePreset(int index);
  // Preset `index` (clamped to 0..2) into the active table; the HUD and the
  // menu are told, and the key names follow.
  void SelectPreset(int index);
  int GetCurrentPreset() const { return m_nCurrentPreset; }
  int GetPresetBinding(int preset, int command) const;

  // --- names shown on the key page ---
  void UpdateKeyNames();
  // The name of a key code in the current language ("" for an unnamed one).
  const char* GetKeyName(int code) const;
  // The text key of a command's label on the key page; null for a command
  // the page does not show.
  static const char* GetCommandLabel(int command);
  // The commands the key page lists for a preset, in their order.
  static std::span<const int> KeyPageCommands(int preset);

  // --- "keys.cfg" ---
  // Reads the per-user file, else the one beside the program. A missing
  // file or one of another version is replaced by the defaults, written at
  // once. Then the active device's preset is selected.
  void LoadKeySettings();
  // Stores the active table into the current preset and writes the per-user
  // file. False when nothing could be written (no per-user folder, or the
  // file cannot be written).
  bool SaveKeySettings();
  // The file's fields in order, from and to a stream. Reading takes every
  // field the stream holds; those of a stream cut short take their defaults
  // (Gamma is 1.0 then, and so 0.5). A key code outside 0..387 reads as
  // unbound, volumes and modes are clamped to their ranges. False, with
  // nothing changed, when the version is not 48.
  bool ReadKeySettings(SaveStream* stream);
  void WriteKeySettings(SaveStream* stream);

 private:
  void ClearBindings();
  void SetDefaultsOf(int preset);
  void FillDefaultPresets();

  std::unique_ptr<input::KeyboardDevice> m_pKeyboard;
  int32_t m_nVersion = kKeySettingsVersion;
  uint8_t m_KeyStates[kKeyCodes] = {};
  char m_KeyNames[kKeyCodes][64] = {};
  int32_t m_Bindings[kKeyCodes] = {};
  int32_t m_Presets[kKeyPresets][kKeyCodes] = {};
  int32_t m_nCurrentPreset = 0;
  bool m_bKeyboardAcquired = false;
};

extern CCommandMgr CommandMgr;
