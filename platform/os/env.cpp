/*
 * Wraps the process environment and keeps a lock-guarded program folder and an atomic count of COM
 * start-ups.
 */
#include "platform/os/env.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "platform/os/files.h"

namespace os {
namespace {
std::mutex g_folderLock;
std::string g_programFolder;
std::atomic<int> g_comCount{0};
}  // namespace

std::optional<std::string> GetEnv(const char* name) {
  const char* v = std::getenv(name);
  // An unset variable gives nullopt, while one set to nothing gives an empty string.
  if (!v) return std::nullopt;
  return std::string(v);
}

void SetEnv(const char* name, std::string_view value) { ::setenv(name, std::string(value).c_str(), 1); }

void UnsetEnv(const char* name) { ::unsetenv(name); }

const std::string& ProgramFolder() {
  std::lock_guard lock(g_folderLock);
  // Empty means not chosen yet; once filled, later changes of the current directory do not move
  // it.
  if (g_programFolder.empty()) g_programFolder = GetCurrentDirectory();
  return g_programFolder;
}

void SetProgramFolder(std::string_view hostPath) {
  std::lock_guard lock(g_folderLock);
  g_programFolder = std::string(hostPath);
}

HRESULT CoInitializeEx(unsigned) {
  ++g_comCount;
  return S_OK;
}

void CoUninitialize() { --g_comCount; }

int ComInitCount() { return g_comCount; }

}  // namespace os
