#include "engine/core/text_mgr.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "engine/core/console.h"
#include "engine/core/file_mgr.h"
#include "engine/core/save_stream.h"
#include "engine/core/strings.h"
#include "platform/os/env.h"
#include "platform/os/files.h"

ETextMgr TextMgr;

namespace {

constexpr size_t kLineLength = 255;
constexpr size_t kKeyLength = TextTable::kMaxKeyLength;  // of a key defined in a language file
constexpr size_t kLineKeyLength = 127;     // of a key found inside a script line
constexpr size_t kWorkLength = 4095;       // WyekstrahujKlucze's work buffer
constexpr char kTypographicApostrophe = static_cast<char>(146);

// The length of the key at the text's ">", at most `limit` characters: it
// ends at a blank, a tab, a "=" or the line's end (one scan, not a test of
// each character).
size_t KeyLength(const char* key, size_t limit) { return std::min(limit, 1 + std::strcspn(key + 1, " \t=")); }

// The punctuation marks a blank before them is dropped from.
constexpr std::array<bool, 256> kClosingMarks = [] {
  std::array<bool, 256> marks{};
  for (const char c : std::string_view("!,.:;?")) marks[static_cast<unsigned char>(c)] = true;
  return marks;
}();

bool IsClosingMark(char c) { return kClosingMarks[static_cast<unsigned char>(c)]; }

// The text as a language file gives it (`size` characters, terminated),
// made plain in place: typographic apostrophes become ASCII ones and the
// blank before a punctuation mark goes. Returns the length left. The text is
// taken a run at a time up to the next mark or apostrophe: a step and its
// comparisons for every character cost more than the load.
size_t CleanText(char* s, size_t size) {
  static constexpr char kStops[] = {'!', ',', '.', ':', ';', '?', kTypographicApostrophe, 0};
  size_t kept = 0;
  for (size_t i = 0; i < size;) {
    const size_t run = std::strcspn(s + i, kStops);
    if (kept != i) std::memmove(s + kept, s + i, run);
    kept += run;
    i += run;
    if (i == size) break;
    const char c = s[i++];
    // The last character kept is the one before this: a blank is dropped
    // only right before a mark, and here that is this mark's.
    if (IsClosingMark(c) && kept > 0 && s[kept - 1] == ' ') --kept;
    s[kept++] = c == kTypographicApostrophe ? '\'' : c;
  }
  return kept;
}

// A line being built in a buffer of kWorkLength + 1 bytes; what does not fit is dropped.
class WorkLine {
 public:
  // Only the terminator: filling all 4 KB at every line cost more than the line.
  WorkLine() { m_Text[0] = 0; }
  void Append(const char* text, size_t n) {
    n = std::min(n, kWorkLength - m_Used);
    std::memcpy(m_Text + m_Used, text, n);
    m_Used += n;
    m_Text[m_Used] = 0;
  }
  bool Full() const { return m_Used == kWorkLength; }
  size_t size() const { return m_Used; }
  void CutTo(size_t n) {
    m_Used = std::min(m_Used, n);
    m_Text[m_Used] = 0;
  }
  const char* c_str() const { return m_Text; }

 private:
  char m_Text[kWorkLength + 1];
  size_t m_Used = 0;
};

}  // namespace

void ETextMgr::Init(const std::string& userFolder) {
  m_UserFolder = userFolder;
  m_nCurrentLanguage = 0;
  m_nLanguages = 0;
  ReadLanguages();
  ReadSelectedLanguage();
  LoadLanguage(m_nCurrentLanguage);
}

void TextTable::clear() {
  if (m_Entries.empty()) return;
  m_KeyLengths.reset();
  m_Chars.clear();
  m_Entries.clear();
  std::fill(m_Slots.begin(), m_Slots.end(), 0);
}

size_t TextTable::SlotOf(std::string_view key) const {
  const size_t mask = m_Slots.size() - 1;
  for (size_t slot = NoCaseHash{}(key) & mask;; slot = (slot + 1) & mask)
    if (!m_Slots[slot] || NoCaseEqual{}(KeyOf(m_Entries[m_Slots[slot] - 1]), key)) return slot;
}

std::optional<std::string_view> TextTable::Find(std::string_view key) const {
  if (key.size() > kMaxKeyLength || !m_KeyLengths[key.size()]) return std::nullopt;
  const uint32_t found = m_Slots[SlotOf(key)];
  if (!found) return std::nullopt;
  const Entry& entry = m_Entries[found - 1];
  return std::string_view(m_Chars.data() + entry.text, entry.textLength);
}

void TextTable::Grow() {
  m_Slots.assign(std::max<size_t>(64, m_Slots.size() * 2), 0);
  for (uint32_t i = 0; i < m_Entries.size(); ++i) m_Slots[SlotOf(KeyOf(m_Entries[i]))] = i + 1;
}

uint32_t TextTable::Append(std::string_view text) {
  const auto at = static_cast<uint32_t>(m_Chars.size());
  m_Chars.append(text);
  m_Chars.push_back('\0');
  return at;
}

void TextTable::Set(std::string_view key, std::string_view text) {
  if (key.size() > kMaxKeyLength) return;
  m_KeyLengths.set(key.size());
  if ((m_Entries.size() + 1) * 2 > m_Slots.size()) Grow();
  const size_t slot = SlotOf(key);
  // A text set again is stored after the old one, which is left unused
  // until the next clear: a file redefines few of its keys.
  const uint32_t at = Append(text);
  const auto length = static_cast<uint32_t>(text.size());
  if (m_Slots[slot]) {
    Entry& entry = m_Entries[m_Slots[slot] - 1];
    entry.text = at;
    entry.textLength = length;
    return;
  }
  m_Entries.push_back({Append(key), static_cast<uint32_t>(key.size()), at, length});
  m_Slots[slot] = static_cast<uint32_t>(m_Entries.size());
}

const char* ETextMgr::GetText(const char* key) const {
  const std::optional<std::string_view> text = key ? m_Texts.Find(std::string_view(key)) : std::nullopt;
  return text ? text->data() : "";
}

void ETextMgr::WyekstrahujKlucze(char* line, size_t maxLength) const {
  if (!line || m_Texts.empty() || !std::strchr(line, '>')) return;
  WorkLine out;
  for (const char* p = line; *p && !out.Full();) {
    if (*p == '>') {
      const size_t n = KeyLength(p, kLineKeyLength);
      const std::optional<std::string_view> text = m_Texts.Find(std::string_view(p, n));
      text ? out.Append(text->data(), text->size()) : out.Append(p, n);
      p += n;
      continue;
    }
    // The text up to the next key as one run, not a character at a time.
    const size_t run = std::strcspn(p, ">");
    out.Append(p, run);
    p += run;
  }
  if (out.size() > maxLength) {
    Console.PrintStrUint("WyekstrahujKlucze: exceeded max of ", static_cast<uint32_t>(maxLength));
    out.CutTo(maxLength);
    Console.Print(out.c_str());
  }
  std::memcpy(line, out.c_str(), out.size() + 1);
}

void ETextMgr::ReadLanguages() {
  m_Languages[0] = LanguageRecord{};
  CopyLeft(m_Languages[0].file, "scripts\\lockit\\text_keys.txt", sizeof m_Languages[0].file - 1);
  CopyLeft(m_Languages[0].code, "EN", sizeof m_Languages[0].code - 1);
  CopyLeft(m_Languages[0].container, "GameText", sizeof m_Languages[0].container - 1);
  m_nLanguages = 1;
  if (FileMgr.OpenTextFile("GameData", "scripts\\languages.txt")) {
    char line[kLineLength + 1];
    while (!FileMgr.TextFileEof()) {
      line[0] = 0;
      FileMgr.ReadTextLineWithKeys(line, kLineLength);
      if (!line[0] || CompareNoCase(GetWord(line, 0).c_str(), "language") != 0) continue;
      if (m_nLanguages == kMaxLanguages) break;
      LanguageRecord& language = m_Languages[m_nLanguages++];
      language = LanguageRecord{};
      CopyLeft(language.code, GetWord(line, 1).c_str(), sizeof language.code - 1);
      CopyLeft(language.file, GetWord(line, 2).c_str(), sizeof language.file - 1);
      CopyLeft(language.container, GetWord(line, 3).c_str(), sizeof language.container - 1);
      CopyLeft(language.voiceFolder, GetWord(line, 4).c_str(), sizeof language.voiceFolder - 1);
    }
    FileMgr.CloseTextFile();
  } else {
    Console.Print("languages.txt not found!");
  }
  if (m_nCurrentLanguage > m_nLanguages - 1) m_nCurrentLanguage = m_nLanguages - 1;
}

std::string ETextMgr::SelectedLanguagePath() const {
  return m_UserFolder.empty() ? std::string() : m_UserFolder + "\\save\\languages.bin";
}

void ETextMgr::ReadSelectedLanguage() {
  int32_t index = 0;
  std::string path = SelectedLanguagePath();
  if (auto stream = path.empty() ? nullptr : SaveStream::Open(path, "rb")) ReadInt(stream.get(), &index);
  if (index >= m_nLanguages) index = m_nLanguages - 1;
  m_nCurrentLanguage = index < 0 ? 0 : index;
}

void ETextMgr::SaveSelectedLanguage() {
  std::string path = SelectedLanguagePath();
  auto stream = path.empty() ? nullptr : SaveStream::Open(path, "wb");
  if (stream) {
    WriteInt(stream.get(), m_nCurrentLanguage);
    if (stream->Close()) {
      Console.PrintStr2("ETextMgr language saved: ", m_Languages[m_nCurrentLanguage].code);
      return;
    }
  }
  Console.PrintStr2("TextMgr FAILED to save to ", path.empty() ? "save\\languages.bin" : path.c_str());
}

void ETextMgr::LoadLanguage(int index) {
  m_Texts.clear();
  // Looked for first: a delete of a missing file costs a failed delete, a
  // search of its folder and another delete, at every load.
  if (const std::string labels = os::ProgramFolder() + "/!labels.txt"; os::FileExists(labels)) os::DeleteFile(labels);
  if (index < 0 || index >= m_nLanguages) index = 0;
  m_nCurrentLanguage = index;
  const LanguageRecord& language = m_Languages[index];
  if (!FileMgr.OpenTextFile(language.container, language.file)) {
    Console.PrintErrorf("CANNOT READ LANGUAGE FILE from container %s, file %s", language.container, language.file);
    m_nCurrentLanguage = 0;
    if (index != 0) {
      SaveSelectedLanguage();
      LoadLanguage(0);
    }
    return;
  }
  char line[kLineLength + 1];
  while (!FileMgr.TextFileEof()) {
    line[0] = 0;
    FileMgr.ReadTextLine(line, kLineLength);
    if (line[0] == '>') AddKeyLine(line);
  }
  FileMgr.CloseTextFile();
}

void ETextMgr::AddKeyLine(char* line) {
  const size_t n = KeyLength(line, kKeyLength);
  const std::string_view key(line, n);
  if (line[n] == '=') line[n] = ' ';
  std::string_view value = LineValue(line);
  if (!value.empty() && value[0] == '=') value.remove_prefix(1);
  // A line of at most kLineLength characters is never too long for a value,
  // so the value lies in the line (after the key) and is made plain there.
  char* text = line + (value.data() - line);
  text[value.size()] = 0;
  size_t length = CleanText(text, value.size());
  if (length > 0 && text[0] == ' ') {
    ++text;
    --length;
  }
  m_Texts.Set(key, std::string_view(text, length));
}

void ETextMgr::NextLanguage() {
  m_nCurrentLanguage = m_nCurrentLanguage + 1 < m_nLanguages ? m_nCurrentLanguage + 1 : 0;
  SaveSelectedLanguage();
  LoadLanguage(m_nCurrentLanguage);
}
