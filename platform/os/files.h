#pragma once
// Files and folders. Game code passes Windows-style paths
// ("scripts\lockit\text_keys.txt"); every function here maps them onto the
// disk: the backslash is a separator and each existing component is matched
// without regard to case. Components that do not exist yet keep the spelling
// given, so new files are created as named.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/clock.h"

namespace os {

// The host path for a game path.
std::string HostPath(std::string_view path);

// fopen on the mapped path; a "t" in the mode is accepted and ignored. A
// folder is refused (EACCES), as Windows refuses it.
std::FILE* OpenFile(std::string_view path, const char* mode);

bool FileExists(std::string_view path);       // a regular file
bool DirectoryExists(std::string_view path);
bool GetFileSize(std::string_view path, uint64_t& size);
bool DeleteFile(std::string_view path);       // false when there was nothing to delete
bool CopyFile(std::string_view from, std::string_view to, bool failIfExists);
bool MoveFile(std::string_view from, std::string_view to);  // fails when the target exists
// Renames the file over the target in one step: the target is either the
// old file or the new one, never missing or partly written. The rename is
// on the disk when this returns (the folder is flushed), as with
// MOVEFILE_WRITE_THROUGH.
bool ReplaceFile(std::string_view from, std::string_view to);
// Waits until the file's content is on the disk; false when it cannot.
bool FlushFile(std::string_view path);
// For tests: a file opened for writing at this path is made, but every
// byte written to it fails as on a full disk, until ClearFullDisks.
void SimulateFullDisk(std::string_view path);
void ClearFullDisks();

enum class DirResult { Created, AlreadyExists, Failed };
DirResult CreateDirectory(std::string_view path);

// Last write time in UTC, to the millisecond.
bool GetLastWriteTime(std::string_view path, SystemTime& utc);

// What the file behind an open stream is, read from the stream itself (no
// path lookup): whether it is a regular file, its size, its identity on the
// disk, and the times of its
// last write and last change (nanoseconds since 1970; the change time moves
// with every write, truncation or rename, and no tool sets it back).
struct StreamStatus {
  bool regular = false;
  uint64_t size = 0;
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t writtenNs = 0;
  int64_t changedNs = 0;
};
bool GetStreamStatus(std::FILE* stream, StreamStatus& status);
// The same of the file at a path, as an open of it would find it.
bool GetFileStatus(std::string_view path, StreamStatus& status);

struct FindEntry {
  std::string name;  // the name as it is on the disk, without the folder
  bool directory = false;
  uint64_t size = 0;
};
// The entries of one folder whose names match the last component of the
// pattern ("*" and "?" wildcards, without regard to case; "*.*" is "*").
// "." and ".." are left out. Sorted by upper-cased name, so the order is
// stable on every file system.
std::vector<FindEntry> FindFiles(std::string_view pattern);

// Case-insensitive wildcard match of a single name.
bool MatchesWildcard(std::string_view name, std::string_view pattern);

std::string GetCurrentDirectory();
bool SetCurrentDirectory(std::string_view path);

}  // namespace os
