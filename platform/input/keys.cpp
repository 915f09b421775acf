/*
 * Answers key lookups from one constant table that ties a DIK code to a virtual-key code and a
 * name. Both FindKey overloads scan it from the front and hand back a pointer into it, or null
 * when nothing matches. SendKey starts with the code lookup, so a code missing here changes no key
 * state and posts no message. The table is fixed at compile time, so lookups need no setup first.
 */
#include "platform/input/keys.h"

#include <algorithm>
#include <array>

#include "platform/input/no_case.h"

namespace input {
namespace {

// Codes and names must stay unique, since a search stops at the first match. Virtual-key codes may
// repeat: VK_RETURN stands for both 0x1C and 0x9C. Codes must lie in 0..255 because SendKey
// indexes 256-entry arrays with them. KeyMessageLParam splits a code into scan code and extended
// bit: 0x9C & 0x7F is 0x1C, the scan code of RETURN, so the extended bit alone tells those two
// keys apart in the message.
constexpr std::array kKeys = std::to_array<KeyInfo>({
    {0x01, VK_ESCAPE, "ESCAPE"},
    {0x02, '1', "1"},
    {0x03, '2', "2"},
    {0x04, '3', "3"},
    {0x05, '4', "4"},
    {0x06, '5', "5"},
    {0x07, '6', "6"},
    {0x08, '7', "7"},
    {0x09, '8', "8"},
    {0x0A, '9', "9"},
    {0x0B, '0', "0"},
    {0x0C, VK_OEM_MINUS, "MINUS"},
    {0x0D, VK_OEM_PLUS, "EQUALS"},
    {0x0E, VK_BACK, "BACK"},
    {0x0F, VK_TAB, "TAB"},
    {0x10, 'Q', "Q"},
    {0x11, 'W', "W"},
    {0x12, 'E', "E"},
    {0x13, 'R', "R"},
    {0x14, 'T', "T"},
    {0x15, 'Y', "Y"},
    {0x16, 'U', "U"},
    {0x17, 'I', "I"},
    {0x18, 'O', "O"},
    {0x19, 'P', "P"},
    {0x1A, VK_OEM_4, "LBRACKET"},
    {0x1B, VK_OEM_6, "RBRACKET"},
    {0x1C, VK_RETURN, "RETURN"},
    {0x1D, VK_CONTROL, "LCONTROL"},
    {0x1E, 'A', "A"},
    {0x1F, 'S', "S"},
    {0x20, 'D', "D"},
    {0x21, 'F', "F"},
    {0x22, 'G', "G"},
    {0x23, 'H', "H"},
    {0x24, 'J', "J"},
    {0x25, 'K', "K"},
    {0x26, 'L', "L"},
    {0x27, VK_OEM_1, "SEMICOLON"},
    {0x28, VK_OEM_7, "APOSTROPHE"},
    {0x29, VK_OEM_3, "GRAVE"},
    {0x2A, VK_SHIFT, "LSHIFT"},
    {0x2B, VK_OEM_5, "BACKSLASH"},
    {0x2C, 'Z', "Z"},
    {0x2D, 'X', "X"},
    {0x2E, 'C', "C"},
    {0x2F, 'V', "V"},
    {0x30, 'B', "B"},
    {0x31, 'N', "N"},
    {0x32, 'M', "M"},
    {0x33, VK_OEM_COMMA, "COMMA"},
    {0x34, VK_OEM_PERIOD, "PERIOD"},
    {0x35, VK_OEM_2, "SLASH"},
    {0x36, VK_SHIFT, "RSHIFT"},
    {0x37, VK_MULTIPLY, "MULTIPLY"},
    {0x38, VK_MENU, "LMENU"},
    {0x39, VK_SPACE, "SPACE"},
    {0x3A, VK_CAPITAL, "CAPITAL"},
    {0x3B, VK_F1 + 0, "F1"},
    {0x3C, VK_F1 + 1, "F2"},
    {0x3D, VK_F1 + 2, "F3"},
    {0x3E, VK_F1 + 3, "F4"},
    {0x3F, VK_F1 + 4, "F5"},
    {0x40, VK_F1 + 5, "F6"},
    {0x41, VK_F1 + 6, "F7"},
    {0x42, VK_F1 + 7, "F8"},
    {0x43, VK_F1 + 8, "F9"},
    {0x44, VK_F10, "F10"},
    {0x46, VK_SCROLL, "SCROLL"},
    {0x47, VK_NUMPAD0 + 7, "NUMPAD7"},
    {0x48, VK_NUMPAD0 + 8, "NUMPAD8"},
    {0x49, VK_NUMPAD0 + 9, "NUMPAD9"},
    {0x4A, VK_SUBTRACT, "SUBTRACT"},
    {0x4B, VK_NUMPAD0 + 4, "NUMPAD4"},
    {0x4C, VK_NUMPAD0 + 5, "NUMPAD5"},
    {0x4D, VK_NUMPAD0 + 6, "NUMPAD6"},
    {0x4E, VK_ADD, "ADD"},
    {0x4F, VK_NUMPAD0 + 1, "NUMPAD1"},
    {0x50, VK_NUMPAD0 + 2, "NUMPAD2"},
    {0x51, VK_NUMPAD0 + 3, "NUMPAD3"},
    {0x52, VK_NUMPAD0 + 0, "NUMPAD0"},
    {0x53, VK_DECIMAL, "DECIMAL"},
    {0x57, VK_F1 + 10, "F11"},
    {0x58, VK_F1 + 11, "F12"},
    {0x9C, VK_RETURN, "NUMPADENTER"},
    {0x9D, VK_CONTROL, "RCONTROL"},
    {0xB5, VK_DIVIDE, "DIVIDE"},
    {0xB8, VK_MENU, "RMENU"},
    {0xC7, VK_HOME, "HOME"},
    {0xC8, VK_UP, "UP"},
    {0xC9, VK_PRIOR, "PRIOR"},
    {0xCB, VK_LEFT, "LEFT"},
    {0xCD, VK_RIGHT, "RIGHT"},
    {0xCF, VK_END, "END"},
    {0xD0, VK_DOWN, "DOWN"},
    {0xD1, VK_NEXT, "NEXT"},
    {0xD2, VK_INSERT, "INSERT"},
    {0xD3, VK_DELETE, "DELETE"},
    {0xDB, VK_LWIN, "LWIN"},
    {0xDC, VK_RWIN, "RWIN"},
    {0xDD, VK_APPS, "APPS"},
});

}  // namespace

std::span<const KeyInfo> AllKeys() { return kKeys; }

const KeyInfo* FindKey(int dik) {
  auto it = std::ranges::find(kKeys, dik, &KeyInfo::dik);
  // The pointer leads into static storage: it stays valid for the whole run and the caller must
  // not free it.
  return it == kKeys.end() ? nullptr : &*it;
}

const KeyInfo* FindKey(std::string_view name) {
  // Case is folded on both sides, so "lshift" finds LSHIFT, but the whole name must match: "7" is
  // the digit key and never NUMPAD7.
  auto it = std::ranges::find_if(kKeys, [name](const KeyInfo& k) { return EqualNoCase(k.name, name); });
  return it == kKeys.end() ? nullptr : &*it;
}

}  // namespace input
