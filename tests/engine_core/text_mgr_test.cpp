// Texts and languages: key lines, key replacement in script lines, the
// language list, the saved choice and the fall-back to language 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/core/file_mgr.h"
#include "engine/core/text_mgr.h"
#include "platform/os/env.h"
#include "tests/support/temp_dir.h"

using testing_support::ScopedCurrentDir;
using testing_support::TempDir;

namespace {

class Texts : public testing::Test {
 protected:
  void SetUp() override {
    os::SetProgramFolder(dir.path());
    std::filesystem::create_directory(dir / "data");
    std::filesystem::create_directories(user / "save");
  }
  // Packs a loose file (path with backslashes) into the container.
  void Pack(const char* container, const std::string& path, const std::string& text) {
    std::string loose = path;
    std::replace(loose.begin(), loose.end(), '\\', '/');
    dir.Write(loose, text);
    EFileMgr::AddFile(container, path.c_str(), true);
  }
  void PackEnglish(const std::string& text) { Pack("GameText", "scripts\\lockit\\text_keys.txt", text); }
  void SaveChoice(int32_t index) {
    std::string bytes(reinterpret_cast<const char*>(&index), 4);
    user.Write("save/languages.bin", bytes);
  }
  int32_t SavedChoice() const {
    std::string bytes = user.Read("save/languages.bin");
    int32_t index = -99;
    if (bytes.size() == 4) std::memcpy(&index, bytes.data(), 4);
    return index;
  }
  std::string Log() const { return dir.Read("!ConsoleLog.txt"); }

  TempDir dir;
  TempDir user;
  ScopedCurrentDir cwd{dir.path()};
};

}  // namespace

TEST_F(Texts, KeyLinesInEveryFormDefineThePlainText) {
  PackEnglish(
      "A comment line\n"
      ">K1 Straw bale\n"
      ">K2=Straw bale\n"
      ">K3 = Straw bale\n"
      ">K4\t\tStraw bale  \n"
      ">Punct Hello , world ! Yes ? a  ;\n"
      ">Apostrophe It\x92s here\n"
      ">Twice first\n"
      ">TWICE second\n"
      ">Empty\n"
      " >NotAKey text\n");
  TextMgr.Init(user.path());
  for (const char* key : {">K1", ">K2", ">K3", ">K4"}) EXPECT_STREQ(TextMgr.GetText(key), "Straw bale") << key;
  EXPECT_STREQ(TextMgr.GetText(">Punct"), "Hello, world! Yes? a ;");
  EXPECT_STREQ(TextMgr.GetText(">Apostrophe"), "It's here");
  EXPECT_STREQ(TextMgr.GetText(">twice"), "second") << "the last definition wins, found in any case";
  EXPECT_STREQ(TextMgr.GetText(">Empty"), "");
  EXPECT_STREQ(TextMgr.GetText(">NotAKey"), "");
  EXPECT_STREQ(TextMgr.GetText(">Missing"), "");
  EXPECT_STREQ(TextMgr.GetText(nullptr), "");
}

// Each of the six marks loses the blank before it, and only a blank right
// before it; other characters keep theirs.
TEST_F(Texts, TheBlankBeforeEachClosingMarkGoes) {
  struct Case {
    const char* line;
    const char* text;
  } const cases[] = {
      {">M1 a !", "a!"},       {">M2 a ,", "a,"},        {">M3 a .", "a."},      {">M4 a :", "a:"},
      {">M5 a ;", "a;"},       {">M6 a ?", "a?"},        {">M7 a - b", "a - b"}, {">M8 a ' b", "a ' b"},
      {">M9 a ( b", "a ( b"},  {">M10 a\x92 .", "a'."}, {">M11 a  .", "a ."},   {">M12 a !?", "a!?"},
      {">M13 a . b .", "a. b."}, {">M14 a /", "a /"},      {">M15 a =", "a ="},    {">M16 a 0", "a 0"},
      {">M17 \x92 .", "'."},     {">M18 a \x92", "a '"},    {">M19 . a", ". a"},    {">M20 a ,b c ;", "a,b c;"},
  };
  std::string file;
  for (const Case& c : cases) file += std::string(c.line) + "\n";
  PackEnglish(file);
  TextMgr.Init(user.path());
  for (const Case& c : cases) {
    const std::string key(c.line, std::strcspn(c.line, " "));
    EXPECT_STREQ(TextMgr.GetText(key.c_str()), c.text) << c.line;
  }
}

TEST_F(Texts, KeysInsideALineAreReplacedByTheirTexts) {
  PackEnglish(">AT109 Straw bale\n>MCash Cash\n");
  TextMgr.Init(user.path());
  struct Case {
    const char* line;
    const char* result;
  } cases[] = {
      {"name >AT109", "name Straw bale"},
      {"name >at109", "name Straw bale"},
      {">MCash=>AT109\t>AT10", "Cash=Straw bale\t>AT10"},
      {"name >AT1090", "name >AT1090"},
      {"no keys here", "no keys here"},
  };
  for (const Case& c : cases) {
    char line[256];
    std::strcpy(line, c.line);
    TextMgr.WyekstrahujKlucze(line, 255);
    EXPECT_STREQ(line, c.result) << c.line;
  }
  EXPECT_EQ(Log(),
            "FAILED to find file scripts\\languages.txt in container GameData\n"
            "languages.txt not found!\n");
}

TEST_F(Texts, AReplacedLineLongerThanItsBufferIsLoggedAndCut) {
  PackEnglish(">Long " + std::string(200, 'L') + "\n");
  TextMgr.Init(user.path());
  char line[17] = "ab >Long";
  TextMgr.WyekstrahujKlucze(line, 16);
  EXPECT_STREQ(line, "ab LLLLLLLLLLLLL");
  EXPECT_NE(Log().find("WyekstrahujKlucze: exceeded max of 16\nab LLLLLLLLLLLLL\n"), std::string::npos);
}

// Keys past the short-string size, replaced in any case and redefined in
// another; a key inside a line is cut at 127 characters; the replaced line
// stops at the 4,095 characters of the work buffer even when the caller's
// buffer holds more, and that is not logged.
TEST_F(Texts, LongKeysAndTheWorkBufferLimit) {
  const std::string text(200, 'L'), longest = ">" + std::string(126, 'k');
  PackEnglish(">A_Key_Longer_Than_Fifteen first\n>a_key_longer_than_FIFTEEN second\n>Long " + text + "\n" + longest +
              " cut\n");
  TextMgr.Init(user.path());
  EXPECT_STREQ(TextMgr.GetText(">A_KEY_LONGER_THAN_FIFTEEN"), "second");
  char line[256] = "x >a_KEY_longer_than_fifteen=y";
  TextMgr.WyekstrahujKlucze(line, 255);
  EXPECT_STREQ(line, "x second=y");
  std::strcpy(line, (longest + "kk z").c_str());
  TextMgr.WyekstrahujKlucze(line, 255);
  EXPECT_STREQ(line, "cutkk z") << "the 127 characters are the key, the rest stays";

  std::string many;
  for (int i = 0; i < 25; ++i) many += ">Long ";
  std::string buffer(5000, '\0');
  std::memcpy(buffer.data(), many.c_str(), many.size() + 1);
  const std::string before = Log();
  TextMgr.WyekstrahujKlucze(buffer.data(), 4999);
  std::string expected;
  for (int i = 0; i < 25; ++i) expected += text + " ";
  EXPECT_STREQ(buffer.c_str(), expected.substr(0, 4095).c_str());
  EXPECT_EQ(Log(), before);
}

// The shortest key a language file defines is the ">" alone; the longest
// with a text fills a line of 255 characters with it. Each is found in any
// case, and a key one character longer or shorter, or of a length that no
// key has, is not.
TEST_F(Texts, KeysOfEveryLengthAreFound) {
  const std::string longest = ">" + std::string(249, 'k');
  PackEnglish("> lone\n" + longest + " long\n>Ab two\n");
  TextMgr.Init(user.path());
  struct Case {
    std::string key;
    const char* text;
  } cases[] = {{">", "lone"}, {longest, "long"}, {">AB", "two"}, {">Ac", ""}, {">Abc", ""}, {longest + "k", ""},
               {longest.substr(0, 249), ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_STREQ(TextMgr.GetText(c.key.c_str()), c.text);
  }
  char line[256] = "a > b";
  TextMgr.WyekstrahujKlucze(line, 255);
  EXPECT_STREQ(line, "a lone b");
}

// Forgotten texts leave keys in lines as written until the next load, which
// finds its keys again in the storage kept.
TEST_F(Texts, ForgottenTextsComeBackWithTheNextLoad) {
  PackEnglish(">MCash Cash\n");
  TextMgr.Init(user.path());
  TextMgr.ForgetTexts();
  EXPECT_STREQ(TextMgr.GetText(">MCash"), "");
  char line[256] = "a >MCash";
  TextMgr.WyekstrahujKlucze(line, 255);
  EXPECT_STREQ(line, "a >MCash");
  TextMgr.LoadLanguage(0);
  TextMgr.WyekstrahujKlucze(line, 255);
  EXPECT_STREQ(line, "a Cash");
}

TEST_F(Texts, LanguagesComeFromTheListAndTheSavedChoice) {
  PackEnglish(">Hello Hello\n");
  Pack("GameData", "scripts\\languages.txt",
       "language PL scripts\\lockit\\pl.txt GameText polish\n"
       "comment line\n"
       "\n"
       "LANGUAGE DE scripts\\lockit\\de.txt GameText german\n");
  Pack("GameText", "scripts\\lockit\\pl.txt", ">Hello Dzien dobry\n");
  Pack("GameText", "scripts\\lockit\\de.txt", ">Hello Guten Tag\n");
  SaveChoice(1);
  TextMgr.Init(user.path());
  ASSERT_EQ(TextMgr.m_nLanguages, 3);
  EXPECT_STREQ(TextMgr.m_Languages[0].code, "EN");
  EXPECT_STREQ(TextMgr.m_Languages[0].voiceFolder, "");
  EXPECT_STREQ(TextMgr.m_Languages[2].code, "DE");
  EXPECT_STREQ(TextMgr.m_Languages[2].voiceFolder, "german");
  EXPECT_EQ(TextMgr.m_nCurrentLanguage, 1);
  EXPECT_STREQ(TextMgr.GetText(">Hello"), "Dzien dobry");

  TextMgr.NextLanguage();
  EXPECT_STREQ(TextMgr.GetText(">Hello"), "Guten Tag");
  EXPECT_EQ(SavedChoice(), 2);
  TextMgr.NextLanguage();
  EXPECT_STREQ(TextMgr.GetText(">Hello"), "Hello");
  EXPECT_EQ(SavedChoice(), 0);
  EXPECT_NE(Log().find("ETextMgr language saved: DE\nETextMgr language saved: EN\n"), std::string::npos);
}

// The texts are kept in storage reused from load to load: a language of a
// thousand keys (its table grown many times) finds every one in any case,
// and a smaller one loaded after it knows only its own keys, under its own
// spelling of them.
TEST_F(Texts, EachLoadKnowsOnlyItsOwnKeys) {
  std::string big;
  for (int i = 0; i < 1000; ++i) big += ">Key" + std::to_string(i) + " text " + std::to_string(i * 7) + "\n";
  PackEnglish(big);
  Pack("GameData", "scripts\\languages.txt", "language PL scripts\\lockit\\pl.txt GameText polish\n");
  Pack("GameText", "scripts\\lockit\\pl.txt", ">KEY5 piec\n>Other inny\n");
  TextMgr.Init(user.path());
  for (int i = 0; i < 1000; ++i) {
    const std::string key = ">kEY" + std::to_string(i);
    ASSERT_EQ(TextMgr.GetText(key.c_str()), "text " + std::to_string(i * 7)) << key;
  }
  EXPECT_STREQ(TextMgr.GetText(">Other"), "");

  TextMgr.NextLanguage();
  EXPECT_STREQ(TextMgr.GetText(">key5"), "piec");
  EXPECT_STREQ(TextMgr.GetText(">Other"), "inny");
  for (const char* gone : {">Key0", ">Key6", ">Key999"}) EXPECT_STREQ(TextMgr.GetText(gone), "") << gone;
  char line[256] = ">Key5 >Key7";
  TextMgr.WyekstrahujKlucze(line, 255);
  EXPECT_STREQ(line, "piec >Key7");

  TextMgr.NextLanguage();
  EXPECT_STREQ(TextMgr.GetText(">Key999"), "text 6993") << "the first language again, whole";
  EXPECT_STREQ(TextMgr.GetText(">Other"), "");
}

TEST_F(Texts, SavedChoicesOutOfRangeAreClamped) {
  PackEnglish(">Hello Hello\n");
  Pack("GameData", "scripts\\languages.txt", "language PL scripts\\lockit\\pl.txt GameText polish\n");
  Pack("GameText", "scripts\\lockit\\pl.txt", ">Hello Dzien dobry\n");
  struct Case {
    int32_t saved;
    int expected;
  } cases[] = {{7, 1}, {-3, 0}, {1, 1}};
  for (const Case& c : cases) {
    SaveChoice(c.saved);
    TextMgr.Init(user.path());
    EXPECT_EQ(TextMgr.m_nCurrentLanguage, c.expected) << c.saved;
  }
  user.Write("save/languages.bin", "x");
  TextMgr.Init(user.path());
  EXPECT_EQ(TextMgr.m_nCurrentLanguage, 0) << "a short file reads as 0";
}

// A language whose file cannot be read falls back to language 0 for real:
// its texts are loaded, and 0 becomes the saved choice.
TEST_F(Texts, ALanguageThatCannotBeReadFallsBackToLanguage0) {
  PackEnglish(">Hello Hello\n");
  Pack("GameData", "scripts\\languages.txt", "language PL scripts\\lockit\\pl.txt GameText polish\n");
  SaveChoice(1);
  dir.Write("!labels.txt", "old");
  TextMgr.Init(user.path());
  EXPECT_EQ(TextMgr.m_nCurrentLanguage, 0);
  EXPECT_STREQ(TextMgr.GetText(">Hello"), "Hello");
  EXPECT_EQ(SavedChoice(), 0);
  EXPECT_EQ(dir.Read("!error.txt"), "CANNOT READ LANGUAGE FILE from container GameText, file scripts\\lockit\\pl.txt\n");
  EXPECT_EQ(Log(),
            "FAILED to find file scripts\\lockit\\pl.txt in container GameText\n"
            "CANNOT READ LANGUAGE FILE from container GameText, file scripts\\lockit\\pl.txt\n"
            "ETextMgr language saved: EN\n");
  EXPECT_FALSE(dir.Exists("!labels.txt"));
}

TEST_F(Texts, WithoutLanguage0TheTextsStayEmpty) {
  TextMgr.Init(user.path());
  EXPECT_STREQ(TextMgr.GetText(">Hello"), "");
  EXPECT_EQ(TextMgr.m_nLanguages, 1);
  EXPECT_EQ(dir.Read("!error.txt"),
            "CANNOT READ LANGUAGE FILE from container GameText, file scripts\\lockit\\text_keys.txt\n");
  EXPECT_FALSE(user.Exists("save/languages.bin"));
}

TEST_F(Texts, NextLanguageWithOneLanguageReloadsLanguage0) {
  PackEnglish(">Hello Hello\n");
  TextMgr.Init(user.path());
  TextMgr.NextLanguage();
  EXPECT_EQ(SavedChoice(), 0);
  EXPECT_STREQ(TextMgr.GetText(">Hello"), "Hello");
}

TEST_F(Texts, WithoutAPerUserFolderTheChoiceIsNeitherReadNorSaved) {
  PackEnglish(">Hello Hello\n");
  TextMgr.Init("");
  TextMgr.NextLanguage();
  EXPECT_STREQ(TextMgr.GetText(">Hello"), "Hello");
  EXPECT_NE(Log().find("TextMgr FAILED to save to save\\languages.bin\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists("/save/languages.bin"));
}
