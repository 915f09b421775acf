#include "engine/core/file_helpers.h"

#include <cstdarg>
#include <climits>
#include <cstring>
#include <string>

#include "engine/core/console.h"
#include "engine/core/strings.h"
#include "platform/os/clock.h"
#include "platform/os/env.h"
#include "platform/os/files.h"

namespace {

bool CanOpen(const char* path) {
  std::FILE* f = os::OpenFile(path, "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

// The last-write time, or zeros (and the log line) when it cannot be had.
os::SystemTime LastWrite(const char* path, const char* error) {
  os::SystemTime t{};
  if (!os::GetLastWriteTime(path, t)) Console.Print(error);
  return t;
}

}  // namespace

bool FileExists(const char* path) {
  return path && *path && !os::DirectoryExists(path) && CanOpen(path);
}

int FileLength(const char* path) {
  uint64_t size = 0;
  if (!FileExists(path) || !os::GetFileSize(path, size)) return 0;
  return size > INT_MAX ? INT_MAX : static_cast<int>(size);
}

bool IsFileOlder(const char* a, const char* b) {
  if (!FileExists(a) || !FileExists(b)) return false;
  os::SystemTime ta = LastWrite(a, "Error GetFileTime1");
  os::SystemTime tb = LastWrite(b, "Error GetFileTime2");
  const uint16_t fa[] = {ta.wYear, ta.wMonth, ta.wDay, ta.wHour, ta.wMinute, ta.wSecond, ta.wMilliseconds};
  const uint16_t fb[] = {tb.wYear, tb.wMonth, tb.wDay, tb.wHour, tb.wMinute, tb.wSecond, tb.wMilliseconds};
  for (size_t i = 0; i < std::size(fa); ++i)
    if (fa[i] != fb[i]) return fa[i] < fb[i];
  return false;
}

bool ModsFolderExists() { return os::DirectoryExists("mods"); }

bool IsModsPath(const char* path) { return MatchesPrefix(path, "mods\\"); }

const char* FileNameFromPath(const char* path) {
  if (!path) return nullptr;
  const char* slash = std::strrchr(path, '\\');
  return slash && slash != path ? slash + 1 : path;
}

std::string FileTitle(const char* path) {
  std::string name = path ? FileNameFromPath(path) : "";
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

void LogError(const char* text, const char* file) {
  std::string path = os::ProgramFolder() + "/" + (file ? file : "!error.txt");
  std::FILE* f = os::OpenFile(path, "a");
  if (!f) return;
  std::fputs(text ? text : "", f);
  std::fputc('\n', f);
  std::fclose(f);
}

void LogErrorf(const char* format, ...) {
  char buffer[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  LogError(buffer);
}

void WriteFileLine(std::FILE* stream, const char* text) {
  if (!stream) return;
  std::fprintf(stream, "%.256s\n", text ? text : "");
}
