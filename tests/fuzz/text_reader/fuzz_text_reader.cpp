// Any bytes as a script: read as a loose file, packed into a container and
// read back as text, and loaded as a language file whose keys then replace
// words in its own lines. Every line limit and buffer holds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/file_mgr.h"
#include "engine/core/text_mgr.h"
#include "engine/core/text_reader.h"
#include "platform/os/files.h"
#include "tests/fuzz/fuzz_scratch.h"

namespace {

// The first word and the fourth: a later word walks every word before it,
// so words 1 and 2 would only repeat that walk. The value is read as the
// program's readers of every line take it, as a view (GetLineValue is a
// copy of it).
void Words(const char* line) {
  IsKeyword(line, "texture");
  LineValue(line);
  GetWord(line, 0);
  GetWord(line, 3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzzing::Container container = [] {
    fuzzing::EnterScratchFolder();
    fuzzing::CreateFolders({"data", "scripts"});
    fuzzing::WriteFile("scripts\\fixed.txt", "// packed before the input\n");
    return fuzzing::Container("GameText", "scripts\\fixed.txt", true);
  }();
  const size_t limit = size > 0 ? 1 + data[0] % 300 : 255;

  // The bytes as a language file first, so every reader below replaces the
  // input's own keys. The texts of the input before are forgotten first:
  // packed with them, the entry an input loads would hang on the input run
  // before it, and a finding would not come again from its input alone.
  TextMgr.ForgetTexts();
  fuzzing::WriteFile("scripts\\fuzz.txt", data, size);
  container.Add("scripts\\fuzz.txt", data, size, true);
  TextMgr.m_Languages[0] = LanguageRecord{};
  std::strcpy(TextMgr.m_Languages[0].file, "scripts\\fuzz.txt");
  std::strcpy(TextMgr.m_Languages[0].container, "GameText");
  TextMgr.m_nLanguages = 1;
  TextMgr.LoadLanguage(0);

  // Loose file lines, with and without keys. Every reader terminates what
  // it stores, so the buffer is kept from input to input (clearing 4 KB for
  // each cost more than most inputs' lines).
  static char line[4096];
  {
    FilePtr file(os::OpenFile("scripts\\fuzz.txt", "rb"));
    do {
      ReadFileLineWithKeys(file.get(), line, limit);
      Words(line);
      ReadFileLine(file.get(), line);
      Words(line);
    } while (!std::feof(file.get()));
  }

  // The packed entry read as a script with its keys.
  if (FileMgr.OpenTextFile("GameText", "scripts\\fuzz.txt")) {
    while (!FileMgr.TextFileEof()) {
      FileMgr.ReadTextLineWithKeys(line, limit);
      Words(line);
    }
    FileMgr.CloseTextFile();
  }
  // The texts stay until the next input forgets them: their storage is kept
  // from load to load, so one that keeps more grows it (a block for a block)
  // and is no leak that an input would be run again to look for.
  container.Reset();
  return 0;
}
