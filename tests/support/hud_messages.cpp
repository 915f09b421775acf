/*
 * Gives tests real message texts and a view of the panel's message queue. LoadSampleTexts has to
 * run before warnings are looked up, since a queued message holds only its text and QueuedWarnings
 * finds the code by comparing that text with each warning's. Reading and clearing the queue both
 * hold the panel's lock.
 */
#include "tests/support/hud_messages.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "engine/core/file_mgr.h"
#include "engine/core/text_mgr.h"
#include "tests/support/temp_dir.h"
#include "ui/panel.h"

namespace testing_support {

void LoadSampleTexts() {
  const std::string keys = ReadHostFile(std::string(std::getenv("TILLHOLM_SOURCE_DIR")) +
                                        "/game/scripts/lockit/text_keys.txt");
  std::filesystem::create_directories("scripts/lockit");
  std::filesystem::create_directories("data");
  std::ofstream("scripts/lockit/text_keys.txt", std::ios::binary) << keys;
  // The old container goes first, so a repeated call starts afresh; Init comes last, once the file
  // is registered.
  FileMgr.DeleteContainer("GameText");
  FileMgr.AddFile("GameText", "scripts\\lockit\\text_keys.txt", true);
  TextMgr.Init("");
}

std::vector<std::string> QueuedMessages() {
  std::lock_guard lock(Panel.m_InfoLock);
  std::vector<std::string> out;
  for (int i = 0; i < Panel.m_nInfos; ++i) {
    std::string text;
    // A message broken over several lines is joined again without separators.
    for (int line = 0; line < Panel.m_Infos[i].nLines; ++line) text += Panel.m_Infos[i].szLines[line];
    out.push_back(text);
  }
  return out;
}

std::vector<int32_t> QueuedWarnings() {
  std::vector<int32_t> out;
  for (const std::string& text : QueuedMessages())
    for (int32_t code = 0; code < kPanelWarningCodes; ++code)
      if (const char* key = PanelWarningKey(code); key && text == TextMgr.GetText(key)) {
        out.push_back(code);
        // The first code with this text wins, so a message gives at most one entry; messages that
        // match no warning are left out.
        break;
      }
  return out;
}

bool WarningQueued(int32_t code) {
  const std::vector<int32_t> queued = QueuedWarnings();
  return std::find(queued.begin(), queued.end(), code) != queued.end();
}

void ClearHudMessages() {
  std::lock_guard lock(Panel.m_InfoLock);
  Panel.m_nInfos = 0;
  // The last warning and its timer are reset too, so nothing of an earlier warning carries over.
  Panel.m_nLastWarning = -1;
  Panel.m_fWarningTimer = 0.0f;
}

}  // namespace testing_support
