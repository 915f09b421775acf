#include "engine/core/file_helpers.h"

#include <sys/stat.h>

#include <cstdarg>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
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
  // A regular file is no folder; asking that first costs a missing file one
  // search of its folder in place of two.
  return path && *path && os::FileExists(path) && CanOpen(path);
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

std::string ReplaceExtension(const char* path, const char* extension) {
  std::string name = path ? path : "";
  const size_t dot = name.rfind('.');
  const size_t slash = name.rfind('\\');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.resize(dot);
  return name + extension;
}

namespace {

// Whether a file is the null device, which keeps nothing written to it.
bool IsNullDevice(const struct stat& st) {
  static const std::optional<dev_t> null = []() -> std::optional<dev_t> {
    struct stat device;
    if (::stat("/dev/null", &device) != 0 || !S_ISCHR(device.st_mode)) return std::nullopt;
    return device.st_rdev;
  }();
  return S_ISCHR(st.st_mode) && null && st.st_rdev == *null;
}

constexpr const char* kErrorFile = "!error.txt";
std::mutex g_LogLock;

ErrorTally& Tally() {
  static auto& tally = *new ErrorTally;  // errors logged at exit are counted too
  return tally;
}

}  // namespace

ErrorTally ErrorsLogged() {
  std::lock_guard guard(g_LogLock);
  return Tally();
}

void LogError(const char* text, const char* file) {
  // The log files stay open from line to line: opening one and resolving its
  // path cost more than the line. One deleted or renamed over since (a test
  // clearing it, the start-up backup) is opened anew, so the line still
  // lands in the file of that name.
  struct LogFile {
    std::FILE* stream = nullptr;
    bool regular = false;  // only a regular file can be deleted from under its stream
    bool discards = false;  // the null device
  };
  // The two files used last are found without building their paths: runs
  // of lines go to one, and an error line goes to the console's log and to
  // the error file in turn.
  struct Recent {
    std::string folder, name;
    LogFile* file = nullptr;
  };
  struct LogFiles {
    std::map<std::string, LogFile> byPath;
    Recent recent[2];
    size_t older = 0;  // the recent entry to give up next
  };
  static auto& logs = *new LogFiles;  // lines logged at exit still find theirs
  std::lock_guard guard(g_LogLock);
  const char* name = file ? file : kErrorFile;
  if (std::strcmp(name, kErrorFile) == 0 && Tally().count++ == 0) {
    const std::string first = text ? text : "";
    Tally().first = first.substr(0, first.find('\n'));
  }
  const std::string& folder = os::ProgramFolder();
  LogFile* found = nullptr;
  for (size_t i = 0; i < 2 && !found; ++i) {
    const Recent& r = logs.recent[i];
    if (r.file && r.name == name && r.folder == folder) {
      found = r.file;
      logs.older = 1 - i;
    }
  }
  if (!found) {
    const std::string path = folder + "/" + name;
    if (!logs.byPath.contains(path) && logs.byPath.size() > 8) {
      // Each test has its own program folder: keep the files of the last few.
      for (auto& entry : logs.byPath)
        if (entry.second.stream) std::fclose(entry.second.stream);
      logs.byPath.clear();
      for (Recent& r : logs.recent) r.file = nullptr;  // else it would write to a closed stream
    }
    found = &logs.byPath[path];
    logs.recent[logs.older] = {folder, name, found};
    logs.older = 1 - logs.older;
  }
  LogFile& log = *found;
  struct stat st;
  if (log.stream && log.regular && (::fstat(fileno(log.stream), &st) != 0 || st.st_nlink == 0)) {
    std::fclose(log.stream);
    log.stream = nullptr;
  }
  if (!log.stream) {
    log.stream = os::OpenFile(folder + "/" + name, "ae");  // not inherited by the programs a run starts
    if (!log.stream) return;
    // A log that is a device (the null device of a quiet run) has no links to lose.
    const bool known = ::fstat(fileno(log.stream), &st) == 0;
    log.regular = !known || S_ISREG(st.st_mode);
    // A line to the null device is lost whether it is written or not: a quiet
    // run (the fuzz harnesses) pays no write and flush for each of its lines.
    log.discards = known && IsNullDevice(st);
  }
  if (log.discards) return;
  std::fputs(text ? text : "", log.stream);
  std::fputc('\n', log.stream);
  std::fflush(log.stream);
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
