#include "engine/core/strings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/file_helpers.h"

namespace {

using Byte = unsigned char;

// Upper and lower partners, in the order lookups try them (the first match
// wins; 211/243 and 202/234 repeat earlier pairs).
constexpr Byte kCasePairs[][2] = {
    {'A', 'a'}, {'B', 'b'}, {'C', 'c'}, {'D', 'd'}, {'E', 'e'}, {'F', 'f'}, {'G', 'g'}, {'H', 'h'}, {'I', 'i'},
    {'J', 'j'}, {'K', 'k'}, {'L', 'l'}, {'M', 'm'}, {'N', 'n'}, {'O', 'o'}, {'P', 'p'}, {'Q', 'q'}, {'R', 'r'},
    {'S', 's'}, {'T', 't'}, {'U', 'u'}, {'V', 'v'}, {'W', 'w'}, {'X', 'x'}, {'Y', 'y'}, {'Z', 'z'},
    // Polish letters
    {0xA5, 0xB9}, {0xC6, 0xE6}, {0xCA, 0xEA}, {0xA3, 0xB3}, {0xD1, 0xF1}, {0xD3, 0xF3}, {0x8C, 0x9C},
    {0x8F, 0x9F}, {0xAF, 0xBF},
    // further accented letters
    {193, 225}, {192, 224}, {196, 228}, {201, 233}, {200, 232}, {202, 234}, {206, 238}, {205, 237},
    {211, 243}, {212, 244}, {214, 246}, {217, 249}, {218, 250}, {220, 252}, {223, 255},
};

// A 256-entry map from one side of the pairs to the other.
constexpr std::array<Byte, 256> CaseMap(int from) {
  std::array<Byte, 256> map{};
  std::array<bool, 256> taken{};
  for (int c = 0; c < 256; ++c) map[c] = static_cast<Byte>(c);
  for (const auto& pair : kCasePairs) {
    Byte key = pair[from];
    if (taken[key]) continue;
    taken[key] = true;
    map[key] = pair[1 - from];
  }
  return map;
}

constexpr std::array<Byte, 256> kToUpper = CaseMap(1);
constexpr std::array<Byte, 256> kToLower = CaseMap(0);

// UTF-16 of code page 1250 bytes 0x80..0xFF; the five unassigned bytes keep
// their own value, as the system conversion does.
constexpr char16_t kCodePage1250[128] = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x0088, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,  // 98
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,  // A8
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,  // B8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,  // C0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,  // C8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,  // D0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,  // D8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,  // E0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,  // E8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,  // F0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,  // F8
};

char Map(const std::array<Byte, 256>& map, char c) { return static_cast<char>(map[static_cast<Byte>(c)]); }

void MapString(const std::array<Byte, 256>& map, char* text) {
  if (!text) return;
  for (; *text; ++text) *text = Map(map, *text);
}

// Only ASCII A..Z to a..z, as a table: the two comparisons per character of
// a range test were each traced for coverage, in every case-blind compare
// and hash of the program.
constexpr std::array<Byte, 256> kFoldAscii = [] {
  std::array<Byte, 256> map{};
  for (int c = 0; c < 256; ++c) map[c] = static_cast<Byte>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return map;
}();

Byte FoldAscii(Byte c) { return kFoldAscii[c]; }

// Eight bytes at a time for the hash and equality of map keys: a byte at a
// time was a traced loop step and comparison for every character of every
// look-up. A byte below 0x80 is at least 'A' when adding 0x3F to it sets its
// high bit and beyond 'Z' when adding 0x25 does; no sum carries into the
// next byte, so the eight are tested at once and 'A'..'Z' gain 0x20.
constexpr uint64_t kHighBits = 0x8080808080808080ull;

uint64_t FoldAsciiWord(uint64_t word) {
  const uint64_t low = word & ~kHighBits;
  const uint64_t upper = ~word & (low + 0x3F3F3F3F3F3F3F3Full) & ~(low + 0x2525252525252525ull) & kHighBits;
  return word | upper >> 2;
}

// The folded word of the text's bytes from `at`, at most eight, the rest
// zero. A whole word is one load; the tail is gathered a byte at a time, as
// a copy of a length known only here is a call (and a check of its range).
uint64_t FoldAsciiWordAt(std::string_view text, size_t at) {
  uint64_t word = 0;
  const size_t n = text.size() - at;
  if (n >= sizeof word) {
    std::memcpy(&word, text.data() + at, sizeof word);
  } else {
    for (size_t i = 0; i < n; ++i) word |= uint64_t{static_cast<Byte>(text[at + i])} << (8 * i);
  }
  return FoldAsciiWord(word);
}

bool IsSeparator(char c) { return c == ' ' || c == '\t'; }

// The rest of a line after its first word and the separators around it.
const char* AfterFirstWord(const char* s) {
  while (IsSeparator(*s)) ++s;
  while (*s && !IsSeparator(*s)) ++s;
  while (IsSeparator(*s)) ++s;
  return s;
}

// A copy of at most 2047 characters, lowered through the case tables, in a
// buffer of the caller's (a lookup a line made two heap strings).
const char* LoweredCopy(const char* text, char (&copy)[2048]) {
  const size_t length = std::min<size_t>(std::strlen(text), sizeof copy - 1);
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  MapString(kToLower, copy);
  return copy;
}

}  // namespace

char ToUpperChar(char c) { return Map(kToUpper, c); }
char ToLowerChar(char c) { return Map(kToLower, c); }
void ToUpperString(char* text) { MapString(kToUpper, text); }
void ToLowerString(char* text) { MapString(kToLower, text); }

int CompareNoCase(const char* a, const char* b) {
  const auto* x = reinterpret_cast<const Byte*>(a ? a : "");
  const auto* y = reinterpret_cast<const Byte*>(b ? b : "");
  for (;; ++x, ++y) {
    Byte cx = FoldAscii(*x), cy = FoldAscii(*y);
    if (cx != cy) return cx < cy ? -1 : 1;
    if (cx == 0) return 0;
  }
}

std::string NoCaseKey(const char* text) {
  std::string key;
  NoCaseKey(text, &key);
  return key;
}

void NoCaseKey(const char* text, std::string* key) {
  key->assign(text ? text : "");
  for (char& c : *key) c = static_cast<char>(FoldAscii(static_cast<Byte>(c)));
}

size_t NoCaseHash::operator()(std::string_view text) const noexcept {
  uint64_t hash = 14695981039346656037ull ^ text.size();
  for (size_t at = 0; at < text.size(); at += 8) {
    hash = (hash ^ FoldAsciiWordAt(text, at)) * 0x9E3779B97F4A7C15ull;
    hash ^= hash >> 32;
  }
  return static_cast<size_t>(hash);
}

bool NoCaseEqual::operator()(std::string_view a, std::string_view b) const noexcept {
  if (a.size() != b.size()) return false;
  for (size_t at = 0; at < a.size(); at += 8)
    if (FoldAsciiWordAt(a, at) != FoldAsciiWordAt(b, at)) return false;
  return true;
}

bool CharEqualNoCase(char a, char b) { return FoldAscii(static_cast<Byte>(a)) == FoldAscii(static_cast<Byte>(b)); }

bool MatchesPrefix(const char* text, const char* prefix) {
  if (!text || !prefix) return false;
  for (; *prefix; ++prefix, ++text)
    if (!CharEqualNoCase(*text, *prefix)) return false;
  return true;
}

bool ContainsNoCase(const char* text, const char* part) {
  if (!text || !part || !*text || !*part) return false;
  char loweredText[2048], loweredPart[2048];
  return std::strstr(LoweredCopy(text, loweredText), LoweredCopy(part, loweredPart)) != nullptr;
}

int FindStringInList(const char* text, const char* const* list) {
  if (!text || !list) return -1;
  for (int i = 0; list[i]; ++i)
    if (CompareNoCase(text, list[i]) == 0) return i;
  return -1;
}

bool IsValidFileName(const char* text) {
  if (!text) return false;
  for (; *text; ++text) {
    char c = *text;
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !IsDigitChar(c) && !std::strchr("!-.\\_", c)) return false;
  }
  return true;
}

bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }

void CopyLeft(char* destination, const char* source, size_t n) {
  if (!destination || !source) return;
  size_t length = strnlen(source, n);
  std::memcpy(destination, source, length);
  destination[length] = 0;
}

void AppendString(const char* source, char* destination, size_t capacity) {
  if (!source || !destination || capacity == 0) return;
  size_t used = strnlen(destination, capacity - 1);
  CopyLeft(destination + used, source, capacity - 1 - used);
}

void safe_string_copy(const char* context, size_t limit, char* destination, const char* source) {
  if (!destination) return;
  if (!source) source = "";
  if (std::strlen(source) < limit) {
    std::memcpy(destination, source, std::strlen(source) + 1);
    return;
  }
  for (const char* line : {"ERROR: safe_string_copy() Source String Too Long!", context ? context : ""}) {
    LogError(line);
    Console.Print(line);
  }
  if (limit > 0) destination[0] = 0;
}

void TrimRight(char* text) {
  if (!text) return;
  size_t length = std::strlen(text);
  while (length > 1 && IsSeparator(text[length - 1])) text[--length] = 0;
}

const char* StripMixamoPrefix(const char* name) {
  static constexpr char kPrefix[] = "mixamorig_";
  if (!name || std::strlen(name) < sizeof kPrefix - 1) return name;
  for (size_t i = 0; i < sizeof kPrefix - 1; ++i)
    if (ToLowerChar(name[i]) != kPrefix[i]) return name;
  return name + sizeof kPrefix - 1;
}

int ParseUInt(const char* text) {
  if (!text) return 0;
  while (*text == ' ') ++text;
  uint32_t value = 0;  // unsigned, so an endless digit string wraps instead of overflowing
  for (; IsDigitChar(*text); ++text) value = value * 10 + static_cast<uint32_t>(*text - '0');
  return static_cast<int>(value);
}

void ParseVector3(const char* text, math::Float3* v) {
  if (!text || !*text || !v) return;
  char line[256];
  CopyLeft(line, text, sizeof line - 1);
  const char* second = AfterFirstWord(line);
  const char* third = AfterFirstWord(second);
  v->x = static_cast<float>(std::atof(line));
  v->y = static_cast<float>(std::atof(second));
  v->z = static_cast<float>(std::atof(third));
}

std::u16string ToWide(const char* text) {
  std::u16string wide;
  if (!text) return wide;
  for (size_t i = 0; text[i] && i < 999; ++i) {
    auto c = static_cast<Byte>(text[i]);
    wide.push_back(c < 0x80 ? char16_t{c} : kCodePage1250[c - 0x80]);
  }
  return wide;
}

std::string TwoDigits(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02u", value);
  return text;
}

std::string FirstUpper(const char* text) {
  std::string out = text ? text : "";
  if (!out.empty()) out[0] = ToUpperChar(out[0]);
  return out;
}

int WrapText(const char* text, char* output, int width, int maxLines) {
  constexpr int kWorkBytes = 6144;
  if (!text || !output || width < 2 || maxLines < 1) return 0;
  maxLines = std::min(maxLines, kWorkBytes / width);
  std::vector<char> work(static_cast<size_t>(width) * maxLines, 0);
  const int last = width - 1;  // characters a line can hold
  int line = 0, column = 0;
  auto newLine = [&] {
    column = 0;
    return ++line < maxLines;
  };
  auto put = [&](char c) { work[static_cast<size_t>(line) * width + column++] = c; };

  for (const char* p = text; *p;) {
    if (*p != ' ') {
      put(*p++);
      if (column >= last && !newLine()) break;
      continue;
    }
    put(*p++);
    if (column >= last && !newLine()) break;
    while (*p == ' ') ++p;
    int word = 0;
    while (p[word] && p[word] != ' ') ++word;
    // A word that does not fit moves down whole; on a line that is still
    // empty it is broken instead, so no empty line is left in the middle.
    if (column > 0 && column + word >= last && !newLine()) break;
  }

  int lines = 0;
  while (lines < maxLines && work[static_cast<size_t>(lines) * width] != 0) ++lines;
  std::memcpy(output, work.data(), static_cast<size_t>(lines) * width);
  return lines;
}

std::string FormatThousands(int n) {
  std::string digits = std::to_string(std::max(n, 0));
  if (digits.size() < 3) return digits;
  size_t head = (digits.size() - 1) % 3 + 1;  // digits before the first full group
  std::string text = digits.substr(0, head) + ' ';
  for (size_t at = head; at < digits.size(); at += 3) text += digits.substr(at, 3) + ' ';
  return text;
}

std::string FormatMoney(float amount) {
  if (!(amount > 0.0f)) return FormatThousands(0);  // negative, zero or not a number
  float whole = std::min(std::trunc(amount), 2147483520.0f);  // the largest float below 2^31
  std::string text = FormatThousands(static_cast<int>(whole));
  int cents = static_cast<int>((amount - std::trunc(amount)) * 100.0f);
  if (cents <= 0) return text;
  if (text.back() == ' ') text.pop_back();
  char part[8];
  std::snprintf(part, sizeof part, cents < 10 ? ",0%d" : ",%d", cents);
  return text + part;
}

std::string FormatFixed2(double value) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, "%f", std::fabs(value));
  std::string text = buffer;
  size_t dot = text.find('.');
  if (dot == std::string::npos || dot + 3 >= text.size()) return (value < 0 ? "-" : "") + text;
  bool roundUp = text[dot + 3] >= '5';
  text.resize(dot + 3);  // two decimals
  for (size_t i = text.size(); roundUp && i-- > 0;) {
    if (text[i] == '.') continue;
    if (text[i] == '9') {
      text[i] = '0';
    } else {
      ++text[i];
      roundUp = false;
    }
  }
  if (roundUp) text.insert(text.begin(), '1');
  return (value < 0 ? "-" : "") + text;
}

uint32_t HashName(const char* text) {
  if (!text) return 0;
  uint8_t s = 0, m = 0, k = 0, a = 0;
  for (const auto* p = reinterpret_cast<const Byte*>(text); *p; ++p) {
    uint8_t d = *p;
    s = static_cast<uint8_t>(s + d);
    m = static_cast<uint8_t>((s + d) * (m + 1));
    k = static_cast<uint8_t>((k + 1) & ~d);
    a = static_cast<uint8_t>(a + (m + d) * (k + d));
  }
  return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(k) << 16 | static_cast<uint32_t>(m) << 8 | s;
}
