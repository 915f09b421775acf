#include "engine/core/save_files.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "engine/core/save_stream.h"
#include "engine/core/strings.h"
#include "platform/os/files.h"

namespace {

constexpr const char* kTwinSuffix = ".tmp";

SlotWrite* g_pOpenWrite = nullptr;  // the slot write whose twins wait for its commit

std::string Twin(const std::string& path) { return path + kTwinSuffix; }

// The slot's twins, as "<folder>\save3.*.tmp" finds them for "<folder>\save3.sav".
std::vector<std::string> SlotTwins(const std::string& slotFile) {
  const size_t slash = slotFile.find_last_of("\\/");
  const std::string folder = slash == std::string::npos ? "" : slotFile.substr(0, slash + 1);
  const size_t dot = slotFile.find('.', slash == std::string::npos ? 0 : slash + 1);
  std::vector<std::string> twins;
  for (const os::FindEntry& entry : os::FindFiles(slotFile.substr(0, dot) + ".*" + kTwinSuffix))
    if (!entry.directory) twins.push_back(folder + entry.name);
  return twins;
}

}  // namespace

bool WriteSaveFile(const std::string& path, const SaveFileWriter& write) {
  const std::string twin = Twin(path);
  bool opened = false, written = false;
  if (std::unique_ptr<SaveStream> stream = SaveStream::Open(twin, "wb")) {
    opened = true;
    write(stream.get());
    written = stream->Close() && os::FlushFile(twin);
  }
  // The twin goes over the file only whole and on the disk: a file renamed
  // before its bytes reach the disk can be empty after a power loss.
  if (written && g_pOpenWrite) {
    // A file written twice in one save goes in place once, with its last bytes.
    std::vector<std::string>& waiting = g_pOpenWrite->m_Written;
    if (std::find(waiting.begin(), waiting.end(), path) == waiting.end()) waiting.push_back(path);
    return true;
  }
  if (written && os::ReplaceFile(twin, path)) return true;
  os::DeleteFile(twin);
  if (g_pOpenWrite && g_pOpenWrite->m_szFailed.empty()) {
    g_pOpenWrite->m_szFailed = path;
    g_pOpenWrite->m_bNotOpened = !opened;
  }
  return false;
}

void FinishSlotWrite(const std::string& slotFile) {
  const std::string slotTwin = Twin(slotFile);
  const std::vector<std::string> twins = SlotTwins(slotFile);
  auto isSlotTwin = [&slotTwin](const std::string& twin) { return CompareNoCase(twin.c_str(), slotTwin.c_str()) == 0; };
  const bool committed = std::none_of(twins.begin(), twins.end(), isSlotTwin);
  for (const std::string& twin : twins) {
    if (isSlotTwin(twin)) continue;
    if (committed)
      os::ReplaceFile(twin, twin.substr(0, twin.size() - std::char_traits<char>::length(kTwinSuffix)));
    else
      os::DeleteFile(twin);
  }
  if (!committed) os::DeleteFile(slotTwin);
}

SlotWrite::SlotWrite(std::string slotFile, const SaveFileWriter& write) : m_szSlotFile(std::move(slotFile)) {
  FinishSlotWrite(m_szSlotFile);
  g_pOpenWrite = this;
  WriteSaveFile(m_szSlotFile, write);
}

SlotWrite::~SlotWrite() {
  if (!m_bDone) Abandon();
}

void SlotWrite::Abandon() {
  m_bDone = true;
  g_pOpenWrite = nullptr;
  // The slot file's twin goes last: while it is there, whatever is left is
  // known to be an unfinished save.
  for (auto file = m_Written.rbegin(); file != m_Written.rend(); ++file) os::DeleteFile(Twin(*file));
}

bool SlotWrite::Commit() {
  if (!m_szFailed.empty() || m_Written.empty() || m_Written.front() != m_szSlotFile) {
    Abandon();
    return false;
  }
  m_bDone = true;
  g_pOpenWrite = nullptr;
  for (const std::string& file : m_Written) {
    if (os::ReplaceFile(Twin(file), file)) continue;
    // Before the slot file went in place nothing has changed: the save is
    // dropped whole. After it, the twins left finish at the next save or load.
    if (file == m_szSlotFile) {
      m_bDone = false;
      m_szFailed = file;
      Abandon();
      return false;
    }
    if (m_szFailed.empty()) m_szFailed = file;
  }
  return m_szFailed.empty();
}
