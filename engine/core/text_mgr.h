#pragma once
// Texts: the user-visible texts of the current language, named by text keys
// (words beginning with ">", as ">MCash"), the list of languages and the
// user's choice among them.
//
// Language 0 is built in ("scripts\lockit\text_keys.txt" in "GameText");
// "scripts\languages.txt" in "GameData" adds lines of the form
//   language CODE FILE CONTAINER VOICEFOLDER
// A language file defines keys with lines ">KEY text", ">KEY=text" or
// ">KEY = text"; other lines are ignored. The chosen index is kept as one
// int32 in "save\languages.bin" of the per-user folder.
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/strings.h"

struct LanguageRecord {
  char file[256] = {};       // the entry name of its text file
  char code[256] = {};       // the short name the menu shows
  char container[256] = {};  // the container holding the file
  char voiceFolder[56] = {};  // below "sfx\voices\dialogs\"; empty for language 0
};

// The texts of a language by key (any case), in storage kept from load to
// load: a map of strings took a node, and a string for each text longer
// than a short string holds, for every key of every load. A key keeps the
// spelling it was first set with; a text is terminated in the storage and
// stays where it is until the next clear.
class TextTable {
 public:
  static constexpr size_t kMaxKeyLength = 255;  // a longer key is never set

  bool empty() const { return m_Entries.empty(); }
  // Forgets every key, keeping the storage.
  void clear();
  std::optional<std::string_view> Find(std::string_view key) const;
  // The key's text, replacing the one set before.
  void Set(std::string_view key, std::string_view text);

 private:
  struct Entry {
    uint32_t key, keyLength;  // where in m_Chars
    uint32_t text, textLength;
  };
  std::string_view KeyOf(const Entry& entry) const { return {m_Chars.data() + entry.key, entry.keyLength}; }
  // The slot of the key: its entry's, or the free one where it would go.
  size_t SlotOf(std::string_view key) const;
  void Grow();
  uint32_t Append(std::string_view text);

  // The lengths of the keys set since the last clear: most ">" of a line
  // start no key, and a length no key has ends the look-up before a hash.
  std::bitset<kMaxKeyLength + 1> m_KeyLengths;
  std::string m_Chars;  // every key and text set since the last clear
  std::vector<Entry> m_Entries;
  // Open addressing, a power of two at least twice the entries: an entry's
  // index + 1, or 0 for a free slot.
  std::vector<uint32_t> m_Slots;
};

class ETextMgr {
 public:
  static constexpr int kMaxLanguages = 128;

  // Start-up: the languages, the saved choice and its texts. `userFolder` is
  // the per-user folder (empty when there is none: nothing is then read from
  // or saved to it).
  void Init(const std::string& userFolder);
  // The text of the key (any case); "" when it is not defined.
  const char* GetText(const char* key) const;
  // Replaces every known text key in the line (a buffer of maxLength + 1
  // bytes) by its text; a result over maxLength characters is logged and cut.
  void WyekstrahujKlucze(char* line, size_t maxLength) const;

  void ReadLanguages();
  void ReadSelectedLanguage();
  void SaveSelectedLanguage();
  // Loads the texts of the language (an index out of range counts as 0). A
  // language whose file cannot be read is logged and replaced by language 0,
  // which then also becomes the saved choice.
  void LoadLanguage(int index);
  // The next language (after the last, language 0): saved and loaded.
  void NextLanguage();
  // Forgets every text until the next load (keys are then left in lines as
  // they are written), keeping the storage.
  void ForgetTexts() { m_Texts.clear(); }

  LanguageRecord m_Languages[kMaxLanguages];
  int m_nLanguages = 0;
  int m_nCurrentLanguage = 0;

 private:
  std::string SelectedLanguagePath() const;
  void AddKeyLine(char* line);

  // Each key's text, the key kept with its ">" as first defined and found in
  // any case: a walk of a list per key made a language file of n keys cost
  // n * n comparisons.
  TextTable m_Texts;
  std::string m_UserFolder;
};

extern ETextMgr TextMgr;
